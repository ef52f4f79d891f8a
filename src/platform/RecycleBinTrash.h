#pragma once

#include <QString>

#include "platform/Trash.h"

/// The Windows Recycle Bin, filled through the shell's file operation with undo: a trashed item can be
/// put back from the Recycle Bin where it came from. The bin keeps its items under names of its own, so
/// there is no folder of trashed items by their names (filesFolderFor gives none) and nothing in it is
/// renamed: two trashed items of one name stand side by side there.
class RecycleBinTrash : public Trash {
public:
    FileItem filesFolderFor(const FileItem& item) override;
    bool moveToTrash(const FileItem& item) override;
    QString lastError() const override { return m_lastError; }
    bool renameInTrash(const FileItem& trashedItem, const QString& newName) override;

private:
    QString m_lastError;
};
