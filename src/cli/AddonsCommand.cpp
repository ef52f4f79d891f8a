/*
 * Runs the addon commands of the terminal by driving the addon manager's own logic over a headless
 * view. The command line is parsed and checked in full first; then come the application object,
 * the profile, a Session that fills the program-wide context, and the manager, opened before the
 * one command and closed after it. The commands move no addon folders themselves: they tick rows,
 * call the manager's button actions and read the items' flags afterwards to learn what happened.
 * Tables, JSON and results go to standard output, errors and hints to standard error. The Session
 * must exist before the manager and outlive it, since the helpers reach preferences and .toc
 * records through LumoraContext::current().
 */
#include "cli/AddonsCommand.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRecursiveMutex>

#include "addons/DependencyRules.h"
#include "addons/TOCManager.h"
#include "addons/TocEscapes.h"
#include "addons/TocFlavor.h"
#include "cli/TerminalPrompter.h"
#include "core/LoggingClass.h"
#include "core/LumoraContext.h"
#include "core/LumoraError.h"
#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"
#include "platform/Base64.h"
#include "platform/Platform.h"
#include "platform/SystemTrash.h"
#include "platform/Terminal.h"
#include "windows/HeadlessViewFactory.h"
#include "windows/addonmanager/AddOnFolderMoves.h"
#include "windows/addonmanager/AddonManagerWin.h"
#include "windows/addonmanager/HeadlessAddonManagerView.h"
#include "windows/app/CommandLine.h"
#include "windows/app/HeadlessApplication.h"
#include "windows/app/ProfileOption.h"

namespace {

// The exit statuses that usage() promises to scripts; a change here has to be matched in that
// text.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kBadUsage = 2;

// Converts to the locale's encoding and adds no line end, so callers pass their own. JSON is
// written without it, because JSON has to stay UTF-8.
void printOut(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stdout);
}

// Callers pass the text without a line end, unlike with printOut.
void printError(const QString& text) {
    CommandLine::printError(text);
}

int badUsage(const QString& text) {
    return CommandLine::badUsage(QStringLiteral("addons"), text);
}

// The command line as parse() understood it. When error is set, the other fields may be
// incomplete, because an option error stops the reading at once; run() looks at help and version
// before it looks at error.
struct Arguments {
    QString command;
    // In the order given, without exact repeats. For install the one entry is the folder, for
    // import the file or "-".
    QStringList names;
    // Empty means not given, and "--wow-folder=" with nothing after it counts as not given too.
    QString wowFolder;
    QString profile;
    bool json = false;
    bool withDependants = false;
    bool withRequired = false;
    bool help = false;
    bool version = false;
    QString error;
};

// Reads the words in one pass, then checks that command, names and options fit together. Options
// may stand before or after the command: "disable Alpha --with-dependants Beta Alpha" gives the
// command disable, the names Alpha and Beta, and withDependants set.
Arguments parse(const QStringList& arguments) {
    Arguments parsed;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // A lone "-" is not an option, which lets "import -" mean standard input. After "--" each
        // word is taken as the command or a name, even one that begins with a dash.
        if (!optionsEnded && argument.startsWith(u'-') && argument.size() > 1) {
            if (argument == QStringLiteral("--")) {
                optionsEnded = true;
            } else if (CommandLine::isHelp(argument)) {
                parsed.help = true;
            } else if (CommandLine::isVersion(argument)) {
                parsed.version = true;
            } else if (QString error; ProfileOption::take(arguments, &i, &parsed.profile, &error)) {
                // take() answers whether the word was its option at all; a bad value is reported
                // through error instead. It gets the address of i so that it can step over a value
                // in the following word.
                if (!error.isEmpty()) {
                    parsed.error = error;
                    return parsed;
                }
            } else if (argument == QStringLiteral("--json")) {
                parsed.json = true;
            } else if (argument == QStringLiteral("--with-dependants")) {
                parsed.withDependants = true;
            } else if (argument == QStringLiteral("--with-required")) {
                parsed.withRequired = true;
            } else if (argument == QStringLiteral("--wow-folder")) {
                // The next word is taken as the folder whatever it looks like, so "--wow-folder
                // --json" names a folder "--json". Advancing i keeps the loop from reading the
                // value again as a command or a name.
                if (i + 1 >= arguments.size()) {
                    parsed.error = QStringLiteral("--wow-folder needs a folder");
                    return parsed;
                }
                parsed.wowFolder = arguments.at(++i);
            } else if (argument.startsWith(QStringLiteral("--wow-folder="))) {
                // 13 is the length of "--wow-folder=", so the rest of the word is the folder.
                parsed.wowFolder = argument.mid(13);
            } else {
                parsed.error = QStringLiteral("unknown option '%1'").arg(argument);
                return parsed;
            }
        } else if (parsed.command.isEmpty()) {
            parsed.command = argument;
        } else if (!parsed.names.contains(argument)) {
            // Names that differ only in case may name two addons.
            parsed.names.append(argument);
        }
    }
    // Help and version are complete requests without a command, so the checks below do not apply
    // to them.
    if (parsed.help || parsed.version)
        return parsed;
    static const QStringList actions = {QStringLiteral("enable"), QStringLiteral("disable"), QStringLiteral("protect"),
                                        QStringLiteral("unprotect")};
    // The first condition that holds gives the message, so the order matters: the empty command is
    // tested before the unknown one, and the options come last, when the command is known to
    // exist. "enable --with-dependants Alpha" passes the tests of command and names and fails at
    // "--with-dependants goes with disable only".
    if (parsed.command.isEmpty())
        parsed.error = QStringLiteral("no command given");
    else if (parsed.command == QStringLiteral("list") && !parsed.names.isEmpty())
        parsed.error = QStringLiteral("list takes no names");
    else if (parsed.command == QStringLiteral("install") && parsed.names.size() != 1)
        parsed.error = QStringLiteral("install takes one folder");
    else if (parsed.command == QStringLiteral("export") && !parsed.names.isEmpty())
        parsed.error = QStringLiteral("export takes no names; it writes the set to standard output");
    else if (parsed.command == QStringLiteral("import") && parsed.names.size() != 1)
        parsed.error = QStringLiteral("import takes one file (- for standard input)");
    else if (actions.contains(parsed.command) && parsed.names.isEmpty())
        parsed.error = parsed.command + QStringLiteral(" needs at least one addon name");
    else if (parsed.command != QStringLiteral("list") && parsed.command != QStringLiteral("install") &&
             parsed.command != QStringLiteral("export") && parsed.command != QStringLiteral("import") &&
             !actions.contains(parsed.command))
        parsed.error = QStringLiteral("unknown command '%1'").arg(parsed.command);
    else if (parsed.json && parsed.command != QStringLiteral("list"))
        parsed.error = QStringLiteral("--json goes with list only");
    else if (parsed.withDependants && parsed.command != QStringLiteral("disable"))
        parsed.error = QStringLiteral("--with-dependants goes with disable only");
    else if (parsed.withRequired && parsed.command != QStringLiteral("enable"))
        parsed.error = QStringLiteral("--with-required goes with enable only");
    return parsed;
}

