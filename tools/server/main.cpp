// lumora-server: the reference update server. Serves the distributions of a store written by
// lumora-publish, takes logins and game-data uploads, and can misbehave on purpose for tests.
#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include "common/OpenFileLimit.h"
#include "common/PasswordHash.h"
#include "common/ToolCommandLine.h"
#include "common/ToolSystem.h"

#include "AccountBook.h"
#include "ClientAddressLimit.h"
#include "QuietConnections.h"
#include "ServerConfigFile.h"
#include "ServerContext.h"
#include "ServerLog.h"
#include "ServerOptions.h"
#include "SnapshotProvider.h"
#include "UpdateServer.h"

namespace {

// Returns the bad-usage status after printing, so a caller in main can end with "return
// usageError(...)". It is for mistakes in how the program was called; failure() below is for
// things that go wrong although the call was well formed.
int usageError(const QString& message) {
    std::fprintf(stderr, "lumora-server: %s\nTry 'lumora-server --help'.\n", message.toUtf8().constData());
    return ToolCommandLine::BadUsage;
}

// Status 1 and no hint at --help, because another spelling of the command would not cure an
// unreadable store or an address in use.
int failure(const QString& message) {
    std::fprintf(stderr, "lumora-server: %s\n", message.toUtf8().constData());
    return 1;
}

// Splits at the last colon, so an IPv6 host keeps its own: "[::1]:8087" becomes "[::1]" and
// "8087". The port is checked before the host, and *port is written only once both are good.
bool parseListen(const QString& text, QHostAddress* host, quint16* port) {
    const qsizetype colon = text.lastIndexOf(u':');
    // Catches two cases at once: -1 when there is no colon, and 0 when the host before it is
    // empty, as in ":8087".
    if (colon <= 0)
        return false;
    QString hostText = text.left(colon);
    // QHostAddress takes an IPv6 address without the brackets, so "[::1]" is cut down to "::1".
    if (hostText.startsWith(u'[') && hostText.endsWith(u']'))
        hostText = hostText.mid(1, hostText.size() - 2);
    bool ok = false;
    // The range has to be checked on the wide value: 65536 cast to quint16 would turn into 0,
    // which asks for a free port. An empty port text fails through `ok`.
    const uint value = text.mid(colon + 1).toUInt(&ok);
    if (!ok || value > 65535)
        return false;
    // No name is looked up. "localhost" is mapped by hand to the IPv4 loopback address and "*" to
    // all interfaces; anything else must be a literal address, so a host name such as "example" is
    // turned down.
    if (hostText.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        *host = QHostAddress(QHostAddress::LocalHost);
    else if (hostText == QLatin1String("*"))
        *host = QHostAddress(QHostAddress::Any);
    else if (!host->setAddress(hostText))
        return false;
    *port = static_cast<quint16>(value);
    return true;
}

// An option that was not given leaves *value alone and succeeds, so the caller puts the default
// there first. On failure *value is untouched too and *error is filled. The text must go on
// starting with "--name ", since badValue in main recognises the option by it.
bool parseCount(const QCommandLineParser& parser, const QCommandLineOption& option, qint64 min, qint64 max,
                qint64* value, QString* error) {
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    // Text after the digits, such as "10k", and numbers beyond 64 bits both clear `ok`, so they
    // get the same message as a value out of range.
    const qint64 v = parser.value(option).toLongLong(&ok);
    if (!ok || v < min || v > max) {
        *error = QStringLiteral("--%1 must be a whole number from %2 to %3")
                     .arg(option.names().first(), QString::number(min), QString::number(max));
        return false;
    }
    *value = v;
    return true;
}

} // namespace

// Runs in stages that build on each other: parse the command line, merge the config file into it,
// answer the calls that only print something, fill the options, load store and accounts, and only
// then listen. Whatever can be found wrong early ends the program before a socket is opened.
int main(int argc, char** argv) {
    // One heap for every thread: with one per thread, what thousands of sessions free on one worker is
    // kept there while another grows, and the peak is a good part higher for the same load.
    ToolSystem::useOneHeap();
    // Has to exist before QCoreApplication::arguments() is read and before the server's timers and
    // notifier are made.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumora-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Serves the distributions of a store written by lumora-publish."));
    ToolCommandLine commandLine(
        parser, QStringLiteral("lumora-server"),
        QStringLiteral("Exit status: 0 when stopped by SIGTERM or SIGINT (or after --hash-password), 1 when it "
                       "cannot start (the store, the accounts, the address; why on standard error), 2 on bad "
                       "usage."));
    // The value name is what makes an option take a value; flag() below leaves it out, so those
    // options can only be set or not set.
    const auto value = [](const char* name, const char* help, const char* valueName) {
        return QCommandLineOption(QString::fromLatin1(name), QString::fromLatin1(help), QString::fromLatin1(valueName));
    };
    const auto flag = [](const char* name, const char* help) {
        return QCommandLineOption(QString::fromLatin1(name), QString::fromLatin1(help));
    };
    const QCommandLineOption configOpt =
        value("config", "Read options from FILE (\"name = value\" lines); the command line wins.", "FILE");
    const QCommandLineOption storeOpt = value("store", "The store folder (required).", "DIR");
    const QCommandLineOption listenOpt =
        value("listen", "Address to listen on (default 127.0.0.1:8087; port 0 picks a free one).", "HOST:PORT");
    const QCommandLineOption uploadsOpt = value("uploads", "Where uploads are stored (default STORE/uploads).", "DIR");
    const QCommandLineOption accountsOpt = value("accounts", "The accounts file.", "FILE");
    const QCommandLineOption noAnonymousOpt = flag("no-anonymous", "Refuse the anonymous user.");
    const QCommandLineOption hashOpt =
        value("hash-password", "Print an accounts-file line for USER; the password is read from stdin.", "USER");
    // Read only in the --hash-password branch; a server start ignores it.
    const QCommandLineOption iterationsOpt = value("iterations", "PBKDF2 iterations for --hash-password.", "N");
    const QCommandLineOption threadsOpt = value("threads", "Worker threads (default 4).", "N");
    const QCommandLineOption maxLineOpt = value("max-line", "Longest request line in bytes (default 4096).", "N");
    const QCommandLineOption maxFilesOpt =
        value("max-files", "Most \"c\" requests before \"C\" (default 100000).", "N");
    const QCommandLineOption idleOpt =
        value("idle-timeout", "Seconds without traffic before a session ends (600).", "S");
    const QCommandLineOption maxUploadOpt = value("max-upload", "Largest compressed upload (64 MiB).", "BYTES");
    const QCommandLineOption maxExpandedOpt =
        value("max-upload-expanded", "Largest decompressed upload (256 MiB).", "BYTES");
    const QCommandLineOption maxSessionsOpt = value("max-sessions", "Most sessions at once (default 1000).", "N");
    const QCommandLineOption maxUnsentOpt =
        value("max-unsent", "Most bytes a session reads ahead of its client (default 2 MiB).", "BYTES");
    const QCommandLineOption requestTimeoutOpt =
        value("request-timeout", "Seconds to send a whole request line (default 10).", "S");
    const QCommandLineOption minRateOpt =
        value("min-rate", "Least bytes a second a client must read while a reply waits (default 512).", "BYTES");
    const QCommandLineOption minRateTimeOpt =
        value("min-rate-time", "Seconds over which --min-rate is measured (default 60).", "S");
    const QCommandLineOption maxPerAddressOpt =
        value("max-per-address", "Most sessions from one client address at once (default 32).", "N");
    const QCommandLineOption proxyProtocolOpt =
        flag("proxy-protocol", "Connections begin with a PROXY header (v1 or v2) naming the client.");
    // Misbehaviour for the client's tests.
    const QCommandLineOption chunkOpt = value("chunk", "Fault: send replies in pieces of N bytes.", "N");
    const QCommandLineOption chunkPauseOpt = value("chunk-pause", "Pause between pieces (default 5 ms).", "MS");
    const QCommandLineOption closeAfterOpt = value("close-after", "Fault: close after N bytes of a reply.", "N");
    const QCommandLineOption closeAfterRequestOpt =
        value("close-after-request", "Which replies --close-after cuts: D, P or C (default all).", "D|P|C");
    const QCommandLineOption corruptOpt = value("corrupt", "Fault: serve the block of NAME with wrong bytes.", "NAME");
    const QCommandLineOption wrongSizesOpt =
        flag("wrong-sizes", "Fault: announce size+1 and compressed size-1 in the file list.");
    const QCommandLineOption injectDOpt = flag("inject-d", "Fault: a \"D\" line in the middle of the file list.");
    const QCommandLineOption neverAnswerOpt = flag("never-answer", "Fault: read everything, answer nothing.");
    const QCommandLineOption badRecordOpt =
        flag("bad-record-line", "Fault: the first record's sizes line is \"1234\".");
    const QCommandLineOption oversizeListOpt =
        value("oversize-list", "Fault: answer \"P\" with N bytes of records and no end.", "N");
    const QCommandLineOption oversizeDistOpt =
        value("oversize-distributions", "Fault: answer \"D\" with N bytes of entries and no \"D\".", "N");
    const QCommandLineOption extraBytesOpt = value("extra-bytes", "Fault: N bytes after the blocks of \"C\".", "N");
    const QCommandLineOption evilNameOpt = value("evil-name", "Fault: an extra file-list record named NAME.", "NAME");
    const QCommandLineOption helpFaultsOpt =
        flag("help-faults", "Show the fault switches (for the client's tests) and exit.");
    parser.addOption(configOpt);
    parser.addOptions({storeOpt,          listenOpt,     uploadsOpt,     accountsOpt,      noAnonymousOpt,
                       hashOpt,           iterationsOpt, threadsOpt,     maxLineOpt,       maxFilesOpt,
                       idleOpt,           maxUploadOpt,  maxExpandedOpt, maxSessionsOpt,   maxUnsentOpt,
                       requestTimeoutOpt, minRateOpt,    minRateTimeOpt, maxPerAddressOpt, proxyProtocolOpt,
                       helpFaultsOpt});
    // The fault switches work as ever, but a production server's help does not offer them.
    const QList<QCommandLineOption> faultOpts = {
        chunkOpt,       chunkPauseOpt, closeAfterOpt,   closeAfterRequestOpt, corruptOpt,    wrongSizesOpt, injectDOpt,
        neverAnswerOpt, badRecordOpt,  oversizeListOpt, oversizeDistOpt,      extraBytesOpt, evilNameOpt};
    // Each option is copied on purpose: only the copy given to the main parser is hidden.
    // faultOpts itself stays visible, and --help-faults relies on that to print the list.
    for (QCommandLineOption hidden : faultOpts) {
        hidden.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(hidden);
    }

    // This first pass sees the command line alone. It is needed to find --config, whose contents
    // then go into a second pass.
    if (!commandLine.parse(QCoreApplication::arguments()))
        return ToolCommandLine::BadUsage;
    if (commandLine.answeredHelpOrVersion())
        return 0;
    // Answered before the config file is read and before --store is demanded, so it works with no
    // other option.
    if (parser.isSet(helpFaultsOpt)) {
        // A parser of its own, holding just the fault switches, so the help text lists them
        // without the ordinary options.
        QCommandLineParser faultParser;
        faultParser.setApplicationDescription(
            QStringLiteral("Fault switches: the server misbehaves on purpose, for the client's tests. Never use "
                           "them in production."));
        faultParser.addOptions(faultOpts);
        std::fputs(ToolCommandLine::wrap(faultParser.helpText()).toUtf8().constData(), stdout);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));

