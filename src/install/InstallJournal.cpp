/*
 * Keeps the plan and progress of an installation in a tab-separated text file that can be read
 * back after a stop. A plan is filled in memory, begin writes it through rewrite, and advance then
 * appends one step line at a time; finish removes the file, or keepAsLastInstall renames it into a
 * record. load reverses the writing and checks paths as it parses, so a returned journal names
 * only places below its game folder, apart from the updater's own program file and its siblings.
 * Writer and parser share the header, the field order and the step names, which must change
 * together.
 */
#include "install/InstallJournal.h"

#include <array>
#include <cstring>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>

#include "core/LumoraContext.h"
#include "install/InstallFileLayer.h"
#include "platform/FileItem.h"
#include "platform/FileSystemCalls.h"
#include "platform/GameFolderLock.h"
#include "platform/Platform.h"

namespace {

// load compares these bytes exactly, so a journal written with another header is refused as a
// whole.
const QByteArray kHeader = QByteArrayLiteral("Lumora install journal 1\n");

// Fields are separated by tabs; paths are percent-encoded so that no name can break a line. The
// characters kept as they are: those percent-encoding never encodes, and these (keptAsIs knows both).
const QByteArray kKept = QByteArrayLiteral("/ ()[]");

// Built at compile time, one flag per ASCII code: letters, digits and the four marks
// percent-encoding leaves alone, plus the characters of kKept. A character added to kKept belongs
// here too, or ASCII names and other names would be encoded by different rules.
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

// The range test comes first because it guards the table index.
bool keptAsIs(char16_t c) {
    return c < 128 && kKeptAscii[c];
}

// Appends the field as QUrl::toPercentEncoding writes it. A journal names every file of an update
// several times: ASCII names are encoded here in place, others by the toolkit.
void appendField(QByteArray& out, const QString& text) {
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // One character outside ASCII hands the whole text to the toolkit. This pass runs before
        // anything is written, so out never holds half a field.
        if (p[i] >= 0x80) {
            out += QUrl::toPercentEncoding(text, kKept);
            return;
        }
    }
    static const char hex[] = "0123456789ABCDEF";
    // No character takes more than three bytes; the array is cut back to what was written.
    const qsizetype start = out.size();
    // The worst case is every character becoming a percent sign and two digits. A three-character
    // "a", tab, "b" gets 9 bytes, writes "a%09b", and is cut back to 5.
    out.resize(start + text.size() * 3);
    char* w = out.data() + start;
    for (qsizetype i = 0; i < text.size(); ++i) {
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

// Compares against stepName, so the spelling written and the spelling read have one source. A new
// step must be added to this list as well, or load will not recognise its line.
std::optional<InstallJournal::Step> stepOf(const QByteArray& name) {
    for (const InstallJournal::Step step :
         {InstallJournal::Step::Staging, InstallJournal::Step::Committing, InstallJournal::Step::Cleaned,
          InstallJournal::Step::Installed, InstallJournal::Step::PuttingBack}) {
        if (InstallJournal::stepName(step).toLatin1() == name)
            return step;
    }
    return std::nullopt;
}

const QString kJournalName = QStringLiteral("Install Journal.txt");
const QString kLastInstallName = QStringLiteral("Last Install.txt");
const QString kRollbackName = QStringLiteral("Rollback Journal.txt");

bool holdsSeparatorOrNul(QStringView text) {
    return text.contains(u'/') || text.contains(QChar(0));
}

// Why the path does not lie below the folder; empty when it does. Only the names as written count: no
// component may be empty, "." or "..".
QString outsideOf(const QString& path, const QString& folder) {
    // The folder must come without a trailing slash, since the character right after its length
    // has to be the separator. With folder "/g", "/g/a" passes, "/gx/a" fails on the separator,
    // and "/g/" fails for naming nothing below it.
    if (path.contains(QChar(0)))
        return QStringLiteral("holds a NUL character");
    if (path.size() <= folder.size() + 1 || !path.startsWith(folder) || path.at(folder.size()) != u'/')
        return QStringLiteral("does not lie below its game folder %1").arg(folder);
    // Splitting keeps empty parts, so "a//b" and a trailing slash are both refused.
    for (const QStringView part : QStringView(path).mid(folder.size() + 1).split(u'/')) {
        if (part.isEmpty() || part == u"." || part == u"..")
            return QStringLiteral("leaves its game folder %1 through an empty, \".\" or \"..\" component").arg(folder);
    }
    return {};
}

// The updater's own program file, the one file an installation puts outside the game folder.
bool isOwnProgram(const QString& path) {
    return path ==
           QDir::cleanPath(LumoraContext::current().platform.applicationFolder()) + QStringLiteral("/Lumora.app");
}

// Why the folder cannot be a game folder to act below; empty when it can.
QString unusableGameFolder(const QString& game) {
    if (game.isEmpty())
        return QStringLiteral("it names no game folder");
    // The path must already equal its cleaned form, with one trailing slash forgiven: "/games/a/"
    // passes, while "/games/../a" cleans to "/a" and is refused. A folder for which no parent is
    // found is refused too.
    if (game.contains(QChar(0)) || !FileSystemCalls::isRootedPath(game) ||
        FileSystemCalls::parentPath(QDir::cleanPath(game)).isEmpty() ||
        QDir::cleanPath(game) != (game.endsWith(u'/') ? game.chopped(1) : game))
        return QStringLiteral("its game folder %1 is not a plain absolute path").arg(game);
    return {};
}

} // namespace

QString InstallJournal::folderFor(const QString& game) {
    return LumoraContext::current().platform.dataFolder() + QStringLiteral("/Install Journals/") +
           GameFolderLock::folderKey(FileItem::fromPath(game));
}

QString InstallJournal::path(const QString& game) {
    return folderFor(game) + u'/' + kJournalName;
}

QString InstallJournal::lastInstallPath(const QString& game) {
    return folderFor(game) + u'/' + kLastInstallName;
}

QString InstallJournal::rollbackPath(const QString& game) {
    return folderFor(game) + u'/' + kRollbackName;
}

QString InstallJournal::legacyPath() {
    return LumoraContext::current().platform.dataFolder() + u'/' + kJournalName;
}

QString InstallJournal::legacyLastInstallPath() {
    return LumoraContext::current().platform.dataFolder() + u'/' + kLastInstallName;
}

// An empty folder on either side matches nothing, not even another empty one.
bool InstallJournal::isOf(const QString& folder) const {
    return !game.isEmpty() && !folder.isEmpty() && QDir::cleanPath(game) == QDir::cleanPath(folder);
}

bool InstallJournal::isRollbackJournal(const QString& at) {
    return QFileInfo(at).fileName() == kRollbackName;
}

// Within one game folder the installation's journal comes before the roll-back's, and keys are
// sorted by name, so the order is the same for the same disk. Last-install records are not
// journals of stopped work and are not listed.
QStringList InstallJournal::leftJournals() {
    QStringList found;
    const QDir journals(LumoraContext::current().platform.dataFolder() + QStringLiteral("/Install Journals"));
    for (const QString& key : journals.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        for (const QString& name : {kJournalName, kRollbackName}) {
            const QString at = journals.filePath(key) + u'/' + name;
            if (QFileInfo::exists(at))
                found.append(at);
        }
    }
    if (QFileInfo::exists(legacyPath()))
        found.append(legacyPath());
    return found;
}

// The prefix must stay the one rewrite gives its temporaries. A file that cannot be removed is
// passed over, and the rest are still tried.
void InstallJournal::removeTemporaries(InstallFileLayer& files, const QString& folder) {
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        for (const QString& own : {kJournalName, kLastInstallName, kRollbackName}) {
            if (name.startsWith(own + QStringLiteral(".new-")))
                files.remove(folder + u'/' + name, nullptr);
        }
    }
}

