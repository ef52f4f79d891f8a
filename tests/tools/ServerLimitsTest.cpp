// The reference server's limits against broken and hostile clients: requests that never end, clients that
// read too slowly or not at all, too many sessions from one address (also behind a load balancer that
// names the client in a PROXY header), and a server that is full.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include "support/ReferenceServer.h"

#include "WireClient.h"

namespace {

const QByteArray kBusy = "busy: the server is busy, try again in a minute\n";

const QMap<QString, QByteArray>& smallFiles() {
    static const QMap<QString, QByteArray> files{
        {QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.toc"), "## Title: Alpha\n"},
        {QStringLiteral("Lumora.txt"), "Lumora-r1234 | 2026-12-20\n"},
    };
    return files;
}

qint64 residentKilobytes(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// A connection that sends its request and never reads (a socket of our own: Qt's would read into memory
// whenever events run).
class NonReadingClient {
public:
    NonReadingClient(quint16 port, const QByteArray& request) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int size = 16 * 1024;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_ok = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
               ::send(m_fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size();
    }
    ~NonReadingClient() { ::close(m_fd); }
    NonReadingClient(const NonReadingClient&) = delete;
    NonReadingClient& operator=(const NonReadingClient&) = delete;
    bool ok() const { return m_ok; }

private:
    int m_fd = -1;
    bool m_ok = false;
};

class ServerLimitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.publish(1, QStringLiteral("Full"), smallFiles())) << server.lastOutput().toStdString();
    }
    void startServer(const QStringList& args) { ASSERT_TRUE(server.start(args)) << server.lastOutput().toStdString(); }
    bool logContains(const QString& text) { return server.waitForLog(text, 5000); }
    // A session that has asked for the distribution list and got it.
    bool served(WireClient& client) { return client.distributionList().endsWith("\nD\n1\n"); }

    ReferenceServer server;
};

TEST_F(ServerLimitsTest, ARequestMustArriveWholeInTimeButTheClientMayWaitBetweenRequests) {
    startServer({QStringLiteral("--request-timeout"), QStringLiteral("0.4"), QStringLiteral("--idle-timeout"),
                 QStringLiteral("30")});
    WireClient silent;
    WireClient oneByte;
    WireClient between;
    ASSERT_TRUE(silent.connectTo(server.host(), server.port()));
    ASSERT_TRUE(oneByte.connectTo(server.host(), server.port()));
    ASSERT_TRUE(between.connectTo(server.host(), server.port()));
    oneByte.send("D");
    ASSERT_TRUE(served(between));
    EXPECT_TRUE(silent.waitClosed(5000));
    EXPECT_TRUE(oneByte.waitClosed(5000));
    EXPECT_TRUE(logContains(QStringLiteral("result=closed: no whole request within 0.4 s")));
    // The time between two requests is the idle time-out's: a second request long after the first is served.
    QThread::msleep(800);
    ASSERT_TRUE(between.isOpen());
    EXPECT_TRUE(served(between));
}

TEST_F(ServerLimitsTest, AClientThatReadsTooSlowlyIsClosedAndOneThatReadsNothingHoldsLittle) {
    QRandomGenerator random(11);
    QByteArray big(8 << 20, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32*>(big.data()), big.size() / 4);
    // Many small blocks, as a real distribution has: they are the ones read ahead of the socket.
    QMap<QString, QByteArray> files;
    for (int i = 0; i < 1024; ++i)
        files.insert(QStringLiteral("Interface\\AddOns\\Many\\F%1.bin").arg(i), big.mid(qsizetype(i) * 8192, 8192));
    ASSERT_TRUE(server.publish(2, QStringLiteral("Many"), files, {QStringLiteral("--level"), QStringLiteral("1")}))
        << server.lastOutput().toStdString();
    startServer({QStringLiteral("--min-rate"), QStringLiteral("1000000"), QStringLiteral("--min-rate-time"),
                 QStringLiteral("0.5"), QStringLiteral("--max-per-address"), QStringLiteral("100")});
    QByteArray request = "D\nP 2\n";
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        request += "c\n" + it.key().toUtf8() + '\n';
    request += "C\n";
    const qint64 before = residentKilobytes(server.processId());
    std::vector<std::unique_ptr<NonReadingClient>> stalled;
    for (int i = 0; i < 24; ++i) {
        stalled.push_back(std::make_unique<NonReadingClient>(server.port(), request));
        ASSERT_TRUE(stalled.back()->ok());
    }
    QThread::msleep(300);
    // Each reply is 8 MB; what the server holds for a client that reads nothing is its read-ahead window
    // at most, not the reply.
    const qint64 grown = residentKilobytes(server.processId()) - before;
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' allocator keeps freed blocks in quarantine and shadows each byte, so what it holds
    // says nothing of the server's bound there; the closing of the slow client below still counts.
    Q_UNUSED(grown);
#else
    EXPECT_LT(grown, 48 * 1024) << grown << " KB for 24 stalled clients";
#endif
    QElapsedTimer clock;
    clock.start();
    const QString slow = QStringLiteral("slower than 1000000 bytes a second");
    while (server.serverLog().count(slow) < 24 && clock.elapsed() < 10000)
        server.waitForLog(QStringLiteral("session #"), 100);
    EXPECT_EQ(server.serverLog().count(slow), 24) << server.serverLog().toStdString();
}

