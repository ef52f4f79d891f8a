#pragma once

#include <QString>

#include "addons/AddOnTOC.h"
#include "core/LumoraContext.h"
#include "windows/dependents/DependentsView.h"

class ViewFactory;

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

private:
    /// The context the window was opened in.
    LumoraContext& m_app = LumoraContext::current();
    DependentsView& m_view;
    QString m_title;
    QString m_text;
};

namespace LumraFunctions {

/// Shows the information window of the addon in a view from the factory, or the message "This addon has
/// no toc entry of any kind" when it has no registered record.
void ShowTocWindow(const QString& name, ViewFactory& views);
/// The same for the record given (an addon whose name differs only in case from another has its own);
/// the message when there is none.
void ShowTocWindow(const QString& name, const AddOnTOCPtr& record, ViewFactory& views);

} // namespace LumraFunctions
