/*
 * Builds the commands that start the game through Wine, Lutris or Steam, and renders a command as
 * one line of shell text. Nothing is run here: the factories fill in plain data, and the quoting
 * serves displayText alone, so the arguments themselves stay unquoted.
 */
#include "platform/LaunchCommand.h"

#include <QFileInfo>

LaunchCommand LaunchCommand::wine(const QString& prefix, const QString& executable) {
    LaunchCommand command;
    command.program = QStringLiteral("wine");
    command.arguments = {executable};
    if (!prefix.isEmpty())
        command.environment = {QStringLiteral("WINEPREFIX=") + prefix};
    command.workingFolder = QFileInfo(executable).path();
    return command;
}

LaunchCommand LaunchCommand::lutris(const QString& gameId) {
    LaunchCommand command;
    command.program = QStringLiteral("lutris");
    command.arguments = {QStringLiteral("lutris:rungameid/") + gameId};
    return command;
}

LaunchCommand LaunchCommand::lutrisBySlug(const QString& slug) {
    LaunchCommand command;
    command.program = QStringLiteral("lutris");
    command.arguments = {QStringLiteral("lutris:rungame/") + slug};
    return command;
}

LaunchCommand LaunchCommand::steam(const QString& appId) {
    bool ok = false;
    const quint64 id = appId.toULongLong(&ok);
    QString gameId = appId;
    // Only a 32-bit id with its top bit set is converted: it moves to the upper half, above a
    // fixed lower half, so 2147483648 becomes 9223372036888330240. Smaller ids, longer ones and
    // text that is no number pass unchanged.
    if (ok && id >= 0x80000000ULL && id <= 0xFFFFFFFFULL)
        gameId = QString::number((id << 32) | 0x02000000ULL);
    LaunchCommand command;
    command.program = QStringLiteral("steam");
    command.arguments = {QStringLiteral("steam://rungameid/") + gameId};
    return command;
}

QString LaunchCommand::quoted(const QString& word) {
    // Unquoted, an empty word would vanish from the line.
    if (word.isEmpty())
        return QStringLiteral("''");
    bool plain = true;
    for (const QChar c : word) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && !QStringLiteral("-_./=:+,@%").contains(c)) {
            plain = false;
            break;
        }
    }
    if (plain)
        return word;
    QString text = word;
    // A single quote cannot stand within single quotes, so each one ends the quoting, adds an
    // escaped quote and reopens it: it's becomes 'it'\''s'.
    text.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + text + u'\'';
}

QString LaunchCommand::displayText() const {
    if (isNull())
        return {};
    QStringList words;
    for (const QString& entry : environment) {
        const qsizetype equals = entry.indexOf(u'=');
        // The name and its equals sign stay outside the quotes, or a shell would not read an
        // assignment.
        words.append(equals < 0 ? quoted(entry) : entry.left(equals + 1) + quoted(entry.mid(equals + 1)));
    }
    words.append(quoted(program));
    for (const QString& argument : arguments)
        words.append(quoted(argument));
    return words.join(u' ');
}