    // The file's settings go before the command line's, so that an option given on both takes the latter.
    ServerConfigFile config;
    // Names that only the file sets. An option given in both places is left out, because the
    // command line's value is the one in force and the file must not be blamed for it.
    QStringList fromConfig;
    if (parser.isSet(configOpt)) {
        QString configError;
        const ServerConfigFile::Result read = config.read(parser.value(configOpt), &configError);
        // A file that cannot be read ends with status 1, one with bad contents with status 2, in
        // line with the exit statuses in the help.
        if (read == ServerConfigFile::Result::Unreadable)
            return failure(configError);
        if (read == ServerConfigFile::Result::Malformed)
            return usageError(configError);
        // Must run before the merged parse below: after that, isSet() would be true for the file's
        // options as well and fromConfig would stay empty.
        for (const QString& name : config.names()) {
            if (!parser.isSet(name))
                fromConfig << name;
        }
        const QStringList arguments = QCoreApplication::arguments();
        // The program name stays first because parse() skips the first entry. value() returns the
        // last occurrence: with threads 2 in the file and --threads 8 on the command line, it
        // gives 8. Options read with values(), such as --corrupt, collect what both sources give
        // instead.
        const QStringList merged = QStringList{arguments.first()} + config.arguments() + arguments.mid(1);
        // parse() replaces the results of the first pass, so every isSet() and value() from here
        // on sees the merged list.
        if (!parser.parse(merged))
            return usageError(ToolCommandLine::reasonOf(parser, merged));
    }
    // A bad value read from the file names the file.
    const auto badValue = [&](const QString& message) {
        // Finds the option by the start of the message. The space after the name matters: without
        // it, "max-upload" would also match a message about "--max-upload-expanded".
        for (const QString& name : std::as_const(fromConfig)) {
            if (message.startsWith(QStringLiteral("--") + name + u' '))
                return usageError(message + QStringLiteral(" (set in %1)").arg(config.path()));
        }
        return usageError(message);
    };

