/*
 * Keeps a text record of an installation in the data folder: the plan, which lists the game, the
 * created folders and the files, followed by the steps reached. begin and rewrite write the whole
 * plan to a temporary and rename it into place; advance then only appends a step line, so the
 * journal must have been written before. load parses the same format back into an object, taking
 * the last step it recognises. Disk access goes through the InstallFileLayer passed in, and writer
 * and reader must agree on the order of the fields.
 */
#include "install/InstallJournal.h"

#include <array>
#include <cstring>

#include <QFileInfo>

#include <QRandomGenerator>
#include <QUrl>

#include "install/InstallFileLayer.h"
#include "platform/Platform.h"

namespace {

// load accepts a journal only when it begins with these exact bytes, so changing them makes the
// journals already on disk unusable.
const QByteArray kHeader = QByteArrayLiteral("Lumora install journal 1\n");

// Fields are separated by tabs; paths are percent-encoded so that no name can break a line. The
// characters kept as they are: those percent-encoding never encodes, and these (keptAsIs knows both).
const QByteArray kKept = QByteArrayLiteral("/ ()[]");

constexpr std::array<bool, 128> kKeptAscii = [] {
    std::array<bool, 128> kept{};
    for (char c = 'a'; c <= 'z'; ++c)
        kept[size_t(c)] = true;
    for (char c = 'A'; c <= 'Z'; ++c)
        kept[size_t(c)] = true;
    for (char c = '0'; c <= '9'; ++c)
        kept[size_t(c)] = true;
    for (const char c : {'-', '.', '_', '~', '/', ' ', '(', ')', '[', ']'})
        kept[size_t(c)] = true;
    return kept;
}();

// The bound is tested first, since a larger value would index past the table's 128 entries.
bool keptAsIs(char16_t c) {
    return c < 128 && kKeptAscii[c];
}

// Appends the field as QUrl::toPercentEncoding writes it. A journal names every file of an update
// several times: ASCII names are encoded here in place, others by the toolkit.
void appendField(QByteArray& out, const QString& text) {
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // One character outside ASCII hands the whole text to the toolkit, which encodes its UTF-8
        // bytes. Nothing has been appended by then, so no part is written twice.
        if (p[i] >= 0x80) {
            out += QUrl::toPercentEncoding(text, kKept);
            return;
        }
    }
    static const char hex[] = "0123456789ABCDEF";
    // No character takes more than three bytes; the array is cut back to what was written.
    const qsizetype start = out.size();
    out.resize(start + text.size() * 3);
    char* w = out.data() + start;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A tab (0x09) becomes %09 and a percent sign (0x25) becomes %25, while a letter takes one
        // byte as it is.
        const char16_t c = p[i];
        if (keptAsIs(c)) {
            *w++ = char(c);
        } else {
            *w++ = '%';
            *w++ = hex[c >> 4];
            *w++ = hex[c & 15];
        }
    }
    out.truncate(w - out.constData());
}

QByteArray field(const QString& text) {
    QByteArray out;
    appendField(out, text);
    return out;
}

QString unfield(const QByteArray& bytes) {
    return QUrl::fromPercentEncoding(bytes);
}

QByteArray stepLine(InstallJournal::Step step) {
    return "step\t" + InstallJournal::stepName(step).toLatin1() + '\n';
}

// A step added to the enumeration must be listed here as well, or load will not recognise its
// line.
std::optional<InstallJournal::Step> stepOf(const QByteArray& name) {
    for (const InstallJournal::Step step :
         {InstallJournal::Step::Staging, InstallJournal::Step::Committing, InstallJournal::Step::Cleaned,
          InstallJournal::Step::Installed, InstallJournal::Step::PuttingBack}) {
        if (InstallJournal::stepName(step).toLatin1() == name)
            return step;
    }
    return std::nullopt;
}

} // namespace

QString InstallJournal::path() {
    return Platform::dataFolder() + QStringLiteral("/Install Journal.txt");
}

QString InstallJournal::lastInstallPath() {
    return Platform::dataFolder() + QStringLiteral("/Last Install.txt");
}