/// The program-wide objects a run of the addon manager's logic needs, for the length of one command.
class Session {
public:
    // Fills the context with plain pointers to this object's members, so they are valid only while
    // the session lives. The reset has to come first, because it would undo anything set before
    // it, and the profile has to be applied before the log is opened, because the installation
    // supplies the log's path.
    explicit Session(const std::optional<ProfileStore::Profile>& profile) {
        LumoraContext::current().resetToDefaults();
        if (profile)
            ProfileOption::apply(*profile, LumoraContext::current().installation);
        LumoraContext::current().installation.preferences = &m_prefs;
        LumoraContext::current().addOnTocs = &m_tocs;
        LumoraContext::current().rollBackCritical = &m_lock;
        // Appended to: a windowed program that runs meanwhile keeps its own log whole.
        m_log.OpenLog(LumoraContext::current().platform,
                      LumoraContext::current().installation.reportPath(QStringLiteral("Lumora Run Log.txt")), true);
        LumoraContext::current().log = &m_log;
        LumoraContext::current().platform.setPrompter(&prompter);
        LumoraContext::current().platform.setTrash(&m_trash);
    }
    // Takes the pointers back while the members still exist: a destructor's body runs before its
    // members are destroyed, so the context is not left pointing at dead objects.
    ~Session() {
        LumoraContext::current().platform.setPrompter(nullptr);
        LumoraContext::current().platform.setTrash(nullptr);
        LumoraContext::current().resetToDefaults();
    }
    // A copy would reset the shared context when it is destroyed, while the context still points
    // into the first session.
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    /// Loads the preferences and settles the game folder; false (after saying why) when there is none.
    bool start(const QString& wowFolder) {
        // The file has to be set before LoadPrefs(), and the preferences have to be loaded before
        // the reads below, which otherwise would not see the stored values.
        m_prefs.profileFile = LumoraContext::current().installation.preferencesFile;
        m_prefs.LoadPrefs();
        // Any value other than "0" turns this on.
        LumoraContext::current().removeFileProtection =
            PreferenceKeys::RemoveFileProtection.read(&m_prefs) != QStringLiteral("0");
        QString game;
        // A folder from the command line wins over the stored one; a relative path is resolved
        // against the current directory.
        if (!wowFolder.isEmpty()) {
            game = QFileInfo(wowFolder).absoluteFilePath();
        } else {
            // The preference holds the path as Base64 of its UTF-8 bytes, so it is decoded in two
            // steps. An empty result means that no folder is known.
            game = QString::fromUtf8(Base64::decode(PreferenceKeys::WoWPath.read(&m_prefs).toLatin1()));
            if (game.isEmpty()) {
                printError(QStringLiteral("no World of Warcraft folder is known: choose it once in the program, or "
                                          "give it with --wow-folder DIR"));
                return false;
            }
        }
        // Refuses a path that does not exist as well as one that names a plain file, whether it
        // was given or stored.
        if (!QFileInfo(game).isDir()) {
            printError(QStringLiteral("the World of Warcraft folder ") + game + QStringLiteral(" is not a folder"));
            return false;
        }
        // For this run only: the stored game folder is left as it is.
        LumoraContext::current().installation.wowPath = QDir::cleanPath(game);
        // Which .toc the game reads depends on the flavour: a value the game does not know answers nothing.
        if (const QString refusal = TocFlavor::refusal(LumoraContext::current().installation.preferences);
            !refusal.isEmpty()) {
            printError(refusal + QStringLiteral(" Choose one in the configuration window (tab WoW)."));
            return false;
        }
        return true;
    }

