/*
 * Takes files that the release no longer names out of the game folder and can put them back from
 * copies. Removal runs in passes: it compares the stored list with the release, checks that each
 * leftover file still has its recorded MD5, copies it, writes the list of copies, moves the
 * originals to the trash and last drops their stored entries. The list and its numbered copies in
 * the record folder are the state that removal and roll-back share. checkRestorable tests copies
 * and places without writing a file, so it belongs before restore, which writes the files and
 * shortens or deletes the list.
 */
#include "install/DroppedFiles.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <QDir>
#include <QSet>
#include <QUrl>

#include "addons/UnifiedNoPatch.h"
#include "core/LoggingClass.h"
#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/RelativeNames.h"
#include "core/TextUtil.h"
#include "core/UpdateRecord.h"
#include "install/FileDigester.h"
#include "install/InstallFileLayer.h"
#include "install/InstallJournal.h"
#include "install/Md5Digest.h"
#include "layout/GamePlace.h"
#include "layout/UpdateRun.h"
#include "platform/Platform.h"
#include "platform/Trash.h"

namespace {

const QByteArray kHeader = QByteArrayLiteral("Lumora removed files 1\n");
// These characters stay readable in the list. Tab, newline and the percent sign are not among
// them, so they are escaped (a tab becomes %09) and a name can never break the split into lines
// and fields in load.
const QByteArray kKept = QByteArrayLiteral("/ ()[]\\");

QString listPath(const QString& game) {
    return DroppedFiles::recordFolder(game) + QStringLiteral("/Removed Files.txt");
}

struct Record {
    QString game;
    QList<DroppedFiles::Removed> files;
};

QByteArray field(const QString& text) {
    return QUrl::toPercentEncoding(text, kKept);
}

QString unfield(const QByteArray& bytes) {
    return QUrl::fromPercentEncoding(bytes);
}

// Writes the header, one game line, then one line per file with four fields after the word "file".
// load counts five parts for such a line, so a new field must be added in both places.
bool save(const Record& record, QString* error) {
    QByteArray text = kHeader + "game\t" + field(record.game) + '\n';
    for (const DroppedFiles::Removed& e : record.files)
        text += "file\t" + field(e.recordName) + '\t' + field(e.placedName) + '\t' + field(e.md5) + '\t' +
                field(e.copy) + '\n';
    return FileItem::fromPath(listPath(record.game)).writeAtomically(text, error);
}

// The record is outside input: every name must stay below the game folder, every copy in the record's folder.
std::optional<Record> load(const QString& game, QString* error) {
    const FileItem file = FileItem::fromPath(listPath(game));
    // No list is an ordinary state, not an error: the error text stays untouched, and callers tell
    // the two apart by whether it is empty.
    if (!file.exists())
        return std::nullopt;
    auto unusable = [&](const QString& why) -> std::optional<Record> {
        *error = QStringLiteral("The record of the files the last update removed, %1, cannot be used: %2")
                     .arg(file.absolutePath(), why);
        return std::nullopt;
    };
    bool ok = false;
    const QByteArray text = file.readAll(-1, &ok);
    if (!ok)
        return unusable(QStringLiteral("it cannot be read"));
    if (!text.startsWith(kHeader))
        return unusable(QStringLiteral("it does not begin as such a record of this program"));
    Record record;
    // The newline that ends the last entry gives one empty piece at the end of the split, which
    // the loop skips.
    const QList<QByteArray> lines = text.mid(kHeader.size()).split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).isEmpty())
            continue;
        const QList<QByteArray> parts = lines.at(i).split('\t');
        if (parts.first() == "game" && parts.size() == 2) {
            record.game = unfield(parts.at(1));
            continue;
        }
        // A line that is neither a game line nor a five-part file line leaves this entry empty and
        // goes on to the name checks below with empty names.
        DroppedFiles::Removed e;
        if (parts.first() == "file" && parts.size() == 5) {
            e.recordName = unfield(parts.at(1));
            e.placedName = unfield(parts.at(2));
            e.md5 = unfield(parts.at(3));
            e.copy = unfield(parts.at(4));
        }
        if (!Core::IsSafeRelativeName(e.recordName) || !Core::IsSafeRelativeName(e.placedName) ||
            !FileItem::isSafeComponent(e.copy))
            return unusable(QStringLiteral("line %1 does not name a removed file below the game folder").arg(i + 2));
        record.files.append(e);
    }
    if (record.game.isEmpty())
        return unusable(QStringLiteral("it names no game folder"));
    return record;
}

