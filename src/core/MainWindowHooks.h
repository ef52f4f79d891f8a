#pragma once

#include <QString>

/// What the logic below the windows reaches of the main window: its three progress operations, the
/// blocking of quitting while the preferences file is being written, and what the game-data upload shows.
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

/// Forwarders to the context's mainWindow that do nothing while there is no main window.
namespace MainWindow {

void status(const QString& text);
void progressBar(qint32 value, qint32 maximum);
void progressText(const QString& text, qint32 count);
void setQuitAllowed(bool allowed);
void uploadDone();
void showProgressBar();
void setWaitCursor(bool wait);

} // namespace MainWindow
