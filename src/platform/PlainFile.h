#pragma once

#include <QString>
#include <QtGlobal>

/// A file opened to be read from start to end with plain system calls: a check opens thousands of small
/// files, and every call per file shows. Never blocks on a pipe or device under a file's name; a link is
/// followed unless noFollow is given. One file per system (PlainFile_posix.cpp, PlainFile_windows.cpp).
class PlainFile {
public:
    enum class Kind { File, Folder, Other };

    PlainFile() = default;
    ~PlainFile();
    PlainFile(const PlainFile&) = delete;
    PlainFile& operator=(const PlainFile&) = delete;

    /// Opens the file and looks at what it is; false with error() set when it cannot be opened or looked at.
    bool open(const QString& path, bool noFollow = false);
    Kind kind() const { return m_kind; }
    /// The length of a plain file, 0 for anything else.
    qint64 size() const { return m_size; }
    /// Tells the system the file is read once from start to end.
    void expectSequential();
    /// Reads at most length bytes; 0 at the end, -1 with error() set on failure.
    qint64 read(char* data, qint64 length);

    /// The system's error number of the last failure and its words.
    int error() const { return m_error; }
    QString errorText() const { return reason(m_error); }
    static QString reason(int error);
    /// The error numbers of a folder and of anything else that is not a plain file, in the system's words.
    static int isFolderError();
    static int notPlainError();

private:
    qintptr m_handle = -1;
    Kind m_kind = Kind::Other;
    qint64 m_size = 0;
    int m_error = 0;
};
