#pragma once

#include <QCoreApplication>

#include "windows/app/App.h"

/// The application object of the unattended run: no display, no widgets. Every event goes through App's
/// guard, as in the windowed program, so an error that escapes a handler is reported and the run goes on
/// to its end instead of crashing.
class HeadlessApplication : public QCoreApplication {
    Q_OBJECT
public:
    HeadlessApplication(int& argc, char** argv);

    App& logic() { return m_app; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    App m_app;
};
