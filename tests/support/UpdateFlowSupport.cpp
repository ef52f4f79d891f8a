/*
 * Reads folders into maps from relative name to contents and compares such maps name by name, with
 * hash and noise helpers for making and checking contents.
 */
#include "support/UpdateFlowSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>
#include <QTimer>

namespace UpdateFlowSupport {

FileTree filesBelow(const QString& folder) {
    FileTree tree;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QString name = root.relativeFilePath(path);
        // Backslashes make the keys match those of trees written by hand for the publisher.
        name.replace(u'/', u'\\');
        QFile file(path);
        // The marker keeps an unreadable file in the tree, so a comparison reports it as differing
        // instead of missing or quietly empty.
        tree.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)"));
    }
    return tree;
}

// With A and B expected, and a changed B and a new C found, the lines are "missing: A", "differs:
// B" and "extra: C".
QString treeDifference(const FileTree& expected, const FileTree& actual) {
    QStringList lines;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const auto found = actual.constFind(it.key());
        if (found == actual.cend())
            lines.append(QStringLiteral("missing: ") + it.key());
        else if (found.value() != it.value())
            lines.append(QStringLiteral("differs: ") + it.key());
    }
    // The first pass sees only expected names, so surplus files need this second one.
    for (auto it = actual.cbegin(); it != actual.cend(); ++it) {
        if (!expected.contains(it.key()))
            lines.append(QStringLiteral("extra: ") + it.key());
    }
    return lines.join(u'\n');
}

QString md5Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QByteArray noise(int size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    // The fixed seed makes a failing test repeatable with the same bytes.
    QRandomGenerator generator(seed);
    for (char& byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

} // namespace UpdateFlowSupport
