#pragma once

// Helpers of the end-to-end tests of the update: trees of files as the publisher takes them and as they
// lie in a game folder, and a bounded wait that lets the event loop run.

#include <functional>

#include <QByteArray>
#include <QMap>
#include <QString>

#include "support/WaitUntil.h"

/// Relative names ("Interface\AddOns\X\X.toc") to contents.
using FileTree = QMap<QString, QByteArray>;

namespace UpdateFlowSupport {

/// Every regular file below the folder (hidden ones included), named relative to it with "\".
FileTree filesBelow(const QString& folder);

/// Lines that name what differs between two trees; empty when they are equal byte for byte.
QString treeDifference(const FileTree& expected, const FileTree& actual);

/// The MD5 text of the bytes, lower case.
QString md5Of(const QByteArray& bytes);

/// Bytes that do not compress, the same for the same seed.
QByteArray noise(int size, quint32 seed);

using ::runFor;
using ::waitUntil;

} // namespace UpdateFlowSupport
