#pragma once

#include <QApplication>

#include "windows/app/App.h"

/// The windowed program's application object. Every event goes through App's guard, so an exception
/// that escapes any event handler reaches the handler of unhandled errors instead of ending the program.
class QtApplication : public QApplication {
    Q_OBJECT
public:
    QtApplication(int& argc, char** argv);

    App& logic() { return m_app; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    App m_app;
};
