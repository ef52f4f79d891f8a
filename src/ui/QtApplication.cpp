#include "ui/QtApplication.h"

#include <QDesktopServices>

#include "windows/WebLinks.h"

QtApplication::QtApplication(int& argc, char** argv)
    : QApplication(argc, argv) {
    WebLinks::setOpener([](const QUrl& url) { QDesktopServices::openUrl(url); });
}

bool QtApplication::notify(QObject* receiver, QEvent* event) {
    return m_app.guard([&] { return QApplication::notify(receiver, event); });
}
