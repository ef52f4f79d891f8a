/*
 * Works out which addons lose something when one is disabled, puts that to the user, and builds
 * the information text of one addon. The questions start from a registered record and read its
 * UtilizedBy, which TOCManager::FillInUtilizes must have filled first; without it no addon seems
 * to have users. One shared filter keeps the users that really require the addon: RequiringUsers
 * applies it once, while DependantsToDisable and DisableDependants repeat it from user to user.
 * The only state changed here is the disabled flag of the items, and only DisableDependants sets
 * it.
 */
#include "addons/DependencyRules.h"

#include <QSet>
#include <QStringList>

#include "addons/TOCManager.h"
#include "addons/TocEscapes.h"
#include "core/LumoraContext.h"
#include "core/RelativeNames.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

namespace Addons {

namespace {

// Without a manager every name counts as unregistered, so callers need only one null check.
AddOnTOCPtr registeredToc(const TOCManager* tocs, const QString& name) {
    return tocs ? tocs->GetToc(name) : nullptr;
}

constexpr qsizetype kNamesInAQuestion = 10;

// The record holds its item weakly, so the result is empty once that item is gone. It is the
// item's name, the same one FillInUtilizes looks up among the declared dependencies.
QString usedNameOf(const AddOnTOC& record) {
    const AddOnItemPtr root = record.addonRoot.lock();
    return root ? root->name : QString();
}

// The registered users of the record that require it, not only list it as optional.
QList<std::pair<AddOnTOCPtr, AddOnItemPtr>> requiringUsers(const TOCManager* tocs, const AddOnTOC& record) {
    QList<std::pair<AddOnTOCPtr, AddOnItemPtr>> users;
    const QString usedName = usedNameOf(record);
    for (const auto& user : record.UtilizedBy.entries()) {
        if (user.key.isEmpty())
            continue;
        const AddOnTOCPtr userToc = registeredToc(tocs, user.key);
        // UtilizedBy mixes both kinds of users, since FillInUtilizes notes required and optional
        // names alike; asking the user's own record tells them apart.
        if (!userToc || !userToc->IsRequired(usedName))
            continue;
        // The item may be null here when the user's addonRoot has expired, so callers must test
        // the second member.
        users.append({userToc, userToc->addonRoot.lock()});
    }
    return users;
}

// Only collects items, depth first, and changes no flag. Disabled users are collected and followed
// too, so an enabled addon behind a disabled one is still reached.
void disableDependants(const TOCManager* tocs, const AddOnTOC& record, QSet<const AddOnTOC*>& visited,
                       QList<AddOnItemPtr>& marked) {
    visited.insert(&record);
    for (const auto& [userToc, userRoot] : requiringUsers(tocs, record)) {
        if (userRoot && !marked.contains(userRoot))
            marked.append(userRoot);
        // Without the visited test a cycle would recurse forever. If A and B require each other, a
        // walk from A marks B, descends into B, marks A and stops there, so the starting addon can
        // itself be in the result.
        if (!userToc->UtilizedBy.isEmpty() && !visited.contains(userToc.get()))
            disableDependants(tocs, *userToc, visited, marked);
    }
}

QList<AddOnItemPtr> dependantsOf(const TOCManager* tocs, const AddOnTOC& record) {
    QSet<const AddOnTOC*> visited;
    QList<AddOnItemPtr> marked;
    disableDependants(tocs, record, visited, marked);
    return marked;
}

// Each name gets a line of its own, indented by five spaces, and an empty line closes the list.
void appendNames(const TOCManager* tocs, QString& text, const CaseInsensitiveDictionary<AddOnItemPtr>& names,
                 const QString& eol, bool markAbsent = false) {
    for (const auto& e : names.entries()) {
        text += QStringLiteral("     ") + e.key;
        if (markAbsent)
            text += AbsenceMark(tocs, e.key);
        text += eol;
    }
    text += eol;
}

// Every declared interface number, each as a version; an unknown number shows nothing.
QString interfaceVersionsText(const AddOnTOC& record) {
    // A record without a list falls back to its single number; ParseTOC sets that number to the
    // first of the list.
    if (record.InterfaceVersions.isEmpty())
        return Core::StrInterfaceVersion(record.InterfaceVersion);
    QStringList versions;
    for (const qint32 number : record.InterfaceVersions) {
        const QString version = Core::StrInterfaceVersion(number);
        if (!version.isEmpty())
            versions.append(version);
    }
    return versions.join(QStringLiteral(", "));
}

} // namespace

QStringList RequiringUsers(const TOCManager* tocs, const QString& name) {
    QStringList names;
    if (const AddOnTOCPtr toc = registeredToc(tocs, name)) {
        for (const auto& user : requiringUsers(tocs, *toc)) {
            // A disabled user does not load, so it loses nothing when this addon goes.
            if (user.second && !user.second->disabled && !names.contains(user.second->name))
                names.append(user.second->name);
        }
    }
    return names;
}

bool HasDependency(const TOCManager* tocs, const QString& name) {
    return !RequiringUsers(tocs, name).isEmpty();
}

QStringList DependantsToDisable(const TOCManager* tocs, const AddOnTOC& record) {
    QStringList names;
    for (const AddOnItemPtr& item : dependantsOf(tocs, record)) {
        // Addons already disabled would not change, so the question does not name them.
        if (!item->disabled)
            names.append(item->name);
    }
    return names;
}

// Keeps the dialog short: 10 names are all shown, while 12 names give the first ten and " and 2
// more".
QString NamesForQuestion(const QStringList& names) {
    if (names.size() <= kNamesInAQuestion)
        return names.join(QStringLiteral(", "));
    return names.mid(0, kNamesInAQuestion).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           QString::number(names.size() - kNamesInAQuestion) + QStringLiteral(" more");
}

// Does not check whether anything requires the addon; HasDependency answers that beforehand.
bool HandleDependencyDisabled(LumoraContext& context, const AddOnItemPtr& item) {
    if (!item)
        return false;
    MessageDialogRequest request;
    request.icon = DialogIcon::Caution;
    request.message = QStringLiteral("The AddOn ") + item->name +
                      QStringLiteral(" has other AddOns that depend on it being Enabled: ") +
                      NamesForQuestion(RequiringUsers(context.addOnTocs, item->name)) +
                      QStringLiteral(".\nDo you still wish to disable the AddOn?");
    request.explanation = QStringLiteral("If you disable the AddOn other AddOns may not work. ");
    // The captions are swapped on purpose of the result: the action button keeps the addon
    // enabled, and the cancel button is the one that disables it.
    request.actionCaption = QStringLiteral("Don't Disable");
    request.cancelCaption = QStringLiteral("Disable");
    // Only the "Disable" button disables; a dialog closed without a button leaves the addon enabled.
    return context.platform.prompter().showMessageDialog(request) == DialogButton::Cancel;
}

// False covers a missing item, an unregistered addon, no enabled dependants and a declined
// question alike; true means the dependants have been marked.
bool HandleDependatsDisable(LumoraContext& context, const AddOnItemPtr& item) {
    if (!item)
        return false;
    const AddOnTOCPtr toc = registeredToc(context.addOnTocs, item->name);
    if (!toc)
        return false;
    const QStringList dependants = DependantsToDisable(context.addOnTocs, *toc);
    if (dependants.isEmpty())
        return false;
    const QString& name = item->name;
    MessageDialogRequest request;
    request.icon = DialogIcon::Caution;
    request.message = QStringLiteral("It is recommended that you disable any AddOn that required ") + name +
                      QStringLiteral(" and any AddOns that may require the dependants: ") +
                      NamesForQuestion(dependants) +
                      QStringLiteral(".\n"
                                     "Do you wish to disable all AddOns that require ") +
                      name + QStringLiteral(" and their dependants?");
    request.explanation = QStringLiteral("If you don't disable the other AddOns they may not work. ");
    request.actionCaption = QStringLiteral("Disable");
    request.cancelCaption = QStringLiteral("Don't Disable");
    // "Disable" is the default button here, but only pressing it disables the dependants.
    if (context.platform.prompter().showMessageDialog(request) != DialogButton::Action)
        return false;
    // Walks the graph again instead of using the names shown, because marking needs the items
    // themselves.
    DisableDependants(context.addOnTocs, *toc);
    return true;
}

void DisableDependants(const TOCManager* tocs, AddOnTOC& record) {
    for (const AddOnItemPtr& item : dependantsOf(tocs, record))
        item->disabled = true;
}

// An empty name, which a stray comma in a dependency list leaves behind, gets no mark, and neither
// does any name when there are no records to judge by.
QString AbsenceMark(const TOCManager* tocs, const QString& name) {
    if (name.isEmpty() || !tocs)
        return QString();
    const AddOnTOCPtr toc = registeredToc(tocs, name);
    if (!toc)
        return QStringLiteral(" (missing)");
    const AddOnItemPtr root = toc->addonRoot.lock();
    return root && root->disabled ? QStringLiteral(" (disabled)") : QString();
}

QString TocInformationText(const TOCManager* tocs, const QString& name, const AddOnTOC& record, const QString& eol) {
    QString text;
    // Title and version must stay on one line, so their line breaks become a space, while author
    // and description below may span several lines.
    if (!record.Title.isEmpty())
        text += QStringLiteral("Title: ") + TocEscapes::forDisplay(record.Title, QStringLiteral(" ")) + eol;
    if (!record.Version.isEmpty())
        text += QStringLiteral("Version: ") + TocEscapes::forDisplay(record.Version, QStringLiteral(" ")) + eol;
    text += QStringLiteral("Interface version: ") + interfaceVersionsText(record) + eol;
    text += QStringLiteral("Author: ") + TocEscapes::forDisplay(record.Author, eol) + eol;
    text += QStringLiteral("Description: ") + TocEscapes::forDisplay(record.Description, eol) + eol;
    if (!record.Requires.isEmpty()) {
        text += QStringLiteral("Required Addons:") + eol;
        appendNames(tocs, text, record.Requires, eol, true);
    }
    if (!record.OptionalDeps.isEmpty()) {
        text += QStringLiteral("Optional Addons:") + eol;
        appendNames(tocs, text, record.OptionalDeps, eol, true);
    }
    if (!record.UtilizedBy.isEmpty()) {
        text += QStringLiteral("Addons ") + QString::number(record.UtilizedBy.size()) + QStringLiteral(" Utilize ") +
                name + eol;
        // Users are listed without a mark, unlike the required and optional names above.
        appendNames(tocs, text, record.UtilizedBy, eol);
    }
    return text;
}

} // namespace Addons
