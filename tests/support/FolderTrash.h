#pragma once

#include <QString>
#include <QStringList>

#include "platform/FileItem.h"
#include "platform/Trash.h"

/// A trash for tests, kept in a folder of its own: trashed items are renamed into its "files" folder and
/// get an "info/NAME.trashinfo" record with their original path, the way the desktop trash keeps them.
/// It installs itself as the platform's trash for its lifetime. With failMoves set every move to the
/// trash fails and leaves the item where it was.
class FolderTrash : public Trash {
public:
    explicit FolderTrash(const QString& folder);
    ~FolderTrash() override;
    FolderTrash(const FolderTrash&) = delete;
    FolderTrash& operator=(const FolderTrash&) = delete;

    FileItem filesFolderFor(const FileItem& item) override;
    bool moveToTrash(const FileItem& item) override;
    bool renameInTrash(const FileItem& trashedItem, const QString& newName) override;
    QString lastError() const override { return m_lastError; }

    QString filesPath() const { return m_folder + QStringLiteral("/files"); }
    QString infoPath() const { return m_folder + QStringLiteral("/info"); }
    /// The names in the trash, sorted.
    QStringList trashedNames() const;
    /// The original path recorded for a trashed name; empty without a record.
    QString originalPath(const QString& trashedName) const;

    bool failMoves = false;

private:
    QString m_folder;
    QString m_lastError;
};
