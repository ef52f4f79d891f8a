#pragma once

#include <optional>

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
    static bool isSafeComponent(QStringView component);

    /// What an entry is. A symbolic link is followed: its kind is what it leads to, Missing for a link
    /// to nothing.
    enum class Kind : quint8 { Missing, File, Folder, Other };
    struct Shape {
        Kind kind = Kind::Missing;
        bool link = false;
        /// Something has the name, a link to nothing included (as exists() answers).
        bool present() const { return link || kind != Kind::Missing; }
        bool dangling() const { return link && kind == Kind::Missing; }
        bool operator==(const Shape&) const = default;
    };
    /// The child and, in one look, what it is (as shape() answers).
    FileItem child(const QString& childName, bool* exists, Shape* shape) const;

    /// True when something has the name, a symbolic link to nothing included.
    bool exists() const;
    bool isFolder() const;
    bool isAlias() const;
    /// What lies at the path. While a FolderListingCache scope is alive the answer comes from the
    /// parent's cached listing, without asking the file system.
    Shape shape() const;
    /// What a symbolic link says it points to; empty for anything else.
    QString linkTarget() const;
    qint64 length() const;
    /// What tells one version of a file from another without reading it: a rewrite, an edit in place or a
    /// replacement each change at least one of these.
    struct Identity {
        qint64 size = 0;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        quint64 inode = 0;
        quint64 device = 0;
        bool operator==(const Identity&) const = default;
    };
    /// The identity of the plain file at the path (a link is not followed); nothing for anything else.
    std::optional<Identity> identity() const;
    /// The folder's entries, hidden ones included, in the folder's order (by name, ignoring case).
    QList<FileItem> entries() const;

    /// Each operation that changes the disk answers false on failure and, with error given, says why in
    /// the system's words.
    bool createAsFolder(QString* error = nullptr) const;
    /// Moves the item into the folder, keeping its name; fails when the folder already holds that name.
    /// A folder is moved whole or not at all; with error given, a failure says why (the system's reason
    /// where the system refused).
    bool moveInto(const FileItem& folder, QString* error = nullptr) const;
    /// Renames the item itself (a symbolic link, not what it points to) within its folder.
    bool renameTo(const QString& newName, QString* error = nullptr) const;
    /// Copies a file into the folder under its own name, replacing an existing file.
    bool copyInto(const FileItem& folder, QString* error = nullptr) const;
    /// Deletes a file or a symbolic link (never what it points to), or a folder only when it is empty;
    /// failure is quiet and answered false.
    bool remove(QString* error = nullptr) const;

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
    /// The name of the file a replacing write of Deferred durability was writing when a temporary of this
    /// name is left over (the program was killed in between); empty for any other name.
    static QString replacedNameOfTemporary(const QString& temporaryName);
    /// Waits until everything written to the file system that holds this item is on the disk.
    bool syncFileSystem() const;
    /// Creates the file empty when it does not exist.
    bool createEmptyFile() const;

private:
    explicit FileItem(QString path)
        : m_path(std::move(path)) {}
    QString m_path;
};
