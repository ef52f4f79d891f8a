// The reference server over loopback, through a plain socket: every request, the bounds, logins,
// uploads, the fault switches and concurrent sessions.
#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include "common/BlockCompressor.h"
#include "common/DistributionStore.h"
#include "common/Md5Digest.h"
#include "common/StreamInflater.h"
#include "support/ReferenceServer.h"

#include "WireClient.h"

namespace {

// The count is of functions, and each takes three lines: luaText(400, "alpha") has 1200 lines,
// beginning with "local function alpha0(frame)". The repetition makes it compress well.
QByteArray luaText(int lines, const char* tag) {
    QByteArray text;
    for (int i = 0; i < lines; ++i)
        text += "local function " + QByteArray(tag) + QByteArray::number(i) +
                "(frame)\n    return frame:GetWidth() * " + QByteArray::number(i % 7) + "\nend\n";
    return text;
}

// Tests rely on there being five files and on their place in the served list: 0 Alpha.lua, 1
// Alpha.toc, 2 Beta.toc, 3 enUS.lua, 4 Lumora.txt. Adding or renaming a file shifts the indexes
// they use.
const QMap<QString, QByteArray>& fullFiles() {
    static const QMap<QString, QByteArray> files{
        {QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.toc"), "## Interface: 30300\n## Title: Alpha\nAlpha.lua\n"},
        {QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.lua"), luaText(400, "alpha")},
        {QStringLiteral("Interface\\AddOns\\Beta\\Beta.toc"), "## Title: Beta\n## Dependencies: Alpha\n"},
        {QStringLiteral("Interface\\AddOns\\Beta\\Locales\\enUS.lua"), luaText(50, "beta")},
        {QStringLiteral("Lumora.txt"), "Lumora-r1234 | 2026-12-20\n"},
    };
    return files;
}

// Both names also exist in fullFiles() but with other contents, so a test can tell from the bytes
// which distribution a block came from. In the served list Alpha.toc is 0 and Lumora.txt is 1.
const QMap<QString, QByteArray>& liteFiles() {
    static const QMap<QString, QByteArray> files{
        {QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.toc"), "## Interface: 30300\n## Title: Alpha Lite\n"},
        {QStringLiteral("Lumora.txt"), "Lumora-r1234 | lite\n"},
    };
    return files;
}

QStringList sortedNames(const QMap<QString, QByteArray>& files) {
    QStringList names = files.keys();
    // QMap sorts its keys by character code, which puts "C" before "b"; the server's list is
    // expected in an order that ignores case, with "b" before "C".
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

// One round of file requests: {"A", "B"} becomes "c\nA\nc\nB\nC\n". The closing "C" is what asks
// for the blocks of the names before it.
QByteArray requestFor(const QStringList& names) {
    QByteArray request;
    for (const QString& name : names)
        request += "c\n" + name.toUtf8() + '\n';
    return request + "C\n";
}

// The exact length of the reply to a round, since blocks follow one another with nothing between
// them. A name asked for twice must stand in the list twice.
qint64 totalOf(const QList<WireRecord>& records) {
    qint64 total = 0;
    for (const WireRecord& r : records)
        total += r.compressedSize;
    return total;
}

// The Lorekeep section the uploader builds from a saved-variables block.
QByteArray lorekeepSection(const QByteArray& block) {
    // The announced length takes in the two line feeds after the block: "Lorekeep_Data = {\n}" has
    // 19 bytes and is announced as 21.
    return "Lorekeep_Data " + QByteArray::number(block.size() + 2) + '\n' + block + "\n\n";
}

// Unlike a Lorekeep section it has nothing after the bytes, so the next header follows directly
// and the length alone marks the end.
QByteArray cacheSection(const QByteArray& name, const QByteArray& bytes) {
    return name + ' ' + QByteArray::number(bytes.size()) + '\n' + bytes;
}

// The length is that of the compressed bytes. The "P 1" at the end belongs to the upload and is
// logged as "P(end of upload)".
QByteArray uploadRequest(const QByteArray& compressed) {
    return "Z\n" + QByteArray::number(compressed.size()) + '\n' + compressed + "P 1\n";
}

// Every file in the uploads folder, stored or not.
QStringList uploadFiles(const ReferenceServer& server) {
    // Hidden files are included so that a partly written file left behind would show up too. The
    // names come without their folder.
    return QDir(server.uploadsPath()).entryList(QDir::Files | QDir::Hidden);
}

// Publishes two distributions but leaves the server stopped, so a test can choose its switches
// before it calls startServer and then connectClient. The two publishes are why so many replies
// are expected to end in version 2.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.publish(1, QStringLiteral("Full Set"), fullFiles())) << server.lastOutput().toStdString();
        // The three blanks in the name are deliberate: the distribution list test expects them to
        // come back as one.
        ASSERT_TRUE(server.publish(2, QStringLiteral("Lite   Set"), liteFiles())) << server.lastOutput().toStdString();
    }

    // Some tests call this several times, with other switches each time. The output of the tool is
    // added to the failure so that a refused switch can be seen.
    void startServer(const QStringList& args = {}) {
        ASSERT_TRUE(server.start(args)) << server.lastOutput().toStdString();
    }

    // ASSERT_TRUE needs a function that returns void, so the client is passed in by reference
    // instead of being returned.
    void connectClient(WireClient& client) { ASSERT_TRUE(client.connectTo(server.host(), server.port())); }

    // Waits up to 3 s, because a client can see its connection close before the server's log line
    // has been written.
    bool logContains(const QString& text) { return server.waitForLog(text, 3000); }

    // Decompresses the blocks of `records` laid end to end in `blocks`.
    static void expectBlocks(const QList<WireRecord>& records, const QByteArray& blocks,
                             const QMap<QString, QByteArray>& contents) {
        // Blocks carry no lengths of their own, so the position comes from the records: sizes 100
        // and 50 put the blocks at 0 and 100 and must end at 150.
        qint64 offset = 0;
        for (const WireRecord& r : records) {
            SCOPED_TRACE(r.name.toStdString());
            QByteArray out;
            // When bytes are missing, mid() gives a shorter or empty piece and this fails. ASSERT
            // leaves the helper there, since the later blocks could not be judged.
            ASSERT_TRUE(StreamInflater::inflateExact(blocks.mid(offset, r.compressedSize), r.size, &out));
            EXPECT_EQ(out, contents.value(r.name));
            EXPECT_EQ(Md5Digest::hexOf(out), r.md5);
            offset += r.compressedSize;
        }
        // Bytes left over after the last block are an error as well.
        EXPECT_EQ(offset, blocks.size());
    }

    ReferenceServer server;
};

TEST_F(ServerTest, DistributionListArrivesWholeWithItsVersion) {
    startServer();
    WireClient client;
    connectClient(client);
    const QByteArray list = client.distributionList();
    // Names are normalised to single blanks; two publishes made version 2.
    EXPECT_EQ(list, QByteArray("1 Full Set\n2 Lite Set\nD\n2\n"));
    // The reply has to reach the client in one piece; the --chunk test is the counterpart, where
    // several arrivals are expected.
    EXPECT_EQ(client.arrivals(), 1);
}

TEST_F(ServerTest, FileListHoldsEveryFileWithSizesAndDigests) {
    startServer();
    WireClient client;
    connectClient(client);
    client.distributionList();
    const QByteArray text = client.fileList(1);
    ASSERT_TRUE(text.endsWith("\nD\n"));
    const QList<WireRecord> records = parseFileList(text);
    ASSERT_EQ(records.size(), fullFiles().size());
    // The records are compared by position, so this checks the order of the list as well as what
    // it holds.
    const QStringList expectedOrder = sortedNames(fullFiles());
    for (qsizetype i = 0; i < records.size(); ++i) {
        const WireRecord& r = records[i];
        EXPECT_EQ(r.name, expectedOrder[i]);
        EXPECT_EQ(r.size, fullFiles().value(r.name).size());
        EXPECT_EQ(r.md5, Md5Digest::hexOf(fullFiles().value(r.name)));
        EXPECT_GT(r.compressedSize, 0);
    }
    // Each record is exactly three lines, then the "D" line.
    EXPECT_EQ(text.count('\n'), records.size() * 3 + 1);

    const QList<WireRecord> lite = parseFileList(client.fileList(2));
    ASSERT_EQ(lite.size(), liteFiles().size());
    // Alpha.toc exists in both distributions with different contents, so this digest would not
    // match if the list of distribution 1 had been sent.
    EXPECT_EQ(lite[0].md5, Md5Digest::hexOf(liteFiles().value(QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.toc"))));
}

TEST_F(ServerTest, BlocksComeInRequestOrderAndNamesIgnoreCase) {
    startServer();
    WireClient client;
    connectClient(client);
    client.distributionList();
    QList<WireRecord> records = parseFileList(client.fileList(1));
    ASSERT_EQ(records.size(), 5);
    // A reversed order, one name twice, and names in other cases.
    QList<WireRecord> wanted{records[4], records[1], records[0], records[4]};
    // Runs parallel to the records wanted, place by place: "lumora.TXT" stands for record 4, which
    // is asked for again at the end in its own spelling.
    QStringList asked{QStringLiteral("lumora.TXT"), records[1].name.toUpper(), records[0].name.toLower(),
                      records[4].name};
    client.send(requestFor(asked));
    const QByteArray blocks = client.readExactly(totalOf(wanted));
    expectBlocks(wanted, blocks, fullFiles());
    // Nothing beyond the blocks, and the session goes on.
    EXPECT_TRUE(client.readFor(100).isEmpty());
    EXPECT_EQ(client.distributionList(), QByteArray("1 Full Set\n2 Lite Set\nD\n2\n"));
}

// Many blocks asked at once are read from the store ahead of the socket: they still come whole and in the
// order asked, and a block file gone since the publish ends the session, named in the log, as it does
// when blocks are read one at a time.
TEST_F(ServerTest, ManyBlocksComeWholeInOrderAndAMissingOneEndsTheSession) {
    startServer();
    WireClient client;
    connectClient(client);
    client.distributionList();
    const QList<WireRecord> records = parseFileList(client.fileList(1));
    ASSERT_EQ(records.size(), 5);
    QList<WireRecord> wanted;
    QStringList asked;
    for (int i = 0; i < 40; ++i) {
        // Steps of 3 through five records give 0, 3, 1, 4, 2 and then repeat, so each record is
        // asked for eight times and no two neighbours are the same.
        wanted.append(records[(i * 3) % records.size()]);
        asked.append(wanted.last().name);
    }
    client.send(requestFor(asked));
    expectBlocks(wanted, client.readExactly(totalOf(wanted)), fullFiles());

    // Record 1 is the third name in the request (2 * 3 mod 5 = 1), with whole blocks before it and
    // many after it.
    const WireRecord& gone = records[1];
    // A block is found by the digest and size of its contents. Only the stored file goes; the list
    // still names it, so the server meets the gap while it serves the round.
    ASSERT_TRUE(QFile::remove(DistributionStore(server.storePath()).blockPath(gone.md5, gone.size)));
    client.send(requestFor(asked));
    // How much arrives before the end is left open, since blocks are read ahead; the reply must
    // just be shorter than the full round.
    const QByteArray cut = client.readToClose();
    EXPECT_LT(cut.size(), totalOf(wanted));
    EXPECT_TRUE(logContains(QStringLiteral("cannot read the block")));
}

TEST_F(ServerTest, NamesAreLookedUpInTheChosenDistribution) {
    startServer();
    WireClient client;
    connectClient(client);
    // No distribution list is asked for first: a file list alone is enough to choose the
    // distribution for the requests that follow.
    const QList<WireRecord> lite = parseFileList(client.fileList(2));
    client.send(requestFor({QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.toc")}));
    QByteArray out;
    ASSERT_TRUE(StreamInflater::inflateExact(client.readExactly(lite[0].compressedSize), lite[0].size, &out));
    EXPECT_EQ(out, liteFiles().value(QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.toc")));
    // Distribution 2 has no Beta.
    client.send(requestFor({QStringLiteral("Interface\\AddOns\\Beta\\Beta.toc")}));
    EXPECT_TRUE(client.waitClosed());
}

TEST_F(ServerTest, BadRequestsCloseTheConnection) {
    // The limits are set low so that short requests can pass them: 150 bytes are already too long
    // for a line.
    startServer(
        {QStringLiteral("--max-line"), QStringLiteral("100"), QStringLiteral("--max-files"), QStringLiteral("3")});
    // Each case pairs what the client sends with the reason expected in the log, because the
    // client itself gets no bytes that would explain the close.
    const struct {
        const char* what;
        QByteArray request;
        const char* logged;
    } cases[] = {
        {"unknown distribution", "P 9\n", "unknown distribution 9"},
        {"distribution not a number", "P one\n", "bad distribution number"},
        {"unknown file", "c\nInterface\\AddOns\\Nope\\Nope.toc\nC\n", "unknown file"},
        {"a name that leaves the game folder", "c\nInterface\\AddOns\\..\\..\\Lumora.txt\nC\n", "unknown file"},
        {"unknown request", "HELLO\n", "unknown request"},
        {"request line too long", QByteArray(150, 'x') + '\n', "request line longer than 100"},
        {"request line too long without a line end", QByteArray(150, 'x'), "request line longer than 100"},
        {"upload without login", "Z\n10\n", "upload without login"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new connection for each case, as the one before has been closed by the server.
        WireClient client;
        connectClient(client);
        client.send(c.request);
        // These errors end the session without a reply, unlike a round with too many files, which
        // is answered with a line of text.
        EXPECT_TRUE(client.readToClose(3000).isEmpty());
        EXPECT_FALSE(client.isOpen());
        EXPECT_TRUE(logContains(QString::fromLatin1(c.logged)));
    }
    // The server itself goes on.
    WireClient client;
    connectClient(client);
    EXPECT_TRUE(client.distributionList().endsWith("\nD\n2\n"));
}

// A round of more file requests than the server takes is refused in place of its blocks, after the blocks of
// the rounds before it; what the client sent after it is read and dropped, so that the client reads the
// refusal before the connection ends instead of losing it to a reset.
TEST_F(ServerTest, TooManyFileRequestsAreRefusedInPlaceOfTheBlocks) {
    startServer({QStringLiteral("--max-files"), QStringLiteral("3")});
    WireClient client;
    connectClient(client);
    const QList<WireRecord> records = parseFileList(client.fileList(1));
    const auto lumora = std::find_if(records.begin(), records.end(),
                                     [](const WireRecord& r) { return r.name == QStringLiteral("Lumora.txt"); });
    ASSERT_NE(lumora, records.end());
    // 20,000 requests of 13 bytes are 260,000 bytes that reach the server after the round it
    // refuses. Closing a socket with unread input makes TCP send a reset, which can cost the
    // client the refusal.
    QByteArray more;
    for (int i = 0; i < 20000; ++i)
        more += "c\nLumora.txt\n";
    // The first round is exactly at the limit of three and must be served; the second passes it
    // with its fourth name.
    client.send(requestFor(QStringList(3, QStringLiteral("Lumora.txt"))) +
                requestFor(QStringList(4, QStringLiteral("Lumora.txt"))) + more + "C\n");
    const QByteArray reply = client.readToClose();
    // Three copies of the block and then the refusal, which is 44 bytes long with its line feed.
    ASSERT_EQ(reply.size(), 3 * lumora->compressedSize + 44);
    EXPECT_EQ(reply.mid(3 * lumora->compressedSize), QByteArray("refused: more than 3 file requests before C\n"));
    QByteArray out;
    EXPECT_TRUE(StreamInflater::inflateExact(reply.left(lumora->compressedSize), lumora->size, &out));
    EXPECT_FALSE(client.isOpen());
    // The log counts the request that went over the limit, c*4, and nothing that came after it.
    EXPECT_TRUE(logContains(QStringLiteral("requests=P1,c*3,C,c*4 in="))) << server.serverLog().toStdString();
    EXPECT_TRUE(logContains(QStringLiteral("result=refused more than 3 file requests before C")));
}

TEST_F(ServerTest, IdleSessionsEnd) {
    startServer({QStringLiteral("--idle-timeout"), QStringLiteral("0.3")});
    WireClient client;
    connectClient(client);
    client.distributionList();
    // The clock starts once the reply has been read, when the server's idle time is already
    // running. That is why 200 ms is accepted below although the time-out is 300 ms.
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(client.waitClosed(5000));
    EXPECT_GE(clock.elapsed(), 200);
    EXPECT_TRUE(logContains(QStringLiteral("result=idle")));
}

TEST_F(ServerTest, EachSessionIsLoggedOnOneLine) {
    startServer();
    {
        // The inner block ends the session: destroying the client closes the connection, and the
        // line with the totals is expected after that.
        WireClient client;
        connectClient(client);
        client.distributionList();
        client.fileList(1);
        client.send(requestFor({QStringLiteral("Lumora.txt"), QStringLiteral("Lumora.txt")}));
        // Gives the two blocks time to arrive, so that the session ends after a complete reply and
        // is logged as ok.
        client.readFor(200);
    }
    ASSERT_TRUE(logContains(QStringLiteral("requests=D,P1,c*2,C")));
    const QStringList lines = server.serverLog().split(u'\n');
    // Found again by its requests, so that the address, the result and the byte count are shown to
    // stand on the same line.
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [](const QString& l) { return l.contains(QStringLiteral("requests=D,P1")); });
    ASSERT_NE(line, lines.end());
    EXPECT_TRUE(line->contains(QStringLiteral(" 127.0.0.1:"))) << line->toStdString();
    EXPECT_TRUE(line->contains(QStringLiteral("result=ok"))) << line->toStdString();
    EXPECT_TRUE(line->contains(QStringLiteral(" out="))) << line->toStdString();
}

// The descriptors a process holds, by number, with what they point to.
QMap<int, QByteArray> openDescriptors(qint64 pid) {
    QMap<int, QByteArray> open;
    const QString dir = QStringLiteral("/proc/%1/fd").arg(pid);
    // QDir::System is needed: the links of sockets, pipes and eventfds point to names such as
    // "socket:[123]" that are no existing file, and QDir leaves such entries out without it.
    for (const QString& name : QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        // readlink does not end its text with a zero byte, so the length it returns is used. A
        // longer target is cut at 255 bytes.
        char target[256] = {};
        const ssize_t n = ::readlink(QFile::encodeName(dir + u'/' + name).constData(), target, sizeof target - 1);
        // A descriptor closed since the folder was listed gives n < 0; its number is kept with an
        // empty target.
        open.insert(name.toInt(), QByteArray(target, n > 0 ? int(n) : 0));
    }
    return open;
}

TEST_F(ServerTest, AcceptsAgainAfterRunningOutOfDescriptors) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime opens descriptors of its own inside the server (a pipe to test that memory is
    // readable before its type checks), so the tight limit breaks the runtime there, not the server.
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors the test takes away";
#endif
    // With one worker the count of eventfds to wait for is known: two, one for the worker and one
    // for the main thread.
    startServer({QStringLiteral("--threads"), QStringLiteral("1")});
    const qint64 pid = server.processId();
    // The worker thread makes its wake-up descriptor when it starts; wait for it (and the main thread's).
    QMap<int, QByteArray> open;
    // Polls for up to 200 * 10 ms. Measuring too early would count a number as free that the
    // server is about to take, and the limit would then leave fewer spare descriptors than
    // intended.
    for (int i = 0; i < 200 && std::count(open.begin(), open.end(), QByteArray("anon_inode:[eventfd]")) < 2; ++i) {
        QThread::msleep(10);
        open = openDescriptors(pid);
    }
    if (open.isEmpty())
        GTEST_SKIP() << "no /proc here";
    // The limit bounds descriptor numbers: put it just past the fourth free number, leaving room for a few
    // sessions and what the server opens for a moment (the store's index); the connections beyond them
    // wait in the kernel's queue. Running out is then the first thing that ever goes wrong in accepting.
    constexpr int kSpare = 4;
    // RLIMIT_NOFILE is one more than the highest number allowed. With 0, 1, 2, 3, 5 and 6 open,
    // the free numbers are 4, 7, 8 and 9, so the limit becomes 10.
    rlim_t limit = 0;
    for (int number = 0, spare = 0; spare < kSpare; ++number) {
        if (!open.contains(number) && ++spare == kSpare)
            limit = rlim_t(number) + 1;
    }
    // Sets the soft and the hard limit of the running server. Descriptors it already holds stay
    // open; the limit applies to new ones.
    const rlimit tight{limit, limit};
    ASSERT_EQ(::prlimit(pid_t(pid), RLIMIT_NOFILE, &tight, nullptr), 0);
    // The limit stays in place for both rounds, so the server has to recover from the crowd twice
    // and not just once.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        {
            std::vector<std::unique_ptr<WireClient>> crowd;
            // Twenty connections for about four free descriptors. Connecting still works for those
            // the server cannot accept, because the kernel completes the handshake while they wait
            // in its queue.
            for (int i = 0; i < 20; ++i) {
                crowd.push_back(std::make_unique<WireClient>());
                connectClient(*crowd.back());
            }
            ASSERT_TRUE(server.waitForLog(QStringLiteral("cannot accept connections"), 10000))
                << server.serverLog().toStdString();
        }
        // The crowd has gone; under the same limit a new session is served, and soon (the deadline leaves
        // room for a loaded machine under the sanitizers, where each dead connection is slow to clear).
        WireClient later;
        ASSERT_TRUE(later.connectTo(server.host(), server.port()))
            << "the server " << (server.isRunning() ? "runs" : "has ended") << "; its log:\n"
            << server.serverLog().toStdString();
        EXPECT_TRUE(later.distributionList(10000).endsWith("\nD\n2\n")) << server.serverLog().toStdString();
    }
}

TEST_F(ServerTest, ANewPublishIsServedToNewSessions) {
    startServer();
    WireClient before;
    connectClient(before);
    // Reading the reply before publishing makes sure this session has really begun with version 2;
    // a bare connect could still be waiting to be accepted.
    EXPECT_TRUE(before.distributionList().endsWith("\nD\n2\n"));

    // A copy, so the shared map of fullFiles() keeps its contents for the comparison at the end.
    QMap<QString, QByteArray> changed = fullFiles();
    changed[QStringLiteral("Lumora.txt")] = "Lumora-r1235 | 2026-12-21\n";
    // The name is passed as a null string, and the list below still shows "Full Set": an empty
    // name leaves the published one as it is.
    ASSERT_TRUE(server.publish(1, QString(), changed)) << server.lastOutput().toStdString();

    WireClient after;
    connectClient(after);
    EXPECT_EQ(after.distributionList(), QByteArray("1 Full Set\n2 Lite Set\nD\n3\n"));
    const QList<WireRecord> records = parseFileList(after.fileList(1));
    ASSERT_EQ(records.size(), 5);
    // Record 4 is Lumora.txt, the file that was changed.
    EXPECT_EQ(records[4].md5, Md5Digest::hexOf(changed.value(QStringLiteral("Lumora.txt"))));
    // The session that started before keeps the version it began with.
    EXPECT_EQ(parseFileList(before.fileList(1))[4].md5,
              Md5Digest::hexOf(fullFiles().value(QStringLiteral("Lumora.txt"))));
}

// --- Login and upload ---------------------------------------------------------------------------------

class LoginTest : public ServerTest {
protected:
    // Lets the server program make the line itself, with the password given on standard input and
    // not as an argument. EXPECT is used because ASSERT cannot stand in a function that returns a
    // value.
    static QByteArray accountLine(const QString& user, const QByteArray& password) {
        QByteArray line;
        QByteArray err;
        EXPECT_EQ(ReferenceServer::runTool(
                      QStringLiteral("lumora-server"),
                      {QStringLiteral("--hash-password"), user, QStringLiteral("--iterations"), QStringLiteral("1000")},
                      &line, &err, password + '\n'),
                  0)
            << err.toStdString();
        // The line holds a hash, so the password must not be readable in it.
        EXPECT_FALSE(line.contains(password));
        return line;
    }

    // Builds an accounts file with a comment and two users, made in two ways: Maker through
    // --hash-password and "../../Evil One" through the helper, whose own file is then appended.
    // Returns the path for --accounts.
    QString writeAccounts() {
        const QString path = server.scratchPath() + QStringLiteral("/own-accounts");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# made by --hash-password\n" + accountLine(QStringLiteral("Maker"), "s3cret pass"));
        // Closed here because the same QFile is opened again below, this time for appending.
        file.close();
        // The helper's way adds to the file the server reads as well.
        EXPECT_TRUE(server.addAccount(QStringLiteral("../../Evil One"), "evil"));
        QFile helperFile(server.accountsPath());
        EXPECT_TRUE(helperFile.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.open(QIODevice::Append));
        // The file is flushed and closed when the function returns, which is before the server
        // starts, since callers pass the result as an argument of startServer.
        file.write(helperFile.readAll());
        return path;
    }

    // Sends a login; returns what came back before the server closed or 2 s passed.
    QByteArray login(WireClient& client, const QByteArray& user, const QByteArray& password) {
        // The request is "L", the user and the password on a line each. An empty password still
        // sends its line, so the server gets three lines in that case too.
        client.send("L\n" + user + '\n' + password + '\n');
        return client.readUntil([](const QByteArray& t) { return t.endsWith('\n'); }, 5000);
    }
};

TEST_F(LoginTest, AccountsAndTheAnonymousUser) {
    startServer({QStringLiteral("--accounts"), writeAccounts()});
    // User names ignore case ("maker" is let in), and so does the password of the anonymous user.
    // Nobody with the password Nobody shows that a password equal to the name is not enough for
    // others.
    const struct {
        QByteArray user;
        QByteArray password;
        bool accepted;
    } cases[] = {
        {"anonymous", "anonymous", true},
        {"Anonymous", "Anonymous", true},
        {"anonymous", "guess", false},
        {"Maker", "s3cret pass", true},
        {"maker", "s3cret pass", true},
        {"Maker", "s3cret", false},
        {"Maker", "", false},
        {"Nobody", "Nobody", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.user + " / " + c.password).toStdString());
        WireClient client;
        connectClient(client);
        client.distributionList();
        const QByteArray reply = login(client, c.user, c.password);
        if (c.accepted) {
            EXPECT_EQ(reply, QByteArray("ok\n"));
            // A request after the welcome shows that the session goes on.
            EXPECT_TRUE(client.distributionList().endsWith("\nD\n2\n"));
        } else {
            // The uploader takes any arrival ending in "ok" LF as a welcome, so a refusal must not.
            EXPECT_FALSE(reply.toLower().endsWith("ok\n")) << reply.toStdString();
            EXPECT_TRUE(client.waitClosed());
        }
    }
    // "s3cret" begins both the right password and the wrong one, so this covers accepted and
    // refused logins.
    EXPECT_FALSE(server.serverLog().contains(QStringLiteral("s3cret")));
}

TEST_F(LoginTest, AnonymousCanBeTurnedOff) {
    startServer({QStringLiteral("--no-anonymous")});
    WireClient client;
    connectClient(client);
    // Compared with the welcome and not with a certain refusal text; what matters is that "ok"
    // does not come and the connection ends.
    EXPECT_NE(login(client, "anonymous", "anonymous"), QByteArray("ok\n"));
    EXPECT_TRUE(client.waitClosed());
}

TEST_F(LoginTest, UploadIsCheckedAndStored) {
    startServer({QStringLiteral("--accounts"), writeAccounts()});
    // Two Lorekeep sections and two caches. The small cache holds a zero byte, a line feed and
    // 0xff, so sections must be split by length and not by line; its size 5 is given because a C
    // string would end at the zero.
    const QByteArray text = lorekeepSection("Lorekeep_Data = {\n\t[\"Realm\"] = {\n\t},\n}") +
                            lorekeepSection("Lorekeep_Data = {\n}") +
                            cacheSection("creaturecache.wdb", QByteArray("\x00\x01\x02\n\xff", 5)) +
                            cacheSection("itemcache.wdb", QByteArray(100000, 'i'));
    WireClient client;
    connectClient(client);
    client.distributionList();
    ASSERT_EQ(login(client, "Maker", "s3cret pass"), QByteArray("ok\n"));
    client.send(uploadRequest(BlockCompressor::compressBytes(text)));
    // The session stays in step after the upload's closing "P 1".
    EXPECT_TRUE(client.distributionList().endsWith("\nD\n2\n"));
    // The reply to the "D" request comes after the upload in the same session, so the folder can
    // be read now without waiting.
    const QStringList files = uploadFiles(server);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].contains(QStringLiteral("-Maker-"))) << files[0].toStdString();
    // The helper's list of stored uploads and the full listing, hidden files included, must agree:
    // one stored file and no leftovers.
    EXPECT_EQ(server.uploadFiles(), QStringList{server.uploadsPath() + u'/' + files[0]});
    QFile stored(server.uploadFiles().value(0));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // The file holds the decompressed sections, byte for byte as they were before compression.
    EXPECT_EQ(stored.readAll(), text);

    // The program closes as soon as its bytes are sent; the upload is stored all the same.
    WireClient uploader;
    connectClient(uploader);
    uploader.distributionList();
    ASSERT_EQ(login(uploader, "anonymous", "anonymous"), QByteArray("ok\n"));
    const QByteArray second = cacheSection("questcache.wdb", QByteArray(300000, 'q'));
    uploader.send(uploadRequest(BlockCompressor::compressBytes(second)));
    // No reply is read after the upload, so the session's log line is what tells the test that the
    // server has finished with it.
    uploader.closeGracefully();
    ASSERT_TRUE(logContains(QStringLiteral("user=anonymous requests=D,L,Z,P(end of upload) upload=\"stored")))
        << server.serverLog().toStdString();
    ASSERT_EQ(server.uploadFiles().size(), 2);
    // The second path in the list is expected to be the later upload; its contents and user name
    // are checked below.
    QFile secondStored(server.uploadFiles().value(1));
    ASSERT_TRUE(secondStored.open(QIODevice::ReadOnly));
    EXPECT_EQ(secondStored.readAll(), second);
    EXPECT_TRUE(server.uploadFiles().value(1).contains(QStringLiteral("-anonymous-")));
}

TEST_F(LoginTest, UploadFileNamesCannotBeSteeredByTheUserName) {
    startServer({QStringLiteral("--accounts"), writeAccounts()});
    WireClient client;
    connectClient(client);
    // The login works with the name exactly as written; it is changed for the file name only.
    ASSERT_EQ(login(client, "../../Evil One", "evil"), QByteArray("ok\n"));
    client.send(uploadRequest(BlockCompressor::compressBytes(lorekeepSection("Lorekeep_Data = {\n}"))));
    EXPECT_TRUE(client.distributionList().endsWith("\nD\n2\n"));
    const QStringList files = uploadFiles(server);
    ASSERT_EQ(files.size(), 1);
    // The six characters of "../../" and the blank each became an underscore, so the name contains
    // no separator and the file stays in the uploads folder.
    EXPECT_TRUE(files[0].contains(QStringLiteral("-______Evil_One-"))) << files[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(server.storePath() + QStringLiteral("/Evil One")));
}

TEST_F(LoginTest, MalformedUploadsAreDropped) {
    startServer();
    const QByteArray good = lorekeepSection("Lorekeep_Data = {\n}");
    // Compressed once and used for two cases. One adds bytes at the end; the other drops the last
    // three, which leaves the four-byte checksum at the end of a zlib stream incomplete.
    const QByteArray compressedGood = BlockCompressor::compressBytes(good);
    // Each case breaks one rule. In the Lorekeep case without its block, for instance, the length
    // 20 is right, as "something else here" and its line feed have 20 bytes, so the contents are
    // what gets it dropped.
    const struct {
        const char* what;
        QByteArray compressed;
    } cases[] = {
        {"not zlib data", QByteArray("this is not compressed at all")},
        {"a section length beyond the data", BlockCompressor::compressBytes("Lorekeep_Data 500\nLorekeep_Data = {\n}")},
        {"an unknown section name", BlockCompressor::compressBytes("../../etc/passwd 3\nabc")},
        {"a header without a length", BlockCompressor::compressBytes("creaturecache.wdb\nabc")},
        {"a Lorekeep section without its block",
         BlockCompressor::compressBytes("Lorekeep_Data 20\nsomething else here\n")},
        {"bytes after the compressed data", compressedGood + "junk"},
        {"the compressed data cut short", compressedGood.left(compressedGood.size() - 3)},
        {"nothing inside", BlockCompressor::compressBytes(QByteArray())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WireClient client;
        connectClient(client);
        ASSERT_EQ(login(client, "anonymous", "anonymous"), QByteArray("ok\n"));
        client.send(uploadRequest(c.compressed));
        // A malformed upload is dropped without ending the session: its announced length was read
        // in full, so the next request is still found where it begins.
        EXPECT_TRUE(client.distributionList().endsWith("\nD\n2\n"));
        // Ends the session, so that its log line with the fate of the upload is written.
        client.close();
        EXPECT_TRUE(logContains(QStringLiteral("upload=\"dropped")));
        // Looks at hidden files too, so a partly written upload left behind would fail the test.
        EXPECT_TRUE(uploadFiles(server).isEmpty()) << uploadFiles(server).join(u' ').toStdString();
    }
}

TEST_F(LoginTest, UploadsOverTheLimitsAreRefused) {
    startServer({QStringLiteral("--max-upload"), QStringLiteral("1000"), QStringLiteral("--max-upload-expanded"),
                 QStringLiteral("50000")});
    {
        WireClient client;
        connectClient(client);
        ASSERT_EQ(login(client, "anonymous", "anonymous"), QByteArray("ok\n"));
        // Just the announcement is sent, with no data after it: 1001 against a limit of 1000 must
        // be refused by the number alone.
        client.send("Z\n1001\n");
        EXPECT_TRUE(client.waitClosed());
        EXPECT_TRUE(logContains(QStringLiteral("upload of 1001 bytes refused")));
    }
    {
        // Small compressed, too large decompressed.
        WireClient client;
        connectClient(client);
        ASSERT_EQ(login(client, "anonymous", "anonymous"), QByteArray("ok\n"));
        // 60,000 equal bytes and a header of 20 make 60,020 bytes, over the limit of 50,000, yet
        // they compress to far less than 1000.
        const QByteArray bomb =
            BlockCompressor::compressBytes(cacheSection("itemcache.wdb", QByteArray(60000, 'x')), 9);
        // Guards the case itself: a larger compressed size would be stopped by the first limit,
        // and the second would go untested.
        ASSERT_LT(bomb.size(), 1000);
        client.send(uploadRequest(bomb));
        // Too large after decompression means dropped, with the session going on; too large as
        // announced, in the block above, means the connection ends.
        EXPECT_TRUE(client.distributionList().endsWith("\nD\n2\n"));
        client.close();
        EXPECT_TRUE(logContains(QStringLiteral("larger than 50000")));
    }
    EXPECT_TRUE(uploadFiles(server).isEmpty());
}

// --- Fault switches -------------------------------------------------------------------------------------

using FaultTest = ServerTest;

TEST_F(FaultTest, ChunkSendsRepliesInSeparatePieces) {
    startServer(
        {QStringLiteral("--chunk"), QStringLiteral("5"), QStringLiteral("--chunk-pause"), QStringLiteral("10")});
    WireClient client;
    connectClient(client);
    EXPECT_EQ(client.distributionList(), QByteArray("1 Full Set\n2 Lite Set\nD\n2\n"));
    // The list has 26 bytes, which makes six pieces of at most 5. Fewer are accepted because
    // pieces can arrive together when the test is slow to read.
    EXPECT_GE(client.arrivals(), 4);
    const QList<WireRecord> records = parseFileList(client.fileList(2));
    ASSERT_EQ(records.size(), 2);
    client.send(requestFor({records[0].name, records[1].name}));
    expectBlocks(records, client.readExactly(totalOf(records), 10000), liteFiles());
}

TEST_F(FaultTest, CloseAfterCutsTheChosenReply) {
    // An empty kind leaves out --close-after-request, so the first reply is cut. The other kinds
    // need the requests before them answered in full, which shows that the cut waits for the
    // chosen reply.
    const struct {
        const char* kind;
        QByteArray before; // requests whose replies come whole
        QByteArray cut;    // the request whose reply is cut
    } cases[] = {
        {"", "", "D\n"},
        {"D", "", "D\n"},
        {"P", "D\n", "P 1\n"},
        {"C", "D\nP 2\n", requestFor({QStringLiteral("Lumora.txt")})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        QStringList args{QStringLiteral("--close-after"), QStringLiteral("7")};
        // Tests the first character, which is the terminating zero when the kind is empty.
        if (*c.kind)
            args << QStringLiteral("--close-after-request") << QString::fromLatin1(c.kind);
        startServer(args);
        WireClient client;
        connectClient(client);
        // The earlier requests are sent through the client's helpers, which read their replies;
        // bytes left unread here would be counted in the seven below.
        if (c.before.contains("D\n")) {
            EXPECT_TRUE(client.distributionList().endsWith("\nD\n2\n"));
        }
        if (c.before.contains("P 2")) {
            EXPECT_TRUE(client.fileList(2).endsWith("\nD\n"));
        }
        client.send(c.cut);
        // Exactly as many bytes as --close-after allows, no more and no fewer.
        EXPECT_EQ(client.readToClose().size(), 7);
        EXPECT_FALSE(client.isOpen());
    }
}

TEST_F(FaultTest, CorruptServesWrongBytesOfTheSameLength) {
    // The name is given in another case than the published one, so this also shows that the switch
    // ignores case.
    startServer({QStringLiteral("--corrupt"), QStringLiteral("interface\\addons\\alpha\\ALPHA.toc")});
    WireClient client;
    connectClient(client);
    const QList<WireRecord> records = parseFileList(client.fileList(1));
    // Record 1, Alpha.toc, is the damaged one; record 2, Beta.toc, follows it in the same reply.
    client.send(requestFor({records[1].name, records[2].name}));
    const QByteArray blocks = client.readExactly(records[1].compressedSize + records[2].compressedSize);
    ASSERT_EQ(blocks.size(), records[1].compressedSize + records[2].compressedSize);
    // No output is wanted, just the answer that the block does not decompress to its announced
    // size.
    EXPECT_FALSE(StreamInflater::inflateExact(blocks.left(records[1].compressedSize), records[1].size, nullptr));
    QByteArray beta;
    // The damaged block kept its length, so the next one starts where the list says and is whole.
    EXPECT_TRUE(StreamInflater::inflateExact(blocks.mid(records[1].compressedSize), records[2].size, &beta));
    EXPECT_EQ(beta, fullFiles().value(records[2].name));
}

TEST_F(FaultTest, WrongSizesAnnounceOtherSizes) {
    startServer({QStringLiteral("--wrong-sizes")});
    WireClient client;
    connectClient(client);
    const QList<WireRecord> records = parseFileList(client.fileList(2));
    ASSERT_EQ(records.size(), 2);
    // The size is announced one too high: the 20 bytes of the lite Lumora.txt are listed as 21.
    for (const WireRecord& r : records)
        EXPECT_EQ(r.size, liteFiles().value(r.name).size() + 1);
    // The block itself is whole: one byte more than announced.
    client.send(requestFor({records[0].name}));
    // The compressed size errs the other way, one too low, so one byte more is read than
    // announced. The true size is one less than the listed one, hence the minus below.
    const QByteArray block = client.readExactly(records[0].compressedSize + 1);
    QByteArray out;
    EXPECT_TRUE(StreamInflater::inflateExact(block, records[0].size - 1, &out));
    EXPECT_TRUE(client.readFor(100).isEmpty());
}

// Each switch spoils the list in its own way, so a case brings its own check, which runs on the
// whole text of the reply.
TEST_F(FaultTest, FileListShapes) {
    const struct {
        const char* flag;
        std::function<void(const QByteArray&)> check;
    } cases[] = {
        {"--inject-d",
         [](const QByteArray& text) {
             EXPECT_TRUE(text.endsWith("\nD\n"));
             // A record takes three lines: 0 to 2 are the first, 3 to 5 the second, and 6 is where
             // the third name would be.
             const QList<QByteArray> lines = text.split('\n');
             // Two records, then a "D" line where the third record's name belongs, then the rest.
             ASSERT_GT(lines.size(), 7);
             EXPECT_EQ(lines[6], QByteArray("D"));
             // The parser stops at the first "D" line and so sees two records, although the text
             // goes on.
             EXPECT_EQ(parseFileList(text).size(), 2);
             // Five records of three lines and two "D" lines make 17 line feeds, so the injected
             // line replaced nothing.
             EXPECT_EQ(text.count('\n'), 5 * 3 + 2);
         }},
        {"--bad-record-line",
         [](const QByteArray& text) {
             EXPECT_TRUE(text.endsWith("\nD\n"));
             EXPECT_EQ(text.split('\n')[1], QByteArray("1234"));
             EXPECT_EQ(parseFileList(text).size(), 5);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        startServer({QString::fromLatin1(c.flag)});
        WireClient client;
        connectClient(client);
        c.check(client.fileList(1));
    }
}

TEST_F(FaultTest, OversizeRepliesNeverEnd) {
    const struct {
        const char* flag;
        QByteArray request;
    } cases[] = {
        {"--oversize-list", "P 1\n"},
        {"--oversize-distributions", "D\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        startServer({QString::fromLatin1(c.flag), QStringLiteral("300000")});
        WireClient client;
        connectClient(client);
        client.send(c.request);
        const QByteArray got = client.readExactly(300000, 10000);
        EXPECT_EQ(got.size(), 300000);
        // The line that ends a list is missing, so a client waiting for it would go on reading.
        EXPECT_FALSE(got.contains("\nD\n"));
        // After the 300,000 bytes the server falls silent but keeps the connection open; a client
        // gets neither an end nor an error and has to stop by its own limit.
        EXPECT_TRUE(client.readFor(200).isEmpty());
        EXPECT_TRUE(client.isOpen());
    }
}

TEST_F(FaultTest, ExtraBytesFollowTheBlocks) {
    startServer({QStringLiteral("--extra-bytes"), QStringLiteral("1000")});
    WireClient client;
    connectClient(client);
    const QList<WireRecord> records = parseFileList(client.fileList(2));
    client.send(requestFor({records[0].name, records[1].name}));
    // The condition is never met, so this collects whatever arrives in a full second. Reading an
    // exact count would miss bytes beyond the 1000 expected.
    const QByteArray got = client.readUntil([](const QByteArray&) { return false; }, 1000);
    ASSERT_EQ(got.size(), totalOf(records) + 1000);
    // The surplus comes after the last block, so the blocks themselves must be whole.
    expectBlocks(records, got.left(totalOf(records)), liteFiles());
}

TEST_F(FaultTest, EvilNameIsListedAndServed) {
    // With the backslashes unescaped, the name climbs three folders from AddOns.
    const QString evil = QStringLiteral("Interface\\AddOns\\..\\..\\..\\evil.txt");
    startServer({QStringLiteral("--evil-name"), evil});
    WireClient client;
    connectClient(client);
    const QList<WireRecord> records = parseFileList(client.fileList(2));
    ASSERT_EQ(records.size(), 3);
    // The extra entry comes after the two real ones.
    EXPECT_EQ(records[2].name, evil);
    client.send(requestFor({evil}));
    QByteArray out;
    ASSERT_TRUE(StreamInflater::inflateExact(client.readExactly(records[2].compressedSize), records[2].size, &out));
    EXPECT_EQ(out, QByteArray("evil\n"));
    // Size, digest and block agree with one another, so a client cannot reject this file for its
    // contents; the name is the one thing wrong with it.
    EXPECT_EQ(records[2].md5, Md5Digest::hexOf(out));
}

TEST_F(FaultTest, NeverAnswerReadsButStaysSilent) {
    startServer({QStringLiteral("--never-answer")});
    WireClient client;
    connectClient(client);
    client.send("D\nP 1\n");
    EXPECT_TRUE(client.readFor(500).isEmpty());
    EXPECT_TRUE(client.isOpen());
}

// --- Concurrency and memory -----------------------------------------------------------------------------

class BigFileTest : public ServerTest {
protected:
    void SetUp() override {
        // The fixture below must run first: it makes versions 1 and 2, so this publish is version
        // 3, the number the test of the slow reader expects.
        ServerTest::SetUp();
        QRandomGenerator random(7);
        // 6 << 20 is 6,291,456 bytes, a multiple of 4, so the fill in 32-bit words covers the
        // buffer exactly. Random bytes hardly compress, which keeps the block about as large as
        // the file.
        big.resize(6 << 20);
        random.fillRange(reinterpret_cast<quint32*>(big.data()), big.size() / 4);
        ASSERT_TRUE(server.publish(3, QStringLiteral("Big"), {{QStringLiteral("Interface\\AddOns\\Big\\Big.bin"), big}},
                                   {QStringLiteral("--level"), QStringLiteral("1")}))
            << server.lastOutput().toStdString();
    }
    QByteArray big;
};

TEST_F(BigFileTest, ASlowReaderDoesNotHoldUpOthers) {
    // One worker serves both clients, so a write that waited for the slow one would hold up the
    // quick one too.
    startServer({QStringLiteral("--threads"), QStringLiteral("1")});
    WireClient slow;
    connectClient(slow);
    const QList<WireRecord> bigList = parseFileList(slow.fileList(3));
    ASSERT_EQ(bigList.size(), 1);
    // The same record four times, matching the request: about 25 MB that the slow client leaves
    // unread for now.
    const QList<WireRecord> wanted(4, bigList[0]);
    slow.send(requestFor(QStringList(4, bigList[0].name)));
    // The slow client reads nothing for now; another one does a whole session on the same worker.
    QThread::msleep(200);
    QElapsedTimer clock;
    clock.start();
    {
        WireClient quick;
        connectClient(quick);
        EXPECT_TRUE(quick.distributionList().endsWith("\nD\n3\n"));
        const QList<WireRecord> records = parseFileList(quick.fileList(1));
        ASSERT_EQ(records.size(), 5);
        QStringList names;
        for (const WireRecord& r : records)
            names << r.name;
        quick.send(requestFor(names));
        expectBlocks(records, quick.readExactly(totalOf(records), 5000), fullFiles());
    }
    // Covers the quick client's whole session, from connecting to the last block.
    EXPECT_LT(clock.elapsed(), 5000);
    // Then the slow one gets every byte.
    const QByteArray blocks = slow.readExactly(totalOf(wanted), 30000);
    ASSERT_EQ(blocks.size(), totalOf(wanted));
    for (int i = 0; i < 4; ++i) {
        QByteArray out;
        // The four blocks are equally long, so block i starts at i times the compressed size.
        ASSERT_TRUE(StreamInflater::inflateExact(blocks.mid(i * bigList[0].compressedSize, bigList[0].compressedSize),
                                                 big.size(), &out));
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both 6 MB arrays on a
        // mismatch.
        EXPECT_TRUE(out == big);
    }
}

// Reads the memory the process holds in RAM from /proc: "VmRSS:    5120 kB" gives 5120. Answers -1
// when the file cannot be opened or has no such line.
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

TEST_F(BigFileTest, AStalledReaderCostsABoundedBuffer) {
    startServer();
    // Measured with the server running but without a client, so the difference below is what this
    // one session costs.
    const qint64 before = residentKilobytes(server.processId());
    if (before < 0)
        GTEST_SKIP() << "no /proc here";
    WireClient stalled;
    connectClient(stalled);
    const QList<WireRecord> bigList = parseFileList(stalled.fileList(3));
    // 60 MB asked for and never read: the server must not read it all into memory.
    stalled.send(requestFor(QStringList(10, bigList[0].name)));
    // Time for the server to read as far ahead as it is going to; measuring at once could miss the
    // growth.
    QThread::msleep(700);
    const qint64 after = residentKilobytes(server.processId());
    // 24 * 1024 KB is 24 MB, well under half of what was asked for. The bound leaves room for
    // buffers but not for the whole reply.
    EXPECT_LT(after - before, 24 * 1024) << "before " << before << " KB, after " << after << " KB";
}

// --- Start-up ---------------------------------------------------------------------------------------------

TEST_F(ServerTest, StartUpFailuresAreReported) {
    // Started for its address: the first case tries to listen on the same one.
    startServer();
    const QString inUse = server.address();
    const QString store = server.storePath();
    const QString empty = server.scratchPath() + QStringLiteral("/empty-store");
    // The folder exists but holds no store, so the failure comes from reading it and not from a
    // missing path.
    QDir().mkpath(empty);
    // Exit code 2 stands for a command line that is wrong in itself, 1 for settings that are well
    // formed but cannot be carried out, such as an address in use or an accounts file that is not
    // there.
    const struct {
        QStringList args;
        int exitCode;
        const char* message;
    } cases[] = {
        {{QStringLiteral("--store"), store, QStringLiteral("--listen"), inUse}, 1, "cannot listen"},
        {{QStringLiteral("--store"), empty, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")},
         1,
         "cannot read the store"},
        {{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")}, 2, "--store DIR is required"},
        {{QStringLiteral("--store"), store, QStringLiteral("--listen"), QStringLiteral("nowhere")}, 2, "HOST:PORT"},
        {{QStringLiteral("--store"), store, QStringLiteral("--chunk"), QStringLiteral("0")}, 2, "--chunk"},
        {{QStringLiteral("--store"), store, QStringLiteral("--close-after-request"), QStringLiteral("P")},
         2,
         "needs --close-after"},
        {{QStringLiteral("--store"), store, QStringLiteral("--frobnicate")}, 2, "frobnicate"},
        {{QStringLiteral("--store"), store, QStringLiteral("--accounts"), empty + QStringLiteral("/none")},
         1,
         "accounts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        QByteArray out;
        QByteArray err;
        // The limit of 10 s matters if a bad setting is accepted after all: the server would then
        // start listening and not end by itself.
        EXPECT_EQ(ReferenceServer::runTool(QStringLiteral("lumora-server"), c.args, &out, &err, {}, 10000), c.exitCode);
        EXPECT_TRUE(err.contains(c.message)) << err.toStdString();
        // Errors go to standard error; standard output is where the "listening on" line appears
        // once a server runs.
        EXPECT_TRUE(out.isEmpty());
    }
}

// --- The configuration file -------------------------------------------------------------------------------

class ConfigFileTest : public ServerTest {
protected:
    // Stops the process that startWith began, if there is one. startWith calls it as well, so it
    // can run more than once in a test.
    void TearDown() override {
        if (m_process) {
            m_process->terminate();
            m_process->waitForFinished(5000);
        }
    }

    QString writeConfig(const QByteArray& text) {
        const QString path = server.scratchPath() + QStringLiteral("/server.conf");
        // Truncate matters because the cases of a test write the same path one after the other.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        return path;
    }

    // Runs lumora-server with exactly these arguments until it listens; answers its port, 0 when it did not.
    quint16 startWith(const QStringList& args) {
        // Stops the server of an earlier round before its QProcess is replaced.
        TearDown();
        m_process = std::make_unique<QProcess>();
        // The fixture's own server is not used in these tests, so this process gets a log of its
        // own in the scratch folder.
        m_process->setStandardErrorFile(server.scratchPath() + QStringLiteral("/config-server.log"));
        m_process->start(ReferenceServer::toolPath(QStringLiteral("lumora-server")), args);
        QByteArray out;
        const QDeadlineTimer deadline(10000);
        // Output can arrive in parts, so it is gathered until a whole line is there. A process
        // that has ended stops the wait early, as does the deadline.
        while (!out.contains('\n') && !deadline.hasExpired() && m_process->state() != QProcess::NotRunning) {
            m_process->waitForReadyRead(100);
            out += m_process->readAllStandardOutput();
        }
        const qsizetype colon = out.lastIndexOf(':');
        return out.startsWith("listening on ") && colon > 0 ? quint16(out.mid(colon + 1).trimmed().toUInt()) : 0;
    }

    std::unique_ptr<QProcess> m_process;
};

TEST_F(ConfigFileTest, SettingsApplyAndTheCommandLineWins) {
    // Paths are taken from the file's folder: "store" is the store the fixture published beside it.
    const QString config = writeConfig("# lumora-server\nstore = store\n  listen = 127.0.0.1:0  \n"
                                       "max-sessions = 1\nno-anonymous = yes\n\n");
    // The same file is used twice: alone it allows one session, and with --max-sessions 2 on the
    // command line it allows two.
    for (const bool overridden : {false, true}) {
        SCOPED_TRACE(overridden ? "--max-sessions 2 on the command line" : "the file alone");
        QStringList args{QStringLiteral("--config"), config};
        if (overridden)
            args << QStringLiteral("--max-sessions") << QStringLiteral("2");
        const quint16 port = startWith(args);
        ASSERT_NE(port, 0);
        WireClient first;
        ASSERT_TRUE(first.connectTo(server.host(), port));
        // The first client must have its reply before the second connects, so that it surely holds
        // the single place.
        EXPECT_TRUE(first.distributionList().endsWith("\nD\n2\n"));
        WireClient second;
        ASSERT_TRUE(second.connectTo(server.host(), port));
        if (overridden)
            EXPECT_TRUE(second.distributionList().endsWith("\nD\n2\n"));
        else
            EXPECT_TRUE(second.waitClosed()); // beyond max-sessions
        // no-anonymous stands in the file alone, so it must hold in both rounds: overriding one
        // setting leaves the others in force.
        first.send("L\nanonymous\nanonymous\n");
        EXPECT_EQ(first.readUntil([](const QByteArray& t) { return t.endsWith('\n'); }), QByteArray("refused\n"));
    }
}

TEST_F(ConfigFileTest, TheExampleIsAccepted) {
    // Every setting the shipped example shows, its commented ones included, is one the server takes.
    QFile example(QStringLiteral(LUMORA_SERVER_CONFIG_EXAMPLE));
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    // Takes away a "#" directly followed by a setting, so "#threads = 2" becomes "threads = 2". A
    // remark such as "# text" has a blank after the sign and stays a comment.
    const QRegularExpression commentedSetting(QStringLiteral("^#(?=[a-z-]+ = )"));
    QString text;
    int settings = 0;
    // The line is a copy, since the "#" is removed from it before it is added to the new text.
    for (QString line : QString::fromUtf8(example.readAll()).split(u'\n')) {
        line.remove(commentedSetting);
        // Adds 1 for a line that is a setting and 0 otherwise.
        settings += !line.startsWith(u'#') && line.contains(QStringLiteral(" = "));
        text += line + u'\n';
    }
    // Without this the test would pass with nothing tried, should the example change its layout
    // and the pattern no longer match.
    EXPECT_GE(settings, 10);
    const QString accounts = server.scratchPath() + QStringLiteral("/no-accounts");
    // Creates an empty file: the server refuses to start when the accounts file does not exist.
    QFile(accounts).open(QIODevice::WriteOnly);
    // The paths are the deployment's; these tests use their own.
    EXPECT_NE(startWith({QStringLiteral("--config"), writeConfig(text.toUtf8()), QStringLiteral("--store"),
                         server.storePath(), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                         QStringLiteral("--uploads"), server.uploadsPath(), QStringLiteral("--accounts"), accounts}),
              0);
}

TEST_F(ConfigFileTest, BadFilesAreReported) {
    // Code 1 is for what cannot be read, the file or the store, and 2 for a setting that is wrong.
    // Errors in a line name its number; a bad value found later says "(set in " to point to the
    // file.
    const struct {
        QByteArray text; // null: no file at all
        int exitCode;
        std::vector<const char*> messages;
    } cases[] = {
        {{}, 1, {"cannot read the configuration"}},
        {"threads\n", 2, {"line 1: expected NAME = VALUE"}},
        {"# a comment\nfrobnicate = 1\n", 2, {"line 2: unknown setting \"frobnicate\""}},
        {"chunk = 5\n", 2, {"unknown setting \"chunk\""}},
        {"config = other.conf\n", 2, {"unknown setting \"config\""}},
        {"no-anonymous = maybe\n", 2, {"no-anonymous takes yes or no"}},
        {"threads = 2\nthreads = 3\n", 2, {"line 2: \"threads\" is set twice"}},
        {"store =\n", 2, {"\"store\" needs a value"}},
        {"store = store\nthreads = 0\n", 2, {"--threads must be", "(set in "}},
        {"store = store\nlisten = nowhere\n", 2, {"--listen needs HOST:PORT", "(set in "}},
        {"store = nowhere\nlisten = 127.0.0.1:0\n", 1, {"cannot read the store"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // A null text means the file is left out, which is not the same as an empty file. The name
        // missing.conf is used for nothing else, so an earlier case cannot have created it.
        const QString path =
            c.text.isNull() ? server.scratchPath() + QStringLiteral("/missing.conf") : writeConfig(c.text);
        QByteArray out;
        QByteArray err;
        EXPECT_EQ(ReferenceServer::runTool(QStringLiteral("lumora-server"), {QStringLiteral("--config"), path}, &out,
                                           &err, {}, 10000),
                  c.exitCode);
        // Some cases expect two texts, the error itself and the hint at where the setting came
        // from, and both must appear.
        for (const char* message : c.messages)
            EXPECT_TRUE(err.contains(message)) << err.toStdString();
        EXPECT_TRUE(out.isEmpty());
    }
}

} // namespace