    // The messages of the addon manager tell why something was refused or failed.
    TerminalPrompter prompter{stderr};

private:
    // These members are built before the constructor's body runs and destroyed after the
    // destructor's body, which is why the context can point at them for all the time in between.
    LumoraPreferences m_prefs{LumoraContext::current()};
    TOCManager m_tocs;
    QRecursiveMutex m_lock;
    SystemTrash m_trash;
    LoggingClass m_log;
};

// An addon without a .toc record gets an empty title. Trimming comes after the escapes are
// treated, so blanks they leave at either end go as well.
QString titleOf(const AddOnTOCPtr& toc) {
    return toc ? TocEscapes::forDisplay(toc->Title, QStringLiteral(" ")).trimmed() : QString();
}

// The numbers as text, which makes them strings in the JSON output too. Without a record the list
// is empty: "[]" in JSON, a blank cell in the table.
QStringList interfacesOf(const AddOnTOCPtr& toc) {
    QStringList numbers;
    if (toc) {
        for (const qint32 number : toc->InterfaceVersions)
            numbers.append(QString::number(number));
    }
    return numbers;
}

// Takes the keys alone and does not look at the item tied to each, so a required addon is named
// whether or not it is there.
QStringList namesOf(const CaseInsensitiveDictionary<AddOnItemPtr>& names) {
    QStringList list;
    for (const auto& entry : names.entries())
        list.append(entry.key);
    return list;
}

/// The addons as listed: every top-level item, by name.
QList<AddOnItemPtr> addonsByName(const AddonManagerWin& manager) {
    // The manager's rows also hold nested items and may hold rows without an item; only items at
    // depth 0 are addons of their own.
    QList<AddOnItemPtr> items;
    for (const AddonManagerList::Row& row : manager.rows().rows()) {
        if (row.item && row.item->depth == 0)
            items.append(row.item);
    }
    // The sort is stable, so names that compare as equal keep the order they have in the manager's
    // rows.
    std::stable_sort(items.begin(), items.end(), [](const AddOnItemPtr& a, const AddOnItemPtr& b) {
        return AddonManagerList::compareTexts(a->name, b->name) < 0;
    });
    return items;
}

