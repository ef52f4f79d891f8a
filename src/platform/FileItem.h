#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

/// A reference to a file or folder that need not exist: the one file-system item type of the program.
///
/// Child lookup ignores case: the exact name wins, otherwise the first entry (in the folder's order)
/// whose name differs only in case. Names that could leave the folder (empty, ".", "..", or holding
/// "/" or NUL) never resolve, so a relative name from outside input can only reach items below the
/// folder it is resolved against.
class FileItem {
public:
    FileItem() = default;
    /// An item for an absolute path; a relative or empty path gives the null item.
    static FileItem fromPath(const QString& absolutePath);

    bool isNull() const { return m_path.isEmpty(); }
    explicit operator bool() const { return !isNull(); }
    bool operator==(const FileItem& other) const { return m_path == other.m_path; }

    QString name() const;
    /// The name as the user sees it; on this platform the same as the name.
    QString displayName() const { return name(); }
    QString absolutePath() const { return m_path; }
    /// The absolute path with every "/" turned into "\".
    QString convertedPath() const;

    FileItem parent() const;
    /// The child of that name; with exists given, also whether it exists. While a FolderListingCache
    /// scope is alive that answer comes from the cached listing, without asking the file system.
    FileItem child(const QString& childName, bool* exists = nullptr) const;
    /// True when the name may be used as one component below a folder.
    static bool isSafeComponent(const QString& component);

    bool exists() const;
    bool isFolder() const;
    bool isAlias() const;
    qint64 length() const;
    /// The folder's entries, hidden ones included, in the folder's order (by name, ignoring case).
    QList<FileItem> entries() const;

    bool createAsFolder() const;
    /// Moves the item into the folder, keeping its name; fails when the folder already holds that name.
    /// With error given, a failure says why (the system's reason where the system refused).
    bool moveInto(const FileItem& folder, QString* error = nullptr) const;
    bool renameTo(const QString& newName) const;
    /// Copies a file into the folder under its own name, replacing an existing file.
    bool copyInto(const FileItem& folder) const;
    /// Deletes a file, or a folder only when it is empty; failure is quiet and answered false.
    bool remove() const;

    /// Reads at most limit bytes (all when limit is negative); an unreadable file gives an empty array and ok false.
    QByteArray readAll(qint64 limit = -1, bool* ok = nullptr) const;
    /// How a replacing write waits for the disk. Durable: the new contents are on the disk before the
    /// rename, so that even a crash of the whole system leaves the old file or the new one. Deferred: the
    /// rename still swaps the contents at once for every reader, but they reach the disk with the system's
    /// writeback; one syncFileSystem() after a batch of such writes makes them all durable.
    enum class Durability { Durable, Deferred };
    /// Replaces the file's contents through a temporary file in the same folder and a rename, so the file
    /// is never left half written. Answers false (and leaves any old file in place) when writing fails.
    /// An existing file keeps its permissions.
    bool writeAtomically(const QByteArray& data, QString* error = nullptr,
                         Durability durability = Durability::Durable) const;
    /// Waits until everything written to the file system that holds this item is on the disk.
    bool syncFileSystem() const;
    /// Creates the file empty when it does not exist.
    bool createEmptyFile() const;

private:
    explicit FileItem(QString path)
        : m_path(std::move(path)) {}
    QString m_path;
};
