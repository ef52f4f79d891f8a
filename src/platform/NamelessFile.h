#pragma once

#include <QString>
#include <QtGlobal>

/// A new file of a folder's file system that no name leads to, so that it is gone however the program
/// ends. Where the system cannot make one, a named file loses its name at once, before anything is
/// written to it.
namespace NamelessFile {

/// The open descriptor of such a file in folder, readable and writable, with room for bytes set aside
/// where the file system can do so (a full disk is then found before the writing instead of part-way);
/// -1 with error set to the system's error number when the folder takes no file or has no room.
int open(const QString& folder, qint64 bytes, int* error);
/// The system's words for an error number of open().
QString reason(int error);
/// Writes all of data at the offset; false with error set to the system's words (a full disk included).
bool writeAt(int fd, const char* data, qint64 length, qint64 offset, QString* error);
/// Reads exactly length bytes from the offset; false when the file gives fewer.
bool readAt(int fd, char* data, qint64 length, qint64 offset);
/// Cuts the file to nothing, which drops its pages, written to the disk or not.
void truncate(int fd);
void close(int fd);

} // namespace NamelessFile
