#pragma once

#include <memory>

#include <QList>
#include <QString>

#include "core/CaseInsensitiveDictionary.h"
#include "platform/FileItem.h"

/// The registry of addons, folders and files protected from updates, kept either in the one list file
/// "NoPatch.nopatch" in Interface\AddOns (unified form) or as ".nopatch" marker files (marker form).
/// Made, opened, used and saved within one piece of work; nothing is saved implicitly.
///
/// An addon counts as protected whether it is recorded under its bare name ("X") or under its relative
/// name ("Interface\AddOns\X"): the addon manager writes the first, restore and conversion the second.
/// Names read from the list file are outside input and reach the disk only through
/// LumraFunctions::GetFileFolderItem, so they never name anything outside the game folder.
class UnifiedNoPatch {
public:
    /// Chooses the form from the preference UnifiedNoPatch and, in the unified form, loads the list.
    void OpenFile();
    /// Forgets theFile and files without saving.
    void CloseFile();
    void LoadAddOns();
    /// Replaces "NoPatch.nopatch" with the records of files (unified form only).
    void SaveAddOns();
    void AddAddOn(const QString& name, const FileItem& item);
    void RemoveAddOn(const QString& name, const FileItem& item);
    /// Called once per file by the checks: in the unified form a few dictionary lookups, and a look at the
    /// game folder only for a listed name.
    bool IsProtected(const QString& name, const FileItem& item);
    /// Appends every marker found below the folder (a "nopatch" item stands for its folder).
    void BuildNoPatchList(const FileItem& folder, QList<FileItem>& list);
    void ConvertUnifiedNoPatch(bool toUnified);

    FileItem theFile;
    std::unique_ptr<CaseInsensitiveDictionary<QString>> files;

private:
    bool isListed(const QString& name) const;
    bool hasMarker(const QString& name, const FileItem& item, const FileItem& game) const;
};
