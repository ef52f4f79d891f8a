#include "ui/QtApplication.h"

#include <QDesktopServices>

#include "ui/Pictures.h"
#include "windows/WebLinks.h"

QtApplication::QtApplication(int& argc, char** argv)
    : QApplication(argc, argv) {
    setWindowIcon(Pictures::AppIcon());
    // False when no browser (or no xdg-open to find one) could be started.
    WebLinks::setOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); });
}

bool QtApplication::notify(QObject* receiver, QEvent* event) {
    return m_app.guard([&] { return QApplication::notify(receiver, event); });
}
