#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

/// The command line every tool shares: -h/--help and -V/--version, messages that begin with the tool's
/// name, the hint to --help after bad usage (exit status 2), and help that ends with the exit statuses.
class ToolCommandLine {
public:
    static constexpr int BadUsage = 2;

    /// Adds the help and version options to the parser.
    ToolCommandLine(QCommandLineParser& parser, QString program, QString exitStatus);

    /// Parses the arguments; false (after printing why, and the hint) on bad usage.
    bool parse(const QStringList& arguments);
    /// After parse: whether --help or --version was given, and then prints it. The exit status is 0.
    bool answeredHelpOrVersion() const;

    /// "PROGRAM: MESSAGE" and the hint to --help on standard error; returns BadUsage.
    int usageError(const QString& message) const;
    /// "PROGRAM: MESSAGE" on standard error; returns 1.
    int failure(const QString& message) const;
    /// The parser's help, wrapped within 80 columns, then the exit statuses.
    QString helpText() const;

    /// The parser's reason for refusing the arguments, in the program's own wording:
    /// "unknown option '--bogus'", "--store needs a value".
    static QString reasonOf(const QCommandLineParser& parser, const QStringList& arguments);
    /// The text with each line longer than 80 characters wrapped at word ends; shorter lines stay as they are.
    static QString wrap(const QString& text);

private:
    QCommandLineParser& m_parser;
    QString m_program;
    QString m_exitStatus;
    QCommandLineOption m_version;
};
