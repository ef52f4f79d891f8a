/*
 * Gives the program's commands their common handling of standard options, messages on the terminal
 * and help layout. Text is converted to the local 8-bit encoding and flushed as soon as it is
 * written. Both table and wrap break their lines through wrapWords, while takeGameFolder moves the
 * caller's argument index as it parses. Functions that answer an int give an exit status for the
 * caller to pass on.
 */
#include "windows/app/CommandLine.h"

#include <cstdio>

#include <QFileInfo>

#include "windows/app/StartOptions.h"

namespace {

void write(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// The words of the text on lines of at most `width - indent` characters after the indent; a word longer
// than that stands alone.
QStringList wrapWords(const QString& text, qsizetype indent, qsizetype width) {
    QStringList lines;
    QString line;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        // The 1 is the space before the word: with indent 24 and width 80, a line of 50 characters
        // still takes a word of 5 (24 + 50 + 1 + 5 = 80) but not one of 6.
        if (!line.isEmpty() && indent + line.size() + 1 + word.size() > width) {
            lines.append(line);
            line.clear();
        }
        line += line.isEmpty() ? word : u' ' + word;
    }
    // A text without words still gives one empty line, which wrap turns into a blank line and
    // table skips.
    if (!line.isEmpty() || lines.isEmpty())
        lines.append(line);
    return lines;
}

} // namespace

bool CommandLine::isHelp(const QString& argument) {
    return argument == QStringLiteral("--help") || argument == QStringLiteral("-h");
}

bool CommandLine::isVersion(const QString& argument) {
    return argument == QStringLiteral("--version") || argument == QStringLiteral("-V");
}

int CommandLine::badUsage(const QString& command, const QString& error) {
    const QString program =
        command.isEmpty() ? QStringLiteral("lumora-patcher") : QStringLiteral("lumora-patcher ") + command;
    // Both values go in through one arg call, so a "%2" inside the error, which may quote the
    // user's argument, is not taken for a placeholder.
    write(stderr, QStringLiteral("lumora-patcher: %1\nTry '%2 --help'.\n").arg(error, program));
    return BadUsage;
}

void CommandLine::printError(const QString& text) {
    write(stderr, QStringLiteral("lumora-patcher: ") + text + u'\n');
}

void CommandLine::printLine(std::FILE* stream, const QString& text) {
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stream);
}

QString CommandLine::unexpected(const QString& argument) {
    // A lone "-" counts as a word, not as an option.
    return argument.startsWith(u'-') && argument.size() > 1 ? QStringLiteral("unknown option '%1'").arg(argument)
                                                            : QStringLiteral("unexpected argument '%1'").arg(argument);
}

int CommandLine::printHelp(const QString& text) {
    write(stdout, text);
    return 0;
}

int CommandLine::printVersion() {
    write(stdout, StartOptions::versionText());
    return 0;
}

QString CommandLine::table(const Rows& rows, qsizetype column) {
    QString text;
    const QString indent(column, u' ');
    for (const auto& [term, description] : rows) {
        QString head = QStringLiteral("  ") + term;
        const QStringList lines = wrapWords(description, column, Width);
        // At least two spaces must separate term and description: with column 24, a term of 20
        // characters shares the line (2 + 20 + 2 = 24), while one of 21 goes above it.
        if (head.size() + 2 > column) {
            text += head + u'\n';
            head.clear();
        }
        for (const QString& line : lines) {
            if (line.isEmpty())
                continue;
            text += (head.isEmpty() ? indent : head.leftJustified(column)) + line + u'\n';
            head.clear();
        }
        // The head is still set here only when the description had no words; the term is then
        // printed alone instead of being lost.
        if (!head.isEmpty())
            text += head + u'\n';
    }
    return text;
}

QString CommandLine::wrap(const QString& text, qsizetype indent) {
    QString wrapped;
    // Empty parts are kept, so blank lines survive, and a text that ends in a line end gets one
    // more blank line after it.
    for (const QString& paragraph : text.split(u'\n')) {
        for (const QString& line : wrapWords(paragraph, indent, Width))
            wrapped += (line.isEmpty() ? QString() : QString(indent, u' ') + line) + u'\n';
    }
    return wrapped;
}

CommandLine::Rows CommandLine::standardRows() {
    return {{QStringLiteral("-h, --help"), QStringLiteral("show this text and exit")},
            {QStringLiteral("-V, --version"), QStringLiteral("show the version and exit")}};
}

// True means only that the argument was this option. *error is left alone on success, so the
// caller should pass it in empty and check it after a true answer.
bool CommandLine::takeGameFolder(const QStringList& arguments, qsizetype* i, QString* folder, QString* error) {
    const QString& argument = arguments.at(*i);
    static const QString option = QStringLiteral("--wow-folder");
    if (argument == option) {
        if (*i + 1 >= arguments.size()) {
            *error = QStringLiteral("--wow-folder needs a value");
            return true;
        }
        *folder = arguments.at(++*i);
    } else if (argument.startsWith(option + u'=')) {
        *folder = argument.mid(option.size() + 1);
    } else {
        return false;
    }
    if (!QFileInfo(*folder).isDir())
        *error = QStringLiteral("--wow-folder: '%1' is not a folder").arg(*folder);
    return true;
}
