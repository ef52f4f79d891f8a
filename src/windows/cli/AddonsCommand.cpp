/*
 * Carries out one addon command without a window by driving the addon manager's own logic through
 * a headless view. The arguments are checked first; then a session publishes the preferences, TOC
 * manager, lock, log, prompter and trash as program-wide objects and settles the game folder, and
 * only then is the manager opened. Listing reads the manager's rows, while changes go through its
 * cell and button actions and are judged afterwards by the state of the items. Results go to
 * standard output, errors to standard error.
 */
#include "windows/cli/AddonsCommand.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRecursiveMutex>

#include "addons/TOCManager.h"
#include "addons/TocEscapes.h"
#include "core/LoggingClass.h"
#include "core/LumoraConstants.h"
#include "core/LumoraError.h"
#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"
#include "platform/Base64.h"
#include "platform/FreedesktopTrash.h"
#include "platform/Platform.h"
#include "windows/HeadlessViewFactory.h"
#include "windows/addonmanager/AddOnFolderMoves.h"
#include "windows/addonmanager/AddonManagerWin.h"
#include "windows/addonmanager/HeadlessAddonManagerView.h"
#include "windows/app/HeadlessApplication.h"
#include "windows/cli/TerminalPrompter.h"

namespace {

// These three values are the exit statuses that usage() promises to callers, so they must change
// together with that text.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kBadUsage = 2;

// Converts to the locale's encoding and adds no line end, unlike printError, so callers supply
// their own.
void printOut(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stdout);
}

void printError(const QString& text) {
    std::fputs((QStringLiteral("lumora-patcher addons: ") + text + u'\n').toLocal8Bit().constData(), stderr);
}

int badUsage(const QString& text) {
    printError(text);
    std::fputs("Try 'lumora-patcher addons --help'.\n", stderr);
    return kBadUsage;
}

// The outcome of parsing. A non-empty error means the other fields may be incomplete, because
// parsing can stop early.
struct Arguments {
    QString command;
    QStringList names;
    QString wowFolder;
    bool json = false;
    bool help = false;
    QString error;
};

// Splits the arguments in one pass and then checks that the command and its names fit together.
// Options may stand before or after the command. An option error ends the pass at once, so a
// --help before the bad option still wins in run(), while one after it is never seen.
Arguments parse(const QStringList& arguments) {
    Arguments parsed;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // A lone "-" is too short to be an option and counts as a word, as does everything after
        // "--", so an addon whose name starts with a dash can still be given.
        if (!optionsEnded && argument.startsWith(u'-') && argument.size() > 1) {
            if (argument == QStringLiteral("--")) {
                optionsEnded = true;
            } else if (argument == QStringLiteral("--help") || argument == QStringLiteral("-h")) {
                parsed.help = true;
            } else if (argument == QStringLiteral("--json")) {
                parsed.json = true;
            } else if (argument == QStringLiteral("--wow-folder")) {
                if (i + 1 >= arguments.size()) {
                    parsed.error = QStringLiteral("--wow-folder needs a folder");
                    return parsed;
                }
                // The increment consumes the folder, so the loop does not take it for a command or
                // a name. The check above guarantees that there is a next argument.
                parsed.wowFolder = arguments.at(++i);
            } else if (argument.startsWith(QStringLiteral("--wow-folder="))) {
                // The prefix "--wow-folder=" is 13 characters long, so the rest is the folder.
                // With nothing after the sign the folder stays empty and the stored one is used.
                parsed.wowFolder = argument.mid(13);
            } else {
                parsed.error = QStringLiteral("unknown option ") + argument;
                return parsed;
            }
        } else if (parsed.command.isEmpty()) {
            // The first plain word is the command and later ones are names. A name repeated in
            // another case is dropped, so "enable Atlas atlas" acts on, and reports, one addon.
            parsed.command = argument;
        } else if (!parsed.names.contains(argument, Qt::CaseInsensitive)) {
            parsed.names.append(argument);
        }
    }
    // Help needs no command, so the checks below are skipped.
    if (parsed.help)
        return parsed;
    static const QStringList actions = {QStringLiteral("enable"), QStringLiteral("disable"), QStringLiteral("protect"),
                                        QStringLiteral("unprotect")};
    // The first check that fails decides the message: "list Atlas" complains about the name, and
    // an unknown command given with --json is reported as unknown, not as a misuse of --json. Past
    // this chain the command is one of the six known words, which run() relies on.
    if (parsed.command.isEmpty())
        parsed.error = QStringLiteral("no command given");
    else if (parsed.command == QStringLiteral("list") && !parsed.names.isEmpty())
        parsed.error = QStringLiteral("list takes no names");
    else if (parsed.command == QStringLiteral("install") && parsed.names.size() != 1)
        parsed.error = QStringLiteral("install takes one folder");
    else if (actions.contains(parsed.command) && parsed.names.isEmpty())
        parsed.error = parsed.command + QStringLiteral(" needs at least one addon name");
    else if (parsed.command != QStringLiteral("list") && parsed.command != QStringLiteral("install") &&
             !actions.contains(parsed.command))
        parsed.error = QStringLiteral("unknown command ") + parsed.command;
    else if (parsed.json && parsed.command != QStringLiteral("list"))
        parsed.error = QStringLiteral("--json goes with list only");
    return parsed;
}

