#pragma once

#include <QString>

/// The server's log on stderr: one line per message, written whole even when several threads log at once.
class ServerLog {
public:
    static void line(const QString& text);
    /// Shows outside text (names, user names) on one line: control characters as \xNN, long texts cut.
    static QString printable(const QByteArray& text, qsizetype max = 200);
    static QString printable(const QString& text, qsizetype max = 200) { return printable(text.toUtf8(), max); }
};
