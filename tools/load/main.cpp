// lumora-load: many update sessions at once against a server or a load balancer in front of servers,
// every byte checked against the store the servers serve. Used by the scale test and the server benchmark.
#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>

#include "common/OpenFileLimit.h"
#include "common/ToolCommandLine.h"

#include "LoadRun.h"

namespace {

int usageError(const QString& message) {
    std::fprintf(stderr, "lumora-load: %s\nTry 'lumora-load --help'.\n", message.toUtf8().constData());
    return ToolCommandLine::BadUsage;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumora-load"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs many update sessions at once and checks every byte against the store. Prints one summary line."));
    ToolCommandLine commandLine(parser, QStringLiteral("lumora-load"),
                                QStringLiteral("Exit status: 0 when every session got every byte right, 1 when one "
                                               "did not, 2 on bad usage."));
    const QCommandLineOption serverOpt(QStringLiteral("server"), QStringLiteral("Where to connect (required)."),
                                       QStringLiteral("HOST:PORT"));
    const QCommandLineOption storeOpt(QStringLiteral("store"),
                                      QStringLiteral("The store the server serves, to check against (required)."),
                                      QStringLiteral("DIR"));
    const QCommandLineOption sessionsOpt(QStringLiteral("sessions"), QStringLiteral("Sessions at once (100)."),
                                         QStringLiteral("N"), QStringLiteral("100"));
    const QCommandLineOption distributionsOpt(QStringLiteral("distributions"),
                                              QStringLiteral("Distribution numbers the sessions take in turn (1)."),
                                              QStringLiteral("N,M,..."), QStringLiteral("1"));
    const QCommandLineOption timeoutOpt(QStringLiteral("timeout"), QStringLiteral("Seconds for the whole run (300)."),
                                        QStringLiteral("S"), QStringLiteral("300"));
    const QCommandLineOption midwayOpt(
        QStringLiteral("midway"),
        QStringLiteral("A shell command (a re-publish) run when the first half of the sessions has its lists; the "
                       "second half must then see a newer version."),
        QStringLiteral("COMMAND"));
    const QCommandLineOption nonReadingOpt(
        QStringLiteral("non-reading"),
        QStringLiteral("Also hold N connections that ask for every block and read nothing (0)."), QStringLiteral("N"),
        QStringLiteral("0"));
    const QCommandLineOption slowBytesOpt(
        QStringLiteral("slow-bytes"),
        QStringLiteral("Also hold N connections that ask for every block and read 64 bytes a second (0)."),
        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption oneByteOpt(QStringLiteral("one-byte"),
                                        QStringLiteral("Also hold N connections that send one byte and wait (0)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption holdOpt(QStringLiteral("hold"),
                                     QStringLiteral("With --sessions 0: seconds the connections above stay open (10)."),
                                     QStringLiteral("S"), QStringLiteral("10"));
    parser.addOptions({serverOpt, storeOpt, sessionsOpt, distributionsOpt, timeoutOpt, midwayOpt, nonReadingOpt,
                       slowBytesOpt, oneByteOpt, holdOpt});
    if (!commandLine.parse(QCoreApplication::arguments()))
        return ToolCommandLine::BadUsage;
    if (commandLine.answeredHelpOrVersion())
        return 0;

    LoadOptions options;
    const QString server = parser.value(serverOpt);
    const qsizetype colon = server.lastIndexOf(u':');
    bool ok = false;
    const uint port = colon > 0 ? server.mid(colon + 1).toUInt(&ok) : 0;
    if (!ok || port == 0 || port > 65535)
        return usageError(QStringLiteral("--server needs HOST:PORT"));
    options.host = server.left(colon);
    options.port = static_cast<quint16>(port);
    options.store = parser.value(storeOpt);
    if (options.store.isEmpty())
        return usageError(QStringLiteral("--store DIR is required"));
    const int sessions = parser.value(sessionsOpt).toInt(&ok);
    if (!ok || sessions < 0 || sessions > 20000)
        return usageError(QStringLiteral("--sessions must be a whole number from 0 to 20000"));
    options.sessions = sessions;
    options.distributions.clear();
    for (const QString& part : parser.value(distributionsOpt).split(u',')) {
        const int number = part.trimmed().toInt(&ok);
        if (!ok || number < 0)
            return usageError(QStringLiteral("--distributions takes numbers separated by commas"));
        options.distributions << number;
    }
    const int timeout = parser.value(timeoutOpt).toInt(&ok);
    if (!ok || timeout < 1 || timeout > 86400)
        return usageError(QStringLiteral("--timeout must be a number of seconds"));
    options.timeoutMs = timeout * 1000;
    options.midwayCommand = parser.value(midwayOpt);
    const auto count = [&](const QCommandLineOption& option, int* out) {
        const int n = parser.value(option).toInt(&ok);
        if (!ok || n < 0 || n > 20000)
            return false;
        *out = n;
        return true;
    };
    if (!count(nonReadingOpt, &options.nonReading) || !count(slowBytesOpt, &options.slowReading) ||
        !count(oneByteOpt, &options.oneByte))
        return usageError(QStringLiteral("--non-reading, --slow-bytes and --one-byte take 0 to 20000"));
    const double hold = parser.value(holdOpt).toDouble(&ok);
    if (!ok || hold < 0 || hold > 3600)
        return usageError(QStringLiteral("--hold must be a number of seconds up to 3600"));
    options.holdMs = static_cast<int>(hold * 1000);
    const int hostile = options.nonReading + options.slowReading + options.oneByte;
    if (sessions == 0 && hostile == 0)
        return usageError(QStringLiteral("--sessions 0 needs hostile connections"));

    // A socket per session, and Qt's own descriptors besides.
    const qint64 limit = OpenFileLimit::raiseTo(qint64(sessions) + hostile + 256);
    if (limit >= 0 && limit < qint64(sessions) + hostile + 64)
        std::fprintf(stderr, "lumora-load: only %lld open files allowed; some sessions may fail to connect\n",
                     static_cast<long long>(limit));
    LoadRun run(options);
    return run.exec() ? 0 : 1;
}