    QString error;
    // Handled ahead of the --store check, so accounts can be prepared on a machine that has no
    // store.
    if (parser.isSet(hashOpt)) {
        qint64 iterations = PasswordHash::kDefaultIterations;
        // The upper limit of 100000000 fits an int, which the cast in the makeLine call depends
        // on.
        if (!parseCount(parser, iterationsOpt, 1, 100000000, &iterations, &error))
            return badValue(error);
        const QString user = parser.value(hashOpt);
        if (!PasswordHash::isValidUserName(user))
            return badValue(QStringLiteral("a user name must be printable text without \":\""));
        const QByteArray password = ToolSystem::readPassword();
        if (password.isEmpty())
            return failure(QStringLiteral("no password given on standard input"));
        const QByteArray line = PasswordHash::makeLine(user, password, static_cast<int>(iterations));
        if (line.isEmpty())
            return failure(QStringLiteral("could not hash the password"));
        // The line goes to standard output while the failures above go to standard error, so the
        // output can be appended to an accounts file.
        std::fprintf(stdout, "%s\n", line.constData());
        return 0;
    }

    ServerOptions options;
    // The empty value is refused as well, because QDir("") means the current directory and the
    // server would quietly take that as its store.
    if (!parser.isSet(storeOpt) || parser.value(storeOpt).isEmpty())
        return badValue(QStringLiteral("--store DIR is required"));
    options.store = QDir(parser.value(storeOpt)).absolutePath();
    // Without --uploads the folder lies inside the store: /srv/store gives /srv/store/uploads.
    options.uploads = parser.isSet(uploadsOpt) ? QDir(parser.value(uploadsOpt)).absolutePath()
                                               : options.store + QStringLiteral("/uploads");
    options.accounts = parser.value(accountsOpt);
    options.allowAnonymous = !parser.isSet(noAnonymousOpt);
    if (parser.isSet(listenOpt) && !parseListen(parser.value(listenOpt), &options.host, &options.port))
        return badValue(QStringLiteral("--listen needs HOST:PORT, e.g. 127.0.0.1:8087"));

