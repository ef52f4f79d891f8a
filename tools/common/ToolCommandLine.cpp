/*
 * Puts a common front on a QCommandLineParser that the caller owns and fills with its own options.
 * The constructor registers help and version, parse reads the arguments, and only then can
 * answeredHelpOrVersion ask the parser what was set. A refused command line goes from reasonOf,
 * which rewords the parser's complaint, to usageError, which prints it.
 */
#include "common/ToolCommandLine.h"

#include <cstdio>

#include <QRegularExpression>

ToolCommandLine::ToolCommandLine(QCommandLineParser& parser, QString program, QString exitStatus)
    : m_parser(parser)
    , m_program(std::move(program))
    , m_exitStatus(std::move(exitStatus))
    , m_version(QStringList{QStringLiteral("V"), QStringLiteral("version")},
                QStringLiteral("Show the version and exit.")) {
    m_parser.addHelpOption();
    m_parser.addOption(m_version);
}

// QCommandLineParser::parse reports a failure where process() would exit, so the caller keeps
// control of the exit status.
bool ToolCommandLine::parse(const QStringList& arguments) {
    if (m_parser.parse(arguments))
        return true;
    usageError(reasonOf(m_parser, arguments));
    return false;
}

bool ToolCommandLine::answeredHelpOrVersion() const {
    if (m_parser.isSet(QStringLiteral("help"))) {
        std::fputs(helpText().toUtf8().constData(), stdout);
        return true;
    }
    if (m_parser.isSet(m_version)) {
        std::fprintf(stdout, "%s %s\n", m_program.toUtf8().constData(), LUMORA_VERSION_STRING);
        return true;
    }
    return false;
}

int ToolCommandLine::usageError(const QString& message) const {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", m_program.toUtf8().constData(), message.toUtf8().constData(),
                 m_program.toUtf8().constData());
    return BadUsage;
}

int ToolCommandLine::failure(const QString& message) const {
    std::fprintf(stderr, "%s: %s\n", m_program.toUtf8().constData(), message.toUtf8().constData());
    return 1;
}

QString ToolCommandLine::helpText() const {
    // The toolkit lays out the option table within 80 columns; the description is ours to wrap.
    QString text = wrap(m_parser.helpText());
    // The toolkit names the program by the path it was started by; the help names it as it is installed.
    static const QRegularExpression usage(QStringLiteral("^Usage: \\S+"));
    text.replace(usage, QStringLiteral("Usage: ") + m_program);
    // wrap ends every split piece with a newline, so "a\n" comes back as "a\n\n". Trimming to one
    // newline leaves exactly one blank line before the exit statuses.
    while (text.endsWith(QStringLiteral("\n\n")))
        text.chop(1);
    return text + u'\n' + wrap(m_exitStatus);
}

QString ToolCommandLine::reasonOf(const QCommandLineParser& parser, const QStringList& arguments) {
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        const QString& name = unknown.first();
        // Written back as given: "--bogus", "-x".
        QString written = (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        // The parser reports names without dashes or value: for "--bogus=3" it gives "bogus", and
        // the loop finds "--bogus". In a cluster such as "-xy" an unknown x equals no whole
        // argument, so the "-x" built above stays.
        for (const QString& argument : arguments) {
            const QString bare = argument.section(u'=', 0, 0);
            if (bare.startsWith(u'-') && bare.mid(bare.startsWith(QStringLiteral("--")) ? 2 : 1) == name) {
                written = bare;
                break;
            }
        }
        return QStringLiteral("unknown option '%1'").arg(written);
    }
    const QString error = parser.errorText();
    // These patterns match the parser's English wording; any other text falls through to the
    // general clean-up below.
    static const QRegularExpression missing(QStringLiteral("^Missing value after '(.*)'\\.$"));
    static const QRegularExpression unexpected(QStringLiteral("^Unexpected value after '(.*)'\\.$"));
    if (const QRegularExpressionMatch match = missing.match(error); match.hasMatch())
        return QStringLiteral("%1 needs a value").arg(match.captured(1));
    if (const QRegularExpressionMatch match = unexpected.match(error); match.hasMatch())
        return QStringLiteral("%1 takes no value").arg(match.captured(1).section(u'=', 0, 0));
    QString reason = error;
    // Indexing the first character needs a non-empty string.
    if (!reason.isEmpty())
        reason[0] = reason.at(0).toLower();
    if (reason.endsWith(u'.'))
        reason.chop(1);
    return reason;
}

QString ToolCommandLine::wrap(const QString& text) {
    QString wrapped;
    for (const QString& paragraph : text.split(u'\n')) {
        // A line that fits keeps its own spacing (the columns of an option table).
        if (paragraph.size() <= 80) {
            wrapped += paragraph + u'\n';
            continue;
        }
        QString line;
        // Skipping empty parts folds runs of spaces, so a line that is too long loses its
        // indentation and column spacing.
        for (const QString& word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
            // The 1 counts the joining space: 74 characters plus a word of 5 make 80 and fit, a
            // word of 6 starts a new line. A single word over 80 is left whole on its own line.
            if (!line.isEmpty() && line.size() + 1 + word.size() > 80) {
                wrapped += line + u'\n';
                line.clear();
            }
            line += line.isEmpty() ? word : u' ' + word;
        }
        wrapped += line + u'\n';
    }
    return wrapped;
}
