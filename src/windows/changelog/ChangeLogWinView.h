#pragma once

#include <QString>

class ChangeLogWin;

/// The update report window as its logic sees it.
class ChangeLogWinView {
public:
    virtual ~ChangeLogWinView() = default;
    virtual void attach(ChangeLogWin* logic) = 0;
    /// The text of the multi-line field changetext.
    virtual void setChangeText(const QString& text) = 0;
    virtual QString changeText() const = 0;
    /// Shows the window modally; returns once it has closed.
    virtual void runModal() = 0;
    /// Closes the window; its close handler runs.
    virtual void closeWindow() = 0;
};