    // parseCount writes a qint64 but these options are ints, so they pass through wide copies.
    // Each copy starts with the default, which therefore comes back unchanged when the option is
    // absent.
    qint64 threads = options.threads;
    qint64 maxFiles = options.maxFiles;
    qint64 maxSessions = options.maxSessions;
    qint64 chunkPause = options.faults.chunkPauseMs;
    qint64 maxPerAddress = options.maxPerAddress;
    // A reference, so what is written to `faults` below lands in options.faults.
    FaultOptions& faults = options.faults;
    // The chain stops at the first bad option, so `error` describes that one. A new option stored
    // in an int needs an upper limit that fits an int, since the casts below do not check again.
    const bool countsOk =
        parseCount(parser, threadsOpt, 1, 64, &threads, &error) &&
        parseCount(parser, maxLineOpt, 16, 16 << 20, &options.maxLine, &error) &&
        parseCount(parser, maxFilesOpt, 1, 100000000, &maxFiles, &error) &&
        parseCount(parser, maxUploadOpt, 1, qint64(1) << 40, &options.maxUpload, &error) &&
        parseCount(parser, maxExpandedOpt, 1, qint64(1) << 40, &options.maxUploadExpanded, &error) &&
        parseCount(parser, maxSessionsOpt, 1, 1000000, &maxSessions, &error) &&
        parseCount(parser, maxUnsentOpt, 64 * 1024, qint64(1) << 30, &options.maxUnsent, &error) &&
        parseCount(parser, minRateOpt, 0, qint64(1) << 30, &options.minRate, &error) &&
        parseCount(parser, maxPerAddressOpt, 1, 1000000, &maxPerAddress, &error) &&
        parseCount(parser, chunkOpt, 1, qint64(1) << 30, &faults.chunk, &error) &&
        parseCount(parser, chunkPauseOpt, 0, 10000, &chunkPause, &error) &&
        parseCount(parser, closeAfterOpt, 0, qint64(1) << 40, &faults.closeAfter, &error) &&
        parseCount(parser, oversizeListOpt, 1, qint64(1) << 40, &faults.oversizeList, &error) &&
        parseCount(parser, oversizeDistOpt, 1, qint64(1) << 40, &faults.oversizeDistributions, &error) &&
        parseCount(parser, extraBytesOpt, 1, qint64(1) << 40, &faults.extraBytes, &error);
    if (!countsOk)
        return badValue(error);
    options.threads = static_cast<int>(threads);
    options.maxFiles = static_cast<int>(maxFiles);
    options.maxSessions = static_cast<int>(maxSessions);
    options.maxPerAddress = static_cast<int>(maxPerAddress);
    options.proxyProtocol = parser.isSet(proxyProtocolOpt);
    faults.chunkPauseMs = static_cast<int>(chunkPause);
    if (parser.isSet(idleOpt)) {
        bool ok = false;
        const double seconds = parser.value(idleOpt).toDouble(&ok);
        if (!ok || seconds <= 0 || seconds > 86400 * 7)
            return badValue(QStringLiteral("--idle-timeout must be a number of seconds"));
        // Fractions are allowed: 0.25 becomes 250 ms. The cast drops what is below a millisecond,
        // so 0.0001 would become 0 and is lifted to 1. The largest value, seven days, is 604800000
        // ms and still fits an int.
        options.idleTimeoutMs = std::max(1, static_cast<int>(seconds * 1000));
    }
    // The same conversion for the shorter timeouts, with a limit of one day instead of seven. An
    // absent option counts as success and keeps the default in *ms; the message for a bad one is
    // left to the caller, which knows the option's name.
    const auto seconds = [&](const QCommandLineOption& option, int* ms) {
        if (!parser.isSet(option))
            return true;
        bool ok = false;
        const double given = parser.value(option).toDouble(&ok);
        if (!ok || given <= 0 || given > 86400)
            return false;
        *ms = std::max(1, static_cast<int>(given * 1000));
        return true;
    };
    if (!seconds(requestTimeoutOpt, &options.requestTimeoutMs))
        return badValue(QStringLiteral("--request-timeout must be a number of seconds"));
    if (!seconds(minRateTimeOpt, &options.minRateTimeMs))
        return badValue(QStringLiteral("--min-rate-time must be a number of seconds"));
    // The kinds can be written together, separated by commas or given by repeating the option:
    // "DP", "D,P" and two options with D and P all collect the same letters.
    for (const QString& kind : parser.values(closeAfterRequestOpt)) {
        for (const QChar c : kind) {
            if (c != u'D' && c != u'P' && c != u'C' && c != u',')
                return badValue(QStringLiteral("--close-after-request takes D, P or C"));
            if (c != u',')
                faults.closeAfterRequests += c;
        }
    }
    // A negative closeAfter means that --close-after was not given. Zero is a real setting, so the
    // test must not be for "not positive".
    if (!faults.closeAfterRequests.isEmpty() && faults.closeAfter < 0)
        return badValue(QStringLiteral("--close-after-request needs --close-after N"));
    faults.corrupt = parser.values(corruptOpt);
    faults.evilNames = parser.values(evilNameOpt);
    // A line feed inside the name would split the extra record's name over two lines of the file
    // list.
    for (const QString& name : std::as_const(faults.evilNames)) {
        if (name.isEmpty() || name.contains(u'\n'))
            return badValue(QStringLiteral("--evil-name must be one non-empty line"));
    }
    faults.wrongSizes = parser.isSet(wrongSizesOpt);
    faults.injectD = parser.isSet(injectDOpt);
    faults.neverAnswer = parser.isSet(neverAnswerOpt);
    faults.badRecordLine = parser.isSet(badRecordOpt);

