/*
 * Parses the arguments in run(), then hands over to list() or restore() in the unnamed namespace.
 * Bad usage is rejected before the application object is made. list() reads the snapshots and
 * prints them, whereas restore() installs CommandServices, picks the game folder, locks it and
 * settles a stopped installation before it puts any file back. gWowPath has to be set ahead of the
 * lock and the settling, since neither is handed the folder as an argument.
 */
#include "windows/cli/SnapshotsCommand.h"

#include <cstdio>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include "core/LumoraConstants.h"
#include "core/LumoraError.h"
#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"
#include "install/SavedVariablesSnapshots.h"
#include "layout/GameFolderGuard.h"
#include "layout/LumraFunctions.h"
#include "platform/Base64.h"
#include "platform/Platform.h"
#include "windows/StoppedInstallation.h"
#include "windows/app/HeadlessApplication.h"
#include "windows/cli/CommandServices.h"

namespace {

const char kName[] = "lumora-patcher snapshots";

void printLine(std::FILE* stream, const QString& text) {
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stream);
}

int badUsage(const QString& error) {
    printLine(stderr, QStringLiteral("%1: %2\nTry '%1 --help'.").arg(QString::fromLatin1(kName), error));
    return SnapshotsCommand::BadUsage;
}

int failure(const QString& error) {
    printLine(stderr, QStringLiteral("%1: %2").arg(QString::fromLatin1(kName), error));
    return SnapshotsCommand::Failed;
}

// Only exactly 1 takes the singular: 0 gives "0 files", 1 gives "1 file", 2 gives "2 files".
QString plural(qsizetype count, const char* one, const char* many) {
    return count == 1 ? QStringLiteral("1 ") + QLatin1String(one) : QString::number(count) + u' ' + QLatin1String(many);
}

int list(const SavedVariablesSnapshots& snapshots) {
    const QList<SavedVariablesSnapshots::Snapshot> all = snapshots.list();
    // Having no snapshots is a normal state, not an error, so the status is 0 and the line names
    // the folder that was searched.
    if (all.isEmpty()) {
        printLine(stdout, QStringLiteral("No snapshots in %1.").arg(snapshots.folder()));
        return SnapshotsCommand::Succeeded;
    }
    // The time is formatted without any conversion and listLine() adds "UTC" to it, so
    // snapshot.taken has to be in UTC already. The order is the one snapshots.list() answers;
    // nothing is sorted here.
    for (const SavedVariablesSnapshots::Snapshot& snapshot : all)
        printLine(stdout, SnapshotsCommand::listLine(snapshot.id,
                                                     snapshot.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                                     snapshot.size));
    return SnapshotsCommand::Succeeded;
}

int restore(SavedVariablesSnapshots& snapshots, const QString& id, const QString& addon, const QString& wowFolder) {
    // Looked up first, so a mistyped id ends the run before the log is opened or the game folder
    // locked.
    if (!snapshots.find(id))
        return failure(QStringLiteral("there is no snapshot %1 in %2 (see '%3 list'); nothing was restored")
                           .arg(id, snapshots.folder(), QString::fromLatin1(kName)));
    // Declared ahead of the guard, so the prompter, log and lock are still installed when the
    // guard is released at the end.
    CommandServices services;
    LumoraPreferences prefs;
    FileItem game;
    // Loaded also for another folder: settling a stopped installation records the files it finished.
    if (LumoraPreferences::defaultFile().exists()) {
        LumoraConstants::gPreferences = &prefs;
        prefs.LoadPrefs();
    }
    // An empty wowFolder means that the option was not given, as run() refuses an empty value. The
    // preference holds the path as Base64 of its UTF-8 bytes, hence the two decoding steps.
    if (wowFolder.isEmpty()) {
        game = FileItem::fromPath(QString::fromUtf8(Base64::decode(PreferenceKeys::WoWPath.read(&prefs).toLatin1())));
    } else {
        // A relative DIR is resolved against the current directory here, so gWowPath and the
        // messages carry a full path.
        game = LumraFunctions::ClimbOutOfInterface(FileItem::fromPath(QDir(wowFolder).absolutePath()));
    }
    // Two cases share this exit: no path is known at all, or a path is known but no folder is
    // there. Only the second has a path to print.
    if (!game || !game.isFolder())
        return failure(game ? QStringLiteral("the World of Warcraft folder %1 is not there; nothing was restored "
                                             "(give the folder with --wow-folder DIR)")
                                  .arg(game.absolutePath())
                            : QStringLiteral("the World of Warcraft folder is not known; nothing was restored (give "
                                             "it with --wow-folder DIR)"));
    LumoraConstants::gWowPath = game.absolutePath();
    // Not while another instance updates the folder: its install would mix with the restored files.
    const GameFolderGuard guard(QStringLiteral("restoring a saved-variables snapshot"),
                                QStringLiteral("Nothing was restored."));
    if (!guard.mayWrite())
        return SnapshotsCommand::Failed;
    // A stopped update may have left the game folder half new: settled first, as at every start.
    if (!StoppedInstallation::settleBefore(QStringLiteral("Nothing was restored.")))
        return SnapshotsCommand::Failed;
    // Only LumoraError becomes a message and status 1 here; an exception of another type would
    // leave the function. The success line is printed only once the restore has returned.
    try {
        const SavedVariablesSnapshots::Restored restored = snapshots.restore(id, game, addon);
        const QString what =
            addon.isEmpty() ? QStringLiteral("the WTF folder") : QStringLiteral("the saved variables of %1").arg(addon);
        printLine(stdout, QStringLiteral("Restored %1 from snapshot %2 into %3: %4 put back, %5 moved to the trash.")
                              .arg(what, id, game.absolutePath(), plural(restored.files, "file", "files"),
                                   plural(restored.trashed, "item", "items")));
    } catch (const LumoraError& error) {
        return failure(error.message());
    }
    return SnapshotsCommand::Succeeded;
}

} // namespace