// These texts are stored on disk: renaming one makes journals already holding it unreadable at
// that step.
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

// The step is set first because rewrite writes whatever step is current.
bool InstallJournal::begin(InstallFileLayer& files, QString* error) {
    step = Step::Staging;
    return rewrite(files, error);
}

bool InstallJournal::rewrite(InstallFileLayer& files, QString* error) {
    const QString journal = where();
    QDir().mkpath(QFileInfo(journal).path());
    // Setting the top bit keeps the number at 2^63 or above, which in base 36 takes 13 digits
    // every time, so the suffix has a fixed length.
    const QString temporary = journal + QStringLiteral(".new-") +
                              QString::number(QRandomGenerator::global()->generate64() | quint64(1) << 63, 36);
    // Written a piece at a time: the journal of a large update is never held whole in memory.
    constexpr qsizetype kPiece = qsizetype(1) << 20;
    // One buffer for every piece: a line never takes more than a few kilobytes past the piece's size.
    QByteArray text;
    text.reserve(kPiece + (kPiece >> 2));
    text += kHeader;
    bool started = false;
    // The first piece creates the file, later ones append, and only the last waits for the disk. A
    // journal that fits in one piece is therefore created durably in a single call.
    auto put = [&](bool last) {
        const bool written = !started ? files.writeNew(temporary, text, last, error)
                             : last   ? files.appendDurably(temporary, text, error)
                                      : files.append(temporary, text, error);
        started = true;
        text.resize(0);
        return written;
    };
    bool ok = true;
    // The game line has to lead: load refuses a folder or file line that comes before it.
    text += "game\t" + field(game) + '\n';
    for (const QString& folder : std::as_const(createdFolders)) {
        text += "folder\t" + field(folder) + '\n';
        // A failed write leaves ok false, which also skips the file loop and the ending below.
        if (text.size() >= kPiece && !(ok = put(false)))
            break;
    }
    // Encoding goes character by character, so a field that begins with one written before begins with
    // its bytes: the temporary is the target with a mark after it, and the record's name is mostly the
    // installed one.
    auto appendWritten = [&text](qsizetype from, qsizetype to) {
        // Positions are passed instead of pointers because the resize may move the buffer. The
        // source ends at or before the old end, so the copy never overlaps itself.
        const qsizetype at = text.size();
        text.resize(at + (to - from));
        std::memcpy(text.data() + at, text.constData() + from, size_t(to - from));
    };
    for (qsizetype i = 0; ok && i < entries.size(); ++i) {
        const Entry& e = entries.at(i);
        // A file line has nine parts, and load takes them by position. For target "/g/a" and mark
        // ".new" it starts "file", "/g/a", "/g/a.new", the third being the second's bytes copied
        // and the mark encoded after them.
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
        // "end" closes the plan; what follows it is read as steps, which is what lets advance
        // simply append.
        text += "end\n";
        text += stepLine(step);
        ok = put(true);
    }
    // Until this rename succeeds, a journal already under the final name stays as it was. The
    // clean-up passes no error, so the caller keeps the reason of the first failure.
    if (!ok || !files.rename(temporary, journal, error)) {
        files.remove(temporary, nullptr);
        return false;
    }
    // Makes the new name durable. When this fails, the renamed journal is nevertheless already in
    // place.
    return files.syncFolder(QFileInfo(journal).path(), error);
}

