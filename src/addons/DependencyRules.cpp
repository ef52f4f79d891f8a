/*
 * Works out which addons stop working when one they require is disabled, asks the user about it,
 * and words the information text of an addon. Records are looked up by name in gAddOnTocs, and the
 * UtilizedBy lists followed here must already have been filled by TOCManager::FillInUtilizes. The
 * first question only returns the answer, while the second acts on consent through
 * DisableDependants, which sets the disabled flag on the items.
 */
#include "addons/DependencyRules.h"

#include <QSet>
#include <QStringList>

#include "addons/TOCManager.h"
#include "addons/TocEscapes.h"
#include "core/LumoraConstants.h"
#include "core/RelativeNames.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

namespace LumraFunctions {

namespace {

// Gives nullptr both while gAddOnTocs is not set and for a name without a record, so callers test
// one case.
AddOnTOCPtr registeredToc(const QString& name) {
    return LumoraConstants::gAddOnTocs ? LumoraConstants::gAddOnTocs->GetToc(name) : nullptr;
}

// Walks UtilizedBy depth first. If B requires A and C requires B, a start at A marks B, then C
// through B's own list. The starting addon is marked only when a cycle leads back to it.
void disableDependants(AddOnTOC& record, QSet<const AddOnTOC*>& visited) {
    visited.insert(&record);
    const AddOnItemPtr root = record.addonRoot.lock();
    const QString usedName = root ? root->name : QString();
    for (const auto& user : record.UtilizedBy.entries()) {
        if (user.key.isEmpty())
            continue;
        const AddOnTOCPtr userToc = registeredToc(user.key);
        if (!userToc)
            continue;
        // A user that lists the addon as both optional and required counts as requiring it. A
        // purely optional user is not followed on this path, though another path may still reach
        // it.
        if (userToc->IsOptional(usedName) && !userToc->IsRequired(usedName))
            continue;
        // The record holds its item weakly; when the item is gone there is nothing to mark, but
        // the walk still continues through the record.
        if (const AddOnItemPtr userRoot = userToc->addonRoot.lock())
            userRoot->disabled = true;
        // Each call enters its own record in visited first, so this test ends cycles and expands a
        // shared dependant once.
        if (!userToc->UtilizedBy.isEmpty() && !visited.contains(userToc.get()))
            disableDependants(*userToc, visited);
    }
}

void appendNames(QString& text, const CaseInsensitiveDictionary<AddOnItemPtr>& names, const QString& eol) {
    for (const auto& e : names.entries())
        text += QStringLiteral("     ") + e.key + eol;
    text += eol;
}

// Every declared interface number, each as a version; an unknown number shows nothing.
QString interfaceVersionsText(const AddOnTOC& record) {
    // ParseTOC sets InterfaceVersion to the first number of the list, so the single value matters
    // only when the list is empty.
    if (record.InterfaceVersions.isEmpty())
        return StrInterfaceVersion(record.InterfaceVersion);
    QStringList versions;
    for (const qint32 number : record.InterfaceVersions) {
        const QString version = StrInterfaceVersion(number);
        if (!version.isEmpty())
            versions.append(version);
    }
    return versions.join(QStringLiteral(", "));
}

} // namespace

bool HasDependency(const QString& name) {
    const AddOnTOCPtr toc = registeredToc(name);
    return toc && !toc->UtilizedBy.isEmpty();
}

bool HandleDependencyDisabled(const AddOnItemPtr& item) {
    if (!item)
        return false;
    MessageDialogRequest request;
    request.icon = DialogIcon::Caution;
    request.message = QStringLiteral("The AddOn ") + item->name +
                      QStringLiteral(" has other AddOns that depend on it being Enabled.\n"
                                     "Do you still wish to disable the AddOn?");
    request.explanation = QStringLiteral("If you disable the AddOn other AddOns may not work. ");
    // The action button keeps the addon enabled here, the reverse of HandleDependatsDisable, so
    // consent arrives as Cancel. Swapping the captions means changing the comparison too.
    request.actionCaption = QStringLiteral("Don't Disable");
    request.cancelCaption = QStringLiteral("Disable");
    // Only the "Disable" button disables; a dialog closed without a button leaves the addon enabled.
    return Platform::prompter().showMessageDialog(request) == DialogButton::Cancel;
}

bool HandleDependatsDisable(const AddOnItemPtr& item) {
    if (!item)
        return false;
    const AddOnTOCPtr toc = registeredToc(item->name);
    if (!toc || toc->UtilizedBy.isEmpty())
        return false;
    const QString& name = item->name;
    MessageDialogRequest request;
    request.icon = DialogIcon::Caution;
    request.message = QStringLiteral("It is recommended that you disable any AddOn that required ") + name +
                      QStringLiteral(" and any AddOns that may require the dependants.\n"
                                     "Do you wish to disable all AddOns that require ") +
                      name + QStringLiteral(" and their dependants?");
    request.explanation = QStringLiteral("If you don't disable the other AddOns they may not work. ");
    request.actionCaption = QStringLiteral("Disable");
    request.cancelCaption = QStringLiteral("Don't Disable");
    // "Disable" is the default button here, but only pressing it disables the dependants.
    if (Platform::prompter().showMessageDialog(request) != DialogButton::Action)
        return false;
    DisableDependants(*toc);
    return true;
}

void DisableDependants(AddOnTOC& record) {
    QSet<const AddOnTOC*> visited;
    disableDependants(record, visited);
}

QString TocInformationText(const QString& name, const AddOnTOC& record, const QString& eol) {
    QString text;
    text += QStringLiteral("Interface version: ") + interfaceVersionsText(record) + eol;
    text += QStringLiteral("Author: ") + TocEscapes::forDisplay(record.Author, eol) + eol;
    text += QStringLiteral("Description: ") + TocEscapes::forDisplay(record.Description, eol) + eol;
    if (!record.Requires.isEmpty()) {
        text += QStringLiteral("Required Addons:") + eol;
        appendNames(text, record.Requires, eol);
    }
    if (!record.OptionalDeps.isEmpty()) {
        text += QStringLiteral("Optional Addons:") + eol;
        appendNames(text, record.OptionalDeps, eol);
    }
    if (!record.UtilizedBy.isEmpty()) {
        // The number counts direct users, optional ones included, so it can be larger than the
        // number of addons that require this one.
        text += QStringLiteral("Addons ") + QString::number(record.UtilizedBy.size()) + QStringLiteral(" Utilize ") +
                name + eol;
        appendNames(text, record.UtilizedBy, eol);
    }
    return text;
}

} // namespace LumraFunctions
