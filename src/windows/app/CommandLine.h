#pragma once

#include <cstdio>

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

/// What every part of the command line shares: the program's name at the head of each message, the hint
/// to --help after bad usage, the options every command takes (-h, --help, --version), and help tables
/// laid out within 80 columns.
class CommandLine {
public:
    static constexpr int BadUsage = 2;
    static constexpr qsizetype Width = 80;

    /// -h or --help.
    static bool isHelp(const QString& argument);
    /// --version or -V.
    static bool isVersion(const QString& argument);
    /// Prints "lumora-patcher: ERROR" and the hint "Try 'lumora-patcher COMMAND --help'." on standard
    /// error and returns BadUsage. An empty command hints at the program's own help.
    static int badUsage(const QString& command, const QString& error);
    /// "lumora-patcher: TEXT" on standard error.
    static void printError(const QString& text);
    /// The text and a line end on the stream, written at once.
    static void printLine(std::FILE* stream, const QString& text);
    /// What is wrong with an argument no command takes: an option it does not know, or a word where none
    /// belongs.
    static QString unexpected(const QString& argument);
    /// When arguments[*i] is --wow-folder DIR or --wow-folder=DIR, takes DIR into *folder (moving *i past a
    /// separate value) and answers true; *error says what is wrong with it (no value, not a folder), if anything.
    static bool takeGameFolder(const QStringList& arguments, qsizetype* i, QString* folder, QString* error);
    /// Writes the text to standard output and returns 0.
    static int printHelp(const QString& text);
    static int printVersion();
    /// The rows as a two-column table: each term indented by two, each description from column
    /// `column`, wrapped at word ends to fit Width; a term too long for its column stands on its own line.
    using Rows = QList<std::pair<QString, QString>>;
    static QString table(const Rows& rows, qsizetype column = 24);
    /// The rows of the options every command takes (-h/--help, -V/--version), for the head of its table.
    static Rows standardRows();
    /// The text wrapped at word ends to lines of at most Width, each indented by `indent`.
    static QString wrap(const QString& text, qsizetype indent = 0);
};