// The disk comes before memory: if the append fails, step still holds the previous value and the
// caller must not begin the next step's work.
bool InstallJournal::advance(InstallFileLayer& files, Step next, QString* error) {
    if (!files.appendDurably(where(), stepLine(next), error))
        return false;
    step = next;
    return true;
}

// A journal that is already gone counts as success, so calling this twice does no harm.
bool InstallJournal::finish(InstallFileLayer& files, QString* error) {
    return !files.exists(where()) || files.remove(where(), error);
}

bool InstallJournal::keepAsLastInstall(InstallFileLayer& files, QString* error) {
    const QString record = lastInstallPath(game);
    QDir().mkpath(QFileInfo(record).path());
    if (!files.rename(where(), record, error)) {
        // The installation is over even though its record could not be kept; a journal left here
        // would be taken for a stopped one at the next start. The error still tells why the rename
        // failed.
        finish(files, nullptr);
        return false;
    }
    // From here where() gives the record, so a later rewrite or finish acts on it.
    file = record;
    return true;
}

// A missing file gives nullopt and leaves error untouched, while an unusable one sets it; callers
// tell the two apart by that.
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
    bool gameSeen = false;
    QString below; // the game folder without a trailing separator
    // Acting on a path outside the game folder could move or remove anything there: such a journal is not
    // used at all.
    auto outside = [&](qsizetype i, const QString& path, const QString& why) {
        return unusable(QStringLiteral("line %1 names %2, which %3").arg(i + 2).arg(path, why));
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        if (line.isEmpty())
            continue;
        const QList<QByteArray> parts = line.split('\t');
        const QByteArray& kind = parts.first();
        if (!planEnded) {
            if ((kind == "folder" || kind == "file") && !gameSeen)
                return unusable(QStringLiteral("line %1 comes before the line naming its game folder").arg(i + 2));
            // A second game line fails this test and ends as "not part of a plan", so the folder
            // the paths are checked against cannot change midway.
            if (kind == "game" && parts.size() == 2 && !gameSeen) {
                journal.game = unfield(parts.at(1));
                gameSeen = true;
                if (const QString why = unusableGameFolder(journal.game); !why.isEmpty())
                    return unusable(QStringLiteral("line %1: %2").arg(i + 2).arg(why));
                below = QDir::cleanPath(journal.game);
            } else if (kind == "folder" && parts.size() == 2) {
                const QString folder = unfield(parts.at(1));
                if (const QString why = outsideOf(folder, below); !why.isEmpty())
                    return outside(i, folder, why);
                journal.createdFolders.append(folder);
            } else if (kind == "file" && parts.size() == 9) {
                Entry e;
                e.target = unfield(parts.at(1));
                if (const QString why = outsideOf(e.target, below); !why.isEmpty() && !isOwnProgram(e.target))
                    return outside(i, e.target, why);
                // The temporary must be the target plus a non-empty mark without a separator: for
                // "/g/a", "/g/a.new" passes and "/g/a/x" does not. This also ties the temporary of
                // the updater's program to its own folder.
                const QString staged = unfield(parts.at(2));
                if (staged.size() <= e.target.size() || !staged.startsWith(e.target) ||
                    holdsSeparatorOrNul(QStringView(staged).mid(e.target.size())))
                    return outside(i, staged, QStringLiteral("is a temporary that does not lie beside its file"));
                e.stagedMark = staged.mid(e.target.size());
                e.aside = unfield(parts.at(3));
                // Empty is allowed here, unlike for the temporary; otherwise the same rule holds.
                if (!e.aside.isEmpty() && (e.aside.size() <= e.target.size() || !e.aside.startsWith(e.target) ||
                                           holdsSeparatorOrNul(QStringView(e.aside).mid(e.target.size()))))
                    return outside(i, e.aside, QStringLiteral("is where its file goes aside, but not beside it"));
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
        // Each valid line overrides the one before, so the last step counts. With "step staging"
        // followed by a final "step comm", the cut line matches no name and staging stands; the
        // same fragment with another non-empty line right after it makes the journal unusable.
        if (step) {
            journal.step = *step;
            stepSeen = true;
        } else if (i + 1 < lines.size() && !lines.at(i + 1).isEmpty()) {
            return unusable(QStringLiteral("line %1 is not a step").arg(i + 2));
        }
    }
    // rewrite puts the plan's end and a first step in every journal, so one lacking either was not
    // written whole.
    if (!planEnded || !stepSeen)
        return unusable(QStringLiteral("its plan is incomplete"));
    return journal;
}
