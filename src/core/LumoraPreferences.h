#pragma once

#include <functional>

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include "core/CaseInsensitiveDictionary.h"
#include "core/LumoraContext.h"
#include "core/LumoraDistribution.h"
#include "core/LumoraFile.h"
#include "core/PreferencesReader.h"
#include "platform/EventLoopBudget.h"
#include "platform/FileItem.h"

/// The preferences store: the options, the distributions the server offers, and the stored list of the
/// files as they were last installed, kept in the XML file "Lumora Prefs" in the per-user preferences
/// folder. All keys and file names compare without regard to case. The upload password lives in the
/// credential store and never in the file.
///
/// Loading and saving let the event loop run between entries, so other handlers may use the store
/// meanwhile: a save asked for while one is running is done by the running one, which writes again
/// until the file holds the latest state.
class LumoraPreferences {
public:
    LumoraPreferences();
    ~LumoraPreferences();
    LumoraPreferences(const LumoraPreferences&) = delete;
    LumoraPreferences& operator=(const LumoraPreferences&) = delete;

    /// Reads the preferences file; a missing one is created from the defaults. One that is not well-formed
    /// XML, or whose root element is not LumoraPrefs (another program's file), is set aside beside it as
    /// "Lumora Prefs.damaged-<date-time>", the user is told which file and why, and the store goes on with
    /// the defaults.
    void LoadPrefs();
    /// Writes the whole file when the store is dirty. A failed write leaves the old file whole, keeps the
    /// store dirty and raises a LumoraError.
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

    /// The game folder the stored file list was made in (an absolute path), from the preference
    /// FilesWoWPath; empty when it is not known.
    QString recordsFolder();
    /// Marks a stored list read from a file of an earlier version with the game folder the file names.
    void markUnmarkedRecords();
    /// Marks the stored file list as made in that game folder.
    void setRecordsFolder(const QString& folderPath);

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
    /// The preferences file in the per-user preferences folder.
    static FileItem defaultFile();
    /// The bytes SavePrefs writes for the current state (the whole file).
    QByteArray serialize();
    /// True when an option of this key can be written to the file: a valid XML element name made of
    /// ISO-8859-1 characters (names cannot hold character references), no longer than the XML reader takes,
    /// with at most one colon, and not the name of one of the two lists. Other options, and comments too
    /// long for the reader, live only in memory, so that a written file always reads back.
    static bool isWritableKey(const QString& key);

    /// The messages shown, once per run, when the credential store cannot keep the upload password.
    static QString noCredentialStoreMessage();
    static QString noCredentialStoreForFileMessage();

    FileItem theFile;
    /// What was read of the document being loaded; LoadPrefs empties it when done, nothing reads it
    /// afterwards.
    QList<PreferencesReader::Entry> XmlDoc;
    LumoraFileList LumoraFiles;
    LumoraDistributionList LumoraDist;
    CaseInsensitiveDictionary<QString> Prefs;
    bool Dirty = false;
    QHash<QString, qint32> LumoraFileDict; // folded file name to index
    QHash<QString, qint32> LumoraAddons;   // folded addon name; only presence matters
    CaseInsensitiveDictionary<QString> PrefMessage;

private:
    /// The context this object was made in.
    LumoraContext& m_app = LumoraContext::current();
    void markDirty();
    /// Enters the entry's name (unless `nameIndexed`: it maps to this entry already) and its addon.
    void indexFile(qint32 index, bool nameIndexed = false);
    static bool isPasswordKey(const QString& key);
    void storePassword(const QString& secret, bool fromFile);
    void tellNoCredentialStore(const QString& message);

    QByteArray buildFile(bool reportProgress);
    /// True when the preferences file is a plain file holding exactly these bytes.
    bool holdsAlready(const QByteArray& bytes) const;
    void setDamagedFileAside(const QByteArray& contents, const QString& why, bool notOurs);

    // Loading and saving let the event loop run between entries, a whole turn of it on this budget.
    EventLoopBudget m_events;
    bool m_saving = false;
    bool m_loading = false;
    bool m_toldNoCredentialStore = false;
    // Counts the changes, so a save knows whether the state moved on while it was writing.
    quint64 m_changeCount = 0;
    // Where GetFileIndex looks first: the entry after the one it found last.
    mutable qint32 m_nextLookup = 0;
    // The addon of the file indexed last, and the part of its name up to the addon's folder.
    QString m_lastAddOn;
    QString m_lastAddOnFolder;
};