QString yesNo(bool value) {
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// What the addon requires that the game will not find: "Omega missing", "Beta disabled".
QString requirementProblems(const AddonManagerWin& manager, const AddOnItem& item) {
    QStringList problems;
    for (const QString& name : manager.requiredNotFound(item))
        problems.append(name + QStringLiteral(" missing"));
    for (const QString& name : manager.requiredDisabled(item))
        problems.append(name + QStringLiteral(" disabled"));
    // A dash stands for "no problem", so that the cell is not blank.
    return problems.isEmpty() ? QStringLiteral("-") : problems.join(QStringLiteral(", "));
}

// The columns the table may take: the terminal's width, or COLUMNS; 0 for no limit (a pipe or a file).
qsizetype outputWidth() {
    // The terminal is asked only when standard output is one; if it reports no usable width,
    // COLUMNS decides as it does for a pipe.
    if (Terminal::isTerminal(stdout)) {
        if (const int width = Terminal::columns(stdout); width > 0)
            return width;
    }
    // An unset, non-numeric, zero or negative COLUMNS all end as 0, meaning no limit: "abc" fails
    // the conversion, and "-5" fails the test for a positive number.
    bool ok = false;
    const qsizetype columns = qEnvironmentVariable("COLUMNS").toLongLong(&ok);
    return ok && columns > 0 ? columns : 0;
}

// The text within room characters, its end replaced by "..." where it is cut; no limit below 0.
QString shortened(const QString& text, qsizetype room) {
    if (room < 0 || text.size() <= room)
        return text;
    // The dots count towards the room: "Alphabet Soup" (13 characters) in a room of 10 keeps 7 and
    // becomes "Alphabe...". With room for 3 or fewer nothing of the text would be left beside the
    // dots, so the cell stays empty.
    return room > 3 ? text.left(room - 3) + QStringLiteral("...") : QString();
}

// Writes the same sorted addons either as JSON or as a table. The JSON form returns early, so the
// count and the hint about addons that do not load accompany the table only.
int list(const AddonManagerWin& manager, bool json) {
    const QList<AddOnItemPtr> items = addonsByName(manager);
    if (json) {
        QJsonArray array;
        for (const AddOnItemPtr& item : items) {
            const AddOnTOCPtr toc = manager.recordOf(*item);
            QJsonObject object;
            object.insert(QStringLiteral("name"), item->name);
            object.insert(QStringLiteral("title"), titleOf(toc));
            // Tells only whether the addon lies in the AddOns folder: one that lies in both
            // folders is true here, where the table says "both".
            object.insert(QStringLiteral("enabled"), item->InAddon);
            object.insert(QStringLiteral("protected"), item->protect);
            object.insert(QStringLiteral("compilation"), item->lumora);
            object.insert(QStringLiteral("interface"), QJsonArray::fromStringList(interfacesOf(toc)));
            object.insert(QStringLiteral("requires"),
                          QJsonArray::fromStringList(toc ? namesOf(toc->Requires) : QStringList()));
            object.insert(QStringLiteral("optional"),
                          QJsonArray::fromStringList(toc ? namesOf(toc->OptionalDeps) : QStringList()));
            // recordOf() gives null when the addon has no record to load by, so title, interface,
            // requires and optional are empty exactly where a missing record makes loads false.
            object.insert(QStringLiteral("loads"), toc != nullptr);
            object.insert(QStringLiteral("missing"), QJsonArray::fromStringList(manager.requiredNotFound(*item)));
            object.insert(QStringLiteral("disabled_required"),
                          QJsonArray::fromStringList(manager.requiredDisabled(*item)));
            array.append(object);
        }
        const QByteArray text = QJsonDocument(array).toJson(QJsonDocument::Indented);
        // Written as raw bytes with their length, because printOut would turn the UTF-8 that JSON
        // needs into the locale's encoding.
        std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
        return kOk;
    }
    // The headings are the table's first row, so they take part in the widths below and no column
    // gets narrower than its heading.
    QList<QStringList> table = {{QStringLiteral("NAME"), QStringLiteral("ENABLED"), QStringLiteral("LOADS"),
                                 QStringLiteral("PROTECTED"), QStringLiteral("LUMORA"), QStringLiteral("INTERFACE"),
                                 QStringLiteral("REQUIRED"), QStringLiteral("TITLE")}};
    for (const AddOnItemPtr& item : items) {
        const AddOnTOCPtr toc = manager.recordOf(*item);
        // An addon can lie in the AddOns and the DisabledAddOns folder at once; a plain "yes"
        // would hide the second copy.
        const QString enabled = item->InAddon && item->InDisabled ? QStringLiteral("both") : yesNo(item->InAddon);
        table.append({item->name, enabled, yesNo(toc != nullptr), yesNo(item->protect), yesNo(item->lumora),
                      interfacesOf(toc).join(u','), requirementProblems(manager, *item), titleOf(toc)});
    }
    // Each column gets the length of its longest cell, counted in QString units, the same units
    // that leftJustified pads by.
    QList<qsizetype> widths(table.first().size(), 0);
    for (const QStringList& line : std::as_const(table)) {
        for (qsizetype c = 0; c < line.size(); ++c)
            widths[c] = qMax(widths.at(c), line.at(c).size());
    }
    // The title, last, is shortened to what the terminal has left; the other columns stay whole.
    const qsizetype width = outputWidth();
    // Where the title begins: the widths of all columns before it, plus two blanks for each. Seven
    // columns of 40 characters together give 40 + 14 = 54, which leaves 26 for the title on a
    // terminal of 80.
    qsizetype titleColumn = 0;
    for (qsizetype c = 0; c + 1 < widths.size(); ++c)
        titleColumn += widths.at(c) + 2;
    for (const QStringList& line : std::as_const(table)) {
        QString text;
        for (qsizetype c = 0; c < line.size(); ++c)
            text += c + 1 < line.size() ? line.at(c).leftJustified(widths.at(c) + 2)
                                        : shortened(line.at(c), width > 0 ? width - titleColumn : -1);
        // The title is not padded, but when it is empty the padding of the column before it would
        // stay at the line's end; trimming removes that.
        printOut(text.trimmed() + u'\n');
    }
    // Standard output is the table alone, for a reader that takes it apart.
    std::fflush(stdout);
    // The table was flushed just before, so on a terminal that shows both streams the count comes
    // after it.
    std::fputs((QString::number(items.size()) + QStringLiteral(" addons\n")).toLocal8Bit().constData(), stderr);
    if (std::any_of(items.cbegin(), items.cend(), [&](const AddOnItemPtr& item) { return !manager.loads(*item); }))
        std::fputs((QStringLiteral("LOADS no: the addon has no .toc for the game's flavour ") +
                    TocFlavor::current(LumoraContext::current().installation.preferences) +
                    QStringLiteral(" and no plain one, so the game does not load it.\n"))
                       .toLocal8Bit()
                       .constData(),
                   stderr);
    return kOk;
}

// The state a command asks for. reached() tests it, pastTense() words it and changeAddons() picks
// the manager's action by it, so a new value needs a case in all three.
enum class Change { Enable, Disable, Protect, Unprotect };

// Asked before the action, to find addons that need no change, and again after it, to find out
// whether it worked. Disable looks at a flag of its own and not at the opposite of InAddon.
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
    // Not reached with a value of the enumeration. The switch has no default, so a compiler can
    // point out a case that was left out.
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

/// The addon the name means: the one spelled so, else the only one differing from it in case. Says why
/// when there is none, or several that differ only in case and none spelled so.
AddOnItemPtr resolve(const AddonManagerWin& manager, const QString& name) {
    if (AddOnItemPtr item = manager.addOnNamed(name))
        return item;
    const QStringList like = manager.addOnsNamedLike(name);
    if (like.size() > 1)
        printError(QStringLiteral("'") + name + QStringLiteral("' matches ") + like.join(QStringLiteral(" and ")) +
                   QStringLiteral(", whose names differ only in case; nothing was changed. Give the name as it "
                                  "is spelled on disk"));
    else
        printError(QStringLiteral("no addon named '") + name +
                   QStringLiteral("' in Interface\\AddOns or Interface\\DisabledAddOns"));
    return nullptr;
}

/// The disabled addons the item requires, and what those require in turn, each once.
QList<AddOnItemPtr> disabledRequired(const AddonManagerWin& manager, const AddOnItemPtr& item) {
    // A breadth-first walk: found collects the result, pending holds the addons whose own
    // requirements are still to be looked at. Direct requirements therefore come before indirect
    // ones. Only disabled addons are followed; what an enabled requirement needs in turn is not
    // looked at.
    QList<AddOnItemPtr> found;
    QList<AddOnItemPtr> pending{item};
    while (!pending.isEmpty()) {
        const AddOnItemPtr next = pending.takeFirst();
        for (const QString& name : manager.requiredDisabled(*next)) {
            const AddOnTOCPtr toc = LumoraContext::current().addOnTocs->GetToc(name);
            // The record refers to its addon weakly, so the lock can yield null; such a name is
            // passed over, as is one without a record.
            const AddOnItemPtr required = toc ? toc->addonRoot.lock() : nullptr;
            // Ends the walk when addons require each other. With Alpha and Beta requiring one
            // another, a start at Alpha finds Beta, and Beta's requirement Alpha is dropped
            // because it is the starting item; longer circles stop at the search in found.
            if (required && required != item && !found.contains(required)) {
                found.append(required);
                pending.append(required);
            }
        }
    }
    return found;
}

// Works in five steps: resolve the names, add the addons that go with them, tick their rows, run
// one manager action, and report on each addon from its flags. Returns kFailed when a name is
// unknown or an addon did not reach the state, although others may have been changed by then.
int changeAddons(AddonManagerWin& manager, TerminalPrompter& prompter, const QStringList& names, Change change,
                 bool withOthers) {
    QList<AddOnItemPtr> asked;
    bool unknown = false;
    for (const QString& name : names) {
        const AddOnItemPtr item = resolve(manager, name);
        if (!item)
            unknown = true;
        else if (!asked.contains(item))
            asked.append(item);
    }
    // The names are all looked up first, so one run reports each unknown one, and a single unknown
    // name leaves all the addons as they were.
    if (unknown)
        return kFailed;
    // The addons that go with the asked ones: those that require an addon being disabled, or the disabled
    // ones an addon being enabled requires.
    QList<AddOnItemPtr> targets = asked;
    // The callers set withOthers only for enable and disable, which is why the else branch below
    // can take the change to be Enable.
    if (withOthers) {
        for (const AddOnItemPtr& item : asked) {
            QStringList others;
            if (change == Change::Disable) {
                // Dependants are looked up by the addon's .toc record, so an addon without one
                // brings in no others.
                if (const AddOnTOCPtr toc = manager.recordOf(*item)) {
                    for (const QString& name : Addons::DependantsToDisable(LumoraContext::current().addOnTocs, *toc)) {
                        const AddOnTOCPtr userToc = LumoraContext::current().addOnTocs->GetToc(name);
                        if (const AddOnItemPtr user = userToc ? userToc->addonRoot.lock() : nullptr) {
                            if (!targets.contains(user))
                                targets.append(user);
                            // Named even when it is a target already. If Alpha and Beta are being
                            // disabled and Gamma requires both, Gamma is disabled once but appears
                            // in both messages.
                            others.append(user->name);
                        }
                    }
                }
            } else {
                for (const AddOnItemPtr& required : disabledRequired(manager, item)) {
                    if (!targets.contains(required))
                        targets.append(required);
                    // As with dependants, an addon that is a target already is still named, so
                    // each message is complete for its own addon.
                    others.append(required->name);
                }
            }
            // Told before anything is moved, since these addons were not named on the command
            // line.
            if (!others.isEmpty())
                printOut((change == Change::Disable ? QStringLiteral("Disabling as well, as they require ")
                                                    : QStringLiteral("Enabling as well, as ")) +
                         item->name +
                         (change == Change::Disable ? QStringLiteral(": ") : QStringLiteral(" requires them: ")) +
                         others.join(QStringLiteral(", ")) + QStringLiteral(".\n"));
        }
        // With the switch given, the manager's question about dependants is to be answered with
        // "Disable" instead of its default button; the switch's name goes along as the reason.
        if (change == Change::Disable)
            prompter.setPreferredAnswer(QStringLiteral("Disable"), QStringLiteral("--with-dependants"));
    } else if (change == Change::Enable) {
        // The window offers to enable what an addon requires; here only --with-required does.
        prompter.setPreferredAnswer(AddonManagerWin::enableOnlyCaption, QStringLiteral("no --with-required"));
    }
    // Both collections record the state before the action, which the report needs once the flags
    // have changed. Their raw pointers stay valid because targets holds the items until the
    // function returns.
    QList<const AddOnItem*> already;
    QHash<const AddOnItem*, QStringList> requiringUsers;
    // The window keeps its checks after an action; a change acts on the addons it names only, also after
    // another in the same run (an import).
    manager.uncheckall_Action();
    for (const AddOnItemPtr& item : targets) {
        if (reached(*item, change))
            already.append(item.get());
        // Only disabling can be turned down on account of other addons, so only then are the
        // requiring ones noted.
        if (change == Change::Disable)
            requiringUsers.insert(item.get(), Addons::RequiringUsers(LumoraContext::current().addOnTocs, item->name));
        // Ticks the addon's row through the same handler that the window's list uses. Addons that
        // are in the wanted state already are ticked as well; the report tells them apart by
        // already.
        manager.addonlist_CellAction(manager.rowOfAddOn(item->name), AddonManagerWin::AddonColumn, true);
    }
    // The action runs once for all ticked rows, not once for each name, so the whole group is
    // handled together.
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
    // Cleared so that the answer does not carry over to a later question: importSet() calls this
    // function up to four times with one prompter.
    prompter.setPreferredAnswer(QString(), QString());
    int status = kOk;
    for (const AddOnItemPtr& item : targets) {
        // The items outlive the rebuild while their folders are found again, now where they lie; a protected
        // addon that was in neither folder leaves the list once it is unprotected.
        if (change == Change::Unprotect && AddonManagerWin::isMissing(*item) && manager.rowOfAddOn(item->name) < 0) {
            printOut(item->name + QStringLiteral(" unprotected.\n"));
        } else if (reached(*item, change)) {
            // Success is read from the item's flag, not from the action. An addon that was in the
            // state before counts as a success too, with its own wording.
            printOut(item->name +
                     (already.contains(item.get()) ? QStringLiteral(" was already ") : QStringLiteral(" ")) +
                     pastTense(change) + QStringLiteral(".\n"));
        } else if (change == Change::Disable && !requiringUsers.value(item.get()).isEmpty()) {
            // The requiring addons noted before the action explain the refusal and name the switch
            // that avoids it. For other failures the reason is in what the manager said through
            // the prompter.
            printError(item->name + QStringLiteral(" was not disabled: it is required by ") +
                       Addons::NamesForQuestion(requiringUsers.value(item.get())) +
                       QStringLiteral("; --with-dependants disables them too"));
            status = kFailed;
        } else {
            printError(item->name + QStringLiteral(" was not ") + pastTense(change) +
                       QStringLiteral(" (see the messages above)"));
            status = kFailed;
        }
    }
    // These are hints and leave the status alone: the enabling itself succeeded.
    if (change == Change::Enable) {
        // Enabled, but the game will not load it whole without what it requires.
        for (const AddOnItemPtr& item : targets) {
            // A target that was not enabled has been reported above, so its requirements would add
            // nothing.
            if (!item->InAddon)
                continue;
            if (const QStringList required = manager.requiredDisabled(*item); !required.isEmpty())
                printError(
                    item->name + QStringLiteral(" requires ") + required.join(QStringLiteral(", ")) +
                    QStringLiteral(", which ") + (required.size() == 1 ? QStringLiteral("is") : QStringLiteral("are")) +
                    QStringLiteral(" disabled; --with-required enables ") +
                    (required.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")) + QStringLiteral(" too"));
            if (const QStringList required = manager.requiredNotFound(*item); !required.isEmpty())
                printError(item->name + QStringLiteral(" requires ") + required.join(QStringLiteral(", ")) +
                           QStringLiteral(", which the game does not find (not installed, or no .toc for the "
                                          "flavour ") +
                           TocFlavor::current(LumoraContext::current().installation.preferences) + u')');
        }
    }
    return status;
}

// Uses the manager's install action, with the folder from the command line in place of one chosen
// in a dialog.
int install(AddonManagerWin& manager, TerminalPrompter& prompter, const QString& folder) {
    const QFileInfo info(folder);
    if (!info.isDir()) {
        printError(QStringLiteral("the addon's folder ") + folder + QStringLiteral(" is not a folder"));
        return kFailed;
    }
    // Has to be set before Install_Action(), which gets its folder through the prompter. The path
    // is made absolute, so it does not depend on the current directory.
    prompter.setChosenFolder(QDir::cleanPath(info.absoluteFilePath()));
    manager.Install_Action();
    // The action's outcome is read from here: an item that tests false means that nothing was
    // installed, whatever the reason.
    const FileItem& installed = manager.lastInstalled();
    if (!installed) {
        printError(QStringLiteral("nothing was installed from ") + info.absoluteFilePath());
        return kFailed;
    }
    printOut(QStringLiteral("Installed ") + installed.name() + QStringLiteral(" into ") +
             AddOnFolderMoves::describe(installed.parent()) + QStringLiteral(".\n"));
    return kOk;
}

/// The addon set: every addon by name with whether it is enabled and protected, to carry to another game
/// folder with import.
int exportSet(const AddonManagerWin& manager) {
    QJsonArray array;
    // An addon counts as enabled when it lies in the AddOns folder, the same flag that importSet()
    // compares with, so a set imported into the folder it came from finds nothing to change.
    for (const AddOnItemPtr& item : addonsByName(manager))
        array.append(QJsonObject{{QStringLiteral("name"), item->name},
                                 {QStringLiteral("enabled"), item->InAddon},
                                 {QStringLiteral("protected"), item->protect}});
    const QByteArray text =
        QJsonDocument(QJsonObject{{QStringLiteral("lumora_addon_set"), 1}, {QStringLiteral("addons"), array}})
            .toJson(QJsonDocument::Indented);
    // Raw UTF-8 bytes, as in list(), so that the set can be read back under another locale.
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    return kOk;
}

/// Gives the addons of this game folder the states the set names, through the same actions as enable,
/// disable, protect and unprotect (each takes the game folder's lock); names the addons of the set that
/// are not here.
int importSet(AddonManagerWin& manager, TerminalPrompter& prompter, const QString& file) {
    // Reads the whole set and sorts its addons into four lists before it changes anything, then
    // runs changeAddons() once for each list that is not empty.
    QFile input;
    const bool fromStdin = file == QStringLiteral("-");
    // Standard input has no file name; it is opened from the C stream below, and shownName stands
    // for it in the messages.
    if (!fromStdin)
        input.setFileName(file);
    const bool opened = fromStdin ? input.open(stdin, QIODevice::ReadOnly) : input.open(QIODevice::ReadOnly);
    const QString shownName = fromStdin ? QStringLiteral("standard input") : file;
    if (!opened) {
        printError(QStringLiteral("cannot read the addon set %1: %2").arg(shownName, input.errorString()));
        return kFailed;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(input.readAll(), &parseError);
    // Harmless after a failed parse: the null document gives an empty object and the value is
    // undefined, so one test below covers broken JSON and JSON without the list.
    const QJsonValue addons = document.object().value(QStringLiteral("addons"));
    if (parseError.error != QJsonParseError::NoError || !addons.isArray()) {
        printError(QStringLiteral("%1 is not an addon set ('lumora-patcher addons export' writes one): %2")
                       .arg(shownName, parseError.error != QJsonParseError::NoError
                                           ? parseError.errorString()
                                           : QStringLiteral("it has no list \"addons\"")));
        return kFailed;
    }
    // Names by the change they need, in the spelling found on disk. One addon can stand in two
    // lists: enabled and unprotected here, but disabled and protected in the set, it goes into
    // disable and protect.
    QStringList enable;
    QStringList disable;
    QStringList protect;
    QStringList unprotect;
    QStringList missing;
    // Counts the addons found here that need neither change; those not found are not among them.
    qsizetype unchanged = 0;
    for (const QJsonValue& value : addons.toArray()) {
        // A value that is not an object becomes an empty one, and the missing name then refuses
        // it.
        const QJsonObject entry = value.toObject();
        const QString name = entry.value(QStringLiteral("name")).toString();
        const QJsonValue enabled = entry.value(QStringLiteral("enabled"));
        const QJsonValue isProtected = entry.value(QStringLiteral("protected"));
        // Both states have to be real booleans: toBool() would read 1 or "true" as false and so
        // disable or unprotect the addon. One bad entry ends the import while all addons are still
        // untouched.
        if (name.isEmpty() || !enabled.isBool() || !isProtected.isBool()) {
            printError(
                QStringLiteral("%1 is not an addon set: an entry lacks its name, enabled or protected").arg(shownName));
            return kFailed;
        }
        // The addon spelled so, else the only one differing from it in case.
        AddOnItemPtr item = manager.addOnNamed(name);
        // With only "Alpha" on disk, "alpha" in the set means that addon. With both "Alpha" and
        // "ALPHA" there the choice would be a guess, so the name is treated as not found.
        if (const QStringList like = manager.addOnsNamedLike(name); !item && like.size() == 1)
            item = manager.addOnNamed(like.first());
        // An addon that is not here does not stop the others, but it makes the final status a
        // failure.
        if (!item) {
            missing.append(name);
            continue;
        }
        bool changes = false;
        // Only differences are listed, so an addon that matches the set already is not passed to
        // the manager at all.
        if (enabled.toBool() != bool(item->InAddon)) {
            (enabled.toBool() ? enable : disable).append(item->name);
            changes = true;
        }
        if (isProtected.toBool() != bool(item->protect)) {
            (isProtected.toBool() ? protect : unprotect).append(item->name);
            changes = true;
        }
        if (!changes)
            ++unchanged;
    }
    int status = kOk;
    // The steps run in this order: the moves between the folders first, protection after them.
    const std::pair<const QStringList*, Change> steps[] = {{&enable, Change::Enable},
                                                           {&disable, Change::Disable},
                                                           {&protect, Change::Protect},
                                                           {&unprotect, Change::Unprotect}};
    for (const auto& [names, change] : steps) {
        if (names->isEmpty())
            continue;
        // The set had these addons disabled while others that require them were enabled, and so shall this
        // game folder: the question about those others is answered as the set does.
        if (change == Change::Disable)
            prompter.setPreferredAnswer(QStringLiteral("Disable"), QStringLiteral("the addon set disables it"));
        // No others are pulled in, since the set decides about each addon itself. changeAddons()
        // clears the preferred answer when it finishes, so it is set right before the call. A step
        // that fails does not keep the later ones from running.
        if (changeAddons(manager, prompter, *names, change, false) != kOk)
            status = kFailed;
    }
    printOut((unchanged == 1 ? QStringLiteral("1 addon") : QStringLiteral("%1 addons").arg(unchanged)) +
             QStringLiteral(" already as the set has it.\n"));
    if (!missing.isEmpty()) {
        printError(QStringLiteral("not found in this game folder, so left out: ") + missing.join(QStringLiteral(", ")));
        // A failure for the exit status even when all the addons that were found now match the
        // set.
        status = kFailed;
    }
    return status;
}

} // namespace

// The commands and options described here have to agree with the checks in parse() and the
// dispatch in run(); none of the three is derived from another.
QString AddonsCommand::usage() {
    return QStringLiteral("Usage: lumora-patcher addons [--profile NAME] [--wow-folder DIR]\n"
                          "                             COMMAND [ARGUMENTS]\n") +
           CommandLine::wrap(QStringLiteral("Lists and changes the addons of the World of Warcraft folder without any "
                                            "window, as the addon manager does.")) +
           QStringLiteral("\nCommands:\n") +
           CommandLine::table({
               {QStringLiteral("list [--json]"),
                QStringLiteral("every addon of Interface\\AddOns and Interface\\DisabledAddOns as a table that "
                               "fits the terminal (titles shortened), the count on standard error; with --json one "
                               "JSON array of objects with the keys name, title, enabled, protected, compilation, "
                               "interface, requires, optional, loads (whether the game loads it in the flavour of "
                               "the setting TocFlavor), missing and disabled_required (what it requires that the "
                               "game does not find, or that is disabled)")},
               {QStringLiteral("enable [--with-required] NAME..."),
                QStringLiteral("move the addons into Interface\\AddOns; with --with-required also the disabled "
                               "addons they require")},
               {QStringLiteral("disable [--with-dependants] NAME..."),
                QStringLiteral("move the addons into Interface\\DisabledAddOns; an addon that enabled addons "
                               "require is left alone unless --with-dependants disables them too")},
               {QStringLiteral("protect NAME..."), QStringLiteral("protect the addons from updates")},
               {QStringLiteral("unprotect NAME..."), QStringLiteral("take their protection away")},
               {QStringLiteral("install FOLDER"), QStringLiteral("copy the addon in FOLDER into Interface\\AddOns")},
               {QStringLiteral("export"),
                QStringLiteral("write the addon set (every addon with whether it is enabled and protected) as JSON "
                               "to standard output")},
               {QStringLiteral("import FILE"),
                QStringLiteral("give the addons the states of the set in FILE (- for standard input), as enable, "
                               "disable, protect and unprotect do; the addons of the set that are not here are named "
                               "on standard error")},
           }) +
           QStringLiteral("\nOptions:\n") +
           CommandLine::table(
               CommandLine::Rows{
                   {QStringLiteral("--wow-folder DIR"),
                    QStringLiteral("the World of Warcraft folder (default: the one chosen in the program)")},
               } +
               ProfileOption::rows() + CommandLine::standardRows()) +
           QStringLiteral("\n") +
           CommandLine::wrap(QStringLiteral(
               "A question is answered with its default button; the question and the answer are printed on "
               "standard error. A NAME is the addon spelled so; another spelling finds it only when no other addon "
               "differs from it only in case.")) +
           CommandLine::wrap(
               QStringLiteral("Exit status: 0 on success, 1 on an error (named on standard error), 2 on bad usage."));
}

// Help, version and bad usage are answered before the application object and the Session exist, so
// they touch neither the preferences nor the log. Help comes first: "--help --bogus" prints the
// help, while "--bogus --help" is bad usage, because parse() stops at the unknown option.
int AddonsCommand::run(const QStringList& arguments) {
    const Arguments parsed = parse(arguments);
    if (parsed.help)
        return CommandLine::printHelp(usage());
    if (parsed.version)
        return CommandLine::printVersion();
    if (!parsed.error.isEmpty())
        return badUsage(parsed.error);

    // Events run through the same guard as in the program; no display is needed.
    int argc = 1;
    // A Qt application object keeps referring to argc and argv, so they are declared before app
    // and live as long as it does. The array has to be writable and end in null. Only the
    // program's name is passed, because parse() has dealt with the real arguments.
    char program[] = "lumora-patcher";
    char* argv[] = {program, nullptr};
    HeadlessApplication app(argc, argv);
    std::optional<ProfileStore::Profile> profile;
    if (!parsed.profile.isEmpty()) {
        // resolve() puts its own status here when it finds no profile to use.
        int status = kFailed;
        // With --wow-folder the profile need not have a game folder of its own, as the given one
        // takes its place.
        profile = ProfileOption::resolve(
            parsed.profile, QStringLiteral("addons"),
            parsed.wowFolder.isEmpty() ? ProfileOption::Needs::GameFolder : ProfileOption::Needs::Nothing, &status);
        if (!profile)
            return status;
    }
    // Made outside the try block, so it outlives the manager and the views also when an exception
    // unwinds them.
    Session session(profile);
    try {
        if (!session.start(parsed.wowFolder))
            return kFailed;
        // The view and the factory are declared before the manager that is given them, so they are
        // destroyed after it.
        HeadlessAddonManagerView view;
        HeadlessViewFactory views;
        AddonManagerWin manager(view, views);
        // Comes before the dispatch, since the commands work on the manager's rows and items.
        manager.Open();
        int status = kOk;
        // The last branch can take the command to be unprotect, because parse() lets no other name
        // through.
        if (parsed.command == QStringLiteral("list"))
            status = list(manager, parsed.json);
        else if (parsed.command == QStringLiteral("install"))
            status = install(manager, session.prompter, parsed.names.first());
        else if (parsed.command == QStringLiteral("export"))
            status = exportSet(manager);
        else if (parsed.command == QStringLiteral("import"))
            status = importSet(manager, session.prompter, parsed.names.first());
        else if (parsed.command == QStringLiteral("enable"))
            status = changeAddons(manager, session.prompter, parsed.names, Change::Enable, parsed.withRequired);
        else if (parsed.command == QStringLiteral("disable"))
            status = changeAddons(manager, session.prompter, parsed.names, Change::Disable, parsed.withDependants);
        else if (parsed.command == QStringLiteral("protect"))
            status = changeAddons(manager, session.prompter, parsed.names, Change::Protect, false);
        else
            status = changeAddons(manager, session.prompter, parsed.names, Change::Unprotect, false);
        // Also done when the command returned a failure status, so the manager is closed after a
        // refused change as after a successful one.
        manager.Close();
        std::fflush(stdout);
        return status;
    } catch (const LumoraError& error) {
        printError(error.message());
    } catch (const std::exception& error) {
        printError(QString::fromLocal8Bit(error.what()));
    }
    // Reached from the handlers only: an exception out of the manager or a command ends as a
    // message and status 1.
    return kFailed;
}
