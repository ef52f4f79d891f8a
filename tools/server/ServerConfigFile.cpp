/*
 * Turns a settings file into the equivalent command-line arguments. read goes through the lines in
 * order, checks each name and value, and stops at the first error with a message. Each call starts
 * from empty lists, but after an error they still hold what came before the bad line, so the
 * result must be checked before arguments or names are used.
 */
#include "ServerConfigFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr qint64 kMaxConfigBytes = 1 << 20;

const QStringList& valueSettings() {
    static const QStringList names{
        QStringLiteral("store"),           QStringLiteral("listen"),
        QStringLiteral("uploads"),         QStringLiteral("accounts"),
        QStringLiteral("threads"),         QStringLiteral("max-line"),
        QStringLiteral("max-files"),       QStringLiteral("idle-timeout"),
        QStringLiteral("max-upload"),      QStringLiteral("max-upload-expanded"),
        QStringLiteral("max-sessions"),    QStringLiteral("max-unsent"),
        QStringLiteral("request-timeout"), QStringLiteral("min-rate"),
        QStringLiteral("min-rate-time"),   QStringLiteral("max-per-address"),
    };
    return names;
}

bool isPathSetting(const QString& name) {
    return name == QLatin1String("store") || name == QLatin1String("uploads") || name == QLatin1String("accounts");
}

ServerConfigFile::Result setError(QString* error, const QString& text,
                                  ServerConfigFile::Result result = ServerConfigFile::Result::Malformed) {
    if (error)
        *error = text;
    return result;
}

} // namespace

ServerConfigFile::Result ServerConfigFile::read(const QString& path, QString* error) {
    m_path = path;
    m_arguments.clear();
    m_names.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return setError(error, QStringLiteral("cannot read the configuration %1: %2").arg(path, file.errorString()),
                        Result::Unreadable);
    // Checked before readAll, so that an oversized file is not loaded into memory.
    if (file.size() > kMaxConfigBytes)
        return setError(error, QStringLiteral("the configuration %1 is larger than 1 MB").arg(path),
                        Result::Unreadable);
    const QList<QByteArray> lines = file.readAll().split('\n');
    // absoluteFilePath joins relative values to this folder and leaves absolute ones as they are.
    const QDir folder = QFileInfo(path).absoluteDir();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const auto where = [&] {
            return QStringLiteral("%1 line %2: ").arg(path, QString::number(i + 1));
        };
        const qsizetype equals = line.indexOf(u'=');
        // Covers both a missing sign (-1) and a missing name (0, as the line is already trimmed).
        if (equals <= 0)
            return setError(error, where() + QStringLiteral("expected NAME = VALUE"));
        const QString name = line.left(equals).trimmed();
        // Only the first equals sign divides the line, so a value may contain more of them.
        const QString value = line.mid(equals + 1).trimmed();
        if (m_names.contains(name))
            return setError(error, where() + QStringLiteral("\"%1\" is set twice").arg(name));
        if (name == QLatin1String("no-anonymous") || name == QLatin1String("proxy-protocol")) {
            if (value == QLatin1String("yes"))
                m_arguments << QStringLiteral("--") + name;
            else if (value != QLatin1String("no"))
                return setError(error, where() + QStringLiteral("%1 takes yes or no").arg(name));
        } else if (valueSettings().contains(name)) {
            if (value.isEmpty())
                return setError(error, where() + QStringLiteral("\"%1\" needs a value").arg(name));
            // Name and value become two arguments: "threads = 8" gives "--threads" and "8".
            m_arguments << QStringLiteral("--") + name
                        << (isPathSetting(name) ? QDir::cleanPath(folder.absoluteFilePath(value)) : value);
        } else {
            return setError(error, where() + QStringLiteral("unknown setting \"%1\"").arg(name));
        }
        // A switch set to "no" adds no argument but is recorded here too, so setting it again is
        // still an error.
        m_names << name;
    }
    return Result::Read;
}
