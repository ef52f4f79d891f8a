#pragma once

#include <QString>
#include <QTemporaryDir>

/// A small tmpfs of its own for a test, for a full disk or (remounted) a read-only folder, which root
/// would otherwise write all the same. Needs the right to mount (root on the build machines): check
/// isMounted and skip the test without it. Unmounted when the object goes away.
class SmallFileSystem {
public:
    /// Mounted on a temporary folder of its own.
    explicit SmallFileSystem(const QString& size = QStringLiteral("1m"));
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool isMounted() const { return m_mounted; }
    /// Why it could not be mounted.
    QString error() const { return m_error; }
    QString path() const { return m_dir.path(); }
    /// Remounts with other options ("ro", "rw").
    bool remount(const QString& options);

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_error;
};
