#include "addons/UnifiedNoPatch.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "core/LoggingClass.h"
#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"
#include "core/RelativeNames.h"
#include "core/TextUtil.h"
#include "layout/LumraFunctions.h"
#include "platform/FolderListingCache.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

namespace {

const QString kListName = QStringLiteral("NoPatch.nopatch");
const QString kMarkerSuffix = QStringLiteral(".nopatch");
const QString kFolderMarker = QStringLiteral("nopatch");
const QString kAddOnsPrefix = QStringLiteral("Interface\\AddOns\\");
const QString kDisabledPrefix = QStringLiteral("Interface\\DisabledAddOns\\");

bool sameText(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

void warn(const LumoraContext& app, const QString& text) {
    if (LoggingClass* log = app.log)
        log->WarnString(text);
}

bool unifiedPreference(const LumoraContext& app) {
    return PreferenceKeys::UnifiedNoPatch.read(app.installation.preferences) != QStringLiteral("0");
}

QString withoutTrailingBackslash(QString name) {
    if (name.endsWith(u'\\'))
        name.chop(1);
    return name;
}

QString withoutTrailingBackslashes(QString name) {
    while (name.endsWith(u'\\'))
        name.chop(1);
    return name;
}

// The form in which a name is recorded and looked up: at its enabled location (a disabled addon is
// protected under its Interface\AddOns name), without a trailing "\", which names the same item. Adding,
// removing, reading the list and asking all use it, and it leaves a recorded name as it is, so that a
// name protected is found again.
QString recordedName(const QString& name) {
    QString n = withoutTrailingBackslashes(name);
    const qsizetype first = n.indexOf(u'\\');
    if (first < 0 || !sameText(n.left(first), QStringLiteral("Interface")))
        return n;
    const qsizetype second = n.indexOf(u'\\', first + 1);
    const qsizetype length = (second < 0 ? n.size() : second) - first - 1;
    if (sameText(n.mid(first + 1, length), QStringLiteral("DisabledAddOns")))
        n.replace(first + 1, length, QStringLiteral("AddOns"));
    return n;
}

// A record is read back by splitting at ";" and trimming, so a name that holds ";" or starts or ends in
// white space would come back as other names (an addon "A;Interface" would protect the whole folder).
bool storable(const QString& name) {
    return !name.isEmpty() && !name.contains(u';') && name.trimmed().size() == name.size();
}

// The other spelling under which an addon may be recorded: "X" for "Interface\AddOns\X" and back.
QString addonAlias(const QString& key) {
    const QString name = withoutTrailingBackslash(key);
    if (name.isEmpty())
        return {};
    if (!name.contains(u'\\'))
        return kAddOnsPrefix + name;
    const QStringList parts = name.split(u'\\');
    if (parts.size() == 3 && sameText(parts.at(0), QStringLiteral("Interface")) &&
        sameText(parts.at(1), QStringLiteral("AddOns")) && !parts.at(2).isEmpty())
        return parts.at(2);
    return {};
}

bool isAddOnsFolderName(const QString& name) {
    return sameText(name, QStringLiteral("Addons")) || sameText(name, QStringLiteral("DisabledAddons"));
}

bool isDisabledFolderName(const QString& name) {
    return sameText(name, QStringLiteral("DisabledAddOns"));
}

bool isWithin(const FileItem& item, const FileItem& folder) {
    if (!item || !folder)
        return false;
    const QString base = folder.absolutePath();
    const QString path = item.absolutePath();
    if (path == base)
        return true;
    return path.startsWith(base.endsWith(u'/') ? base : base + u'/');
}

// Where the marker of an item lies in the marker form. A disabled addon's marker is kept in
// Interface\AddOns, so it is already in place when the addon is enabled again. Markers are only ever
// made or deleted below the game folder.
FileItem markerOf(const LumoraContext& app, const FileItem& item) {
    if (!item)
        return {};
    FileItem folder = item.parent();
    if (folder && isDisabledFolderName(folder.displayName()))
        folder = Layout::GetWowAddOnFolder(app.installation);
    const FileItem game = app.installation.GetWoWFolder();
    if (!folder || !isWithin(folder, game))
        return {};
    return folder.child(item.name() + kMarkerSuffix);
}

QStringList namesIn(const QByteArray& data) {
    QStringList names;
    const QStringList pieces = QString::fromUtf8(data).split(u';');
    for (const QString& piece : pieces) {
        QString name = recordedName(piece.trimmed()).trimmed();
        while (name.endsWith(u'\\'))
            name = recordedName(name).trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

void collectMarkers(const FileItem& folder, QList<FileItem>& list, QSet<QString>& visited) {
    // A folder reached twice (through a link back up the tree) is searched once.
    const QString canonical = QFileInfo(folder.absolutePath()).canonicalFilePath();
    if (!canonical.isEmpty()) {
        if (visited.contains(canonical))
            return;
        visited.insert(canonical);
    }
    const QList<FileItem> entries = folder.entries();
    for (const FileItem& entry : entries) {
        if (entry.absolutePath() == folder.absolutePath())
            continue;
        const QString name = entry.name();
        if (name.contains(kListName, Qt::CaseInsensitive))
            continue;
        if (name.contains(kMarkerSuffix, Qt::CaseInsensitive))
            list.append(entry);
        if (sameText(name, kFolderMarker))
            list.append(folder);
        if (entry.isFolder())
            collectMarkers(entry, list, visited);
    }
}

// The item a key of the list names below the game folder: the key as given, else its disabled
// location; a bare name is an addon in either addon folder.
FileItem itemOfKey(const QString& key, const FileItem& game) {
    const QString name = withoutTrailingBackslash(key);
    if (name.isEmpty())
        return {};
    if (!name.contains(u'\\')) {
        const FileItem enabled = Layout::GetFileFolderItem(kAddOnsPrefix + name, game, false);
        if (enabled.exists())
            return enabled;
        return Layout::GetFileFolderItem(kDisabledPrefix + name, game, false);
    }
    const FileItem item = Layout::GetFileFolderItem(name, game, false);
    if (item.exists())
        return item;
    const QString disabled = Core::DisabledLocation(name);
    return disabled == name ? item : Layout::GetFileFolderItem(disabled, game, false);
}

} // namespace

void UnifiedNoPatch::OpenFile() {
    theFile = FileItem();
    files.reset();
    m_unreadReason.clear();
    if (!unifiedPreference(m_app))
        return;
    if (m_app.lookOnly) {
        // Read where it lies; a list or folder that is not there protects nothing and is not made.
        const FileItem game = m_app.installation.GetWoWFolder();
        const FileItem list =
            game ? game.child(QStringLiteral("Interface")).child(QStringLiteral("AddOns")).child(kListName)
                 : FileItem();
        if (!list.exists() || list.isFolder())
            return;
        theFile = list;
        LoadAddOns();
        return;
    }
    const FileItem addOns = Layout::GetWowAddOnFolder(m_app.installation);
    if (!addOns)
        return;
    theFile = addOns.child(kListName);
    if (!theFile.exists())
        theFile.createEmptyFile();
    LoadAddOns();
}

void UnifiedNoPatch::CloseFile() {
    theFile = FileItem();
    files.reset();
    m_unreadReason.clear();
}

QByteArray UnifiedNoPatch::readList(const FileItem& list, QString* why) {
    why->clear();
    const QFileInfo info(list.absolutePath());
    // Only a regular file is opened: opening a pipe would wait for a writer for ever.
    if (info.isSymLink() && !info.exists()) {
        *why = QStringLiteral("it is a link to %1, which does not exist").arg(info.symLinkTarget());
        return {};
    }
    if (info.isDir()) {
        *why = QStringLiteral("it is a folder, not a file");
        return {};
    }
    if (info.exists() && !info.isFile()) {
        *why = QStringLiteral("it is not a regular file");
        return {};
    }
    QFile file(list.absolutePath());
    if (!file.open(QIODevice::ReadOnly)) {
        // A list that is not there and could not be made holds nothing to lose.
        if (info.exists())
            *why = file.errorString();
        return {};
    }
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *why = file.errorString();
        return {};
    }
    return data;
}

void UnifiedNoPatch::tellUnreadable(const FileItem& list, const QString& why) const {
    // The registry is opened by every step of an update; the user hears of one fault of a file once per run.
    QSet<QString>& told = m_app.protectionFaultsTold;
    const QString fault = list.absolutePath() + u'\n' + why;
    if (told.contains(fault))
        return;
    told.insert(fault);
    m_app.platform.prompter().showMessage(
        QStringLiteral("The protection list \"%1\" could not be read: %2.\n\nWhile it cannot be read, the addons "
                       "and files it protects are not protected (cancel the update if they must not be replaced), "
                       "and it is never saved over, so changes to protection are not kept. Repair or move the "
                       "list to use it again.")
            .arg(list.absolutePath(), why));
}

void UnifiedNoPatch::LoadAddOns() {
    if (!theFile)
        return;
    if (!theFile.exists())
        theFile.createEmptyFile();
    QString why;
    const QByteArray data = readList(theFile, &why);
    if (!why.isEmpty()) {
        m_unreadReason = why;
        warn(m_app, QStringLiteral("Could not read the protection list %1: %2").arg(theFile.absolutePath(), why));
        tellUnreadable(theFile, why);
    }
    if (!files)
        files = std::make_unique<CaseInsensitiveDictionary<QString>>();
    const QStringList names = namesIn(data);
    for (const QString& name : names) {
        if (!files->contains(name))
            files->insert(name, name);
    }
}

void UnifiedNoPatch::SaveAddOns() {
    if (!theFile)
        return;
    // What it holds is not known, so writing what this registry holds would lose it.
    if (!m_unreadReason.isEmpty()) {
        warn(m_app, QStringLiteral("Not saving over the protection list %1, which could not be read: %2")
                        .arg(theFile.absolutePath(), m_unreadReason));
        return;
    }
    QByteArray data;
    if (files) {
        for (const auto& entry : files->entries()) {
            data += entry.key.toUtf8();
            data += ";\n";
        }
    }
    QString error;
    if (!theFile.writeAtomically(data, &error))
        warn(m_app, QStringLiteral("Could not save the protection list ") + theFile.absolutePath() +
                        QStringLiteral(": ") + error);
}

void UnifiedNoPatch::AddAddOn(const QString& name, const FileItem& item) {
    if (theFile) {
        if (!files)
            files = std::make_unique<CaseInsensitiveDictionary<QString>>();
        const QString key = recordedName(name);
        if (!storable(key)) {
            warn(m_app, QStringLiteral("Not protecting a name the protection list cannot hold: ") + key);
            return;
        }
        if (!files->contains(key))
            files->insert(key, key);
        return;
    }
    const FileItem marker = markerOf(m_app, item);
    if (marker && !marker.exists())
        marker.createEmptyFile();
}

void UnifiedNoPatch::RemoveAddOn(const QString& name, const FileItem& item) {
    if (theFile) {
        if (!files)
            return;
        const QString key = recordedName(name);
        files->remove(key);
        const QString alias = addonAlias(key);
        if (!alias.isEmpty())
            files->remove(alias);
        return;
    }
    const FileItem marker = markerOf(m_app, item);
    if (marker.exists() && !marker.isFolder())
        marker.remove();
}

void UnifiedNoPatch::RemoveAddOnEntirely(const QString& addOnName) {
    if (addOnName.isEmpty() || addOnName.contains(u'\\'))
        return;
    const QString own = kAddOnsPrefix + addOnName;
    if (theFile) {
        if (!files)
            return;
        const QString inside = own + u'\\';
        for (const QString& key : files->keys()) {
            if (sameText(key, addOnName) || sameText(key, own) || key.startsWith(inside, Qt::CaseInsensitive))
                files->remove(key);
        }
        return;
    }
    if (!FileItem::isSafeComponent(addOnName))
        return;
    for (const FileItem& folder :
         {Layout::GetWowAddOnFolder(m_app.installation), Layout::GetWowDisabledAddonFolder(m_app.installation)}) {
        bool exists = false;
        const FileItem marker = folder ? folder.child(addOnName + kMarkerSuffix, &exists) : FileItem();
        if (exists && !marker.isFolder())
            marker.remove();
    }
}

QStringList UnifiedNoPatch::MissingAddOns() const {
    const FileItem addOns = Layout::GetWowAddOnFolder(m_app.installation);
    const FileItem disabled = Layout::GetWowDisabledAddonFolder(m_app.installation);
    if (!addOns)
        return {};
    QStringList candidates;
    if (theFile) {
        if (files) {
            for (const QString& key : files->keys()) {
                const QString name = withoutTrailingBackslashes(key);
                if (!name.contains(u'\\')) {
                    candidates.append(name);
                } else if (name.startsWith(kAddOnsPrefix, Qt::CaseInsensitive)) {
                    const qsizetype end = name.indexOf(u'\\', kAddOnsPrefix.size());
                    candidates.append(name.mid(kAddOnsPrefix.size(), end < 0 ? -1 : end - kAddOnsPrefix.size()));
                }
            }
        }
    } else {
        for (const FileItem& folder : {addOns, disabled}) {
            if (!folder)
                continue;
            for (const FileItem& entry : folder.entries()) {
                const QString name = entry.name();
                if (entry.isFolder() || sameText(name, kListName) || name.size() <= kMarkerSuffix.size() ||
                    !name.endsWith(kMarkerSuffix, Qt::CaseInsensitive))
                    continue;
                candidates.append(name.chopped(kMarkerSuffix.size()));
            }
        }
    }
    QStringList missing;
    for (const QString& name : std::as_const(candidates)) {
        // Names from the list are outside input: only a plain folder name can be an addon.
        // A bare "Interface" is the leading part of every name, not an addon.
        if (!FileItem::isSafeComponent(name) || sameText(name, QStringLiteral("Interface")) ||
            missing.contains(name, Qt::CaseInsensitive))
            continue;
        bool enabled = false;
        bool inDisabled = false;
        addOns.child(name, &enabled);
        if (disabled)
            disabled.child(name, &inDisabled);
        if (!enabled && !inDisabled)
            missing.append(name);
    }
    return missing;
}

bool UnifiedNoPatch::IsProtected(const QString& name, const FileItem& item) {
    // The list answers first, and the game folder is looked at only for a listed name: the checks ask for
    // every file, and a look at the folder costs more than the lookups.
    if (theFile)
        return files && !files->isEmpty() && isListed(name) && m_app.installation.GetWoWFolder();
    const FileItem game = m_app.installation.GetWoWFolder();
    if (!game)
        return false;
    return hasMarker(name, item, game);
}

bool UnifiedNoPatch::isListed(const QString& name) const {
    const QString n = recordedName(name);
    // Every leading part is asked for; the name is folded once and its parts are looked up in place.
    const QString folded = n.toCaseFolded();
    qsizetype separators = 0;
    for (qsizetype from = 0;;) {
        const qsizetype pos = folded.indexOf(u'\\', from);
        const qsizetype length = pos < 0 ? folded.size() : pos;
        if (files->containsFolded(QString::fromRawData(folded.constData(), length)))
            return true;
        if (pos < 0)
            break;
        ++separators;
        from = pos + 1;
    }
    // The addon's other spelling: a bare name also stands for Interface\AddOns\name, and a bare key
    // protects everything inside the addon.
    if (separators == 0)
        return files->contains(kAddOnsPrefix + n);
    if (separators >= 2 && n.startsWith(kAddOnsPrefix, Qt::CaseInsensitive)) {
        const qsizetype end = n.indexOf(u'\\', kAddOnsPrefix.size());
        const QString addon = n.mid(kAddOnsPrefix.size(), end < 0 ? -1 : end - kAddOnsPrefix.size());
        return !addon.isEmpty() && files->contains(addon);
    }
    return false;
}

bool UnifiedNoPatch::hasMarker(const QString& name, const FileItem& item, const FileItem& game) const {
    if (!item)
        return false;
    // Each folder on the way is asked twice (for "nopatch" and for a sibling's marker): list it once, and
    // answer existence from the listings instead of asking the disk per marker.
    FolderListingCache::Scope listings;
    const auto hasChild = [](const FileItem& folder, const QString& childName) {
        bool exists = false;
        folder.child(childName, &exists);
        return exists;
    };
    FileItem current = item;
    bool folder = current.isFolder();
    while (current && !isAddOnsFolderName(current.displayName()) && !(current == game)) {
        if (folder && hasChild(current, kFolderMarker))
            return true;
        const QString marker = (folder ? current.displayName() : current.name()) + kMarkerSuffix;
        current = current.parent();
        // Everything above the item is a folder.
        folder = true;
        if (!current)
            return false;
        if (hasChild(current, marker))
            return true;
        // AddAddOn keeps a disabled addon's marker in Interface\AddOns.
        if (isDisabledFolderName(current.displayName()) &&
            hasChild(game.child(QStringLiteral("Interface")).child(QStringLiteral("AddOns")), marker))
            return true;
    }
    return hasChild(current, name + kMarkerSuffix);
}

void UnifiedNoPatch::BuildNoPatchList(const FileItem& folder, QList<FileItem>& list) {
    if (!folder)
        return;
    QSet<QString> visited;
    collectMarkers(folder, list, visited);
}

void UnifiedNoPatch::ConvertUnifiedNoPatch(bool toUnified) {
    const QString target = toUnified ? QStringLiteral("1") : QStringLiteral("0");
    QString current;
    LumoraPreferences* prefs = m_app.installation.preferences;
    if (prefs && prefs->GetPref(PreferenceKeys::UnifiedNoPatch.key(), current) && current == target)
        return;

    if (toUnified) {
        const FileItem addOns = Layout::GetWowAddOnFolder(m_app.installation);
        if (!addOns)
            return;
        theFile = addOns.child(kListName);
        QList<FileItem> markers;
        BuildNoPatchList(addOns, markers);
        // Markers inside disabled addons protect them as well; their names are kept as Interface\AddOns\.
        const FileItem disabled = addOns.parent().child(QStringLiteral("DisabledAddOns"));
        if (disabled.isFolder())
            BuildNoPatchList(disabled, markers);
        for (const FileItem& marker : std::as_const(markers)) {
            const QString relative = TextUtil::replaceFirstIgnoringCase(
                Core::BuildAddOnFileNameFromAbs(marker.absolutePath()), kMarkerSuffix, QString());
            AddAddOn(relative, marker);
        }
        SaveAddOns();
        return;
    }

    if (!files)
        return;
    const FileItem game = m_app.installation.GetWoWFolder();
    if (!game)
        return;
    for (const auto& entry : files->entries()) {
        const FileItem item = itemOfKey(entry.key, game);
        if (!item.exists())
            continue;
        const FileItem marker =
            item.isFolder() ? item.child(kFolderMarker) : item.parent().child(item.name() + kMarkerSuffix);
        if (marker && !marker.exists() && !marker.createEmptyFile())
            warn(m_app, QStringLiteral("Could not create the protection marker ") + marker.absolutePath());
    }
    // A list that could not be read still holds protections that made no markers.
    if (m_unreadReason.isEmpty() && theFile.exists() && !theFile.isFolder())
        theFile.remove();
    theFile = FileItem();
    files.reset();
    m_unreadReason.clear();
}