bool isProgramFile(const QString& name) {
    return name.compare(QStringLiteral("Lumora.app"), Qt::CaseInsensitive) == 0 ||
           name.compare(QStringLiteral("Lumora.exe"), Qt::CaseInsensitive) == 0;
}

// An empty result means failure, with the reason in why. The caller in removeDropped tests for
// that before comparing, while the roll-back simply finds that it does not match.
QString digestOf(const FileItem& item, QString* why) {
    FileDigester digester;
    const FileDigester::Result result = digester.digest(item.absolutePath(), item.length());
    if (result.status != FileDigester::Status::Digested) {
        *why = result.error.isEmpty() ? QStringLiteral("it changed while it was read") : result.error;
        return {};
    }
    return result.md5;
}

// A file below an addon folder takes its folders with it when it was the last thing in them; the addon
// folders themselves and everything above them stay.
void removeEmptyFolders(const FileItem& file, const QString& placedName) {
    FileItem folder = file.parent();
    for (qsizetype depth = placedName.count(u'\\'); depth >= 3 && folder; --depth) {
        // A folder that still holds something is not removed (rmdir); a link is never followed or removed.
        if (folder.isAlias() || !folder.remove())
            return;
        folder = folder.parent();
    }
}

void log(const LumoraContext& context, const QString& text) {
    if (context.log)
        context.log->LogString(text);
}

// A dropped file found unchanged on the disk. The index points into the stored list, so no entry
// may be taken out of that list until the candidates are dealt with.
struct Candidate {
    qint32 index = -1;
    QString recordName;
    QString placedName;
    QString md5;
    FileItem item;
};

} // namespace

QString DroppedFiles::recordFolder(const QString& game) {
    // Beside the game folder's record of its last installation, which these removals belong to.
    return InstallJournal::folderFor(game) + QStringLiteral("/Last Install Removed");
}

void DroppedFiles::forget(const QString& game) {
    if (QFileInfo::exists(recordFolder(game)))
        QDir(recordFolder(game)).removeRecursively();
}