/// The program-wide objects a run of the addon manager's logic needs, for the length of one command.
class Session {
public:
    // The globals set here point at this object's own members. The session must therefore outlive
    // the manager that uses them, and a second one at the same time would replace the first one's
    // objects.
    Session() {
        LumoraConstants::resetToDefaults();
        LumoraConstants::gPreferences = &m_prefs;
        LumoraConstants::gAddOnTocs = &m_tocs;
        LumoraConstants::gRollBackCritical = &m_lock;
        // Appended to: a windowed program that runs meanwhile keeps its own log whole.
        m_log.OpenLog(QStringLiteral("Lumora Run Log.txt"), true);
        LumoraConstants::gLog = &m_log;
        Platform::setPrompter(&prompter);
        Platform::setTrash(&m_trash);
    }
    // The body runs before the members are destroyed, so the prompter and trash are withdrawn
    // while they still exist.
    ~Session() {
        Platform::setPrompter(nullptr);
        Platform::setTrash(nullptr);
        LumoraConstants::resetToDefaults();
    }
    // A copy would have its own members while the globals kept pointing at those of the original.
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    /// Loads the preferences and settles the game folder; false (after saying why) when there is none.
    bool start(const QString& wowFolder) {
        // The preferences must be loaded before the two reads below, the protection switch and the
        // stored folder.
        m_prefs.LoadPrefs();
        LumoraConstants::gRemoveFileProtection =
            PreferenceKeys::RemoveFileProtection.read(&m_prefs) != QStringLiteral("0");
        QString game;
        if (!wowFolder.isEmpty()) {
            // A relative folder is resolved against the current directory, and one given here
            // takes precedence over the stored path without reading it.
            game = QFileInfo(wowFolder).absoluteFilePath();
        } else {
            // The preference holds the path as Base64 of its UTF-8 text. An empty result counts as
            // no folder chosen.
            game = QString::fromUtf8(Base64::decode(PreferenceKeys::WoWPath.read(&m_prefs).toLatin1()));
            if (game.isEmpty()) {
                printError(QStringLiteral("no World of Warcraft folder is known: choose it once in the program, or "
                                          "give it with --wow-folder DIR"));
                return false;
            }
        }
        // Checked for both sources, since a stored folder may have been moved or removed since it
        // was chosen.
        if (!QFileInfo(game).isDir()) {
            printError(QStringLiteral("the World of Warcraft folder ") + game + QStringLiteral(" is not a folder"));
            return false;
        }
        // For this run only: the stored game folder is left as it is.
        LumoraConstants::gWowPath = QDir::cleanPath(game);
        return true;
    }

    // The messages of the addon manager tell why something was refused or failed.
    TerminalPrompter prompter{stderr};

private:
    LumoraPreferences m_prefs;
    TOCManager m_tocs;
    QRecursiveMutex m_lock;
    FreedesktopTrash m_trash;
    LoggingClass m_log;
};

// An addon may have no TOC, so a null pointer is accepted here and in interfacesOf and gives an
// empty result.
QString titleOf(const AddOnTOCPtr& toc) {
    return toc ? TocEscapes::forDisplay(toc->Title, QStringLiteral(" ")).trimmed() : QString();
}

