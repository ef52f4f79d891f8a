#pragma once

#include <memory>

#include <QList>
#include <QString>

#include "core/CaseInsensitiveDictionary.h"
#include "core/LumoraContext.h"
#include "platform/FileItem.h"

/// The registry of addons, folders and files protected from updates, kept either in the one list file
/// "NoPatch.nopatch" in Interface\AddOns (unified form) or as ".nopatch" marker files (marker form).
/// Made, opened, used and saved within one piece of work; nothing is saved implicitly.
///
/// An addon counts as protected whether it is recorded under its bare name ("X") or under its relative
/// name ("Interface\AddOns\X"): the addon manager writes the first, restore and conversion the second.
/// Names read from the list file are outside input and reach the disk only through
/// Layout::GetFileFolderItem, so they never name anything outside the game folder.
class UnifiedNoPatch {
public:
    /// A registry of the installation and run of the context, which must outlive it.
    explicit UnifiedNoPatch(LumoraContext& app)
        : m_app(app) {}

    /// Chooses the form from the preference UnifiedNoPatch and, in the unified form, loads the list.
    void OpenFile();
    /// Forgets theFile and files without saving.
    void CloseFile();
    /// Adds the list file's records. A list that exists but cannot be read (a folder or a pipe in its
    /// place, a read error) adds nothing, is never saved over, and the user is told once per run.
    void LoadAddOns();
    /// Replaces "NoPatch.nopatch" with the records of files (unified form only); does nothing when the
    /// list could not be read.
    void SaveAddOns();
    void AddAddOn(const QString& name, const FileItem& item);
    void RemoveAddOn(const QString& name, const FileItem& item);
    /// Removes every protection of the addon: its own under either spelling and, in the unified form, the
    /// entries of everything inside it; in the marker form its marker in either addon folder (the markers
    /// inside its folder go with the folder).
    void RemoveAddOnEntirely(const QString& addOnName);
    /// The addons that an entry protects (the addon itself or something inside it) but that are in neither
    /// addon folder, by name, each once: updates leave their files out, so the user must be able to see
    /// and unprotect them.
    QStringList MissingAddOns() const;
    /// Called once per file by the checks: in the unified form a few dictionary lookups, and a look at the
    /// game folder only for a listed name.
    bool IsProtected(const QString& name, const FileItem& item);
    /// Appends every marker found below the folder (a "nopatch" item stands for its folder).
    void BuildNoPatchList(const FileItem& folder, QList<FileItem>& list);
    void ConvertUnifiedNoPatch(bool toUnified);

    FileItem theFile;
    std::unique_ptr<CaseInsensitiveDictionary<QString>> files;

    /// Why the list file could not be read; empty when it was read (or there is none).
    QString unreadReason() const { return m_unreadReason; }

private:
    /// The context this registry was opened in.
    LumoraContext& m_app;
    static QByteArray readList(const FileItem& list, QString* why);
    void tellUnreadable(const FileItem& list, const QString& why) const;
    bool isListed(const QString& name) const;
    bool hasMarker(const QString& name, const FileItem& item, const FileItem& game) const;

    QString m_unreadReason;
};