QString SnapshotsCommand::listLine(const QString& id, const QString& takenUtc, qint64 bytes) {
    // The C locale keeps the output the same on every system, with a point as the decimal mark,
    // and SI units count in thousands: 1500000 bytes are shown as "1.5 MB".
    const QString size = QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
    return QStringLiteral("%1  %2 UTC  %3").arg(id, takenUtc, size);
}

QString SnapshotsCommand::usage() {
    return QStringLiteral(
        "Usage: lumora-patcher snapshots list\n"
        "       lumora-patcher snapshots restore ID [--addon NAME] [--wow-folder DIR]\n"
        "Before every update that writes files, the game's WTF folder (the saved variables and settings) is\n"
        "archived into a snapshot; the newest are kept (preferences SnapshotCount, default 10, and\n"
        "SnapshotMaxSize in MB, default 500; Snapshots set to 0 turns them off).\n"
        "\n"
        "  list                 one line per snapshot, newest first: its id, when it was taken, its size\n"
        "  restore ID           put the snapshot's WTF folder back; the current one goes to the trash\n"
        "                       (with the game closed: it writes its saved variables when it quits)\n"
        "\n"
        "Options of restore:\n"
        "  --addon NAME         restore only that addon's saved variables (NAME.lua and NAME.lua.bak of\n"
        "                       every account and character); the current ones go to the trash\n"
        "  --wow-folder DIR     restore into DIR instead of the World of Warcraft folder of the preferences\n"
        "  --help               show this text and exit\n"
        "\n"
        "Exit status: 0 on success, 1 on an error (what failed, where and why on standard error), 2 on bad\n"
        "usage.\n");
}

int SnapshotsCommand::run(const QStringList& arguments) {
    // Unlike a scan from left to right, this finds --help at any position, even after an argument
    // that would be refused.
    if (arguments.contains(QStringLiteral("--help"))) {
        std::fputs(qPrintable(usage()), stdout);
        return Succeeded;
    }
    if (arguments.isEmpty())
        return badUsage(QStringLiteral("name what to do: list or restore ID"));
    const QString action = arguments.first();
    QString id;
    QString addon;
    QString wowFolder;
    // Starts at 1 because the action stands at 0. The action itself is checked after the loop, so
    // "foo bar" complains about 'bar' and only a lone "foo" is called an unknown action.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // Reads an option's value from either spelling. For "--addon=Foo" the name has 7
        // characters, so mid(8) gives "Foo". For "restore ID --addon Foo" the option is at index 2
        // and i moves on to 3, so the loop does not take "Foo" for an argument of its own. It
        // answers false when no value follows, and also for a longer word such as "--addons",
        // which passes the caller's prefix test.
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
            if (!value(QStringLiteral("--addon"), &addon) || !FileItem::isSafeComponent(addon))
                return badUsage(QStringLiteral("--addon needs an addon's name"));
        } else if (action == QStringLiteral("restore") && argument.startsWith(QStringLiteral("--wow-folder"))) {
            if (!value(QStringLiteral("--wow-folder"), &wowFolder))
                return badUsage(QStringLiteral("--wow-folder needs a value"));
            // This also catches "--wow-folder=", because an empty path is no folder.
            if (!QFileInfo(wowFolder).isDir())
                return badUsage(QStringLiteral("--wow-folder: '%1' is not a folder").arg(wowFolder));
        } else if (action == QStringLiteral("restore") && id.isEmpty() && !argument.startsWith(u'-')) {
            // Only the first plain word becomes the id; a second one falls through to the error
            // below, as does anything after "list".
            id = argument;
        } else {
            return badUsage(QStringLiteral("unexpected argument '%1'").arg(argument));
        }
    }
    if (action != QStringLiteral("list") && action != QStringLiteral("restore"))
        return badUsage(QStringLiteral("unknown action '%1': list or restore ID").arg(action));
    if (action == QStringLiteral("restore") && id.isEmpty())
        return badUsage(
            QStringLiteral("restore needs the id of a snapshot (see '%1 list')").arg(QString::fromLatin1(kName)));

    // These have to outlive the application object, which holds on to them by reference, so they
    // are declared before it.
    int argc = 1;
    char program[] = "lumora-patcher";
    char* argv[] = {program, nullptr};
    HeadlessApplication app(argc, argv);
    LumoraConstants::resetToDefaults();
    SavedVariablesSnapshots snapshots;
    return action == QStringLiteral("list") ? list(snapshots) : restore(snapshots, id, addon, wowFolder);
}
