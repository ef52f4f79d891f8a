/*
 * Puts "/Lumora" under the generic configuration and data locations of QStandardPaths; the two
 * functions only build paths and create nothing.
 */
#include "platform/StandardFolders.h"

#include <QStandardPaths>

namespace StandardFolders {

QString preferences() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Lumora");
}

QString data() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Lumora");
}

} // namespace StandardFolders
