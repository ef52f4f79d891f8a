#pragma once

#include <QByteArray>
#include <QString>

#include "core/LumoraFile.h"
#include "platform/FileItem.h"

/// The release a distribution is at. The server's file list names "Lumora.txt" with its size and MD5 but
/// not its text, so the tag is read from the text itself: from the game folder's copy when that holds the
/// contents the list names, else from the server's block of it.
namespace ReleaseTag {

/// The record of "Lumora.txt" in a file list; null when the list has none.
LumoraFilePtr recordIn(const LumoraFileList& list);
/// The tag in the text of a "Lumora.txt" ("r1234"); empty when it holds none.
QString of(const QByteArray& text);
/// The tag of the game folder's "Lumora.txt" when it holds exactly the contents the record names; empty
/// otherwise (then only the server's copy tells).
QString installedIfCurrent(const LumoraFile& record, const FileItem& game);

} // namespace ReleaseTag
