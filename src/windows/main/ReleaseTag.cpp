/*
 * Finds the record of the release file in a list and reads the tag from a text, trusting the
 * installed copy only when its size and MD5 match the record.
 */
#include "windows/main/ReleaseTag.h"

#include "install/Md5Digest.h"
#include "windows/main/LumoraVersion.h"

namespace ReleaseTag {

namespace {

const QString kReleaseFile = QStringLiteral("Lumora.txt");
// A release file is a line or two; anything far larger is not one.
constexpr qint64 kMostBytes = 1 << 20;

} // namespace

LumoraFilePtr recordIn(const LumoraFileList& list) {
    for (const LumoraFilePtr& file : list) {
        if (file && file->fileName.compare(kReleaseFile, Qt::CaseInsensitive) == 0)
            return file;
    }
    return nullptr;
}

QString of(const QByteArray& text) {
    // The match ends in the blank before the bar, so "r1234 " is trimmed to "r1234".
    return LumoraVersion::GetLumoraVersion(QString::fromUtf8(text)).trimmed();
}

QString installedIfCurrent(const LumoraFile& record, const FileItem& game) {
    if (!game || record.fileSize < 0 || record.fileSize > kMostBytes)
        return {};
    const FileItem release = game.child(kReleaseFile);
    if (!release.exists() || release.isFolder())
        return {};
    bool ok = false;
    // One byte more than the largest accepted size is asked for, so a longer file cannot pass for
    // a record of exactly that size by being cut off.
    const QByteArray text = release.readAll(kMostBytes + 1, &ok);
    if (!ok || text.size() != record.fileSize ||
        Md5Digest::ofBytes(text).compare(record.md5Sum, Qt::CaseInsensitive) != 0)
        return {};
    return of(text);
}

} // namespace ReleaseTag
