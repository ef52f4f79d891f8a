#pragma once

#include <QString>

class AboutWindow;

/// The about box as its logic sees it. Controls keep their names from the window's design.
class AboutWindowView {
public:
    enum class Control { appname, StaticText2, StaticText1, StaticText3, StaticText4 };

    virtual ~AboutWindowView() = default;
    virtual void attach(AboutWindow* logic) = 0;
    virtual void setControlText(Control control, const QString& text) = 0;
    virtual QString controlText(Control control) const = 0;
    /// Shows the window modally; returns once it has closed.
    virtual void runModal() = 0;
    /// Closes the window; its close handler runs.
    virtual void closeWindow() = 0;
};
