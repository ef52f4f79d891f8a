#pragma once

#include <QString>

class Dependents;

/// What the addon information window's logic needs of its view.
class DependentsView {
public:
    virtual ~DependentsView() = default;
    /// The logic the view reports its button to.
    virtual void attach(Dependents* logic) = 0;
    virtual void setTitle(const QString& title) = 0;
    /// Fills the multi-line text field DependText.
    virtual void setDependText(const QString& text) = 0;
    /// Shows the window modally; returns once it is closed.
    virtual void showModal() = 0;
    virtual void closeWindow() = 0;
};
