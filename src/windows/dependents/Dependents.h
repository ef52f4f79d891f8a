#pragma once

#include <functional>
#include <memory>

#include <QString>

#include "addons/AddOnTOC.h"
#include "windows/dependents/DependentsView.h"

/// The small modal window that shows the information text of one addon's .toc record.
class Dependents {
public:
    static constexpr int windowWidth = 500;
    static constexpr int windowHeight = 400;

    explicit Dependents(DependentsView& view);
    ~Dependents();

    /// Fills the window for the addon: its title and the information text.
    void Open(const QString& name, const AddOnTOC& record);
    void ShowModal();
    /// The button "Close".
    void PushButton1_Action();

    QString title() const { return m_title; }
    QString text() const { return m_text; }

    using ViewFactory = std::function<std::unique_ptr<DependentsView>()>;
    /// How ShowTocWindow makes its view; the windowed program installs the Qt view at start-up. Without
    /// one, the window's contents go to standard error.
    static void setViewFactory(ViewFactory factory);
    static std::unique_ptr<DependentsView> makeView();

private:
    DependentsView& m_view;
    QString m_title;
    QString m_text;
};

namespace LumraFunctions {

/// Shows the information window of the addon, or the message "This addon has no toc entry of any kind"
/// when it has no registered record.
void ShowTocWindow(const QString& name);

} // namespace LumraFunctions
