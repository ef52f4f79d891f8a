#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "core/LumoraFile.h"

/// A deterministic game folder for the benchmarks: by default 6,000 files in 150 addons, about 120 MB of
/// Lua-like text (so it also compresses like real addons), with a few large files among many small ones.
/// The same arguments always give the same names, sizes and contents.
class BenchGameTree {
public:
    struct File {
        QString relativeName; // Interface\AddOns\...
        qint64 size = 0;
        quint32 seed = 0;
    };

    static QList<File> layout(int addons = 150, int filesPerAddon = 40, qint64 totalBytes = 120'000'000);
    static QByteArray contents(const File& file);
    /// Writes the files below the game folder and answers a server record (name, size, MD5) for each.
    static LumoraFileList write(const QString& gameFolder, const QList<File>& files);
    static qint64 totalSize(const QList<File>& files);
};
