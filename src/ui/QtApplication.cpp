#include "ui/QtApplication.h"

QtApplication::QtApplication(int& argc, char** argv)
    : QApplication(argc, argv) {}

bool QtApplication::notify(QObject* receiver, QEvent* event) {
    return m_app.guard([&] { return QApplication::notify(receiver, event); });
}