// These names are written to the journal and compared on reading, so renaming one leaves existing
// journals with a step that is not recognised.
QString InstallJournal::stepName(Step step) {
    switch (step) {
    case Step::Staging:
        return QStringLiteral("staging");
    case Step::Committing:
        return QStringLiteral("committing");
    case Step::Cleaned:
        return QStringLiteral("cleaned");
    case Step::Installed:
        return QStringLiteral("installed");
    case Step::PuttingBack:
        return QStringLiteral("putting back");
    }
    return {};
}

bool InstallJournal::begin(InstallFileLayer& files, QString* error) {
    step = Step::Staging;
    return rewrite(files, error);
}

// The new journal is built beside the old one and renamed over it, so a stop on the way does not
// leave a half-written plan under the journal's name. A failure up to the rename removes the
// temporary; when only the folder's synchronisation fails, the result is false although the new
// journal is already in place.
bool InstallJournal::rewrite(InstallFileLayer& files, QString* error) {
    const QString journal = where();
    // The highest bit is always set, so the random part has 13 base-36 digits each time.
    const QString temporary = journal + QStringLiteral(".new-") +
                              QString::number(QRandomGenerator::global()->generate64() | quint64(1) << 63, 36);
    // Written a piece at a time: the journal of a large update is never held whole in memory.
    constexpr qsizetype kPiece = qsizetype(1) << 20;
    // One buffer for every piece: a line never takes more than a few kilobytes past the piece's size.
    QByteArray text;
    text.reserve(kPiece + (kPiece >> 2));
    text += kHeader;
    bool started = false;
    // The first piece creates the file and later ones are appended; only the last waits for the
    // disk, and that wait covers the earlier pieces too. A journal that fits in one piece is
    // created durably in one call. Emptying the text keeps its memory for the next piece.
    auto put = [&](bool last) {
        const bool written = !started ? files.writeNew(temporary, text, last, error)
                             : last   ? files.appendDurably(temporary, text, error)
                                      : files.append(temporary, text, error);
        started = true;
        text.resize(0);
        return written;
    };
    bool ok = true;
    text += "game\t" + field(game) + '\n';
    for (const QString& folder : std::as_const(createdFolders)) {
        text += "folder\t" + field(folder) + '\n';
        // A failed piece leaves ok false, which also skips the files and the closing step.
        if (text.size() >= kPiece && !(ok = put(false)))
            break;
    }
    // Encoding goes character by character, so a field that begins with one written before begins with
    // its bytes: the temporary is the target with a mark after it, and the record's name is mostly the
    // installed one.
    auto appendWritten = [&text](qsizetype from, qsizetype to) {
        // Positions are passed rather than pointers, since the resize may move the buffer; both
        // addresses are taken after it.
        const qsizetype at = text.size();
        text.resize(at + (to - from));
        std::memcpy(text.data() + at, text.constData() + from, size_t(to - from));
    };
    for (qsizetype i = 0; ok && i < entries.size(); ++i) {
        const Entry& e = entries.at(i);
        text += "file\t";
        const qsizetype targetAt = text.size();
        appendField(text, e.target);
        const qsizetype targetEnd = text.size();
        text += '\t';
        appendWritten(targetAt, targetEnd);
        appendField(text, e.stagedMark);
        text += '\t';
        appendField(text, e.aside);
        text += '\t';
        text += e.hadOld ? '1' : '0';
        text += '\t';
        text += e.asideIsBackup ? '1' : '0';
        text += '\t';
        const qsizetype nameAt = text.size();
        appendField(text, e.name);
        const qsizetype nameEnd = text.size();
        text += '\t';
        if (e.recordName == e.name)
            appendWritten(nameAt, nameEnd);
        else
            appendField(text, e.recordName);
        text += '\t';
        appendField(text, e.md5);
        text += '\n';
        if (text.size() >= kPiece)
            ok = put(false);
    }
    if (ok) {
        // The end mark and the current step go out in the last, durable piece; load refuses a
        // journal that lacks either.
        text += "end\n";
        text += stepLine(step);
        ok = put(true);
    }
    if (!ok || !files.rename(temporary, journal, error)) {
        files.remove(temporary, nullptr);
        return false;
    }
    return files.syncFolder(QFileInfo(journal).path(), error);
}

