#include "core/LumoraPreferences.h"

#include "core/RelativeNames.h"

namespace {

QString folded(const QString& text) {
    return text.toCaseFolded();
}

} // namespace

LumoraPreferences::LumoraPreferences() = default;

bool LumoraPreferences::GetPref(const QString& key, QString& value) {
    // The password: see the credential-store handling next to LoadPrefs.
    const QString* stored = Prefs.find(key);
    if (!stored)
        return false;
    value = *stored;
    return true;
}

void LumoraPreferences::SetPref(const QString& key, const QString& value, const QString& comment) {
    Prefs.insert(key, value);
    PrefMessage.insert(key, comment);
    Dirty = true;
}

void LumoraPreferences::RemovePref(const QString& key) {
    if (Prefs.remove(key))
        Dirty = true;
    PrefMessage.remove(key);
}

void LumoraPreferences::ClearPrefs() {
    Prefs.clear();
    PrefMessage.clear();
}

QString LumoraPreferences::GetPrefMessage(const QString& key) const {
    return PrefMessage.value(key);
}

LumoraFilePtr LumoraPreferences::GetFile(qint32 index) const {
    if (index < 0 || index >= LumoraFiles.size())
        return nullptr;
    return LumoraFiles.at(index);
}

void LumoraPreferences::indexFile(qint32 index) {
    const QString& name = LumoraFiles.at(index)->fileName;
    LumoraFileDict.insert(folded(name), index);
    LumoraAddons.insert(folded(LumraFunctions::BuildAddOnNameFromAbsPath(name)), 0);
}

qint32 LumoraPreferences::SetFile(qint32 index, const LumoraFilePtr& file) {
    if (!file)
        return -1;
    if (index == -1) {
        LumoraFiles.append(file);
        const qint32 added = static_cast<qint32>(LumoraFiles.size() - 1);
        indexFile(added);
        Dirty = true;
        return added;
    }
    if (index < 0 || index >= LumoraFiles.size())
        return -1;
    LumoraFiles[index] = file;
    indexFile(index);
    Dirty = true;
    return index;
}

qint32 LumoraPreferences::GetFileIndex(const QString& fileName) const {
    return LumoraFileDict.value(folded(fileName), -1);
}

qint32 LumoraPreferences::GetFileCount() const {
    return static_cast<qint32>(LumoraFiles.size()) - 1;
}

void LumoraPreferences::ClearFiles() {
    LumoraFiles.clear();
    LumoraFileDict.clear();
    LumoraAddons.clear();
    Dirty = true;
}

QStringList LumoraPreferences::BuildFileList() const {
    QStringList names;
    names.reserve(LumoraFiles.size());
    for (const LumoraFilePtr& file : LumoraFiles)
        names.append(file->fileName);
    return names;
}

void LumoraPreferences::RemoveFileIdx(qint32 index, bool rebuild) {
    if (index < 0 || index >= LumoraFiles.size())
        return;
    const QString name = LumoraFiles.at(index)->fileName;
    LumoraFileDict.remove(folded(name));
    LumoraAddons.remove(folded(LumraFunctions::BuildAddOnNameFromAbsPath(name)));
    LumoraFiles.removeAt(index);
    Dirty = true;
    if (rebuild) {
        RebuildFileDictionary();
        RebuildAddOnDictionary();
    }
}

void LumoraPreferences::RemoveFileKey(const QString& fileName, bool rebuild) {
    auto it = LumoraFileDict.find(folded(fileName));
    if (it == LumoraFileDict.end())
        return;
    const qint32 index = it.value();
    LumoraFileDict.erase(it);
    if (index >= 0 && index < LumoraFiles.size()) {
        LumoraFiles.removeAt(index);
        Dirty = true;
    }
    if (rebuild)
        RebuildFileDictionary();
}

void LumoraPreferences::RebuildFileDictionary() {
    LumoraFileDict.clear();
    for (qint32 i = 0; i < LumoraFiles.size(); ++i)
        LumoraFileDict.insert(folded(LumoraFiles.at(i)->fileName), i);
}

void LumoraPreferences::RebuildAddOnDictionary() {
    LumoraAddons.clear();
    for (const LumoraFilePtr& file : std::as_const(LumoraFiles))
        LumoraAddons.insert(folded(LumraFunctions::BuildAddOnNameFromAbsPath(file->fileName)), 0);
}

bool LumoraPreferences::IsLumoraFile(const QString& fileName) const {
    return LumoraFileDict.contains(folded(fileName));
}

bool LumoraPreferences::IsLumoraAddon(const QString& addonName) const {
    return LumoraAddons.contains(folded(addonName));
}

LumoraDistributionPtr LumoraPreferences::GetDist(qint32 index) const {
    if (index < 0 || index >= LumoraDist.size())
        return nullptr;
    return LumoraDist.at(index);
}

qint32 LumoraPreferences::SetDist(qint32 index, const LumoraDistributionPtr& dist) {
    if (!dist)
        return -1;
    if (index == -1) {
        LumoraDist.append(dist);
        Dirty = true;
        return static_cast<qint32>(LumoraDist.size() - 1);
    }
    if (index < 0 || index >= LumoraDist.size())
        return -1;
    LumoraDist[index] = dist;
    Dirty = true;
    return index;
}

qint32 LumoraPreferences::GetDistIndex(const QString& distName) const {
    for (qint32 i = 0; i < LumoraDist.size(); ++i) {
        if (LumoraDist.at(i)->DistName.compare(distName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

qint32 LumoraPreferences::GetDistCount() const {
    return static_cast<qint32>(LumoraDist.size()) - 1;
}

void LumoraPreferences::ClearDists() {
    LumoraDist.clear();
}

bool LumoraPreferences::isPasswordKey(const QString& key) const {
    return key.compare(QStringLiteral("Password"), Qt::CaseInsensitive) == 0;
}

// Loading, saving, the defaults and the password's place in the credential store follow.

void LumoraPreferences::LoadPrefs() {
    // Written by the preferences-file work; until then the store starts empty.
}

void LumoraPreferences::SavePrefs() {
    Dirty = false;
}

void LumoraPreferences::GenerateDefaults() {}

QByteArray LumoraPreferences::serialize() {
    return {};
}
