#pragma once

#include <QString>

/// What the steps below the windows report to, handed to them through their context
/// (LumoraContext::progress): the main window's three progress operations, the blocking of quitting while
/// the preferences file is being written, and what the game-data upload shows.
class MainWindowHooks {
public:
    virtual ~MainWindowHooks() = default;
    virtual void LumoraUpdateStatus(const QString& text) = 0;
    virtual void LumoraUpdateProgressBar(qint32 value, qint32 maximum) = 0;
    virtual void LumoraUpdateProgressText(const QString& text, qint32 count) = 0;
    virtual void SetQuitAllowed(bool allowed) = 0;
    /// The game-data upload is over, or was not wanted.
    virtual void UploadDone() {}
    /// Shows the progress bar, which an upload after an update uses while the window is otherwise idle.
    virtual void ShowProgressBar() {}
    /// The wait cursor while busy, else the standard pointer.
    virtual void SetWaitCursor(bool wait) { Q_UNUSED(wait); }
};