QStringList interfacesOf(const AddOnTOCPtr& toc) {
    QStringList numbers;
    if (toc) {
        for (const qint32 number : toc->InterfaceVersions)
            numbers.append(QString::number(number));
    }
    return numbers;
}

QStringList namesOf(const CaseInsensitiveDictionary<AddOnItemPtr>& names) {
    QStringList list;
    for (const auto& entry : names.entries())
        list.append(entry.key);
    return list;
}

/// The addons as listed: every top-level item, by name.
QList<AddOnItemPtr> addonsByName(const AddonManagerWin& manager) {
    QList<AddOnItemPtr> items;
    for (const AddonManagerList::Row& row : manager.rows().rows()) {
        // Rows without an item and rows of nested items are skipped, so an item below another one
        // is neither listed nor counted.
        if (row.item && row.item->depth == 0)
            items.append(row.item);
    }
    // Names that compare as equal keep the order of the manager's rows, which makes the output
    // repeatable for the same rows.
    std::stable_sort(items.begin(), items.end(), [](const AddOnItemPtr& a, const AddOnItemPtr& b) {
        return AddonManagerList::compareTexts(a->name, b->name) < 0;
    });
    return items;
}

QString yesNo(bool value) {
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// Prints the addons in one of two forms, both built from the same sorted items and the TOC looked
// up by each item's name. An empty list is no error: it gives an empty array, or the header line
// and "0 addons".
int list(const AddonManagerWin& manager, bool json) {
    const QList<AddOnItemPtr> items = addonsByName(manager);
    const TOCManager* tocs = LumoraConstants::gAddOnTocs;
    if (json) {
        QJsonArray array;
        for (const AddOnItemPtr& item : items) {
            const AddOnTOCPtr toc = tocs->GetToc(item->name);
            QJsonObject object;
            object.insert(QStringLiteral("name"), item->name);
            object.insert(QStringLiteral("title"), titleOf(toc));
            // An addon present in both folders is plainly true here; only the table tells that
            // case apart.
            object.insert(QStringLiteral("enabled"), item->InAddon);
            object.insert(QStringLiteral("protected"), item->protect);
            object.insert(QStringLiteral("compilation"), item->lumora);
            object.insert(QStringLiteral("interface"), QJsonArray::fromStringList(interfacesOf(toc)));
            object.insert(QStringLiteral("requires"),
                          QJsonArray::fromStringList(toc ? namesOf(toc->Requires) : QStringList()));
            object.insert(QStringLiteral("optional"),
                          QJsonArray::fromStringList(toc ? namesOf(toc->OptionalDeps) : QStringList()));
            array.append(object);
        }
        const QByteArray text = QJsonDocument(array).toJson(QJsonDocument::Indented);
        // The JSON bytes are UTF-8 and are written as they are. Going through printOut would
        // convert them to the locale's encoding and could lose characters.
        std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
        return kOk;
    }
    QList<QStringList> table = {{QStringLiteral("NAME"), QStringLiteral("ENABLED"), QStringLiteral("PROTECTED"),
                                 QStringLiteral("LUMORA"), QStringLiteral("INTERFACE"), QStringLiteral("TITLE")}};
    for (const AddOnItemPtr& item : items) {
        const AddOnTOCPtr toc = tocs->GetToc(item->name);
        // A copy in each folder is shown as "both", because a plain "yes" would hide the disabled
        // one.
        const QString enabled = item->InAddon && item->InDisabled ? QStringLiteral("both") : yesNo(item->InAddon);
        table.append({item->name, enabled, yesNo(item->protect), yesNo(item->lumora), interfacesOf(toc).join(u','),
                      titleOf(toc)});
    }
    // Each column is as wide as its longest cell, header included. With the names "Atlas" and
    // "Bagnon" under "NAME" the first width is 6, and the padding below makes it 8 to leave a gap
    // of two.
    QList<qsizetype> widths(table.first().size(), 0);
    for (const QStringList& line : std::as_const(table)) {
        for (qsizetype c = 0; c < line.size(); ++c)
            widths[c] = qMax(widths.at(c), line.at(c).size());
    }
    for (const QStringList& line : std::as_const(table)) {
        QString text;
        for (qsizetype c = 0; c < line.size(); ++c)
            text += c + 1 < line.size() ? line.at(c).leftJustified(widths.at(c) + 2) : line.at(c);
        // The last column is not padded, but an empty title would leave the padding of the column
        // before it, so the line is trimmed.
        printOut(text.trimmed() + u'\n');
    }
    printOut(QString::number(items.size()) + QStringLiteral(" addons\n"));
    return kOk;
}

enum class Change { Enable, Disable, Protect, Unprotect };

// Tells whether an item is in the state a change aims for. It is asked before the action to find
// what needed no change and again afterwards to judge success, so both answers rest on the same
// test. Enabling looks at InAddon, but disabling at the item's own disabled flag, not at the
// opposite of InAddon.
bool reached(const AddOnItem& item, Change change) {
    switch (change) {
    case Change::Enable:
        return item.InAddon;
    case Change::Disable:
        return item.disabled;
    case Change::Protect:
        return item.protect;
    case Change::Unprotect:
        return !item.protect;
    }
    return false;
}

QString pastTense(Change change) {
    switch (change) {
    case Change::Enable:
        return QStringLiteral("enabled");
    case Change::Disable:
        return QStringLiteral("disabled");
    case Change::Protect:
        return QStringLiteral("protected");
    case Change::Unprotect:
        return QStringLiteral("unprotected");
    }
    return {};
}

// Works in three steps: find a row for every name, hand the rows to the manager and trigger its
// action once for all of them, then check each addon on its own. One addon that did not reach its
// state makes the status 1, though the others stay changed and are reported as such.
int changeAddons(AddonManagerWin& manager, const QStringList& names, Change change) {
    QList<qint32> rows;
    bool unknown = false;
    for (const QString& name : names) {
        const qint32 row = manager.rowOfAddOn(name);
        // The loop goes on after an unknown name so that all of them are reported in one run.
        if (row < 0) {
            printError(QStringLiteral("no addon named '") + name +
                       QStringLiteral("' in Interface\\AddOns or Interface\\DisabledAddOns"));
            unknown = true;
        }
        rows.append(row);
    }
    // Nothing has been touched yet, so a single mistyped name leaves all the addons as they were.
    // It also keeps the negative row numbers stored above from being used.
    if (unknown)
        return kFailed;
    // Has to be filled before the action: afterwards an addon that was already enabled looks the
    // same as one just enabled.
    QStringList already;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const AddOnItemPtr item = manager.rows().row(rows.at(i)).item;
        if (reached(*item, change))
            already.append(item->name);
        // The manager's actions take no names, so the addons are passed to them through the list,
        // as a user's clicks would do it. The index i pairs each name with the row found for it.
        manager.addonlist_CellAction(rows.at(i), AddonManagerWin::AddonColumn, true);
    }
    switch (change) {
    case Change::Enable:
        manager.enableaddon_Action();
        break;
    case Change::Disable:
        manager.disableaddon_Action();
        break;
    case Change::Protect:
        manager.protection_Action();
        break;
    case Change::Unprotect:
        manager.unprotect_Action();
        break;
    }
    int status = kOk;
    for (const QString& name : names) {
        // Looked up again by name, because the action can change the list and the row numbers from
        // before may no longer fit.
        const AddOnItemPtr item = manager.AddOns.value(name);
        // A protected addon that was in neither folder leaves the list once it is unprotected.
        if (!item && change == Change::Unprotect) {
            printOut(name + QStringLiteral(" unprotected.\n"));
        } else if (item && reached(*item, change)) {
            printOut(item->name +
                     (already.contains(item->name) ? QStringLiteral(" was already ") : QStringLiteral(" ")) +
                     pastTense(change) + QStringLiteral(".\n"));
        } else {
            printError(name + QStringLiteral(" was not ") + pastTense(change) +
                       QStringLiteral(" (see the messages above)"));
            status = kFailed;
        }
    }
    return status;
}