TEST_F(ServerLimitsTest, OneAddressGetsItsShareOfSessionsAndThenTheBusyLine) {
    startServer({QStringLiteral("--max-per-address"), QStringLiteral("2")});
    WireClient first;
    WireClient second;
    WireClient third;
    WireClient elsewhere;
    ASSERT_TRUE(first.connectTo(server.host(), server.port()));
    ASSERT_TRUE(second.connectTo(server.host(), server.port()));
    ASSERT_TRUE(served(first));
    ASSERT_TRUE(served(second));
    ASSERT_TRUE(third.connectTo(server.host(), server.port()));
    third.send("D\n");
    EXPECT_EQ(third.readToClose(5000), kBusy);
    EXPECT_TRUE(logContains(QStringLiteral("result=refused: 2 sessions from 127.0.0.1 are running")));
    ASSERT_TRUE(elsewhere.connectFrom(QStringLiteral("127.0.0.2"), server.host(), server.port()));
    EXPECT_TRUE(served(elsewhere));
    // A session that ends gives its place back.
    first.close();
    ASSERT_TRUE(server.waitForLog(QStringLiteral("requests=D in="), 5000));
    QThread::msleep(100);
    WireClient again;
    ASSERT_TRUE(again.connectTo(server.host(), server.port()));
    EXPECT_TRUE(served(again));
}

QByteArray proxyV2(const quint8 (&source)[4], quint16 port) {
    QByteArray header("\r\n\r\n\0\r\nQUIT\n", 12);
    header += char(0x21); // version 2, PROXY
    header += char(0x11); // TCP over IPv4
    header += char(0);
    header += char(12);
    header.append(reinterpret_cast<const char*>(source), 4);
    header += QByteArray("\x7f\x00\x00\x01", 4);
    header += char(port >> 8);
    header += char(port & 0xff);
    header += char(0x1f);
    header += char(0x97);
    return header;
}

TEST_F(ServerLimitsTest, ThePROXYHeaderNamesTheClientThatIsCounted) {
    startServer({QStringLiteral("--proxy-protocol"), QStringLiteral("--max-per-address"), QStringLiteral("1")});
    static const quint8 v2Source[4] = {203, 0, 113, 9};
    struct Case {
        const char* what;
        QByteArray header;
        const char* logged;
    };
    const Case cases[] = {
        {"v1 IPv4", "PROXY TCP4 198.51.100.7 127.0.0.1 40001 8087\r\n", "198.51.100.7:40001 via 127.0.0.1:"},
        {"v1 IPv6", "PROXY TCP6 2001:db8::5 ::1 40002 8087\r\n", "[2001:db8::5]:40002 via 127.0.0.1:"},
        {"v2 IPv4", proxyV2(v2Source, 40003), "203.0.113.9:40003 via 127.0.0.1:"},
    };
    std::vector<std::unique_ptr<WireClient>> held;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        held.push_back(std::make_unique<WireClient>());
        ASSERT_TRUE(held.back()->connectTo(server.host(), server.port()));
        // The header and the first request may come in one piece.
        held.back()->send(c.header + "D\n");
        EXPECT_TRUE(held.back()
                        ->readUntil([](const QByteArray& got) { return got.endsWith("\nD\n1\n"); })
                        .endsWith("\nD\n1\n"));
        // The same client again, through the same balancer: over its limit of one.
        WireClient again;
        ASSERT_TRUE(again.connectTo(server.host(), server.port()));
        again.send(c.header + "D\n");
        EXPECT_EQ(again.readToClose(5000), kBusy);
    }
    for (const auto& client : held)
        client->close();
    for (const Case& c : cases)
        EXPECT_TRUE(logContains(QString::fromLatin1(c.logged))) << c.what;

    // A balancer's own check names no client: the connection's address counts.
    WireClient check;
    ASSERT_TRUE(check.connectTo(server.host(), server.port()));
    check.send("PROXY UNKNOWN\r\nD\n");
    EXPECT_TRUE(check.readUntil([](const QByteArray& got) { return got.endsWith("\nD\n1\n"); }).endsWith("\nD\n1\n"));
    // Without the header the connection is not one of the balancer's.
    const QByteArray bad[] = {"D\n", "PROXY TCP4 not-an-address 127.0.0.1 1 2\r\nD\n",
                              "PROXY TCP4 " + QByteArray(120, '1') + "\r\n"};
    for (const QByteArray& bytes : bad) {
        WireClient plain;
        ASSERT_TRUE(plain.connectFrom(QStringLiteral("127.0.0.3"), server.host(), server.port()));
        plain.send(bytes);
        EXPECT_EQ(plain.readToClose(5000), QByteArray()) << bytes.constData();
    }
    EXPECT_TRUE(logContains(QStringLiteral("does not begin with a PROXY header")));
}

