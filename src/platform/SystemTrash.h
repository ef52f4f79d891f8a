#pragma once

#include <memory>

#include "platform/Trash.h"

/// The trash of the system the program runs on: the freedesktop.org trash (FreedesktopTrash), or the
/// Recycle Bin on Windows (RecycleBinTrash).
class SystemTrash : public Trash {
public:
    SystemTrash();
    ~SystemTrash() override;

    FileItem filesFolderFor(const FileItem& item) override { return m_trash->filesFolderFor(item); }
    bool moveToTrash(const FileItem& item) override { return m_trash->moveToTrash(item); }
    QString lastError() const override { return m_trash->lastError(); }
    bool renameInTrash(const FileItem& trashedItem, const QString& newName) override {
        return m_trash->renameInTrash(trashedItem, newName);
    }

private:
    std::unique_ptr<Trash> m_trash;
};
