// The preferences file: the reader on any bytes, and the writer against the reader.
//
// Input: one byte that chooses the form, then the rest.
// - Even: the rest is a preferences file. Loading it must not fail; what was loaded, written and loaded
//   again must be what was loaded (as far as the file can hold it), and from there the file is a fixpoint.
// - Odd: the rest describes a store, entries separated by byte 0x1E, fields by 0x1F: "o" key value
//   comment, "d" number name, "f" name md5. Everything the writer writes must read back equal.

#include <cstddef>
#include <cstdint>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "FuzzEnvironment.h"
#include "core/LumoraPreferences.h"
#include "core/TextUtil.h"

namespace {

struct Option {
    QString key;
    QString value;
    QString comment;
    bool operator==(const Option&) const = default;
};

struct Entry {
    QString first;  // the distribution's number, or the file's name
    QString second; // the distribution's name, or the file's MD5
    bool operator==(const Entry&) const = default;
};

struct Snapshot {
    QList<Option> options;
    QList<Entry> dists;
    QList<Entry> files;
    bool operator==(const Snapshot&) const = default;
};

bool isPassword(const QString& key) {
    return key.compare(QStringLiteral("Password"), Qt::CaseInsensitive) == 0;
}

Snapshot snapshotOf(LumoraPreferences& prefs) {
    Snapshot s;
    for (const auto& entry : prefs.Prefs.entries())
        s.options.append({entry.key, entry.value, prefs.GetPrefMessage(entry.key)});
    for (qint32 i = 0; i <= prefs.GetDistCount(); ++i)
        s.dists.append({QString::number(prefs.GetDist(i)->DistValue), prefs.GetDist(i)->DistName});
    for (qint32 i = 0; i <= prefs.GetFileCount(); ++i)
        s.files.append({prefs.GetFile(i)->fileName, prefs.GetFile(i)->md5Sum});
    return s;
}

// A text as the file keeps it: XML cannot hold most control characters, lone surrogates, U+FFFE and
// U+FFFF, so the writer leaves them out.
QString holdable(const QString& text) {
    QString kept;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            continue;
        if (c == 0xFFFE || c == 0xFFFF)
            continue;
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                kept += text.at(i);
                kept += text.at(++i);
            }
            continue;
        }
        if (QChar::isLowSurrogate(c))
            continue;
        kept += QChar(c);
    }
    return kept;
}

// What reading a file written from the snapshot must give: writable option keys only, texts as the file
// holds them, and no list entry whose text the reading rules skip.
Snapshot asWritten(const Snapshot& s) {
    Snapshot w;
    for (const Option& o : s.options) {
        if (LumoraPreferences::isWritableKey(o.key) && !isPassword(o.key))
            w.options.append({o.key, holdable(o.value), holdable(o.comment)});
    }
    for (const Entry& d : s.dists) {
        if (!holdable(d.second).isEmpty())
            w.dists.append({d.first, holdable(d.second)});
    }
    for (const Entry& f : s.files) {
        if (!holdable(f.first).isEmpty() && !holdable(f.second).isEmpty())
            w.files.append({holdable(f.first), holdable(f.second)});
    }
    return w;
}

QString describe(const Snapshot& s) {
    QStringList lines;
    for (const Option& o : s.options)
        lines.append(QStringLiteral("option [%1] = [%2] | [%3]").arg(o.key, o.value, o.comment));
    for (const Entry& d : s.dists)
        lines.append(QStringLiteral("dist [%1] [%2]").arg(d.first, d.second));
    for (const Entry& f : s.files)
        lines.append(QStringLiteral("file [%1] [%2]").arg(f.first, f.second));
    return lines.join(u'\n');
}

void writeFile(const QByteArray& bytes) {
    QFile file(LumoraPreferences::defaultFile(LumoraContext::current().platform).absolutePath());
    FuzzEnvironment::check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "the file can be written");
    file.write(bytes);
}

QByteArray readFile() {
    QFile file(LumoraPreferences::defaultFile(LumoraContext::current().platform).absolutePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::unique_ptr<LumoraPreferences> load(const QByteArray& bytes) {
    writeFile(bytes);
    auto prefs = std::make_unique<LumoraPreferences>(LumoraContext::current());
    prefs->LoadPrefs();
    // A damaged file is set aside beside it; thousands of runs would pile up copies.
    QDir folder(QFileInfo(LumoraPreferences::defaultFile(LumoraContext::current().platform).absolutePath()).path());
    for (const QString& name : folder.entryList({LumoraPreferences::fileName() + QStringLiteral(".damaged-*")}))
        folder.remove(name);
    return prefs;
}

// Writes the store, reads the file back and checks that everything written came back.
void checkRoundTrip(LumoraPreferences& prefs) {
    const Snapshot before = snapshotOf(prefs);
    const QByteArray written = prefs.serialize();
    const auto reread = load(written);
    FuzzEnvironment::check(readFile() == written, "a written file reads as well-formed (it is not replaced)",
                           QString::fromLatin1(written));
    const Snapshot after = snapshotOf(*reread);
    FuzzEnvironment::check(after == asWritten(before), "what the writer wrote reads back equal",
                           QStringLiteral("wrote:\n") + describe(asWritten(before)) + QStringLiteral("\nread:\n") +
                               describe(after));
    // From there the file is a fixpoint; it already is one when nothing was left out.
    const QByteArray again = reread->serialize();
    FuzzEnvironment::check(load(again)->serialize() == again, "a file read back is written the same again");
    if (asWritten(before) == before)
        FuzzEnvironment::check(again == written, "a store the file holds whole is written the same again");
}

void fuzzFile(const QByteArray& bytes) {
    const auto prefs = load(bytes);
    checkRoundTrip(*prefs);
}

void fuzzStore(const QByteArray& description) {
    LumoraPreferences prefs(LumoraContext::current());
    prefs.theFile = LumoraPreferences::defaultFile(LumoraContext::current().platform);
    for (const QByteArray& entry : FuzzEnvironment::split(description, "\x1e")) {
        const QList<QByteArray> fields = FuzzEnvironment::split(entry, "\x1f");
        const auto field = [&fields](qsizetype i) {
            return i < fields.size() ? QString::fromUtf8(fields.at(i)) : QString();
        };
        const QString kind = field(0);
        if (kind == QStringLiteral("o") && !isPassword(field(1)))
            prefs.SetPref(field(1), field(2), field(3));
        else if (kind == QStringLiteral("d"))
            prefs.SetDist(-1, makeLumoraDistribution(TextUtil::leadingNumber32(field(1)), field(2)));
        else if (kind == QStringLiteral("f"))
            prefs.SetFile(-1, makeLumoraFile(field(1), field(2)));
    }
    checkRoundTrip(prefs);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzEnvironment::instance();
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    if (data[0] % 2 == 0)
        fuzzFile(rest);
    else
        fuzzStore(rest);
    return 0;
}
