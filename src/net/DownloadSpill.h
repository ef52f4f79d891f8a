#pragma once

#include <memory>
#include <optional>

#include <QByteArray>
#include <QString>

/// A download's blocks kept on the disk instead of in memory: a file without a name in a chosen folder
/// (the game folder, so that the space check before an update covers it), written once from start to end
/// and then read at any offset, from several threads at once. Having no name, it is gone however the
/// program ends.
class DownloadSpill {
public:
    /// A new, empty spill in the folder with room for the bytes set aside; nothing and error set when the
    /// folder takes no file or has no room.
    static std::shared_ptr<DownloadSpill> create(const QString& folder, qint64 bytes, QString* error);
    ~DownloadSpill();
    DownloadSpill(const DownloadSpill&) = delete;
    DownloadSpill& operator=(const DownloadSpill&) = delete;

    /// Adds the bytes at the end; false with error set (the system's reason) when they cannot be written.
    bool append(const char* data, qint64 length, QString* error);
    qint64 size() const { return m_size; }
    /// The folder the spill lies in, for messages.
    const QString& folder() const { return m_folder; }
    /// The bytes from offset on, or nothing when the range does not lie wholly within what was written or
    /// cannot be read.
    std::optional<QByteArray> read(qint64 offset, qint64 length) const;
    /// Lets the bytes go, whoever shares the spill: every read fails from then on. Once nothing needs
    /// them, this spares the disk their writing when the file system is synchronised.
    void discard() const;

private:
    DownloadSpill(int fd, QString folder);

    int m_fd = -1;
    QString m_folder;
    qint64 m_size = 0;
};
