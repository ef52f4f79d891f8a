/*
 * Reads and writes the text files of a store and builds the paths inside it. Reading goes from a
 * size-limited load through a check of the first line to a check of each further line, and the
 * caller's object is filled only when the whole file was accepted. A reader takes the index first,
 * since its entries name the manifests that readManifest opens. Writing builds the whole text in
 * memory and replaces the target in one step. The object holds only the folder path, so each call
 * goes to the disk again.
 */
#include "DistributionStore.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <limits>

namespace {

const QString kIndexName = QStringLiteral("lumora-store.txt");
const QByteArray kIndexMagic = "lumora-store 1";
const QByteArray kManifestMagic = "lumora-manifest 1";
// Index and manifest files are small text; this bounds what a damaged store can make a reader load.
constexpr qint64 kMaxIndexBytes = 1 << 20;
constexpr qint64 kMaxManifestBytes = 256 << 20;

// Returns false in every case, so a caller can report and fail in one return statement. A null
// error pointer only drops the text.
bool setError(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

bool readSmallFile(const QString& path, qint64 limit, QByteArray* contents, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return setError(error, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    // The size is checked before readAll, so an oversized file is refused without being loaded.
    if (file.size() > limit)
        return setError(error, QStringLiteral("%1 is larger than %2 bytes").arg(path, QString::number(limit)));
    *contents = file.readAll();
    // readAll has no failure result of its own; a read that broke off shows only in the file's
    // error state.
    if (file.error() != QFileDevice::NoError)
        return setError(error, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return true;
}

// QSaveFile collects the bytes in a temporary file and commit() renames it over the target. If a
// step fails, the temporary file is dropped and an existing target keeps its old contents.
bool writeAtomically(const QString& path, const QByteArray& contents, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() || !file.commit())
        return setError(error, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return true;
}

// Accepts plain decimal digits only, so signs and spaces, which toLongLong might let through, are
// refused. The largest qint64 has 19 digits; a 19-digit text beyond it, such as
// 9999999999999999999, passes the length check but fails in toLongLong. The value is left alone on
// failure.
bool parseCount(const QByteArray& text, qint64 max, qint64* value) {
    if (text.isEmpty() || text.size() > 19)
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok || v > max)
        return false;
    *value = v;
    return true;
}

// The digest becomes part of a file name in blockPath, so allowing nothing but 32 hexadecimal
// digits keeps separators and dots out of that path. Upper case is refused, which leaves one
// spelling for each digest.
bool isLowerHexMd5(const QByteArray& text) {
    if (text.size() != 32)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

} // namespace

DistributionStore::DistributionStore(const QString& dir)
    : m_dir(QDir::cleanPath(dir)) {}

QString DistributionStore::indexPath() const {
    return m_dir + u'/' + kIndexName;
}
QString DistributionStore::blocksDir() const {
    return m_dir + QStringLiteral("/blocks");
}
QString DistributionStore::distsDir() const {
    return m_dir + QStringLiteral("/dists");
}

// The arguments go into the path unchecked; entries from readManifest have already had both
// checked.
QString DistributionStore::blockPath(const QString& md5, qint64 size) const {
    return blocksDir() + u'/' + md5 + u'-' + QString::number(size) + QStringLiteral(".z");
}

QString DistributionStore::manifestPath(const QString& manifest) const {
    return m_dir + u'/' + manifest;
}

// Number 12 and version 3 give "dists/12-3.list". parseIndex accepts only digits in both places,
// so neither argument may be negative.
QString DistributionStore::manifestName(qint32 number, qint64 version) {
    return QStringLiteral("dists/%1-%2.list").arg(number).arg(version);
}

bool DistributionStore::hasControlCharacters(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

bool DistributionStore::isSafeRelativeName(const QString& name) {
    if (name.isEmpty() || hasControlCharacters(name) || name.contains(QChar::ReplacementCharacter))
        return false;
    // "A\..\B" splits into "A", ".." and "B" and is refused for the middle part. A leading,
    // trailing or doubled backslash yields an empty component and is refused too.
    const QStringList components = name.split(u'\\');
    for (const QString& component : components) {
        if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String("..") ||
            component.contains(u'/'))
            return false;
    }
    return true;
}

bool DistributionStore::isSafeDisplayName(const QString& name) {
    return !name.trimmed().isEmpty() && !hasControlCharacters(name) && !name.contains(QChar::ReplacementCharacter);
}

bool DistributionStore::readIndexText(QByteArray* text, QString* error) const {
    return readSmallFile(indexPath(), kMaxIndexBytes, text, error);
}

bool DistributionStore::readIndex(StoreIndex* index, QString* error) const {
    QByteArray contents;
    return readIndexText(&contents, error) && parseIndex(contents, index, error);
}

// Takes the index text apart without touching the disk; the path serves only for error messages.
// Lines must end in a bare line feed, because a carriage return would already make the first line
// differ from the magic. The caller's index stays unchanged on failure.
bool DistributionStore::parseIndex(const QByteArray& contents, StoreIndex* index, QString* error) const {
    const QList<QByteArray> lines = contents.split('\n');
    if (lines.isEmpty() || lines.first() != kIndexMagic)
        return setError(error, QStringLiteral("%1 is not a store index").arg(indexPath()));
    // Anchored at both ends, so a manifest name from the index can't lead outside the dists
    // folder.
    static const QRegularExpression manifestPattern(QStringLiteral("^dists/[0-9]+-[0-9]+\\.list$"));
    StoreIndex result;
    bool haveVersion = false;
    QSet<qint32> numbers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.isEmpty())
            continue;
        const auto bad = [&] {
            return setError(error, QStringLiteral("%1: line %2 is malformed").arg(indexPath(), QString::number(i + 1)));
        };
        if (line.startsWith("version ")) {
            if (!parseCount(line.mid(8), std::numeric_limits<qint64>::max(), &result.version))
                return bad();
            haveVersion = true;
        } else if (line.startsWith("dist ")) {
            const QList<QByteArray> parts = line.split(' ');
            qint64 number = 0;
            // The upper bound makes the later cast to qint32 lossless.
            if (parts.size() < 4 || !parseCount(parts[1], 0x7fffffff, &number))
                return bad();
            StoreDistribution distribution;
            distribution.number = static_cast<qint32>(number);
            distribution.manifest = QString::fromUtf8(parts[2]);
            // The display name may hold spaces, so it is cut from the line by position instead of
            // taken from the parts. For "dist 12 dists/12-3.list My Name" the start is 4 + 2 + 15
            // + 3 = 24, the three being the separating spaces.
            const qsizetype nameStart = parts[0].size() + parts[1].size() + parts[2].size() + 3;
            distribution.name = QString::fromUtf8(line.mid(nameStart));
            if (!manifestPattern.match(distribution.manifest).hasMatch() || !isSafeDisplayName(distribution.name) ||
                numbers.contains(distribution.number))
                return bad();
            numbers.insert(distribution.number);
            result.distributions.append(distribution);
        } else {
            return bad();
        }
    }
    if (!haveVersion)
        return setError(error, QStringLiteral("%1 has no version line").arg(indexPath()));
    // The order of lines in the file doesn't matter. Numbers are unique by now, so the sorted
    // order is unambiguous.
    std::sort(result.distributions.begin(), result.distributions.end(),
              [](const StoreDistribution& a, const StoreDistribution& b) { return a.number < b.number; });
    *index = result;
    return true;
}

// Works like parseIndex: one malformed line rejects the whole manifest, and the caller's list is
// replaced only at the end.
bool DistributionStore::readManifest(const StoreDistribution& distribution, QList<StoreEntry>* entries,
                                     QString* error) const {
    const QString path = manifestPath(distribution.manifest);
    QByteArray contents;
    if (!readSmallFile(path, kMaxManifestBytes, &contents, error))
        return false;
    const QList<QByteArray> lines = contents.split('\n');
    if (lines.isEmpty() || lines.first() != kManifestMagic)
        return setError(error, QStringLiteral("%1 is not a manifest").arg(path));
    QList<StoreEntry> result;
    QSet<QString> seen;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        // The line feed that ends the last line leaves an empty piece after the split, which must
        // not count as malformed.
        if (line.isEmpty())
            continue;
        const QList<QByteArray> parts = line.split(' ');
        StoreEntry entry;
        bool ok = parts.size() >= 4 && isLowerHexMd5(parts[0]) && parseCount(parts[1], kMaxFileSize, &entry.size) &&
                  parseCount(parts[2], kMaxFileSize, &entry.compressedSize);
        if (ok) {
            entry.md5 = QString::fromLatin1(parts[0]);
            entry.name = QString::fromUtf8(line.mid(parts[0].size() + parts[1].size() + parts[2].size() + 3));
            // Names that differ only in case, such as "A.lua" and "a.lua", count as duplicates,
            // since they would be one file on a case-insensitive file system.
            const QString key = entry.name.toCaseFolded();
            ok = isSafeRelativeName(entry.name) && !seen.contains(key);
            seen.insert(key);
        }
        if (!ok)
            return setError(error, QStringLiteral("%1: line %2 is malformed").arg(path, QString::number(i + 1)));
        result.append(entry);
    }
    *entries = result;
    return true;
}

// Writes the fields as they are, in the order given. A name with a line feed would split its line,
// so names must already satisfy the checks that parseIndex makes.
bool DistributionStore::writeIndex(const StoreIndex& index, QString* error) const {
    QByteArray text = kIndexMagic + '\n';
    text += "version " + QByteArray::number(index.version) + '\n';
    for (const StoreDistribution& d : index.distributions)
        text += "dist " + QByteArray::number(d.number) + ' ' + d.manifest.toUtf8() + ' ' + d.name.toUtf8() + '\n';
    return writeAtomically(indexPath(), text, error);
}

// The name goes last because it may contain spaces; readManifest takes everything after the third
// space as the name.
bool DistributionStore::writeManifest(const QString& manifest, const QList<StoreEntry>& entries, QString* error) const {
    QByteArray text = kManifestMagic + '\n';
    for (const StoreEntry& e : entries) {
        text += e.md5.toLatin1() + ' ' + QByteArray::number(e.size) + ' ' + QByteArray::number(e.compressedSize) + ' ' +
                e.name.toUtf8() + '\n';
    }
    return writeAtomically(manifestPath(manifest), text, error);
}
