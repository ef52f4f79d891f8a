#pragma once

#include <QString>

class UninstallWindow;

/// The uninstall window as its logic sees it. Controls keep their names from the window's design.
class UninstallWindowView {
public:
    virtual ~UninstallWindowView() = default;
    virtual void attach(UninstallWindow* logic) = 0;
    /// Shows the window without making it modal.
    virtual void showWindow() = 0;
    /// Closes the window; its close handler runs.
    virtual void closeWindow() = 0;
    /// The label UninstallText.
    virtual void setUninstallText(const QString& text) = 0;
    /// The progress bar UninstalProgress: its range is 0 to the maximum.
    virtual void setProgressMaximum(qint32 maximum) = 0;
    virtual void setProgressValue(qint32 value) = 0;
    /// The wait cursor over the window while true, else the standard pointer.
    virtual void setWaitCursor(bool wait) = 0;
};
