#pragma once

#include <QString>

/// A small file system of its own (tmpfs) mounted on a folder for one test, unmounted when the object goes
/// away. It gives the real errors of a full disk ("No space left on device") and, remounted read-only, of a
/// read-only one. Mounting needs root; without it mounted() is false and whyNot() says so, for a skip.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const QString& mountPoint, const QString& size = QStringLiteral("1m"));
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return m_mounted; }
    QString whyNot() const { return m_whyNot; }
    QString path() const { return m_mountPoint; }
    bool remountReadOnly();

private:
    QString m_mountPoint;
    bool m_mounted = false;
    QString m_whyNot;
};
