/*
 * Replaces a file with a shortened version and keeps the original next to it as a ".old" copy. The
 * copy is written completely before the file is touched, so a failure at any step leaves the
 * original content in the file, the copy or both. The probe, if given, is called at fixed points
 * between the steps.
 */
#include "net/SavedVariablesRewrite.h"

#include <QSaveFile>

#include "platform/FolderListingCache.h"

namespace {

using Point = SavedVariablesRewrite::Point;

void call(const SavedVariablesRewrite::Probe& probe, Point point) {
    if (probe)
        probe(point);
}

// Replaces the target through a temporary file that is on the disk before it is renamed into place.
bool replaceDurably(const FileItem& target, const QByteArray& data, Point halfWay, QString* error,
                    const SavedVariablesRewrite::Probe& probe) {
    QSaveFile out(target.absolutePath());
    // An odd size puts the extra byte in the second half: 5 bytes are written as 2 and 3. At the
    // probe the first half is in the temporary file and the target is still unchanged; only
    // commit() replaces it.
    const qsizetype half = data.size() / 2;
    bool written = out.open(QIODevice::WriteOnly) && out.write(data.constData(), half) == half && out.flush();
    if (written) {
        call(probe, halfWay);
        written = out.write(data.constData() + half, data.size() - half) == data.size() - half && out.commit();
    }
    if (!written) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(target.absolutePath(), out.errorString());
        out.cancelWriting();
    }
    FolderListingCache::invalidate(target.parent().absolutePath());
    return written;
}

} // namespace

FileItem SavedVariablesRewrite::oldCopyOf(const FileItem& file) {
    // The suffix is added to the whole name: "a.lua" gives "a.lua.old".
    return file.parent().child(file.name() + QStringLiteral(".old"));
}

bool SavedVariablesRewrite::rewrite(const FileItem& file, const QByteArray& original, const QByteArray& cut,
                                    QString* error, const Probe& probe) {
    call(probe, Point::Start);
    bool readable = false;
    const QByteArray now = file.readAll(-1, &readable);
    if (!readable) {
        if (error)
            *error = QStringLiteral("cannot read %1 again").arg(file.absolutePath());
        return false;
    }
    // Refuses to go on if the content differs from what the caller read, since writing the cut
    // would lose the newer changes.
    if (now != original) {
        if (error)
            *error = QStringLiteral("%1 changed since it was read").arg(file.absolutePath());
        return false;
    }
    const FileItem oldCopy = oldCopyOf(file);
    // An older copy that is a file is overwritten, but a folder of that name stops the rewrite.
    if (oldCopy.isNull() || (oldCopy.exists() && oldCopy.isFolder())) {
        if (error)
            *error = QStringLiteral("no place for the copy of %1").arg(file.absolutePath());
        return false;
    }
    if (!replaceDurably(oldCopy, original, Point::OldCopyHalfWritten, error, probe))
        return false;
    call(probe, Point::OldCopyWritten);
    // If this fails, the file keeps its content and the new old copy stays.
    if (!replaceDurably(file, cut, Point::FileHalfWritten, error, probe))
        return false;
    call(probe, Point::FileWritten);
    return true;
}
