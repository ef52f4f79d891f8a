#include "addons/Cleaning.h"

#include "addons/UnifiedNoPatch.h"
#include "core/LoggingClass.h"
#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/MainWindowHooks.h"
#include "core/PreferenceKeys.h"
#include "core/TextUtil.h"
#include "core/UpdateRecord.h"
#include "layout/LumraFunctions.h"
#include "layout/UpdateFindings.h"
#include "layout/UpdateRun.h"
#include "platform/FolderListingCache.h"
#include "platform/Platform.h"
#include "platform/Trash.h"

namespace Addons {

namespace {

const QString kCleanedFolder = QStringLiteral("Cleaned Addons");
const QString kAddOnsMarker = QStringLiteral("Interface\\AddOns");
const QString kDisabledMarker = QStringLiteral("Interface\\DisabledAddOns");

void warn(const LumoraContext& context, const QString& text) {
    if (LoggingClass* log = context.log)
        log->WarnString(text);
}

// The converted path cut down to the item's relative name, the way the report names it.
QString reportedName(const QString& convertedPath) {
    QString p = convertedPath;
    qsizetype pos = TextUtil::indexOfIgnoringCase(p, kAddOnsMarker);
    if (pos >= 0)
        p = kAddOnsMarker + p.mid(pos + kAddOnsMarker.size());
    pos = TextUtil::indexOfIgnoringCase(p, kDisabledMarker);
    if (pos >= 0)
        p = kDisabledMarker + p.mid(pos + kDisabledMarker.size());
    return p;
}

// A compilation addon that holds a link among its entries is left alone as a whole, as if protected.
bool holdsLink(UpdateFindings& findings, const FileItem& addOn) {
    for (const FileItem& entry : addOn.entries()) {
        if (entry.shape().link) {
            findings.noteLeftAlone(Core::BuildAddOnFileNameFromAbs(addOn.absolutePath()), entry);
            return true;
        }
    }
    return false;
}

} // namespace

bool LeftAloneByCleaning(const LumoraContext& context, const QString& name) {
    return name.startsWith(u'.') || name.compare(kCleanedFolder, Qt::CaseInsensitive) == 0 ||
           name.contains(QStringLiteral(".nopatch"), Qt::CaseInsensitive) ||
           (name.contains(QStringLiteral("Blizzard_"), Qt::CaseInsensitive) && !context.cleanBlizzard) ||
           name.contains(QStringLiteral(".PreUpdate"), Qt::CaseInsensitive);
}

void PerformCleaning(LumoraContext& context, QString& report, const QStringList& alsoKeep) {
    LumoraPreferences* prefs = context.installation.preferences;
    if (!prefs)
        return;
    // Asked before the interface folder is looked up, so that with cleaning off nothing is touched.
    if (PreferenceKeys::KeepClean.read(prefs) == QStringLiteral("0"))
        return;
    const FileItem interface = Layout::GetWowInterfaceFolder(context.installation);
    if (!interface)
        return;
    const bool toTrash = PreferenceKeys::DeleteCleaned.read(prefs) == QStringLiteral("0");

    UnifiedNoPatch registry(context);
    registry.OpenFile();
    Core::LumoraItemDictionary items = Core::BuildLumoraFileList(prefs->BuildFileList() + alsoKeep, true);
    const FileItem cleaned = interface.child(kCleanedFolder);
    if (!cleaned.exists())
        cleaned.createAsFolder();

    QList<FileItem> list;
    const qsizetype leftAloneBefore = UpdateRun::of(context).findings.leftAlone().size();
    {
        FolderListingCache::Scope listings;
        context.progress().LumoraUpdateProgressBar(0, 0);
        context.progress().LumoraUpdateStatus(QStringLiteral("Cleaning Addon Folder"));
        const FileItem addOns = Layout::GetWowAddOnFolder(context.installation);
        if (addOns)
            CheckDirectoryForCleaning(context, list, items, addOns, registry, true);
        context.progress().LumoraUpdateStatus(QStringLiteral("Cleaning Disabled Folder"));
        CheckDirectoryForCleaning(context, list, items, Layout::GetWowDisabledAddonFolder(context.installation),
                                  registry, true);
    }
    // Addons the cleaning left alone for being links, unless the update has already named them.
    const QList<UpdateFindings::LeftAlone>& leftAlone = UpdateRun::of(context).findings.leftAlone();
    for (qsizetype i = leftAloneBefore; i < leftAlone.size(); ++i)
        report += UpdateFindings::line(leftAlone.at(i)) + u'\n';

    const qint32 last = static_cast<qint32>(list.size()) - 1;
    context.progress().LumoraUpdateProgressBar(0, last);
    qint32 moved = 0;
    for (qint32 i = 0; i <= last; ++i) {
        const FileItem& item = list.at(i);
        const QString p = reportedName(item.convertedPath());
        context.progress().LumoraUpdateProgressText(QStringLiteral("Cleaning ") + p, i);
        context.progress().LumoraUpdateProgressBar(i, last);
        Platform::yieldToEventLoop();
        // The report names what was moved. A move that fails (the place in the cleaned folder is taken,
        // the disk refuses) leaves the item where it was, never deleted instead, and is reported as such.
        QString why;
        if (Layout::MoveFileWithDirPath(cleaned, item, QStringLiteral("Interface\\"), &why)) {
            report += QStringLiteral("Cleaned: ") + p + u'\n';
            ++moved;
            UpdateRun::of(context).record.noteCleaned(p);
        } else {
            report += QStringLiteral("Not cleaned: ") + p + QStringLiteral(" (not moved into ") +
                      cleaned.absolutePath() + QStringLiteral(": ") + why + QStringLiteral(")\n");
            warn(context, QStringLiteral("Could not move ") + p + QStringLiteral(" into ") + kCleanedFolder +
                              QStringLiteral(": ") + why);
        }
    }

    if (moved > 0 && toTrash) {
        Layout::PrepareTrashForMove(context, kCleanedFolder);
        // The report speaks of the trash only when the folder got there; otherwise it stays in the
        // interface folder with everything that was cleaned.
        if (context.platform.trash().moveToTrash(cleaned))
            report += QStringLiteral("Cleaned items have been moved to the trash under '") + kCleanedFolder + u'\'';
        else
            warn(context, QStringLiteral("Could not move ") + cleaned.absolutePath() + QStringLiteral(" to the trash"));
    }
}

void CheckDirectoryForCleaning(LumoraContext& context, QList<FileItem>& list, Core::LumoraItemDictionary& items,
                               const FileItem& folder, UnifiedNoPatch& registry, bool topLevel) {
    if (!folder || !folder.isFolder())
        return;
    FolderListingCache::Scope listings;
    const QList<FileItem> entries = folder.entries();
    const QString progress = QStringLiteral("Checking folder ") + folder.displayName();
    for (qint32 i = 1; i <= entries.size(); ++i) {
        const FileItem& item = entries.at(i - 1);
        context.progress().LumoraUpdateProgressText(progress, i);
        Platform::yieldToEventLoop();
        const bool isFolder = item.isFolder();
        const QString name = isFolder ? item.displayName() : item.name();
        if (LeftAloneByCleaning(context, name))
            continue;
        const QString path = item.absolutePath();
        if (topLevel) {
            if (registry.IsProtected(Core::BuildAddOnNameFromAbsPath(path), item))
                continue;
            // An addon that is a link lies elsewhere, often a developer's own checkout: nothing is moved
            // out of it or with it.
            if (item.isAlias()) {
                UpdateRun::of(context).findings.noteLeftAlone(Core::BuildAddOnFileNameFromAbs(path), item);
                continue;
            }
            if (items.contains(name)) {
                // Of several folders whose names differ only in case, the one the update uses is the
                // compilation's; the others are left as they are for the user to merge or remove.
                const QStringList same = FolderListingCache::namesDifferingOnlyInCase(folder.absolutePath(), name);
                if (!same.isEmpty()) {
                    const QString used = folder.child(items.storedKey(name)).name();
                    UpdateRun::of(context).findings.noteSameNames(
                        Core::BuildAddOnFileNameFromAbs(folder.absolutePath()), same, used);
                    if (used != name)
                        continue;
                }
                if (isFolder && !holdsLink(UpdateRun::of(context).findings, item))
                    CheckDirectoryForCleaning(context, list, items, item, registry, false);
                continue;
            }
        } else if (registry.IsProtected(Core::BuildAddOnFileNameFromAbs(path), item)) {
            continue;
        }
        const QString relative = TextUtil::replaceFirstIgnoringCase(Core::BuildAddOnFileNameFromAbs(path),
                                                                    QStringLiteral("Interface\\DisabledAddOns\\"),
                                                                    QStringLiteral("Interface\\AddOns\\"));
        if (!items.contains(relative))
            list.append(item);
    }
}

Core::LumoraItemDictionary BuildLumoraAddOns(const LumoraPreferences* prefs) {
    Core::LumoraItemDictionary addons;
    if (!prefs)
        return addons;
    const qint32 last = prefs->GetFileCount();
    for (qint32 i = 0; i <= last; ++i) {
        const LumoraFilePtr file = prefs->GetFile(i);
        if (!file)
            continue;
        const QStringList parts = file->fileName.split(u'\\');
        if (parts.size() == 4 && parts.at(0).compare(QStringLiteral("Interface"), Qt::CaseInsensitive) == 0 &&
            !addons.contains(parts.at(2)))
            addons.insert(parts.at(2), 0);
    }
    return addons;
}

} // namespace Addons
