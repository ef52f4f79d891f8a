#pragma once

#include <QByteArray>
#include <QString>

/// A digest of everything below a folder as it lies on disk: every entry's relative name and kind, the
/// contents of files and the target text of symbolic links (which are never followed). Two equal
/// checksums mean nothing below the folder was written, renamed, removed or added.
QByteArray folderChecksum(const QString& folder);
