/*
 * Lists the archived copies of the game's WTF folder, or puts one back, whole or for a single
 * addon. The arguments are checked in full before the application object is created, and one
 * SavedVariablesSnapshots is then handed to either the listing or the restoring. Both give it the
 * stored game folder before matching, so that a snapshot without a recorded folder can still be
 * tied to one. Restoring passes its refusals, then the question, then the guard on the game folder
 * and the settling of a stopped update, and puts files back only after all of these.
 */
#include "cli/SnapshotsCommand.h"

#include <cstdio>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include "cli/CommandServices.h"
#include "core/LumoraContext.h"
#include "core/LumoraError.h"
#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"
#include "core/PreferencesReader.h"
#include "install/SavedVariablesSnapshots.h"
#include "layout/GameFolderGuard.h"
#include "layout/LumraFunctions.h"
#include "platform/Base64.h"
#include "platform/Platform.h"
#include "platform/Terminal.h"
#include "windows/StoppedInstallation.h"
#include "windows/app/CommandLine.h"
#include "windows/app/HeadlessApplication.h"

namespace {

const char kName[] = "lumora-patcher snapshots";

int badUsage(const QString& error) {
    return CommandLine::badUsage(QStringLiteral("snapshots"), error);
}

// Prints the error and hands back exit status 1, so that a caller can refuse in a single return
// statement.
int failure(const QString& error) {
    CommandLine::printError(error);
    return SnapshotsCommand::Failed;
}

// Only exactly 1 takes the singular: 0 gives "0 files", 1 gives "1 file".
QString plural(qsizetype count, const char* one, const char* many) {
    return count == 1 ? QStringLiteral("1 ") + QLatin1String(one) : QString::number(count) + u' ' + QLatin1String(many);
}

// Converts no time zone: the callers print "UTC" after this text, so the snapshot's time has to be
// in UTC already.
QString taken(const SavedVariablesSnapshots::Snapshot& snapshot) {
    return snapshot.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The preferences keep the folder as Base64 of its UTF-8 bytes: "L3dvdw==" gives "/wow". Base64 is
// plain ASCII, so toLatin1 loses nothing.
QString decodedGameFolder(const QString& encoded) {
    return QString::fromUtf8(Base64::decode(encoded.toLatin1()));
}

// The game folder the preferences store, read without changing anything (a damaged file is not replaced).
QString storedGameFolder() {
    const FileItem file = LumoraPreferences::defaultFile();
    bool ok = false;
    // A missing file leaves ok false, so it ends in the same empty answer as one that cannot be
    // read or parsed; list() then goes on without a stored folder.
    const QByteArray bytes = file.exists() ? file.readAll(-1, &ok) : QByteArray();
    QList<PreferencesReader::Entry> entries;
    QString why;
    if (!ok || PreferencesReader::read(bytes, entries, &why) != PreferencesReader::Result::Read)
        return {};
    QString stored;
    // There is no break after a match, so if the option occurs twice the later entry wins.
    for (const PreferencesReader::Entry& entry : std::as_const(entries)) {
        if (entry.kind == PreferencesReader::Entry::Kind::Option &&
            entry.name.compare(PreferenceKeys::WoWPath.key(), Qt::CaseInsensitive) == 0)
            stored = decodedGameFolder(entry.text);
    }
    return stored;
}

// The folder given on the command line, else the stored one.
FileItem gameFolder(const QString& wowFolder, const QString& stored) {
    // A folder from the command line may be relative, so it is made absolute against the current
    // directory before ClimbOutOfInterface sees it; the stored one is used as it stands. With
    // neither, the empty item returned tests as false, which list() takes as "show everything" and
    // restore() as a reason to refuse.
    if (!wowFolder.isEmpty())
        return LumraFunctions::ClimbOutOfInterface(FileItem::fromPath(QDir(wowFolder).absolutePath()));
    return stored.isEmpty() ? FileItem() : FileItem::fromPath(stored);
}

// Three cases: a recorded folder is shown plainly, one filled in through setUnrecordedFolder is
// marked as assumed, and without a stored folder to fill in there is nothing to name.
QString folderText(const SavedVariablesSnapshots::Snapshot& snapshot) {
    if (snapshot.folderRecorded)
        return snapshot.gameFolder;
    if (snapshot.gameFolder.isEmpty())
        return QStringLiteral("(game folder not recorded)");
    return snapshot.gameFolder + QStringLiteral(" (not recorded; taken as the stored game folder)");
}

int list(SavedVariablesSnapshots& snapshots, const QString& wowFolder, bool all) {
    const QString stored = storedGameFolder();
    // Has to come before snapshots.list(), so that snapshots without a recorded folder come back
    // carrying the stored one, as folderText() expects.
    snapshots.setUnrecordedFolder(stored);
    const QList<SavedVariablesSnapshots::Snapshot> every = snapshots.list();
    // Having no snapshots is an answer, not an error: it goes to standard output with exit status
    // 0.
    if (every.isEmpty()) {
        CommandLine::printLine(stdout, QStringLiteral("No snapshots in %1.").arg(snapshots.folder()));
        return SnapshotsCommand::Succeeded;
    }
    // Without a game folder to go by, every snapshot is shown.
    const FileItem game = all ? FileItem() : gameFolder(wowFolder, stored);
    QList<SavedVariablesSnapshots::Snapshot> shown;
    for (const SavedVariablesSnapshots::Snapshot& snapshot : every) {
        if (!game || SavedVariablesSnapshots::belongsTo(snapshot, game))
            shown.append(snapshot);
    }
    if (shown.isEmpty()) {
        // Reached only with a game folder set, since without one nothing is filtered out. As none
        // matched, every.size() is the number belonging to other folders: with 3 archived, the
        // line speaks of 3 snapshots of other game folders.
        CommandLine::printLine(
            stdout, QStringLiteral("No snapshots of %1 in %2; %3 of other game folders (see '%4 list --all').")
                        .arg(game.absolutePath(), snapshots.folder(), plural(every.size(), "snapshot", "snapshots"),
                             QString::fromLatin1(kName)));
        return SnapshotsCommand::Succeeded;
    }
    // The filter keeps the order of snapshots.list(), so the newest-first order that usage()
    // promises rests on that call.
    for (const SavedVariablesSnapshots::Snapshot& snapshot : std::as_const(shown))
        CommandLine::printLine(
            stdout, SnapshotsCommand::listLine(snapshot.id, taken(snapshot), snapshot.size, folderText(snapshot)));
    return SnapshotsCommand::Succeeded;
}

// Names the resolved folder and the time of the snapshot, so that a wrong id or folder can be
// noticed before anything is moved. The capital N matches askYesOrNo, where any answer but y or
// yes declines.
QString question(const SavedVariablesSnapshots::Snapshot& snapshot, const FileItem& game, const QString& addon) {
    if (addon.isEmpty())
        return QStringLiteral("Restore the WTF folder of %1 from snapshot %2 (taken %3 UTC)? The current WTF folder "
                              "goes to the trash. [y/N] ")
            .arg(game.absolutePath(), snapshot.id, taken(snapshot));
    return QStringLiteral("Restore the saved variables of %1 in %2 from snapshot %3 (taken %4 UTC)? The current ones "
                          "go to the trash. [y/N] ")
        .arg(addon, game.absolutePath(), snapshot.id, taken(snapshot));
}

int restore(SavedVariablesSnapshots& snapshots, const QString& id, const QString& addon, const QString& wowFolder,
            bool yes) {
    // Looked up before the preferences are loaded, so that a mistyped id ends here with nothing
    // touched.
    if (!snapshots.find(id))
        return failure(QStringLiteral("there is no snapshot %1 in %2 (see '%3 list'); nothing was restored")
                           .arg(id, snapshots.folder(), QString::fromLatin1(kName)));
    CommandServices services;
    LumoraPreferences prefs;
    // Loaded also for another folder: settling a stopped installation records the files it finished.
    if (LumoraPreferences::defaultFile().exists()) {
        // The context gets its pointer before LoadPrefs runs; without a preferences file, neither
        // step happens.
        LumoraContext::current().installation.preferences = &prefs;
        prefs.LoadPrefs();
    }
    const QString stored = decodedGameFolder(PreferenceKeys::WoWPath.read(&prefs));
    const FileItem game = gameFolder(wowFolder, stored);
    // Two failures share this test: an empty item means that no folder is known, a set one that
    // the known folder is not there. The message tells them apart by testing game again.
    if (!game || !game.isFolder())
        return failure(game ? QStringLiteral("the World of Warcraft folder %1 is not there; nothing was restored "
                                             "(give the folder with --wow-folder DIR)")
                                  .arg(game.absolutePath())
                            : QStringLiteral("the World of Warcraft folder is not known; nothing was restored (give "
                                             "it with --wow-folder DIR)"));
    // Checked before the question: a snapshot goes back only into the game folder it was taken of.
    snapshots.setUnrecordedFolder(stored);
    // Looked up again because the first lookup ran before the stored folder was handed over, so a
    // snapshot without a recorded folder could not carry it yet. The dereference relies on the
    // first lookup having found the id.
    const SavedVariablesSnapshots::Snapshot snapshot = *snapshots.find(id);
    // An empty gameFolder at this point means neither recorded nor stored, hence a message of its
    // own. --yes does not skip this check.
    if (!SavedVariablesSnapshots::belongsTo(snapshot, game))
        return failure(snapshot.gameFolder.isEmpty()
                           ? QStringLiteral("the snapshot %1 does not record its game folder, and no game folder is "
                                            "stored to take it for; nothing was restored")
                                 .arg(id)
                           : QStringLiteral("the snapshot %1 was taken of the game folder %2, not of %3; nothing was "
                                            "restored (a snapshot goes back only into its own game folder: see '%4 "
                                            "list --all')")
                                 .arg(id, snapshot.gameFolder, game.absolutePath(), QString::fromLatin1(kName)));
    // --yes replaces only the question and still leaves a line saying what is about to happen. A
    // declined question ends in exit status 1, so a script can tell it from a finished restore.
    if (yes) {
        CommandLine::printLine(
            stdout,
            QStringLiteral("Restoring snapshot %1 into %2 without asking (--yes).").arg(id, game.absolutePath()));
    } else if (!TerminalPrompter::askYesOrNo(question(snapshot, game, addon))) {
        CommandLine::printLine(stdout, QStringLiteral("Nothing was restored."));
        return SnapshotsCommand::Failed;
    }
    // Neither the guard nor settleBefore is passed a folder, so the context has to name the right
    // one first; with --wow-folder it may differ from the stored one.
    LumoraContext::current().installation.wowPath = game.absolutePath();
    // Not while another instance updates the folder: its install would mix with the restored files.
    const GameFolderGuard guard(QStringLiteral("restoring a saved-variables snapshot"),
                                QStringLiteral("Nothing was restored."));
    // The guard is a named local, so it lives until the function returns and spans the settling
    // and the restore alike; a temporary would be gone after its own statement.
    if (!guard.mayWrite())
        return SnapshotsCommand::Failed;
    // A stopped update may have left the game folder half new: settled first, as at every start.
    if (!StoppedInstallation::settleBefore(QStringLiteral("Nothing was restored.")))
        return SnapshotsCommand::Failed;
    // A LumoraError becomes a printed message and exit status 1. The success line is inside the
    // block because it needs the counts that restore() returns.
    try {
        const SavedVariablesSnapshots::Restored restored = snapshots.restore(id, game, addon);
        const QString what =
            addon.isEmpty() ? QStringLiteral("the WTF folder") : QStringLiteral("the saved variables of %1").arg(addon);
        CommandLine::printLine(
            stdout, QStringLiteral("Restored %1 from snapshot %2 into %3: %4 put back, %5 moved to the trash.")
                        .arg(what, id, game.absolutePath(), plural(restored.files, "file", "files"),
                             plural(restored.trashed, "item", "items")));
    } catch (const LumoraError& error) {
        return failure(error.message());
    }
    return SnapshotsCommand::Succeeded;
}

} // namespace

// 2500000 bytes give "2.5 MB": the SI format counts in thousands, and the C locale keeps the
// decimal point whatever the user's language. One arg call fills all four places in a single pass,
// so a percent sign in a folder's name stays as it is.
QString SnapshotsCommand::listLine(const QString& id, const QString& takenUtc, qint64 bytes,
                                   const QString& gameFolder) {
    const QString size = QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
    return QStringLiteral("%1  %2 UTC  %3  %4").arg(id, takenUtc, size, gameFolder);
}

// The options and defaults here are plain text, not taken from the parser or the preferences, so a
// change to the parsing in run() needs one here too.
QString SnapshotsCommand::usage() {
    return QStringLiteral("Usage: lumora-patcher snapshots list [--all] [--wow-folder DIR]\n"
                          "       lumora-patcher snapshots restore ID [--addon NAME] [--wow-folder DIR]\n"
                          "                                           [--yes]\n") +
           CommandLine::wrap(QStringLiteral(
               "Before every update that writes files, the game's WTF folder (the saved variables and settings) is "
               "archived into a snapshot of that game folder; the newest are kept (preferences SnapshotCount, "
               "default 10, and SnapshotMaxSize in MB, default 500; Snapshots set to 0 turns them off). A snapshot "
               "taken before snapshots recorded their game folder counts as one of the stored game folder.")) +
           QStringLiteral("\nCommands:\n") +
           CommandLine::table({
               {QStringLiteral("list"),
                QStringLiteral("one line per snapshot of the game folder, newest first: its id, "
                               "when it was taken, its size and its game folder")},
               {QStringLiteral("restore ID"),
                QStringLiteral("put the snapshot's WTF folder back; the current one goes to the trash (with the game "
                               "closed: it writes its saved variables when it quits). Only into the game folder the "
                               "snapshot was taken of.")},
           }) +
           QStringLiteral("\nOptions:\n") +
           CommandLine::table(
               CommandLine::Rows{
                   {QStringLiteral("--all"), QStringLiteral("(list) the snapshots of every game folder")},
                   {QStringLiteral("--wow-folder DIR"),
                    QStringLiteral("the game folder DIR instead of the World of Warcraft folder of the preferences")},
                   {QStringLiteral("--addon NAME"),
                    QStringLiteral("(restore) only that addon's saved variables (NAME.lua and NAME.lua.bak of every "
                                   "account and character); the current ones go to the trash")},
                   {QStringLiteral("--yes"),
                    QStringLiteral("(restore) without asking (needed when standard input is not a terminal)")},
               } +
               CommandLine::standardRows()) +
           QStringLiteral("\n") +
           CommandLine::wrap(QStringLiteral("Exit status: 0 on success, 1 on an error (what failed, where and why on "
                                            "standard error) or when the restore was not confirmed, 2 on bad "
                                            "usage."));
}

// Help and version are looked for among all arguments before anything is judged, so "restore
// --help" prints the help although the id is missing. If both are given, the earlier one wins.
int SnapshotsCommand::run(const QStringList& arguments) {
    for (const QString& argument : arguments) {
        if (CommandLine::isHelp(argument))
            return CommandLine::printHelp(usage());
        if (CommandLine::isVersion(argument))
            return CommandLine::printVersion();
    }
    if (arguments.isEmpty())
        return badUsage(QStringLiteral("name what to do: list or restore ID"));
    // Taken unchecked; it is tested after the loop, so the other arguments are judged first: "foo
    // --yes" complains about --yes, not about foo.
    const QString action = arguments.first();
    QString id;
    QString addon;
    QString wowFolder;
    bool all = false;
    bool yes = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // Accepts both "--option=value" and "--option value". The second form advances i, so the
        // loop skips the value. An option at the very end gives false, and so does a longer word
        // such as --addonX, which only shares the beginning.
        auto value = [&](const QString& option, QString* out) {
            if (argument.startsWith(option + u'=')) {
                *out = argument.mid(option.size() + 1);
                return true;
            }
            if (argument == option && i + 1 < arguments.size()) {
                *out = arguments.at(++i);
                return true;
            }
            return false;
        };
        if (action == QStringLiteral("restore") && argument.startsWith(QStringLiteral("--addon"))) {
            // The name stands for files such as NAME.lua, so it must pass isSafeComponent before
            // it gets near a path.
            if (!value(QStringLiteral("--addon"), &addon) || !FileItem::isSafeComponent(addon))
                return badUsage(QStringLiteral("--addon needs an addon's name"));
        } else if (argument.startsWith(QStringLiteral("--wow-folder"))) {
            if (!value(QStringLiteral("--wow-folder"), &wowFolder))
                return badUsage(QStringLiteral("--wow-folder needs a value"));
            // An empty value is refused here too, so after the loop an empty wowFolder means that
            // the option was not given. A bad folder is bad usage (2) here, while a stored folder
            // that has gone is a failure (1) in restore().
            if (!QFileInfo(wowFolder).isDir())
                return badUsage(QStringLiteral("--wow-folder: '%1' is not a folder").arg(wowFolder));
        } else if (action == QStringLiteral("list") && argument == QStringLiteral("--all")) {
            all = true;
        } else if (action == QStringLiteral("restore") && argument == QStringLiteral("--yes")) {
            yes = true;
        } else if (action == QStringLiteral("restore") && id.isEmpty() && !argument.startsWith(u'-')) {
            // Only the first bare word becomes the id; a second one falls through to the error
            // below, as does a bare word after list.
            id = argument;
        } else {
            return badUsage(CommandLine::unexpected(argument));
        }
    }
    // Catches an option standing where the action belongs, such as --all; a lone "-" goes on to
    // the unknown-action message.
    if (action.startsWith(u'-') && action.size() > 1)
        return badUsage(CommandLine::unexpected(action));
    if (action != QStringLiteral("list") && action != QStringLiteral("restore"))
        return badUsage(QStringLiteral("unknown action '%1': list or restore ID").arg(action));
    if (action == QStringLiteral("restore") && id.isEmpty())
        return badUsage(
            QStringLiteral("restore needs the id of a snapshot (see '%1 list')").arg(QString::fromLatin1(kName)));
    // Without this check the question would take its answer from whatever is piped in, or read an
    // ended input as a no.
    if (action == QStringLiteral("restore") && !yes && !Terminal::inputIsTerminal())
        return badUsage(QStringLiteral("standard input is not a terminal, so there is no one to ask before "
                                       "restoring; give --yes to restore without asking"));

    // Declared before app, so that they outlive it. The real arguments are parsed by now, so only
    // a program name is passed on, with argv ending in a null pointer as in main.
    int argc = 1;
    char program[] = "lumora-patcher";
    char* argv[] = {program, nullptr};
    HeadlessApplication app(argc, argv);
    // Has to precede restore(), which puts its preferences and game folder into this same context.
    LumoraContext::current().resetToDefaults();
    SavedVariablesSnapshots snapshots;
    return action == QStringLiteral("list") ? list(snapshots, wowFolder, all)
                                            : restore(snapshots, id, addon, wowFolder, yes);
}
