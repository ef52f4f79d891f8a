/*
 * Turns paths with forward slashes into the form Windows calls take, checks names, and wraps file
 * operations with retries and readable errors. native() and reason() serve the calls and their
 * failures; retryWhileInUse() relies on the thread's last error, so the operation it is given must
 * leave that untouched after failing.
 */
#include "platform/WindowsPaths.h"

#include <windows.h>

#include <QDir>
#include <QThread>

namespace WindowsPaths {

std::wstring native(const QString& path) {
    QString text = QDir::toNativeSeparators(path);
    // Tested first, because a prefixed path also begins with two backslashes and would be taken
    // for a share below.
    if (text.startsWith(QLatin1String("\\\\?\\")))
        return text.toStdWString();
    // A share needs the UNC form: \\server\share becomes \\?\UNC\server\share. A relative path
    // matches no branch and stays without a prefix, which works for full paths only.
    if (text.startsWith(QLatin1String("\\\\")))
        text = QStringLiteral("\\\\?\\UNC\\") + text.mid(2);
    else if (text.size() >= 3 && text.at(1) == u':' && text.at(2) == u'\\')
        text = QStringLiteral("\\\\?\\") + text;
    return text.toStdWString();
}

QString reason(unsigned long error) {
    wchar_t* text = nullptr;
    // The system allocates the buffer, hence the pointer to a pointer and the LocalFree() below.
    // With no message for the code, length is 0 and the number is shown.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString said =
        length ? QString::fromWCharArray(text, int(length)).trimmed() : QStringLiteral("system error %1").arg(error);
    LocalFree(text);
    return said;
}

bool isNameAllowed(QStringView component) {
    if (component.isEmpty())
        return false;
    for (const QChar c : component) {
        if (c.unicode() < 32 || QStringView(u"<>:\"/\\|?*").contains(c))
            return false;
    }
    if (component.endsWith(u'.') || component.endsWith(u' '))
        return false;
    // The device names are reserved whatever follows a dot, and with blanks before it.
    QStringView stem = component;
    // Cut at the first dot, not the last: "nul.tar.gz" is refused for its stem "nul".
    const qsizetype dot = stem.indexOf(u'.');
    if (dot >= 0)
        stem = stem.left(dot);
    stem = stem.trimmed();
    for (const char* reserved : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (stem.compare(QLatin1String(reserved), Qt::CaseInsensitive) == 0)
            return false;
    }
    if (stem.size() == 4 && (stem.left(3).compare(QLatin1String("COM"), Qt::CaseInsensitive) == 0 ||
                             stem.left(3).compare(QLatin1String("LPT"), Qt::CaseInsensitive) == 0)) {
        const QChar digit = stem.at(3);
        // COM0 and LPT0 are ordinary names; the superscript digits are reserved like 1 to 9.
        if ((digit >= u'1' && digit <= u'9') || digit == QChar(0x00B9) || digit == QChar(0x00B2) ||
            digit == QChar(0x00B3))
            return false;
    }
    return true;
}

QString parentPath(const QString& path) {
    // The root: "C:/", or "//server/share" for a share.
    qsizetype rootEnd = 0;
    if (path.size() >= 2 && path.at(1) == u':') {
        rootEnd = path.size() >= 3 && path.at(2) == u'/' ? 3 : 2;
    } else if (path.startsWith(QLatin1String("//"))) {
        const qsizetype server = path.indexOf(u'/', 2);
        const qsizetype share = server < 0 ? -1 : path.indexOf(u'/', server + 1);
        // With a folder below the share, the root includes the slash after the share's name;
        // without one, the whole path is the root.
        rootEnd = share < 0 ? path.size() : share + 1;
    } else if (path.startsWith(u'/')) {
        rootEnd = 1;
    }
    if (path.size() <= rootEnd || (path.size() == rootEnd + 0))
        return {};
    const qsizetype slash = path.lastIndexOf(u'/');
    // For "C:/a" the last slash is at 2, inside the root of length 3, so "C:/" keeps its slash.
    // For "C:/a/b" it is at 4, giving "C:/a".
    if (slash < rootEnd)
        return path.left(rootEnd);
    return path.left(slash);
}

bool retryWhileInUse(const QString& path, QString* error, const std::function<bool()>& attempt) {
    constexpr int kTries = 20;
    constexpr unsigned long kPauseMs = 100;
    DWORD failure = 0;
    for (int i = 0; i < kTries; ++i) {
        if (attempt())
            return true;
        // Read straight after the attempt, before another call can overwrite it. Errors other than
        // these three end the loop at once, since waiting would not help.
        failure = GetLastError();
        if (failure != ERROR_SHARING_VIOLATION && failure != ERROR_LOCK_VIOLATION && failure != ERROR_ACCESS_DENIED)
            break;
        QThread::msleep(kPauseMs);
    }
    if (error) {
        // Replacing a file that another program has open is refused as a denied access too.
        if (failure == ERROR_SHARING_VIOLATION || failure == ERROR_LOCK_VIOLATION)
            *error = QStringLiteral("%1 is open in another program (%2)")
                         .arg(QDir::toNativeSeparators(path), reason(failure));
        else if (failure == ERROR_ACCESS_DENIED)
            *error = QStringLiteral("%1 is open in another program or may not be changed (%2)")
                         .arg(QDir::toNativeSeparators(path), reason(failure));
        else
            *error = reason(failure);
    }
    return false;
}

bool writeAll(void* handle, const QByteArray& data) {
    const char* at = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        // WriteFile() takes a 32-bit length, so large data goes in pieces of at most 1 GiB: 2.5
        // GiB takes at least three writes.
        const DWORD chunk = DWORD(qMin<qint64>(left, 1 << 30));
        DWORD wrote = 0;
        if (!WriteFile(static_cast<HANDLE>(handle), at, chunk, &wrote, nullptr))
            return false;
        at += wrote;
        left -= wrote;
    }
    return true;
}

} // namespace WindowsPaths
