#pragma once

#include <functional>

#include <QHash>
#include <QString>
#include <QStringList>

#include "core/CaseInsensitiveDictionary.h"
#include "core/LumoraDistribution.h"
#include "core/LumoraFile.h"
#include "platform/FileItem.h"

/// The preferences store: the options, the distributions the server offers, and the stored list of the
/// files as they were last installed, kept in the XML file "Lumora Prefs" in the per-user preferences
/// folder. All keys and file names compare without regard to case. The upload password lives in the
/// credential store and never in the file.
class LumoraPreferences {
public:
    LumoraPreferences();

    void LoadPrefs();
    void SavePrefs();
    void GenerateDefaults();

    bool GetPref(const QString& key, QString& value);
    void SetPref(const QString& key, const QString& value, const QString& comment = QString());
    void RemovePref(const QString& key);
    void ClearPrefs();
    QString GetPrefMessage(const QString& key) const;

    LumoraFilePtr GetFile(qint32 index) const;
    qint32 SetFile(qint32 index, const LumoraFilePtr& file);
    qint32 GetFileIndex(const QString& fileName) const;
    qint32 GetFileCount() const;
    void ClearFiles();
    QStringList BuildFileList() const;
    void RemoveFileIdx(qint32 index, bool rebuild);
    void RemoveFileKey(const QString& fileName, bool rebuild);
    void RebuildFileDictionary();
    void RebuildAddOnDictionary();
    bool IsLumoraFile(const QString& fileName) const;
    bool IsLumoraAddon(const QString& addonName) const;

    LumoraDistributionPtr GetDist(qint32 index) const;
    qint32 SetDist(qint32 index, const LumoraDistributionPtr& dist);
    qint32 GetDistIndex(const QString& distName) const;
    qint32 GetDistCount() const;
    void ClearDists();

    /// Runs the distribution-list fetch and waits for it; installed by whoever owns the network client.
    /// Without it, GenerateDefaults leaves the distribution list as it is.
    std::function<void()> FetchDistributions;

    /// The name of the preferences file in the preferences folder.
    static QString fileName() { return QStringLiteral("Lumora Prefs"); }
    /// The bytes SavePrefs writes for the current state (the whole file).
    QByteArray serialize();

    FileItem theFile;
    LumoraFileList LumoraFiles;
    LumoraDistributionList LumoraDist;
    CaseInsensitiveDictionary<QString> Prefs;
    bool Dirty = false;
    QHash<QString, qint32> LumoraFileDict; // folded file name to index
    QHash<QString, qint32> LumoraAddons;   // folded addon name; only presence matters
    CaseInsensitiveDictionary<QString> PrefMessage;

private:
    void indexFile(qint32 index);
    bool isPasswordKey(const QString& key) const;
    bool m_saving = false;
    bool m_toldNoCredentialStore = false;
};
