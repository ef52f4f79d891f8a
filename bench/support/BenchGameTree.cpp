/*
 * Plans a game tree first and writes it afterwards. The layout draws a name, a size and a seed for
 * each file from a fixed start value, then scales the sizes to the requested total. The contents
 * of a file follow from its plan entry alone, as a header line and a slice of one text built once
 * and shared, so they can be produced again without reading the disk. Writing stores those bytes
 * and answers the records with their MD5 digests and sizes.
 */
#include "BenchGameTree.h"

#include <cstring>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// xorshift32: small, fast and the same everywhere.
quint32 next(quint32& state) {
    // Zero would map to zero, so both start values in use here are other numbers.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// A few MB of Lua-like text that every file takes a slice of.
const QByteArray& corpus() {
    // Built on the first call and kept until the program ends; later calls get the same text.
    static const QByteArray text = [] {
        static const char* const words[] = {
            "local",  "function", "end",  "return",   "if",      "then",     "else",    "for",     "in",
            "pairs",  "ipairs",   "self", "frame",    "nil",     "true",     "false",   "and",     "or",
            "not",    "Show",     "Hide", "SetPoint", "GetName", "UIParent", "OnEvent", "tinsert", "format",
            "string", "table",    "db",   "profile",  "options", "L[",       "\"]",     "=",       "==",
            "(",      ")",        ",",    ".",        ":",       "--",       "\n",      "\n\t",
        };
        constexpr int wordCount = sizeof(words) / sizeof(words[0]);
        QByteArray out;
        out.reserve(4 << 20);
        quint32 state = 0x9e3779b9u;
        while (out.size() < (4 << 20)) {
            out += words[next(state) % wordCount];
            out += ' ';
        }
        return out;
    }();
    return text;
}

QString addonFileName(int addon, int file, quint32& state) {
    const QString folder = QStringLiteral("Interface\\AddOns\\Addon%1\\").arg(addon, 3, 10, QLatin1Char('0'));
    if (file == 0)
        return folder + QStringLiteral("Addon%1.toc").arg(addon, 3, 10, QLatin1Char('0'));
    switch (next(state) % 4) {
    case 0:
        // Both %1 markers take the same draw, giving for example Libs\Lib2\Lib2_17.lua.
        return folder + QStringLiteral("Libs\\Lib%1\\Lib%1_%2.lua").arg(next(state) % 4).arg(file);
    case 1:
        return folder + QStringLiteral("Locales\\locale%1.lua").arg(file);
    case 2:
        return folder + QStringLiteral("Modules\\Module%1\\part%2.lua").arg(next(state) % 3).arg(file);
    default:
        return folder + QStringLiteral("file%1.lua").arg(file);
    }
}

} // namespace

QList<BenchGameTree::File> BenchGameTree::layout(int addons, int filesPerAddon, qint64 totalBytes) {
    QList<File> files;
    files.reserve(qsizetype(addons) * filesPerAddon);
    quint32 state = 20240601u;
    qint64 rawTotal = 0;
    for (int a = 0; a < addons; ++a) {
        for (int f = 0; f < filesPerAddon; ++f) {
            File file;
            file.relativeName = addonFileName(a, f, state);
            // Drawn for the .toc as well, though its size does not use it. Before scaling, 85 in
            // 100 values give 1,000 to 23,999 bytes, 12 give up to 119,999 and 3 give up to
            // 1,199,999.
            const quint32 pick = next(state) % 100;
            if (f == 0)
                file.size = 200 + next(state) % 400;
            else if (pick < 85)
                file.size = 1000 + next(state) % 23000;
            else if (pick < 97)
                file.size = 24000 + next(state) % 96000;
            else
                file.size = 120000 + next(state) % 1080000;
            file.seed = next(state);
            rawTotal += file.size;
            files.append(file);
        }
    }
    // Scale to the wanted total so the tree's size does not depend on the draw.
    const double scale = rawTotal > 0 ? double(totalBytes) / double(rawTotal) : 1.0;
    // Cutting off fractions loses less than a byte per file, so the sum can end slightly below the
    // requested total. The minimum of 1 keeps files from becoming empty.
    for (File& file : files)
        file.size = std::max<qint64>(1, qint64(double(file.size) * scale));
    return files;
}

QByteArray BenchGameTree::contents(const File& file) {
    // Left unfilled because the header and the loop below overwrite every byte.
    QByteArray data(file.size, Qt::Uninitialized);
    const QByteArray header = "-- " + file.relativeName.toUtf8() + "\n";
    // A file scaled below the header's length holds just the start of the header.
    const qsizetype headerLength = std::min<qsizetype>(header.size(), data.size());
    std::memcpy(data.data(), header.constData(), size_t(headerLength));
    const QByteArray& text = corpus();
    qsizetype offset = qsizetype(file.seed % quint32(text.size()));
    // Only the first piece starts at the seed's offset; later ones start at the beginning of the
    // text. With a text of 100 bytes, offset 90 and 150 bytes to fill, the pieces are 10, 100 and
    // 40 bytes.
    for (qsizetype at = headerLength; at < data.size();) {
        const qsizetype chunk = std::min(data.size() - at, text.size() - offset);
        std::memcpy(data.data() + at, text.constData() + offset, size_t(chunk));
        at += chunk;
        offset = 0;
    }
    return data;
}

LumoraFileList BenchGameTree::write(const QString& gameFolder, const QList<File>& files) {
    LumoraFileList records;
    records.reserve(files.size());
    for (const File& file : files) {
        const QByteArray data = contents(file);
        QString path = gameFolder + u'/' + file.relativeName;
        // Only the path on disk gets forward slashes; the record keeps the backslashes of the
        // relative name.
        path.replace(u'\\', u'/');
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        // A short write ends the program too, since the record's digest is taken from the bytes in
        // memory and would not match the file.
        if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
            qFatal("cannot write %s", qPrintable(path));
        LumoraFilePtr record = makeLumoraFile(
            file.relativeName, QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex()));
        record->fileSize = static_cast<qint32>(data.size());
        records.append(record);
    }
    return records;
}

// Adds up the planned sizes without touching the disk, and gives 0 for an empty list.
qint64 BenchGameTree::totalSize(const QList<File>& files) {
    qint64 total = 0;
    for (const File& file : files)
        total += file.size;
    return total;
}