    // The provider keeps its own copy of the fault options, so all of them must be set by now; a
    // switch assigned further down would not reach the snapshots. Loading here also means that a
    // store that cannot be read ends the program instead of leaving a server with nothing to
    // offer.
    SnapshotProvider snapshots(options.store, options.faults);
    if (!snapshots.loadInitial(&error))
        return failure(QStringLiteral("cannot read the store: ") + error);
    AccountBook accounts(options.accounts);
    if (!accounts.load(&error))
        return failure(error);
    // mkpath also succeeds when the folder is already there, so a restart passes.
    if (!QDir().mkpath(options.uploads))
        return failure(QStringLiteral("cannot create the uploads folder %1").arg(options.uploads));

    // The counters are atomic because the main thread and the workers share them: takeConnection
    // raises sessionCount, and the trim timer resets endedSinceTrim. They and the objects below
    // are declared before `server`, so they are destroyed after it and outlive its worker threads.
    std::atomic<quint64> uploadSequence{0};
    std::atomic<int> sessionCount{0};
    std::atomic<int> endedSinceTrim{0};
    ClientAddressLimit addresses(options.maxPerAddress);
    QuietConnections quiet;
    // Holds pointers only, and UpdateServer copies it, so each one must be set before the server
    // is constructed. main does not change the options after this point, while other threads may
    // be reading them.
    ServerContext context;
    context.options = &options;
    context.snapshots = &snapshots;
    context.accounts = &accounts;
    context.uploadSequence = &uploadSequence;
    context.sessionCount = &sessionCount;
    context.addresses = &addresses;
    context.quiet = &quiet;
    context.endedSinceTrim = &endedSinceTrim;

