/*
 * Passes progress, quit and upload calls on to the main window, testing the global pointer afresh
 * on each call; one made while it is null is dropped, not queued.
 */
#include "core/MainWindowHooks.h"

#include "core/LumoraConstants.h"

namespace MainWindow {

using LumoraConstants::gMainWindow;

void status(const QString& text) {
    if (gMainWindow)
        gMainWindow->LumoraUpdateStatus(text);
}

void progressBar(qint32 value, qint32 maximum) {
    if (gMainWindow)
        gMainWindow->LumoraUpdateProgressBar(value, maximum);
}

void progressText(const QString& text, qint32 count) {
    if (gMainWindow)
        gMainWindow->LumoraUpdateProgressText(text, count);
}

// A block asked for while there is no window is lost: nothing here repeats it to one set later.
void setQuitAllowed(bool allowed) {
    if (gMainWindow)
        gMainWindow->SetQuitAllowed(allowed);
}

void uploadDone() {
    if (gMainWindow)
        gMainWindow->UploadDone();
}

void showProgressBar() {
    if (gMainWindow)
        gMainWindow->ShowProgressBar();
}

void setWaitCursor(bool wait) {
    if (gMainWindow)
        gMainWindow->SetWaitCursor(wait);
}

} // namespace MainWindow