// Installs one folder through the manager's install action and tells the outcome by
// lastInstalled(), since the action itself returns nothing here.
int install(AddonManagerWin& manager, TerminalPrompter& prompter, const QString& folder) {
    const QFileInfo info(folder);
    if (!info.isDir()) {
        printError(QStringLiteral("the addon's folder ") + folder + QStringLiteral(" is not a folder"));
        return kFailed;
    }
    // The action is given no folder, so the prompter must hold it beforehand. It is made absolute
    // and cleaned of "." and ".." parts first.
    prompter.setChosenFolder(QDir::cleanPath(info.absoluteFilePath()));
    manager.Install_Action();
    const FileItem& installed = manager.lastInstalled();
    // An empty item means that nothing was installed, which becomes status 1.
    if (!installed) {
        printError(QStringLiteral("nothing was installed from ") + info.absoluteFilePath());
        return kFailed;
    }
    printOut(QStringLiteral("Installed ") + installed.name() + QStringLiteral(" into ") +
             AddOnFolderMoves::describe(installed.parent()) + QStringLiteral(".\n"));
    return kOk;
}

} // namespace

QString AddonsCommand::usage() {
    return QStringLiteral(
        "Usage: lumora-patcher addons [--wow-folder DIR] COMMAND [ARGUMENTS]\n"
        "Lists and changes the addons of the World of Warcraft folder without any window, as the addon\n"
        "manager does.\n"
        "\n"
        "Commands:\n"
        "  list [--json]          every addon of Interface\\AddOns and Interface\\DisabledAddOns; with --json one\n"
        "                         JSON array of objects with the keys name, title, enabled, protected,\n"
        "                         compilation, interface, requires and optional\n"
        "  enable NAME...         move the addons into Interface\\AddOns\n"
        "  disable NAME...        move the addons into Interface\\DisabledAddOns\n"
        "  protect NAME...        protect the addons from updates\n"
        "  unprotect NAME...      take their protection away\n"
        "  install FOLDER         copy the addon in FOLDER into Interface\\AddOns\n"
        "\n"
        "Options:\n"
        "  --wow-folder DIR       the World of Warcraft folder (default: the one chosen in the program)\n"
        "  --help                 show this text and exit\n"
        "\n"
        "A question is answered with its default button; the question and the answer are printed on\n"
        "standard error.\n"
        "Exit status: 0 on success, 1 on an error (named on standard error), 2 on bad usage.\n");
}

