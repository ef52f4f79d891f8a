#pragma once

#include <QString>

class RestoreReplaceWin;

/// What the replace prompt's logic needs of its window: the message, the "Replace All" box and the
/// three buttons, whose clicks the view reports to the logic.
class RestoreReplaceWinView {
public:
    virtual ~RestoreReplaceWinView() = default;
    virtual void attach(RestoreReplaceWin* logic) = 0;
    virtual void setMessage(const QString& text) = 0;
    /// Ticks or unticks "Replace All" without reporting it.
    virtual void setReplaceAll(bool checked) = 0;
    /// Shows the window modally; returns once it has been closed (by a button, Escape or its close box).
    virtual void runModal() = 0;
    /// Closes the window; closing reports the logic's Close.
    virtual void closeWindow() = 0;
};
