#pragma once

#include <QString>
#include <QStringList>

/// The server's options as a file, for a service: one "name = value" a line, the names being those of
/// the long options without their dashes ("store = /srv/lumora/store", "max-sessions = 2000"), a switch
/// taking "yes" or "no"; blank lines and lines starting with "#" are ignored. Relative paths are taken
/// from the file's folder. The test switches are not settings: they stay on the command line.
class ServerConfigFile {
public:
    enum class Result { Read, Unreadable, Malformed };
    /// Reads the file; otherwise the reason, naming the file and the line.
    Result read(const QString& path, QString* error);
    /// The settings as command-line arguments. Put before the real arguments, so that those win.
    QStringList arguments() const { return m_arguments; }
    /// The names set by the file, in its order.
    QStringList names() const { return m_names; }
    QString path() const { return m_path; }

private:
    QString m_path;
    QStringList m_arguments;
    QStringList m_names;
};
