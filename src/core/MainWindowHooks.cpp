/*
 * Forwards progress, quit and cursor requests to the current context's main window, looked up
 * afresh on each call; without a window they do nothing, so callers need no check.
 */
#include "core/MainWindowHooks.h"

#include "core/LumoraContext.h"

namespace MainWindow {

void status(const QString& text) {
    if (LumoraContext::current().mainWindow)
        LumoraContext::current().mainWindow->LumoraUpdateStatus(text);
}

// Neither number is checked or clamped here.
void progressBar(qint32 value, qint32 maximum) {
    if (LumoraContext::current().mainWindow)
        LumoraContext::current().mainWindow->LumoraUpdateProgressBar(value, maximum);
}

void progressText(const QString& text, qint32 count) {
    if (LumoraContext::current().mainWindow)
        LumoraContext::current().mainWindow->LumoraUpdateProgressText(text, count);
}

// A request made without a window is dropped, not replayed to one set later.
void setQuitAllowed(bool allowed) {
    if (LumoraContext::current().mainWindow)
        LumoraContext::current().mainWindow->SetQuitAllowed(allowed);
}

void uploadDone() {
    if (LumoraContext::current().mainWindow)
        LumoraContext::current().mainWindow->UploadDone();
}

void showProgressBar() {
    if (LumoraContext::current().mainWindow)
        LumoraContext::current().mainWindow->ShowProgressBar();
}

// Calls are not counted: true, true, false passes on false last.
void setWaitCursor(bool wait) {
    if (LumoraContext::current().mainWindow)
        LumoraContext::current().mainWindow->SetWaitCursor(wait);
}

} // namespace MainWindow
