#include "windows/dependents/Dependents.h"

#include <cstdio>

#include "addons/DependencyRules.h"
#include "addons/TOCManager.h"
#include "core/LumoraConstants.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

namespace {

/// The view of a run without windows: the contents go to standard error.
class StandardErrorDependentsView : public DependentsView {
public:
    void attach(Dependents*) override {}
    void setTitle(const QString& title) override { m_title = title; }
    void setDependText(const QString& text) override { m_text = text; }
    void showModal() override { std::fprintf(stderr, "%s\n%s", qPrintable(m_title), qPrintable(m_text)); }
    void closeWindow() override {}

private:
    QString m_title;
    QString m_text;
};

Dependents::ViewFactory& viewFactory() {
    static Dependents::ViewFactory factory;
    return factory;
}

} // namespace

Dependents::Dependents(DependentsView& view)
    : m_view(view) {
    m_view.attach(this);
}

Dependents::~Dependents() {
    m_view.attach(nullptr);
}

void Dependents::Open(const QString& name, const AddOnTOC& record) {
    m_title = name + QStringLiteral(" AddOn Information");
    m_text = LumraFunctions::TocInformationText(name, record, QStringLiteral("\n"));
    m_view.setTitle(m_title);
    m_view.setDependText(m_text);
}

void Dependents::ShowModal() {
    m_view.showModal();
}

void Dependents::PushButton1_Action() {
    m_view.closeWindow();
}

void Dependents::setViewFactory(ViewFactory factory) {
    viewFactory() = std::move(factory);
}

std::unique_ptr<DependentsView> Dependents::makeView() {
    if (viewFactory())
        return viewFactory()();
    return std::make_unique<StandardErrorDependentsView>();
}

namespace LumraFunctions {

void ShowTocWindow(const QString& name) {
    const AddOnTOCPtr record = LumoraConstants::gAddOnTocs ? LumoraConstants::gAddOnTocs->GetToc(name) : nullptr;
    if (!record) {
        Platform::prompter().showMessage(QStringLiteral("This addon has no toc entry of any kind"));
        return;
    }
    const std::unique_ptr<DependentsView> view = Dependents::makeView();
    Dependents window(*view);
    window.Open(name, *record);
    window.ShowModal();
}

} // namespace LumraFunctions
