#pragma once

#include <exception>

#include <QString>
#include <QStringList>

#include "core/LumoraError.h"

class LumoraMain;

/// An error that no code caught, as the handler reports it.
struct UnhandledError {
    int number = 0;
    QString message;
    QStringList stack;

    static UnhandledError from(const LumoraError& error);
    static UnhandledError from(const std::exception& error);
    static UnhandledError unknown();
};

/// The application's own logic, apart from the toolkit's application object so that a windowed and an
/// unattended run share it: the handler of unhandled errors and the about item of the menu bar.
class App {
public:
    App();
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    /// The one App of the run, or nullptr.
    static App* instance();

    /// The main window whose activity the handler cancels; nullptr while there is none.
    void setMainWindow(LumoraMain* main) { m_main = main; }
    LumoraMain* mainWindow() const { return m_main; }

    /// Reports the error, closes the window in front and returns the main window to idle. Answers true:
    /// the program goes on running.
    bool UnhandledException(const UnhandledError& error);

    /// The menu item AppleAboutLumora: shows the about box modally, in a view from the main window's factory.
    void AppleAboutLumora();

    /// Runs deliver (an event dispatch) and hands any exception that escapes it to UnhandledException.
    /// Answers deliver's result, or true after an exception.
    template <class Deliver> bool guard(Deliver&& deliver) {
        try {
            return deliver();
        } catch (const LumoraError& error) {
            return UnhandledException(UnhandledError::from(error));
        } catch (const std::exception& error) {
            return UnhandledException(UnhandledError::from(error));
        } catch (...) {
            return UnhandledException(UnhandledError::unknown());
        }
    }

    /// How many errors reached the handler in this run.
    int unhandledCount() const { return m_unhandledCount; }

private:
    void report(const UnhandledError& error);

    LumoraMain* m_main = nullptr;
    int m_unhandledCount = 0;
    bool m_handling = false;
};
