/*
 * Wraps Qt's event loop and global random generator; the two event functions do nothing while no
 * application object exists.
 */
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QRandomGenerator>

namespace Platform {

void yieldToEventLoop() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void deliverPostedEvents() {
    if (QCoreApplication::instance())
        QCoreApplication::sendPostedEvents();
}

double random() {
    return QRandomGenerator::global()->generateDouble();
}

} // namespace Platform
