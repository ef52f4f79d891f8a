#include "layout/AddOnPlaces.h"

#include <QHash>
#include <QStringList>

#include "core/RelativeNames.h"
#include "core/TextUtil.h"
#include "layout/LumraFunctions.h"

namespace LumraFunctions {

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
            return {prefix, TrimString(prefix, relativeName)};
    }
    return {QString(), relativeName};
}

bool IsInAddOnFolders(const QString& name) {
    return containsText(name, kAddOnsPrefix) || containsText(name, kDisabledPrefix);
}

bool IsInsideAddOnFolder(const QString& fileName) {
    return containsText(fileName, kAddOnsPrefix) && TrimString(kAddOnsPrefix, fileName).contains(u'\\');
}

QString DisabledName(const QString& relativeName) {
    return TextUtil::replaceFirstIgnoringCase(relativeName, QStringLiteral("\\AddOns\\"),
                                              QStringLiteral("\\DisabledAddOns\\"));
}

QString PlacedName(const QString& name, bool disabled) {
    if (disabled)
        return containsText(name, kDisabledPrefix) ? name : DisabledLocation(name);
    return EnabledName(name);
}

QString DisabledAddOnFileName(const QString& addOn, const QString& nameInAddOn) {
    return kDisabledPrefix + addOn + u'\\' + nameInAddOn;
}

QString AddOnFolderOfFile(const QString& fileName) {
    const QStringList components = fileName.split(u'\\');
    if (components.size() < 4 || components.at(0).compare(QStringLiteral("Interface"), Qt::CaseInsensitive) != 0 ||
        components.at(1).compare(QStringLiteral("AddOns"), Qt::CaseInsensitive) != 0)
        return {};
    return kAddOnsPrefix + components.at(2);
}

void KeepDisabledAddOnsInPlace(const LumoraFileList& files, const FileItem& game) {
    if (!game)
        return;
    QHash<QString, bool> keptDisabled; // by addon folder name, folded
    for (const LumoraFilePtr& file : files) {
        const QString addOn = AddOnFolderOfFile(file->fileName);
        if (addOn.isEmpty())
            continue;
        const QString key = addOn.toCaseFolded();
        auto found = keptDisabled.constFind(key);
        if (found == keptDisabled.cend()) {
            bool enabledExists = false;
            bool disabledExists = false;
            GetFileFolderItem(addOn, game, false, &enabledExists);
            const FileItem disabled = GetFileFolderItem(DisabledLocation(addOn), game, false, &disabledExists);
            found = keptDisabled.insert(key, !enabledExists && disabledExists && disabled.isFolder());
        }
        if (found.value())
            file->fileName = DisabledLocation(file->fileName);
    }
}

} // namespace LumraFunctions
