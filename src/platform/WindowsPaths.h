#pragma once

#include <functional>
#include <string>

#include <QByteArray>
#include <QString>
#include <QStringView>

/// What the Windows files of the platform share: paths in the system's own form, the system's words for an
/// error, the names Windows refuses, and the retry of a file another program holds open. Built on Windows
/// only (WindowsPaths_windows.cpp).
namespace WindowsPaths {

/// The path as the wide-character calls take it: "\" separators, and the "\\?\" prefix that lifts the
/// 260-character limit.
std::wstring native(const QString& path);
/// The system's words for an error code of GetLastError().
QString reason(unsigned long error);
/// False for a name Windows cannot keep: a reserved device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with
/// any extension), a trailing dot or blank, a control character or one of <>:"/\|?*.
bool isNameAllowed(QStringView component);
/// The folder above the path ("C:/a" for "C:/a/b", "C:/" for "C:/a"); empty for a drive's root or a share.
QString parentPath(const QString& path);
/// Runs `attempt` until it succeeds; while it fails because another program has the file at `path` open
/// (the game holds its files), again for about two seconds. A failure is said in `error`, the file named
/// when it was held or the access was denied.
bool retryWhileInUse(const QString& path, QString* error, const std::function<bool()>& attempt);
/// Writes all of data to an open file handle.
bool writeAll(void* handle, const QByteArray& data);

} // namespace WindowsPaths