int AddonsCommand::run(const QStringList& arguments) {
    // Parsing comes before any Qt application or session exists, so help and bad usage touch
    // neither the preferences nor the log.
    const Arguments parsed = parse(arguments);
    if (parsed.help) {
        printOut(usage());
        return kOk;
    }
    if (!parsed.error.isEmpty())
        return badUsage(parsed.error);

    // Events run through the same guard as in the program; no display is needed.
    int argc = 1;
    char program[] = "lumora-patcher";
    char* argv[] = {program, nullptr};
    HeadlessApplication app(argc, argv);
    // Created outside the try block, so the manager and its views are destroyed before the session
    // on each way out, exceptions included.
    Session session;
    try {
        if (!session.start(parsed.wowFolder))
            return kFailed;
        HeadlessAddonManagerView view;
        HeadlessViewFactory views;
        AddonManagerWin manager(view, views);
        manager.Open();
        // The last branch needs no test of its own: parse() lets six commands through and five are
        // compared here, which leaves unprotect.
        int status = kOk;
        if (parsed.command == QStringLiteral("list"))
            status = list(manager, parsed.json);
        else if (parsed.command == QStringLiteral("install"))
            status = install(manager, session.prompter, parsed.names.first());
        else if (parsed.command == QStringLiteral("enable"))
            status = changeAddons(manager, parsed.names, Change::Enable);
        else if (parsed.command == QStringLiteral("disable"))
            status = changeAddons(manager, parsed.names, Change::Disable);
        else if (parsed.command == QStringLiteral("protect"))
            status = changeAddons(manager, parsed.names, Change::Protect);
        else
            status = changeAddons(manager, parsed.names, Change::Unprotect);
        manager.Close();
        std::fflush(stdout);
        return status;
    } catch (const LumoraError& error) {
        // An exception ends the command with its message and status 1 instead of leaving run().
        // Addons changed before it was thrown are not put back here.
        printError(error.message());
    } catch (const std::exception& error) {
        printError(QString::fromLocal8Bit(error.what()));
    }
    return kFailed;
}
