#pragma once

#include <QByteArray>
#include <QString>

/// The file operations an installation transaction makes, on absolute paths, so that tests can make any
/// one of them fail (or stop the program at it) and check what the next start makes of the disk. Each
/// answers false on failure and, with error given, says why in the system's words. The operations may be
/// called from several threads at once.
class LumoraContext;

class InstallFileLayer {
public:
    virtual ~InstallFileLayer() = default;

    /// Creates the file, which must not exist yet (never through an existing entry), and writes the data
    /// to it whole; with durable, waits until the data are on the disk.
    virtual bool writeNew(const QString& path, const QByteArray& data, bool durable, QString* error) = 0;
    /// Appends the data to an existing file and waits until they are on the disk.
    virtual bool appendDurably(const QString& path, const QByteArray& data, QString* error) = 0;
    /// Appends the data to an existing file (a later durable write puts them on the disk with its own); by
    /// default durably at once.
    virtual bool append(const QString& path, const QByteArray& data, QString* error) {
        return appendDurably(path, data, error);
    }
    /// Renames within one folder, replacing a file of the new name.
    virtual bool rename(const QString& from, const QString& to, QString* error) = 0;
    /// Removes a file or a symbolic link, or a folder when it is empty.
    virtual bool remove(const QString& path, QString* error) = 0;
    virtual bool makeFolder(const QString& path, QString* error) = 0;
    /// Waits until everything written to the file system holding the path is on the disk.
    virtual bool syncFileSystem(const QString& path, QString* error) = 0;
    /// Waits until the names just made or changed in the folder are on the disk; by default through the
    /// whole file system.
    virtual bool syncFolder(const QString& path, QString* error) { return syncFileSystem(path, error); }

    /// Whether something (a link to nothing included) has the path.
    virtual bool exists(const QString& path) const = 0;
    /// The length of a file, or -1 when there is none.
    virtual qint64 fileLength(const QString& path) const = 0;
    /// The whole contents of a file; ok false when it cannot be read.
    virtual QByteArray read(const QString& path, bool* ok) const = 0;
    /// The MD5 of a file's contents (as the file lists write it); ok false when it cannot be read.
    virtual QString digest(const QString& path, bool* ok) const;

    /// The layer of the operating system.
    static InstallFileLayer& system();
    /// The layer installations of `context` use: the system's unless a test put another in place (nullptr
    /// restores it).
    static InstallFileLayer& current(const LumoraContext& context);
    static void setCurrent(LumoraContext& context, InstallFileLayer* layer);
};
