/*
 * Starts programs detached, by two routes. An application is first resolved to an executable file
 * and its argument text split into a list; a LaunchCommand already carries both, and adds its
 * environment and working folder. Both hand the program and its arguments to QProcess separately,
 * and report false without starting anything when there is no program.
 */
#include "platform/Launcher.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

const QString kBundleSuffix = QStringLiteral(".app");

bool isExecutableFile(const QString& path) {
    // Folders can carry the execute permission too, so being a file is checked as well.
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

QString Launcher::executableFor(const FileItem& application) {
    if (!application.exists())
        return {};
    const QString path = application.absolutePath();
    if (!application.isFolder())
        return isExecutableFile(path) ? path : QString();

    const QString name = application.name();
    // A folder named just ".app" is refused, as it leaves no base name to look for.
    if (!name.endsWith(kBundleSuffix, Qt::CaseInsensitive) || name.size() == kBundleSuffix.size())
        return {};
    const QString base = name.left(name.size() - kBundleSuffix.size());
    const FileItem classic = application.child(QStringLiteral("Contents")).child(QStringLiteral("MacOS")).child(base);
    if (classic && isExecutableFile(classic.absolutePath()))
        return classic.absolutePath();
    const FileItem inside = application.child(base);
    if (inside && isExecutableFile(inside.absolutePath()))
        return inside.absolutePath();
    return {};
}

QStringList Launcher::splitArguments(const QString& argumentText) {
    QStringList arguments;
    QString current;
    // Blanks in a row give no empty arguments, and quotes are ordinary characters: "a b" with its
    // quotes becomes the two arguments "a and b".
    for (const QChar c : argumentText) {
        if (c.isSpace()) {
            if (!current.isEmpty())
                arguments.append(std::exchange(current, QString()));
        } else {
            current.append(c);
        }
    }
    // The last word has no blank after it to close it.
    if (!current.isEmpty())
        arguments.append(current);
    return arguments;
}

bool Launcher::launch(const LaunchCommand& command) {
    if (command.isNull())
        return false;
    QProcess process;
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    if (!command.workingFolder.isEmpty())
        process.setWorkingDirectory(command.workingFolder);
    // The environment set below replaces the inherited one entirely, so it starts as a copy of
    // this program's own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : command.environment) {
        const qsizetype equals = entry.indexOf(u'=');
        // Entries without an equals sign or without a name are skipped. The first equals sign
        // divides, so A=b=c sets A to b=c.
        if (equals > 0)
            environment.insert(entry.left(equals), entry.mid(equals + 1));
    }
    process.setProcessEnvironment(environment);
    return process.startDetached();
}

bool Launcher::launch(const FileItem& application, const QString& argumentText) {
    const QString program = executableFor(application);
    if (program.isEmpty())
        return false;
    // A program and a list of arguments: nothing passes through a shell.
    return QProcess::startDetached(program, splitArguments(argumentText), application.parent().absolutePath());
}
