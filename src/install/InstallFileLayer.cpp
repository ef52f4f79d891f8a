#include "install/InstallFileLayer.h"

#include <algorithm>

#include <QFile>

#include "core/LumoraContext.h"
#include "install/Md5Digest.h"
#include "platform/FileItem.h"
#include "platform/FileSystemCalls.h"
#include "platform/FolderListingCache.h"
#include "platform/PlainFile.h"

namespace {

QString folderOf(const QString& path) {
    return FileSystemCalls::parentPath(path);
}

// Whatever changed the disk, the listings cached for the running operation must not answer from before.
void changed(const QString& path) {
    FolderListingCache::invalidate(folderOf(path));
}

class SystemInstallFileLayer final : public InstallFileLayer {
public:
    bool writeNew(const QString& path, const QByteArray& data, bool durable, QString* error) override {
        const bool written = FileSystemCalls::writeNewFile(path, data, durable, error);
        changed(path);
        return written;
    }

    bool appendDurably(const QString& path, const QByteArray& data, QString* error) override {
        return FileSystemCalls::appendToFile(path, data, true, error);
    }

    bool append(const QString& path, const QByteArray& data, QString* error) override {
        return FileSystemCalls::appendToFile(path, data, false, error);
    }

    bool rename(const QString& from, const QString& to, QString* error) override {
        const bool renamed = FileSystemCalls::renameReplacing(from, to, error);
        changed(from);
        changed(to);
        return renamed;
    }

    bool remove(const QString& path, QString* error) override {
        const bool removed = FileSystemCalls::removeItem(path, error);
        changed(path);
        return removed;
    }

    bool makeFolder(const QString& path, QString* error) override {
        const bool made = FileSystemCalls::makeFolder(path, error);
        changed(path);
        return made;
    }

    bool syncFileSystem(const QString& path, QString* error) override {
        const FileItem item = FileItem::fromPath(path);
        // FileItem reports only success or failure, hence a fixed text instead of the system's
        // reason.
        if (!item.syncFileSystem()) {
            if (error)
                *error = QStringLiteral("the file system could not be synchronised");
            return false;
        }
        return true;
    }

    bool syncFolder(const QString& path, QString* error) override {
        // Only the folder's own entries: what else waits to be written on that disk is not waited for.
        return FileSystemCalls::syncFolder(path, error);
    }

    bool exists(const QString& path) const override { return FileSystemCalls::shapeOf(path).present(); }

    qint64 fileLength(const QString& path) const override {
        const std::optional<FileItem::Identity> identity = FileSystemCalls::identityOf(path);
        return identity ? identity->size : -1;
    }

    QString digest(const QString& path, bool* ok) const override {
        // A piece at a time: a file of any size is read back without being held.
        PlainFile file;
        if (!file.open(path, true)) {
            *ok = false;
            return {};
        }
        constexpr qint64 kPiece = qint64(256) << 10;
        thread_local QByteArray piece(kPiece, Qt::Uninitialized);
        Md5Digest md5;
        for (;;) {
            const qint64 got = file.read(piece.data(), kPiece);
            if (got < 0) {
                *ok = false;
                return {};
            }
            if (got == 0)
                break;
            md5.addData(piece.constData(), got);
        }
        *ok = true;
        return md5.hexResult();
    }

    QByteArray read(const QString& path, bool* ok) const override {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            if (ok)
                *ok = false;
            return {};
        }
        // Into a buffer of the file's own length: readAll grows one past it by half or more, which for a
        // journal of a large installation is tens of megabytes never used.
        const qint64 length = std::max<qint64>(file.size(), 0);
        QByteArray data(length, Qt::Uninitialized);
        if (length > 0)
            data.truncate(std::max<qint64>(file.read(data.data(), length), 0));
        // Whatever the length did not tell (a file that grew, or one that has no length of its own).
        data += file.readAll();
        if (ok)
            *ok = file.error() == QFileDevice::NoError;
        return data;
    }
};

} // namespace

// Serves layers that supply only read, and holds the whole file in memory. Here ok must not be
// null, because it decides the result.
QString InstallFileLayer::digest(const QString& path, bool* ok) const {
    const QByteArray contents = read(path, ok);
    return *ok ? Md5Digest::ofBytes(contents) : QString();
}

InstallFileLayer& InstallFileLayer::current(const LumoraContext& context) {
    return context.fileLayer ? *context.fileLayer : system();
}

void InstallFileLayer::setCurrent(LumoraContext& context, InstallFileLayer* layer) {
    context.fileLayer = layer;
}

InstallFileLayer& InstallFileLayer::system() {
    static SystemInstallFileLayer layer;
    return layer;
}
