#include "layout/AddOnPlaces.h"

#include <QHash>
#include <QStringList>

#include "core/RelativeNames.h"
#include "core/TextUtil.h"
#include "layout/LumraFunctions.h"
#include "platform/FolderListingCache.h"

namespace Layout {

namespace {

const QString kAddOnsPrefix = QStringLiteral("Interface\\AddOns\\");
const QString kDisabledPrefix = QStringLiteral("Interface\\DisabledAddOns\\");
const QString kInterfacePrefix = QStringLiteral("Interface\\");

bool containsText(const QString& text, const QString& needle) {
    return TextUtil::containsIgnoringCase(text, needle);
}

} // namespace

InterfacePlace SplitInterfacePrefix(const QString& relativeName) {
    // Only the leading marker is cut: an addon's own subfolder called Interface stays inside the addon.
    for (const QString& prefix : {kAddOnsPrefix, kDisabledPrefix, kInterfacePrefix}) {
        if (containsText(relativeName, prefix))
            return {prefix, Core::TrimString(prefix, relativeName)};
    }
    return {QString(), relativeName};
}

bool IsInAddOnFolders(const QString& name) {
    return containsText(name, kAddOnsPrefix) || containsText(name, kDisabledPrefix);
}

bool IsInsideAddOnFolder(const QString& fileName) {
    return containsText(fileName, kAddOnsPrefix) && Core::TrimString(kAddOnsPrefix, fileName).contains(u'\\');
}

QString DisabledName(const QString& relativeName) {
    return TextUtil::replaceFirstIgnoringCase(relativeName, QStringLiteral("\\AddOns\\"),
                                              QStringLiteral("\\DisabledAddOns\\"));
}

QString PlacedName(const QString& name, bool disabled) {
    if (disabled)
        return containsText(name, kDisabledPrefix) ? name : Core::DisabledLocation(name);
    return Core::EnabledName(name);
}

QString DisabledAddOnFileName(const QString& addOn, const QString& nameInAddOn) {
    return kDisabledPrefix + addOn + u'\\' + nameInAddOn;
}

QString AddOnFolderOfFile(const QString& fileName) {
    // The first three components, looked at in place: every file of an update is asked.
    const QStringView name = fileName;
    const qsizetype first = name.indexOf(u'\\');
    const qsizetype second = first < 0 ? -1 : name.indexOf(u'\\', first + 1);
    const qsizetype third = second < 0 ? -1 : name.indexOf(u'\\', second + 1);
    if (third < 0 || name.left(first).compare(u"Interface", Qt::CaseInsensitive) != 0 ||
        name.sliced(first + 1, second - first - 1).compare(u"AddOns", Qt::CaseInsensitive) != 0)
        return {};
    QString folder = kAddOnsPrefix;
    return folder.append(name.sliced(second + 1, third - second - 1));
}

void KeepDisabledAddOnsInPlace(const LumoraFileList& files, const FileItem& game) {
    if (!game)
        return;
    // Nothing on the disk is changed here: the listings read for one addon's lookups serve the others'.
    FolderListingCache::Scope listings;
    QHash<QString, bool> keptDisabled; // by addon folder name, folded
    // The files of an addon stand together in a list: the addon of the file before is mostly this one's.
    QString lastAddOn;
    bool lastKept = false;
    for (const LumoraFilePtr& file : files) {
        const QString addOn = AddOnFolderOfFile(file->fileName);
        if (addOn.isEmpty())
            continue;
        if (lastAddOn.isEmpty() || addOn != lastAddOn) {
            const QString key = addOn.toCaseFolded();
            auto found = keptDisabled.constFind(key);
            if (found == keptDisabled.cend()) {
                bool enabledExists = false;
                bool disabledExists = false;
                GetFileFolderItem(addOn, game, false, &enabledExists);
                const FileItem disabled =
                    GetFileFolderItem(Core::DisabledLocation(addOn), game, false, &disabledExists);
                found = keptDisabled.insert(key, !enabledExists && disabledExists && disabled.isFolder());
            }
            lastAddOn = addOn;
            lastKept = found.value();
        }
        if (lastKept)
            file->fileName = Core::DisabledLocation(file->fileName);
    }
}

} // namespace Layout
