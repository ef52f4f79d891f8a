/*
 * Deals with errors that reached the top of the program, and opens the about window. An exception
 * becomes an UnhandledError through from or unknown; UnhandledException then shows it, logs it
 * through report and winds down what was running, chosen by the context's programState. The main
 * window may be absent, so each use of m_main is checked first.
 */
#include "windows/app/App.h"

#include "core/LoggingClass.h"
#include "core/LumoraContext.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"
#include "windows/ProgramWindows.h"
#include "windows/ViewFactory.h"
#include "windows/about/AboutWindow.h"
#include "windows/about/AboutWindowView.h"
#include "windows/main/LumoraMain.h"

namespace {

App* s_instance = nullptr;

} // namespace

UnhandledError UnhandledError::from(const LumoraError& error) {
    return {error.number(), error.message(), error.stackTrace()};
}

UnhandledError UnhandledError::from(const std::exception& error) {
    return {0, QString::fromLocal8Bit(error.what()), {}};
}

UnhandledError UnhandledError::unknown() {
    return {0, QStringLiteral("An exception of unknown type."), {}};
}

App::App() {
    // The first App alive stays the instance; a later one neither replaces it nor clears it when
    // destroyed.
    if (!s_instance)
        s_instance = this;
}

App::~App() {
    if (s_instance == this)
        s_instance = nullptr;
}

App* App::instance() {
    return s_instance;
}

void App::report(const UnhandledError& error) {
    LoggingClass fallback; // no file: the entries go to the system log
    LoggingClass& log = LumoraContext::current().log ? *LumoraContext::current().log : fallback;
    log.LogString(QStringLiteral("An excpetion occured.\n"));
    log.LogString(QStringLiteral("ErrNum: %1\n").arg(error.number));
    log.LogString(QStringLiteral("Message: %1\n").arg(error.message));
    log.LogString(QStringLiteral("Stack trace:\n"));
    for (const QString& line : error.stack)
        log.LogString(line + u'\n');
}

bool App::UnhandledException(const UnhandledError& error) {
    ++m_unhandledCount;
    if (m_handling) {
        // An error raised while the handler's own dialog is up: logged, but it opens no second dialog, so
        // that an error that repeats on every event cannot stack dialogs without end.
        report(error);
        return true;
    }
    m_handling = true;
    MessageDialogRequest request;
    request.icon = DialogIcon::Stop;
    request.message = QStringLiteral("There was an unhandled exception.");
    // What failed, where and why: the error's own message.
    request.explanation = error.message;
    // m_handling is already set here, so an error raised while the dialog is up is logged ahead of
    // this one.
    LumoraContext::current().platform.prompter().showMessageDialog(request);
    report(error);

    // Read after the dialog has closed, so the choice follows the state at that moment. State 4,
    // the addon manager, takes the default branch and has its window closed.
    const qint32 state = LumoraContext::current().programState;
    switch (state) {
    case 1:
        if (m_main) {
            m_main->CancelState();
            m_main->LumoraUpdateStatus(QStringLiteral("Error"));
        }
        ProgramWindows::close(state);
        break;
    case 0:
        if (m_main)
            m_main->LumoraUpdateStatus(QStringLiteral("Error"));
        break;
    default:
        ProgramWindows::close(state);
        break;
    }
    // Runs for every state; in state 1 it is the second cancel, this time after the window was
    // told to close.
    if (m_main)
        m_main->CancelState();
    m_handling = false;
    return true;
}

void App::AppleAboutLumora() {
    if (!m_main)
        return;
    // Declared before the AboutWindow built on it, so it is destroyed after it.
    const std::unique_ptr<AboutWindowView> view = m_main->views().createAboutView();
    if (!view)
        return;
    AboutWindow about(*view);
    about.ShowModal();
}
