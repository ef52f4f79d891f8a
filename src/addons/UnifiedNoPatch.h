#pragma once

#include <memory>

#include <QList>
#include <QString>

#include "core/CaseInsensitiveDictionary.h"
#include "platform/FileItem.h"

/// The registry of addons, folders and files protected from updates, kept either in the one list file
/// "NoPatch.nopatch" in Interface\AddOns (unified form) or as ".nopatch" marker files (marker form).
/// Made, opened, used and saved within one piece of work.
class UnifiedNoPatch {
public:
    void OpenFile();
    void CloseFile();
    void LoadAddOns();
    void SaveAddOns();
    void AddAddOn(const QString& name, const FileItem& item);
    void RemoveAddOn(const QString& name, const FileItem& item);
    bool IsProtected(const QString& name, const FileItem& item);
    void BuildNoPatchList(const FileItem& folder, QList<FileItem>& list);
    void ConvertUnifiedNoPatch(bool toUnified);

    FileItem theFile;
    std::unique_ptr<CaseInsensitiveDictionary<QString>> files;
};