TEST_F(ServerLimitsTest, AFullServerDropsTheLongestSilentConnectionAndElseSendsTheBusyLine) {
    startServer({QStringLiteral("--max-sessions"), QStringLiteral("3")});
    WireClient silent[3];
    for (WireClient& client : silent) {
        ASSERT_TRUE(client.connectTo(server.host(), server.port()));
        QThread::msleep(20); // in this order
    }
    WireClient real;
    ASSERT_TRUE(real.connectTo(server.host(), server.port()));
    EXPECT_TRUE(served(real));
    EXPECT_TRUE(silent[0].waitClosed(5000));
    EXPECT_TRUE(silent[1].isOpen());
    EXPECT_TRUE(logContains(QStringLiteral("while every session was taken")));
    // Every session has asked for something: the next connection is refused with the busy line.
    ASSERT_TRUE(served(silent[1]) && served(silent[2]));
    WireClient over;
    ASSERT_TRUE(over.connectTo(server.host(), server.port()));
    over.send("D\n");
    EXPECT_EQ(over.readToClose(5000), kBusy);
    EXPECT_TRUE(logContains(QStringLiteral("result=refused: 3 sessions are running")));
}

TEST_F(ServerLimitsTest, TheSettingsAreCheckedAndReadFromTheConfigurationFile) {
    const struct {
        QStringList args;
        const char* message;
    } bad[] = {
        {{QStringLiteral("--max-unsent"), QStringLiteral("100")}, "--max-unsent must be a whole number"},
        {{QStringLiteral("--request-timeout"), QStringLiteral("0")}, "--request-timeout must be a number"},
        {{QStringLiteral("--min-rate-time"), QStringLiteral("x")}, "--min-rate-time must be a number"},
        {{QStringLiteral("--max-per-address"), QStringLiteral("0")}, "--max-per-address must be a whole number"},
    };
    for (const auto& c : bad) {
        QByteArray err;
        const int rc = ReferenceServer::runTool(QStringLiteral("lumora-server"),
                                                QStringList{QStringLiteral("--store"), server.storePath()} + c.args,
                                                nullptr, &err);
        EXPECT_EQ(rc, 2) << c.message;
        EXPECT_TRUE(err.contains(c.message)) << err.constData();
    }
    const QString config = server.scratchPath() + QStringLiteral("/limits.conf");
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("max-per-address = 1\nproxy-protocol = yes\nrequest-timeout = 5\nmin-rate = 10\n"
               "min-rate-time = 30\nmax-unsent = 1048576\n");
    file.close();
    startServer({QStringLiteral("--config"), config});
    WireClient proxied;
    ASSERT_TRUE(proxied.connectTo(server.host(), server.port()));
    proxied.send("PROXY TCP4 198.51.100.1 127.0.0.1 1000 8087\r\nD\n");
    EXPECT_TRUE(proxied.readUntil([](const QByteArray& got) { return got.endsWith("\nD\n1\n"); }).endsWith("\nD\n1\n"));
    WireClient second;
    ASSERT_TRUE(second.connectTo(server.host(), server.port()));
    second.send("PROXY TCP4 198.51.100.1 127.0.0.1 1001 8087\r\nD\n");
    EXPECT_EQ(second.readToClose(5000), kBusy);
}

} // namespace
