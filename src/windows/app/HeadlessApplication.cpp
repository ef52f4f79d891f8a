/*
 * Wraps each event dispatch in App's guard; after an exception the event counts as handled.
 */
#include "windows/app/HeadlessApplication.h"

HeadlessApplication::HeadlessApplication(int& argc, char** argv)
    : QCoreApplication(argc, argv) {}

bool HeadlessApplication::notify(QObject* receiver, QEvent* event) {
    return m_app.guard([&] { return QCoreApplication::notify(receiver, event); });
}