    // A session holds its socket and, while it streams, a block file.
    const qint64 openFiles = OpenFileLimit::raiseToMaximum();
    // Counts two files per session and 64 on top: 1000 sessions need 2064. A negative result skips
    // the check. It is only a warning, because the server can run with less: when descriptors run
    // out, acceptPending pauses and tries again.
    if (openFiles >= 0 && openFiles < 2 * qint64(options.maxSessions) + 64) {
        ServerLog::line(QStringLiteral("only %1 open files are allowed, fewer than %2 sessions need; raise the limit "
                                       "(LimitNOFILE in the service, ulimit -n) or lower --max-sessions")
                            .arg(QString::number(openFiles), QString::number(options.maxSessions)));
    }

    // The constructor already starts the worker threads. If one of the steps below fails and
    // returns, the destructor calls shutdown(), which ends and joins them.
    UpdateServer server(context, options.threads);
    // Qt passes the backlog on when it starts listening, so a call after open() would have no
    // effect.
    server.setListenBacklogSize(1024);
    // Clients can connect from here on, but nothing is accepted until exec() runs the event loop;
    // until then they wait in the kernel's queue.
    if (!server.open(options.host, options.port)) {
        return failure(QStringLiteral("cannot listen on %1:%2: %3")
                           .arg(options.host.toString(), QString::number(options.port), server.errorString()));
    }

    QString stopError;
    // quit() makes exec() return 0, which gives the exit status that the help promises for SIGTERM
    // and SIGINT.
    if (!ToolSystem::onStopRequest(
            &app, [] { QCoreApplication::quit(); }, &stopError))
        return failure(QStringLiteral("cannot set up signal handling: ") + stopError);

    // Asked of the server, not taken from the options: with port 0 only the listening socket knows
    // which port it got.
    const QHostAddress address = server.serverAddress();
    // An IPv6 address gets its brackets back, so the printed "[::1]:8087" has the form that
    // --listen accepts.
    const QString host =
        address.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + address.toString() + u']' : address.toString();
    std::fprintf(stdout, "listening on %s:%u\n", host.toUtf8().constData(), unsigned(server.serverPort()));
    // Standard output is buffered when it goes to a pipe or a file. Without the flush, a program
    // that started the server and waits for this line to learn the port would not see it while
    // exec() runs.
    std::fflush(stdout);

    // The main thread's loop drives the accept notifier and the retry and trim timers; the
    // sessions run on the worker threads.
    const int rc = QCoreApplication::exec();
    // Must be called from this thread while the workers' event loops still run, as it waits for
    // each worker to end its sessions before it stops the threads. The destructor calls it again,
    // which returns at once.
    server.shutdown();
    return rc;
}
