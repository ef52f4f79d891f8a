/*
 * Feeds the entries below a folder into one SHA-256 hash, going down into subfolders, and returns
 * it as hex text.
 */
#include "support/FolderChecksum.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

void addFolder(QCryptographicHash& hash, const QString& root, const QString& folder) {
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    // The order in which a folder lists its entries is not fixed, so sorting keeps the digest
    // repeatable.
    std::sort(names.begin(), names.end());
    for (const QString& name : std::as_const(names)) {
        const QString path = folder + u'/' + name;
        const QFileInfo info(path);
        // The zero byte keeps the name from running into what follows.
        hash.addData(QDir(root).relativeFilePath(path).toUtf8() + '\0');
        // Tested before isDir(), which is also true for a link to a folder.
        if (info.isSymLink()) {
            hash.addData("link " + info.symLinkTarget().toUtf8() + '\0');
        } else if (info.isDir()) {
            hash.addData("folder\0");
            addFolder(hash, root, path);
        } else {
            QFile file(path);
            hash.addData("file " + QByteArray::number(info.size()) + '\0');
            if (file.open(QIODevice::ReadOnly))
                hash.addData(file.readAll());
        }
    }
}

} // namespace

QByteArray folderChecksum(const QString& folder) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    addFolder(hash, folder, folder);
    return hash.result().toHex();
}
