#include "core/UsefulFunctions.h"

#include <filesystem>
#include <system_error>

#include <QFile>
#include <QFileInfo>

#include "platform/FolderListingCache.h"
#include "platform/Platform.h"

namespace UsefulFunctions {

namespace {

std::filesystem::path fsPath(const FileItem& item) {
    return std::filesystem::path(QFile::encodeName(item.absolutePath()).toStdString());
}

/// Keeps the first failure of a copy: what could not be made, where, and why.
void noteFailure(QString* error, bool& ok, const QString& what, const QString& reason) {
    if (ok && error)
        *error = what + QStringLiteral(": ") + reason;
    ok = false;
}

QString reasonOf(const std::error_code& code) {
    return QString::fromLocal8Bit(code.message().c_str());
}

/// Recreates the link in the folder with the same target text, replacing a file or link of that name.
bool copyLinkInto(const FileItem& link, const FileItem& folder, QString* error) {
    bool ok = true;
    const FileItem target = folder.child(link.name());
    if (target.isNull() || (target.isFolder() && !target.isAlias())) {
        noteFailure(error, ok, QStringLiteral("Could not copy the link ") + link.absolutePath(),
                    QStringLiteral("a folder of that name is in the way"));
        return ok;
    }
    std::error_code code;
    const std::filesystem::path linkText = std::filesystem::read_symlink(fsPath(link), code);
    if (code) {
        noteFailure(error, ok, QStringLiteral("Could not read the link ") + link.absolutePath(), reasonOf(code));
        return ok;
    }
    if (target.exists())
        target.remove();
    std::filesystem::create_symlink(linkText, fsPath(folder) / fsPath(link).filename(), code);
    FolderListingCache::invalidate(folder.absolutePath());
    if (code)
        noteFailure(error, ok, QStringLiteral("Could not create the link ") + target.absolutePath(), reasonOf(code));
    return ok;
}

/// The destination's folder for a source folder of that name, created when missing. Never a link: what
/// lies behind one may be outside the destination.
FileItem subfolderIn(const FileItem& destination, const QString& name, QString* error, bool& ok) {
    const FileItem folder = destination.child(name);
    if (folder.isNull() || folder.isAlias()) {
        noteFailure(error, ok,
                    QStringLiteral("Could not create the folder ") + name + QStringLiteral(" in ") +
                        destination.absolutePath(),
                    QStringLiteral("a link of that name is in the way"));
        return {};
    }
    QString reason;
    if (!folder.createAsFolder(&reason) || !folder.isFolder()) {
        noteFailure(error, ok, QStringLiteral("Could not create the folder ") + folder.absolutePath(),
                    reason.isEmpty() ? QStringLiteral("a file of that name is in the way") : reason);
        return {};
    }
    return folder;
}

bool isSameOrBelow(const FileItem& item, const FileItem& folder) {
    const QString itemPath = QFileInfo(item.absolutePath()).canonicalFilePath();
    const QString folderPath = QFileInfo(folder.absolutePath()).canonicalFilePath();
    if (itemPath.isEmpty() || folderPath.isEmpty())
        return false;
    return itemPath == folderPath || itemPath.startsWith(folderPath.endsWith(u'/') ? folderPath : folderPath + u'/');
}

} // namespace

bool CopyDirectoryToDest(const FileItem& destination, const FileItem& source, QString* error) {
    bool ok = true;
    if (!destination.isFolder() || !source.isFolder()) {
        noteFailure(error, ok, QStringLiteral("Could not copy ") + source.absolutePath(),
                    QStringLiteral("the source or the destination is not a folder"));
        return ok;
    }
    // A copy into the source itself would copy its own growing copy again and again.
    if (isSameOrBelow(destination, source)) {
        noteFailure(error, ok, QStringLiteral("Could not copy ") + source.absolutePath(),
                    QStringLiteral("the destination ") + destination.absolutePath() +
                        QStringLiteral(" lies inside it"));
        return ok;
    }
    const FileItem folder = subfolderIn(destination, source.displayName(), error, ok);
    if (folder && !ProcessCopyDirectory(folder, source, ok ? error : nullptr))
        ok = false;
    return ok;
}

bool ProcessCopyDirectory(const FileItem& destination, const FileItem& source, QString* error) {
    bool ok = true;
    if (!destination.isFolder() || !source.isFolder()) {
        noteFailure(error, ok, QStringLiteral("Could not copy ") + source.absolutePath(),
                    QStringLiteral("the source or the destination is not a folder"));
        return ok;
    }
    const QList<FileItem> entries = source.entries();
    for (const FileItem& entry : entries) {
        // Only the first failure is kept; the copy goes on with the next entry.
        QString* firstError = ok ? error : nullptr;
        if (entry.isAlias()) {
            if (!copyLinkInto(entry, destination, firstError))
                ok = false;
        } else if (entry.isFolder()) {
            if (const FileItem folder = subfolderIn(destination, entry.displayName(), firstError, ok)) {
                if (!ProcessCopyDirectory(folder, entry, ok ? error : nullptr))
                    ok = false;
            }
        } else if (QFileInfo(entry.absolutePath()).isFile()) {
            // Only regular files: reading a pipe or a device could block or never end.
            QString reason;
            if (!entry.copyInto(destination, &reason))
                noteFailure(firstError, ok,
                            QStringLiteral("Could not copy ") + entry.absolutePath() + QStringLiteral(" to ") +
                                destination.absolutePath(),
                            reason);
        }
        Platform::yieldToEventLoop();
    }
    return ok;
}

} // namespace UsefulFunctions
