/*
 * Builds the information text of one addon's toc record and shows it in a modal window.
 * ShowTocWindow runs the whole sequence: it takes the record, gets a view from the factory, then
 * fills and shows the window until the user closes it.
 */
#include "windows/dependents/Dependents.h"

#include <memory>

#include "addons/DependencyRules.h"
#include "addons/TOCManager.h"
#include "core/LumoraContext.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"
#include "windows/ViewFactory.h"

Dependents::Dependents(DependentsView& view)
    : m_view(view) {
    m_view.attach(this);
}

Dependents::~Dependents() {
    m_view.attach(nullptr);
}

void Dependents::Open(const QString& name, const AddOnTOC& record) {
    m_title = name + QStringLiteral(" AddOn Information");
    m_text = Addons::TocInformationText(m_app.addOnTocs, name, record, QStringLiteral("\n"));
    m_view.setTitle(m_title);
    m_view.setDependText(m_text);
}

void Dependents::ShowModal() {
    m_view.showModal();
}

void Dependents::PushButton1_Action() {
    m_view.closeWindow();
}

void Dependents::ShowTocWindow(const QString& name, ViewFactory& views) {
    ShowTocWindow(name, LumoraContext::current().addOnTocs ? LumoraContext::current().addOnTocs->GetToc(name) : nullptr,
                  views);
}

void Dependents::ShowTocWindow(const QString& name, const AddOnTOCPtr& record, ViewFactory& views) {
    if (!record) {
        LumoraContext::current().platform.prompter().showMessage(
            QStringLiteral("This addon has no toc entry of any kind"));
        return;
    }
    // The view is declared before the window and so is destroyed after it. That order is needed
    // because the destructor of Dependents still calls attach(nullptr) on the view.
    const std::unique_ptr<DependentsView> view = views.createDependentsView();
    if (!view)
        return;
    Dependents window(*view);
    window.Open(name, *record);
    window.ShowModal();
}
