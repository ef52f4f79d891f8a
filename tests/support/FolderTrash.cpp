/*
 * Moves items into a files folder by renaming them and records where they came from in an info
 * folder. Item and record share one name, which is how originalPath finds the record and why
 * renameInTrash renames both. The object registers itself with the current LumoraContext when
 * built and withdraws when destroyed.
 */
#include "support/FolderTrash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/LumoraContext.h"
#include "platform/Platform.h"

FolderTrash::FolderTrash(const QString& folder)
    : m_folder(folder) {
    QDir().mkpath(filesPath());
    QDir().mkpath(infoPath());
    LumoraContext::current().platform.setTrash(this);
}

FolderTrash::~FolderTrash() {
    // Withdraws only while this object is still the installed trash, so one set later stays in
    // place.
    if (&LumoraContext::current().platform.trash() == this)
        LumoraContext::current().platform.setTrash(nullptr);
}

FileItem FolderTrash::filesFolderFor(const FileItem&) {
    return FileItem::fromPath(filesPath());
}

bool FolderTrash::moveToTrash(const FileItem& item) {
    // Clearing first means that lastError() is empty after a successful move.
    m_lastError.clear();
    if (failMoves || !item.exists()) {
        m_lastError =
            failMoves ? QStringLiteral("the test trash refuses every move") : QStringLiteral("it does not exist");
        return false;
    }
    // Like the desktop trash, a taken name gets a numbered suffix rather than replacing what is there.
    QString name = item.name();
    // The number follows the whole name, extension included: a second "a.txt" becomes
    // "a.txt-0001", a third "a.txt-0002".
    for (int n = 1; QFileInfo::exists(filesPath() + u'/' + name); ++n)
        name = item.name() + QStringLiteral("-%1").arg(n, 4, 10, QChar(u'0'));
    if (!QDir().rename(item.absolutePath(), filesPath() + u'/' + name)) {
        m_lastError = QStringLiteral("the rename into the test trash failed");
        return false;
    }
    // Written only after the rename succeeded, so a refused move leaves no record behind.
    QFile info(infoPath() + u'/' + name + QStringLiteral(".trashinfo"));
    if (info.open(QIODevice::WriteOnly))
        info.write("[Trash Info]\nPath=" + item.absolutePath().toUtf8() + "\n");
    return true;
}

bool FolderTrash::renameInTrash(const FileItem& trashedItem, const QString& newName) {
    // Accepts only direct children of the files folder, and refuses a taken name rather than
    // adding a number.
    if (!trashedItem.exists() || trashedItem.parent().absolutePath() != filesPath() ||
        !FileItem::isSafeComponent(newName) || QFileInfo::exists(filesPath() + u'/' + newName))
        return false;
    const QString oldName = trashedItem.name();
    if (!QDir().rename(trashedItem.absolutePath(), filesPath() + u'/' + newName))
        return false;
    // Without this originalPath would find nothing under the new name. The result is not checked,
    // so an item that has no record can still be renamed.
    QDir().rename(infoPath() + u'/' + oldName + QStringLiteral(".trashinfo"),
                  infoPath() + u'/' + newName + QStringLiteral(".trashinfo"));
    return true;
}

QStringList FolderTrash::trashedNames() const {
    return QDir(filesPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QString FolderTrash::originalPath(const QString& trashedName) const {
    QFile info(infoPath() + u'/' + trashedName + QStringLiteral(".trashinfo"));
    if (!info.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : info.readAll().split('\n')) {
        // The 5 is the length of "Path=": the line "Path=/a/b" gives "/a/b".
        if (line.startsWith("Path="))
            return QString::fromUtf8(line.mid(5));
    }
    return {};
}
