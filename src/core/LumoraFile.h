#pragma once

#include <memory>

#include <QByteArray>
#include <QList>
#include <QString>

/// One file of a distribution. Records are shared: the same record stands in several lists at once
/// (CurrentFiles, ChangedFiles, TocFiles), and a change through one list is seen through all.
class LumoraFile {
public:
    QString fileName; // relative name, e.g. Interface\AddOns\X\X.toc
    QString md5Sum;   // 32 hexadecimal digits of the uncompressed contents
    qint32 CompressedSize = 0;
    qint32 fileSize = 0;
    QByteArray Decompressed;
    qint32 changeType = 0; // 0 unchanged, 1 changed, 2 new or missing
    bool ProtectedFile = false;
    bool install = false;
    bool download = false;
};

/// The MD5 recorded for a file that a complete check found differing from what its record said, until a
/// copy with the server's contents is installed. It reads back like any record, so the file stays one of
/// the compilation's (cleaning never takes it for foreign), and not being hexadecimal it matches no
/// file's digest, so every quick check finds the file changed.
inline QString changedOnDiskMd5() {
    return QStringLiteral("changed-on-disk");
}

using LumoraFilePtr = std::shared_ptr<LumoraFile>;
using LumoraFileList = QList<LumoraFilePtr>;

inline LumoraFilePtr makeLumoraFile(const QString& fileName = {}, const QString& md5Sum = {}) {
    auto file = std::make_shared<LumoraFile>();
    file->fileName = fileName;
    file->md5Sum = md5Sum;
    return file;
}