// The step in memory follows only once its line is on the disk, so after a failure the object
// still holds the earlier one.
bool InstallJournal::advance(InstallFileLayer& files, Step next, QString* error) {
    if (!files.appendDurably(where(), stepLine(next), error))
        return false;
    step = next;
    return true;
}

// A journal that is already gone counts as success, so calling this again succeeds too.
bool InstallJournal::finish(InstallFileLayer& files, QString* error) {
    return !files.exists(where()) || files.remove(where(), error);
}

// When the rename fails, the journal is removed instead; error keeps the rename's reason, because
// none is asked of the removal.
bool InstallJournal::keepAsLastInstall(InstallFileLayer& files, QString* error) {
    if (!files.rename(where(), lastInstallPath(), error)) {
        finish(files, nullptr);
        return false;
    }
    file = lastInstallPath();
    return true;
}

// An empty result has two meanings: without a journal, error stays untouched, while for one that
// cannot be used it is filled in. A caller must look at error to tell them apart.
std::optional<InstallJournal> InstallJournal::load(InstallFileLayer& files, QString* error, const QString& at) {
    if (!files.exists(at))
        return std::nullopt;
    bool ok = false;
    const QByteArray text = files.read(at, &ok);
    auto unusable = [error, at](const QString& why) -> std::optional<InstallJournal> {
        if (error)
            *error = QStringLiteral("The install journal %1 cannot be used: %2").arg(at, why);
        return std::nullopt;
    };
    if (!ok)
        return unusable(QStringLiteral("it cannot be read"));
    if (!text.startsWith(kHeader))
        return unusable(QStringLiteral("it does not begin as a journal of this program"));
    InstallJournal journal;
    journal.file = at;
    bool planEnded = false;
    bool stepSeen = false;
    const QList<QByteArray> lines = text.mid(kHeader.size()).split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        if (line.isEmpty())
            continue;
        const QList<QByteArray> parts = line.split('\t');
        const QByteArray& kind = parts.first();
        if (!planEnded) {
            if (kind == "game" && parts.size() == 2) {
                journal.game = unfield(parts.at(1));
            } else if (kind == "folder" && parts.size() == 2) {
                journal.createdFolders.append(unfield(parts.at(1)));
            } else if (kind == "file" && parts.size() == 9) {
                Entry e;
                e.target = unfield(parts.at(1));
                const QString staged = unfield(parts.at(2));
                // The staged path must be the target plus a mark that is not empty: "/g/a.dat"
                // with "/g/a.dat.tmp" gives ".tmp", while the bare target is refused.
                if (staged.size() <= e.target.size() || !staged.startsWith(e.target))
                    return unusable(
                        QStringLiteral("line %1 names a temporary that does not lie beside its file").arg(i + 2));
                e.stagedMark = staged.mid(e.target.size());
                e.aside = unfield(parts.at(3));
                e.hadOld = parts.at(4) == "1";
                e.asideIsBackup = parts.at(5) == "1";
                e.name = unfield(parts.at(6));
                e.recordName = unfield(parts.at(7));
                e.md5 = unfield(parts.at(8));
                journal.entries.append(e);
            } else if (kind == "end") {
                planEnded = true;
            } else {
                return unusable(QStringLiteral("line %1 is not part of a plan").arg(i + 2));
            }
            continue;
        }
        // A step line cut short by a stop during its append is the step not yet begun.
        const std::optional<Step> step = kind == "step" && parts.size() == 2 ? stepOf(parts.at(1)) : std::nullopt;
        // Step lines accumulate as the installation advances, and each one recognised replaces the
        // step before it.
        if (step) {
            journal.step = *step;
            stepSeen = true;
        } else if (i + 1 < lines.size() && !lines.at(i + 1).isEmpty()) {
            // An unknown line counts as damage only when another line follows directly. A last
            // line cut to "comm" after its tab is passed over, and the earlier step stands.
            return unusable(QStringLiteral("line %1 is not a step").arg(i + 2));
        }
    }
    if (!planEnded || !stepSeen)
        return unusable(QStringLiteral("its plan is incomplete"));
    return journal;
}