void DroppedFiles::removeDropped(LumoraContext& context, const LumoraFileList& release, LumoraPreferences& prefs,
                                 const FileItem& game, bool installed, QString& report) {
    // A list of no files at all is the server's fault, never a reason to empty the game folder.
    if (release.isEmpty() || !game)
        return;
    // The stored entries the release names, found through the store's own index: nearly always all of
    // them, and then no name needs folding. An entry not found so (a name stored twice in another case, or
    // at its disabled location) is compared by its folded name.
    const qint32 storedCount = prefs.GetFileCount() + 1;
    // GetFileCount() is used as the last index: an answer of 4 gives five slots, 0 to 4. The max
    // keeps a negative count from turning into a huge unsigned size.
    std::vector<bool> named(size_t(std::max(storedCount, 0)), false);
    for (const LumoraFilePtr& f : release) {
        if (!f)
            continue;
        const qint32 at = prefs.GetFileIndex(Core::EnabledName(f->fileName));
        if (at >= 0 && at < storedCount)
            named[size_t(at)] = true;
    }
    std::optional<QSet<QString>> releaseNames;
    auto inRelease = [&](qint32 index, const LumoraFile& record) {
        if (named[size_t(index)])
            return true;
        // Built at the first entry the index did not find and then kept for the later ones. Both
        // sides go through EnabledName and case folding, so neither a disabled location nor
        // another case makes a name look dropped.
        if (!releaseNames) {
            releaseNames.emplace();
            releaseNames->reserve(release.size());
            for (const LumoraFilePtr& f : release) {
                if (f)
                    releaseNames->insert(Core::EnabledName(f->fileName).toCaseFolded());
            }
        }
        return releaseNames->contains(Core::EnabledName(record.fileName).toCaseFolded());
    };
    std::optional<UnifiedNoPatch> registry;
    // Indexes of the stored entries to delete at the end. An index enters at most once, and a file
    // that becomes a candidate is taken out again until it is really in the trash.
    QList<qint32> forgotten;
    QList<Candidate> candidates;
    // A name stored twice (in another case) is one file on the disk.
    QSet<QString> seen;
    // Only reports. Whether the stored entry goes depends on the caller: in the first loop the
    // index is already in forgotten, so the entry is dropped; in the copy and trash passes it is
    // not, so the entry stays for the next update.
    auto leave = [&](const QString& name, const QString& reason) {
        report += QStringLiteral("No longer part of the release: %1 (left in place: %2)\n").arg(name, reason);
        UpdateRun::of(context).record.noteLeftInPlace(name, reason);
    };
    for (qint32 i = 0; i < storedCount; ++i) {
        const LumoraFilePtr record = prefs.GetFile(i);
        if (!record || inRelease(i, *record))
            continue;
        const QString& name = record->fileName;
        // The updater lives beside the program, not in the game folder: only its record goes.
        if (isProgramFile(name) || !Core::IsSafeRelativeName(name)) {
            // A name that fails the safety check is treated the same way: it is never turned into
            // a path on the disk.
            forgotten.append(i);
            continue;
        }
        QString placed = name;
        GamePlace place = GamePlace::inspect(name, game, false, UpdateRun::of(context).findings);
        // An addon file missing from its normal place may lie at the disabled location. That place
        // is taken over only if it holds the file or is linked; otherwise the first result stands.
        // From here on placed says where the file lies, while name stays what the stored list
        // calls it.
        if (!place.holdsFile() && place.way != GamePlace::Way::Linked &&
            TextUtil::containsIgnoringCase(name, u"Interface\\AddOns\\")) {
            const QString disabled = Core::DisabledLocation(name);
            const GamePlace there = GamePlace::inspect(disabled, game, false, UpdateRun::of(context).findings);
            if (there.holdsFile() || there.way == GamePlace::Way::Linked) {
                place = there;
                placed = disabled;
            }
        }
        forgotten.append(i);
        // The first entry for a place decides about the file; a second one, such as foo.lua after
        // Foo.lua, only loses its stored entry, its index having been added just above.
        if (seen.contains(placed.toCaseFolded()))
            continue;
        seen.insert(placed.toCaseFolded());
        if (place.way == GamePlace::Way::Linked) {
            leave(placed, QStringLiteral("it lies in an addon that is a symbolic link"));
            continue;
        }
        // Nothing of the compilation's is there any more (gone, or something else in its place).
        if (place.way != GamePlace::Way::Clear || !place.holdsFile())
            continue;
        // Opened once, at the first dropped file that is really there, so an update with nothing
        // to remove does not open it.
        if (!registry) {
            registry.emplace(context);
            registry->OpenFile();
        }
        if (registry->IsProtected(name, place.item)) {
            leave(placed, QStringLiteral("it is protected from updates"));
            continue;
        }
        QString why;
        const QString md5 = digestOf(place.item, &why);
        if (md5.isEmpty()) {
            leave(placed, QStringLiteral("it could not be read: %1").arg(why));
            continue;
        }
        // A different digest means the contents are no longer those that were recorded, so the
        // file stays. Case is ignored because hex digits may be written either way.
        if (md5.compare(record->md5Sum, Qt::CaseInsensitive) != 0) {
            leave(placed, QStringLiteral("it was changed since it was installed"));
            continue;
        }
        // Takes back the index added above for this same entry; nothing else is appended in
        // between, so the last element is the right one.
        forgotten.removeLast();
        candidates.append({i, name, placed, md5, place.item});
    }

    if (!candidates.isEmpty()) {
        // These removals are now the last update: what an earlier one removed can no longer be rolled back,
        // and with nothing installed they are all that a roll-back undoes.
        const QString gamePath = game.absolutePath();
        // Must come before the folder is made and filled: copies are numbered from 1 each time,
        // and old ones would otherwise mix with the new.
        forget(gamePath);
        InstallFileLayer& files = InstallFileLayer::current(context);
        QString why;
        if (!installed) {
            // A journal without entries, marked as installed, stands for an update that wrote no
            // files. Failing to write it is only logged and the removal goes on.
            InstallJournal empty;
            empty.game = gamePath;
            empty.file = InstallJournal::lastInstallPath(gamePath);
            empty.step = InstallJournal::Step::Installed;
            if (!empty.rewrite(files, &why))
                log(context, QStringLiteral("The record of the last update %1 could not be written: %2")
                                 .arg(InstallJournal::lastInstallPath(gamePath), why));
        }
        Record record{gamePath, {}};
        QList<Candidate> copied;
        const bool folderMade = QDir().mkpath(recordFolder(gamePath));
        for (const Candidate& c : std::as_const(candidates)) {
            // Without a copy it could not come back with a roll-back: it stays, and is tried again.
            bool ok = false;
            const QByteArray contents = folderMade ? c.item.readAll(-1, &ok) : QByteArray();
            // The number follows the listed files, not the candidates: if the second of three
            // cannot be copied, the third takes the name 2.
            const QString copy = QString::number(record.files.size() + 1);
            // Reset for each file, because why also serves as the failure flag below and may still
            // hold the text of an earlier one.
            why =
                folderMade ? QString() : QStringLiteral("the folder %1 could not be made").arg(recordFolder(gamePath));
            // The bytes just read are digested again, since the file may have changed after the
            // first check; the copy must match the MD5 that the list gives for it.
            if (ok && Md5Digest::ofBytes(contents).compare(c.md5, Qt::CaseInsensitive) != 0)
                why = QStringLiteral("it changed while it was copied");
            else if (ok && !FileItem::fromPath(recordFolder(gamePath) + u'/' + copy).writeAtomically(contents, &why))
                why = QStringLiteral("its copy could not be written to %1: %2").arg(recordFolder(gamePath), why);
            else if (!ok && why.isEmpty())
                why = QStringLiteral("it could not be read");
            if (!ok || !why.isEmpty()) {
                leave(c.placedName, QStringLiteral("no copy could be kept for a roll-back: %1").arg(why));
                continue;
            }
            // Both lists grow together, so record.files.at(k) describes copied.at(k); the trash
            // loop relies on that.
            record.files.append({c.recordName, c.placedName, c.md5, copy});
            copied.append(c);
        }
        // Listed before anything moves: a stop in between leaves files that a roll-back finds in place. Without
        // the list nothing could come back, so nothing goes.
        if (!record.files.isEmpty() && !save(record, &why)) {
            for (const Candidate& c : std::as_const(copied))
                leave(c.placedName, QStringLiteral("the record for a roll-back, %1, could not be written: %2")
                                        .arg(listPath(gamePath), why));
            copied.clear();
            record.files.clear();
            forget(gamePath);
        }
        Trash& trash = context.platform.trash();
        QList<Removed> removed;
        for (qsizetype k = 0; k < copied.size(); ++k) {
            const Candidate& c = copied.at(k);
            if (!trash.moveToTrash(c.item)) {
                const QString reason = trash.lastError();
                leave(c.placedName, QStringLiteral("it could not be moved to the trash%1")
                                        .arg(reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
                continue;
            }
            // Only now, with the file gone, may its stored entry go as well.
            forgotten.append(c.index);
            removed.append(record.files.at(k));
            report += QStringLiteral("Removed: %1\n").arg(c.placedName);
            UpdateRun::of(context).record.noteRemoved(c.placedName);
            removeEmptyFolders(c.item, c.placedName);
            Platform::yieldToEventLoop();
        }
        // The list was written before the moves and may name files that stayed. It is cut down to
        // those removed: with three listed and one left in place, two remain. If none was moved,
        // the list and copies are deleted.
        if (removed.size() != record.files.size()) {
            record.files = removed;
            if (removed.isEmpty())
                forget(gamePath);
            else
                save(record, nullptr);
        }
    }

    if (forgotten.isEmpty())
        return;
    // Highest index first, so that taking one entry out cannot shift another still to go: with 2
    // and 5, removing 2 first would move the later entry to 4.
    std::sort(forgotten.begin(), forgotten.end(), std::greater<>());
    for (const qint32 index : std::as_const(forgotten))
        prefs.RemoveFileIdx(index, false);
    // The dictionaries are rebuilt once, after the whole batch, and before the preferences are
    // saved.
    prefs.RebuildFileDictionary();
    prefs.RebuildAddOnDictionary();
    prefs.SavePrefs();
}

bool DroppedFiles::checkRestorable(const QString& gamePath, QString* problem) {
    QString why;
    const std::optional<Record> record = load(gamePath, &why);
    if (!record) {
        *problem = why;
        // An empty reason means there was no list, so nothing stands in the way of a roll-back; a
        // list that cannot be used gives false.
        return why.isEmpty();
    }
    const FileItem game = FileItem::fromPath(record->game);
    if (!game.isFolder()) {
        *problem = QStringLiteral("The game folder %1, from which the last update removed files, is not there; "
                                  "nothing was changed.")
                       .arg(record->game);
        return false;
    }
    for (const Removed& e : record->files) {
        const FileItem copy = FileItem::fromPath(recordFolder(gamePath) + u'/' + e.copy);
        bool ok = false;
        const QByteArray contents = copy.readAll(-1, &ok);
        // The copy is digested, not just looked for, so a cut-off or altered one stops the
        // roll-back before a file is written.
        if (!ok || Md5Digest::ofBytes(contents).compare(e.md5, Qt::CaseInsensitive) != 0) {
            *problem = QStringLiteral("The copy %1 of %2, which the last update removed, is gone or damaged, so "
                                      "the last update cannot be rolled back; nothing was changed.")
                           .arg(copy.absolutePath(), e.placedName);
            return false;
        }
        const GamePlace place =
            GamePlace::inspect(e.placedName, game, false, UpdateRun::of(LumoraContext::current()).findings);
        // A missing folder counts as free too, since removal may have taken the emptied folders
        // along with the file.
        const bool free = place.way == GamePlace::Way::MissingFolder ||
                          (place.way == GamePlace::Way::Clear && !place.shape.present());
        if (free)
            continue;
        // The same contents already in place are fine, for example when a stop came between
        // writing the list and moving the file; restore then leaves the file as it is.
        if (place.way == GamePlace::Way::Clear && place.holdsFile() &&
            digestOf(place.item, &why).compare(e.md5, Qt::CaseInsensitive) == 0)
            continue;
        *problem = QStringLiteral("Something else lies where %1 was before the last update removed it: %2. "
                                  "Move it away and roll back again; nothing was changed.")
                       .arg(e.placedName, place.item ? place.item.absolutePath() : place.obstacle.absolutePath());
        return false;
    }
    return true;
}

bool DroppedFiles::restore(const QString& gamePath, LumoraPreferences& prefs, QStringList* restored, QString* problem) {
    QString why;
    std::optional<Record> record = load(gamePath, &why);
    if (!record) {
        *problem = why;
        return why.isEmpty();
    }
    const FileItem game = FileItem::fromPath(record->game);
    QList<Removed> left;
    for (const Removed& e : std::as_const(record->files)) {
        // After the first failure the rest are only carried over. With five files and the third
        // failing, 1 and 2 are back, 3 to 5 stay listed, and problem keeps the reason for the
        // third.
        if (!left.isEmpty()) {
            left.append(e);
            continue;
        }
        const GamePlace place =
            GamePlace::inspect(e.placedName, game, true, UpdateRun::of(LumoraContext::current()).findings);
        bool ok = false;
        const QByteArray contents = FileItem::fromPath(recordFolder(gamePath) + u'/' + e.copy).readAll(-1, &ok);
        // A file already back with the right MD5 is not written again, and then it does not matter
        // whether its copy could be read; it is still recorded and reported as restored.
        const bool there = place.holdsFile() && digestOf(place.item, &why).compare(e.md5, Qt::CaseInsensitive) == 0;
        if (!there) {
            // The place is judged first, then the copy, and only if both will do is the file
            // written; an empty failure at the end means it was.
            QString failure;
            if (place.way != GamePlace::Way::Clear)
                failure = place.reason.isEmpty() ? QStringLiteral("something else is in its place") : place.reason;
            else if (!ok)
                failure = QStringLiteral("its copy could not be read");
            else if (!place.item.writeAtomically(contents, &why))
                failure = why.isEmpty() ? QStringLiteral("it could not be written") : why;
            if (!failure.isEmpty()) {
                *problem = QStringLiteral("%1, which the last update removed, could not be put back: %2")
                               .arg(e.placedName, failure);
                left.append(e);
                continue;
            }
        }
        // The entry returns under the name the stored list used, even if the file went back to a
        // disabled location. This function does not call SavePrefs itself.
        prefs.SetFile(prefs.GetFileIndex(e.recordName), makeLumoraFile(e.recordName, e.md5));
        restored->append(e.placedName);
        Platform::yieldToEventLoop();
    }
    if (left.isEmpty()) {
        forget(gamePath);
        return true;
    }
    // The list shrinks to what is still missing and the copies stay in the folder, so a later call
    // takes up at the file that failed.
    record->files = left;
    save(*record, nullptr);
    return false;
}
