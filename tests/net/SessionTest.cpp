// The session client against a small scripted server inside the test: the exact bytes it sends, the
// exact reports it makes, and how it behaves when replies are split, late, cut off or cancelled.
#include <gtest/gtest.h>

#include <memory>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTest>

#include "core/LumoraPreferences.h"
#include "net/DownloadedBlocks.h"
#include "net/LumoraRetrieveData.h"
#include "net/RecordingWindow.h"
#include "net/ScriptedServer.h"
#include "net/ServerAddress.h"
#include "support/SmallFileSystem.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#if defined(__SANITIZE_ADDRESS__)
// The allocation-failure test asks for more memory than exists; the sanitizer must answer null as the
// ordinary allocator does instead of stopping the program.
extern "C" const char* __asan_default_options() {
    // The sanitizer looks this function up by name while it starts, before main runs, hence the C
    // linkage and the constant string.
    return "allocator_may_return_null=1";
}
#endif

namespace {

// An ending as RecordingWindow notes it: the word Error, then the message. The cause is not part
// of it; tests that care about the cause read errorDetail().
const QString kCommunication = QStringLiteral("Error There was an error communicating with the server.");

/// Speaks the protocol the way the update server does, from a fixed distribution list, file list and
/// blocks; piece > 0 splits every reply.
struct Protocol {
    // One line per distribution, value first and then name. The line "D" ends the list, and the
    // line after it is the database version, here 5.
    QByteArray distributions = "1 Full Set\n2 Lite\nD\n5\n";
    // Three lines per file: the name, two sizes, and a third line. The second size is the number
    // of bytes the server sends for the file, so the standard list comes to 1000 + 500 + 7 = 1507
    // bytes.
    QByteArray fileList = "Interface\\AddOns\\A\\A.lua\n3000 1000\naaaa\n"
                          "Interface\\AddOns\\B\\B.toc\n900 500\nbbbb\n"
                          "Interface\\AddOns\\C\\C.toc\n10 7\ncccc\n"
                          "D\n";
    // Keyed by the exact name the client asks for. A name that is not here yields no bytes, so a
    // test that renames a file has to add its block under the new name.
    QHash<QByteArray, QByteArray> blocks;
    QByteArray afterBlocks; // sent after the blocks, beyond what was asked for
    int piece = 0;
    bool closeAfterBlocks = false;
    /// More "c" requests than this in one round (or, with limitPerSession, in one session) get `refusal`
    /// in place of the blocks, and the connection closes.
    int roundLimit = 0;
    // Decides whether a "C" sets the count of requests back to zero. With a limit of 2, three
    // files fit into one session as 2 + 1 when the count is per round, but not when it is per
    // session.
    bool limitPerSession = false;
    QByteArray refusal;

    Protocol() {
        // The lengths have to agree with the second sizes in fileList, because the client works
        // out from those how many bytes to expect.
        blocks.insert("Interface\\AddOns\\A\\A.lua", QByteArray(1000, 'a'));
        blocks.insert("Interface\\AddOns\\B\\B.toc", QByteArray(500, 'b'));
        blocks.insert("Interface\\AddOns\\C\\C.toc", QByteArray(7, 'c'));
    }

    // The returned function keeps a pointer to this object and reads its fields at the time of
    // each request. The Protocol must therefore outlive the server, and a field changed after this
    // call still takes effect.
    ScriptedServer::Script script() {
        // The server hands over the whole text of the connection each time, so consumed marks how
        // far it has been worked through. The other captured values carry the state of the
        // dialogue from one call to the next.
        return [this, connection = 0, consumed = qsizetype(0), pendingC = false, asked = 0, refused = false,
                queue = QList<QByteArray>()](ScriptedServer& server, const QByteArray& received) mutable {
            // ScriptedServer empties received for a new connection. An offset kept from the old
            // one would point past the new text, and a half-finished round would leak into the new
            // session.
            if (server.connections != connection) {
                connection = server.connections;
                consumed = 0;
                pendingC = false;
                asked = 0;
                refused = false;
                queue.clear();
            }
            // One read can bring many lines, for example a whole round of requests, so the loop
            // goes on until no complete line is left. After a refusal the rest of the input is
            // ignored.
            while (!refused) {
                const qsizetype lf = received.indexOf('\n', consumed);
                // Half a line stays unconsumed and is looked at again when more bytes have come.
                if (lf < 0)
                    return;
                const QByteArray line = received.mid(consumed, lf - consumed);
                consumed = lf + 1;
                // Tested before the commands, because the line after a "c" is a file name whatever
                // it looks like.
                if (pendingC) {
                    pendingC = false;
                    // Counted when the name arrives, not at the "c". With a limit of 2, the third
                    // name makes asked 3 and brings the refusal. With a limit of 0 nothing is
                    // counted or refused.
                    if (roundLimit > 0 && ++asked > roundLimit) {
                        refused = true;
                        server.send(refusal.isEmpty() ? "refused: more than " + QByteArray::number(roundLimit) +
                                                            " file requests before C\n"
                                                      : refusal,
                                    piece);
                        // Has to follow the send: with pieces still queued the connection stays
                        // open until the last has gone, but with an empty queue it closes at once.
                        server.closeWhenSent();
                        return;
                    }
                    queue.append(line);
                } else if (line == "D") {
                    server.send(distributions, piece);
                } else if (line.startsWith("P ")) {
                    // The number after "P" is not looked at; the tests check it in the recorded
                    // request text instead.
                    server.send(fileList, piece);
                } else if (line == "c") {
                    pendingC = true;
                } else if (line == "C") {
                    // The blocks follow one another in the order asked for, with no names, lengths
                    // or separators between them. The client has to cut the stream by the sizes it
                    // already knows.
                    QByteArray all;
                    for (const QByteArray& name : std::as_const(queue))
                        all += blocks.value(name);
                    queue.clear();
                    if (!limitPerSession)
                        asked = 0;
                    // Blocks and surplus go out in one send, so the surplus can reach the client
                    // in the same read as the last block.
                    server.send(all + afterBlocks, piece);
                    if (closeAfterBlocks)
                        server.closeWhenSent();
                }
            }
        };
    }
};

// A test sets up the protocol, starts the server, points the client at it and waits for an ending
// in the window. The client works through the event loop, so in most tests nothing happens between
// the fetch and the wait.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override { client.setWindow(&window); }
    void TearDown() override { ServerAddress::clearOverride(LumoraContext::current()); }

    void useServer(ScriptedServer& server) {
        ASSERT_TRUE(ServerAddress::setOverride(LumoraContext::current(), server.address()));
    }

    // At least count endings, not exactly: a test that runs several fetches passes the running
    // total, and compares the list afterwards to find any surplus.
    bool waitForEnding(int count = 1) {
        return waitUntil([&] { return window.endings.size() >= count; });
    }

    /// Puts the three files of the standard list into ChangedFiles, as a check would.
    void fillChangedFiles() {
        // Starts from an empty list, so the function can be used more than once in a test. The
        // changed files are not cleared here; a test that fills them again has to do that itself.
        client.ClearCurrentFiles();
        client.ParseFiles(protocol.fileList);
        ASSERT_FALSE(client.comError());
        for (const LumoraFilePtr& file : std::as_const(*client.currentFiles())) {
            // A value other than 0 marks the file as changed; with 0 it would be left out of the
            // download.
            file->changeType = 1;
            client.addChangedFile(file);
        }
    }

    /// Every file of the protocol's list changed, in a client of its own that reports to the window.
    void allChangedIn(LumoraRetrieveData& other, const Protocol& server) {
        other.setWindow(&window);
        other.ParseFiles(server.fileList);
        ASSERT_FALSE(other.comError());
        for (const LumoraFilePtr& file : std::as_const(*other.currentFiles())) {
            file->changeType = 1;
            other.addChangedFile(file);
        }
    }

    TestEnvironment env;
    RecordingWindow window;
    // Declared after the window it reports to, so it is destroyed first and its pointer to the
    // window stays valid until then.
    LumoraRetrieveData client{LumoraContext::current()};
    Protocol protocol;
};

} // namespace

TEST_F(SessionTest, DistributionList) {
    ScriptedServer server(protocol.script());
    useServer(server);
    client.FetchDistro();
    ASSERT_TRUE(waitForEnding());
    EXPECT_EQ(server.received, QByteArray("D\n"));
    // The whole log is compared in order, so an extra or a missing report fails the test just as a
    // wrong text does.
    EXPECT_EQ(window.log, (QStringList{QStringLiteral("Status Connecting to Server"), QStringLiteral("Bar 0/0"),
                                       QStringLiteral("Bar 0/100"), QStringLiteral("Status Fetching Distribution"),
                                       QStringLiteral("DistroDone")}));
    ASSERT_EQ(client.currentDists().size(), 2);
    EXPECT_EQ(client.currentDists()[0]->DistName, QStringLiteral("Full Set"));
    EXPECT_EQ(client.currentDists()[1]->DistValue, 2);
    EXPECT_EQ(client.dbVersion(), 5);
    // State 0 means that no session is running.
    EXPECT_EQ(client.currentFetchState(), 0);
}

TEST_F(SessionTest, FileList) {
    ScriptedServer server(protocol.script());
    useServer(server);
    client.FetchFileList();
    ASSERT_TRUE(waitForEnding());
    // The distribution list is asked for first even though just the files are wanted, and "P"
    // carries the chosen distribution, which is 1 when the test sets no preference.
    EXPECT_EQ(server.received, QByteArray("D\nP 1\n"));
    EXPECT_EQ(window.log,
              (QStringList{QStringLiteral("Status Connecting to Server"), QStringLiteral("Bar 0/0"),
                           QStringLiteral("Bar 0/100"), QStringLiteral("Status Fetching Distribution"),
                           QStringLiteral("Bar 0/0"), QStringLiteral("Status Fetching current distribution file list"),
                           QStringLiteral("FileListDone")}));
    ASSERT_EQ(client.currentFiles()->size(), 3);
    EXPECT_EQ(client.currentFiles()->at(1)->fileName, QStringLiteral("Interface\\AddOns\\B\\B.toc"));
    EXPECT_EQ(client.currentDists().size(), 2);
    EXPECT_EQ(client.dbVersion(), 5);
}

TEST_F(SessionTest, FileListOfTheChosenDistributionIntoTheProgramWideList) {
    LumoraFileList programWide;
    // An entry the fetch has to remove; if the new files were merely added, the list would end
    // with four entries instead of three.
    programWide.append(makeLumoraFile(QStringLiteral("old")));
    client.setCurrentFiles(&programWide);
    env.prefs->SetPref(QStringLiteral("UseDistribution"), QStringLiteral("4"));
    ScriptedServer server(protocol.script());
    useServer(server);
    client.FetchFileList();
    ASSERT_TRUE(waitForEnding());
    EXPECT_EQ(server.received, QByteArray("D\nP 4\n"));
    EXPECT_EQ(programWide.size(), 3); // emptied, then filled
}

TEST_F(SessionTest, ChangedFiles) {
    fillChangedFiles();
    // A file of an addon the user has disabled: the local path differs from the one the server
    // knows, and the client has to translate it back in the request.
    client.changedFiles()[1]->fileName = QStringLiteral("Interface\\disabledaddons\\B\\B.toc");
    ScriptedServer server(protocol.script());
    useServer(server);
    client.FetchChangedFiles();
    ASSERT_TRUE(waitForEnding());
    EXPECT_EQ(window.endings, QStringList{QStringLiteral("ChangedDone")});
    // The disabled addon's file is asked for under its enabled name.
    EXPECT_EQ(server.received, QByteArray("D\nP 1\nc\nInterface\\AddOns\\A\\A.lua\nc\nInterface\\AddOns\\B\\B.toc\n"
                                          "c\nInterface\\AddOns\\C\\C.toc\nC\n"));
    // The exact bytes in the order of the requests, which shows that no block was shifted, lost or
    // taken for another file's.
    EXPECT_EQ(downloadedBlocks(client), QByteArray(1000, 'a') + QByteArray(500, 'b') + QByteArray(7, 'c'));
    EXPECT_EQ(client.downloadSize(), 1507);
    EXPECT_EQ(client.blockPosition(), 1507);
    for (const LumoraFilePtr& file : std::as_const(client.changedFiles()))
        EXPECT_TRUE(file->download);
    EXPECT_EQ(client.currentFiles()->size(), 3); // a changed-files session keeps the list it was given
    // The reports up to the first block bytes. What follows depends on how the network splits the
    // data, so the test compares this beginning and the very last entry. The size is shown in
    // thousands of bytes: 1507 becomes 1.507.
    const QStringList expectedStart{QStringLiteral("Status Connecting to Server"),
                                    QStringLiteral("Bar 0/0"),
                                    QStringLiteral("Bar 0/100"),
                                    QStringLiteral("Status Fetching Distribution"),
                                    QStringLiteral("Bar 0/0"),
                                    QStringLiteral("Status Requesting Changed Files"),
                                    QStringLiteral("Status Requesting Changed Files"),
                                    QStringLiteral("Text Downloading files (0 of 1.507 Kbytes) [1]"),
                                    QStringLiteral("Bar 0/1507"),
                                    QStringLiteral("Text Downloading changed files (0 of 1.507 Kbytes) [1]"),
                                    QStringLiteral("Bar 0/1507")};
    // Stops here if the log is too short, so that the comparison below is made against a
    // full-length beginning.
    ASSERT_GE(window.log.size(), expectedStart.size());
    EXPECT_EQ(window.log.mid(0, expectedStart.size()), expectedStart);
    EXPECT_EQ(window.log.last(), QStringLiteral("ChangedDone"));
}

TEST_F(SessionTest, ChangedTocs) {
    fillChangedFiles();
    client.changedFiles()[2]->changeType = 0; // unchanged: not fetched
    // The selection looks for ".toc" anywhere in the name and in either case, so this name is
    // taken although it ends in ".lua".
    client.changedFiles()[0]->fileName = QStringLiteral("Interface\\AddOns\\A\\A.TOC.lua");
    // The server finds blocks by the name asked for, so the renamed file needs an entry of its
    // own. With B it makes 1500 bytes, shown as 1.5 Kbytes.
    protocol.blocks.insert("Interface\\AddOns\\A\\A.TOC.lua", QByteArray(1000, 'a'));
    ScriptedServer server(protocol.script());
    useServer(server);
    client.FetchChangedTOCs();
    ASSERT_TRUE(waitForEnding());
    EXPECT_EQ(window.endings, QStringList{QStringLiteral("TOCsDone")});
    ASSERT_EQ(client.tocFiles().size(), 2);
    // Skips the six bytes of "D\nP 1\n"; from there on the requests must name just the two
    // selected files.
    EXPECT_EQ(server.received.mid(6),
              QByteArray("c\nInterface\\AddOns\\A\\A.TOC.lua\nc\nInterface\\AddOns\\B\\B.toc\nC\n"));
    EXPECT_TRUE(window.log.contains(QStringLiteral("Status Requesting Changed TOCs Files")));
    EXPECT_TRUE(window.log.contains(QStringLiteral("Text Downloading changed TOC files (0 of 1.5 Kbytes) [1]")));
    EXPECT_EQ(downloadedBlocks(client), QByteArray(1000, 'a') + QByteArray(500, 'b'));
    EXPECT_FALSE(client.changedFiles()[2]->download);
}

TEST_F(SessionTest, NothingToFetchMakesNoConnection) {
    ScriptedServer server(protocol.script());
    useServer(server);
    client.FetchChangedFiles();
    // Checked without waiting: with nothing to fetch, the ending is reported before the call
    // returns. Callers must be ready for that.
    EXPECT_EQ(window.endings, QStringList{QStringLiteral("ChangedDone")});
    client.FetchChangedTOCs();
    EXPECT_EQ(window.endings.last(), QStringLiteral("TOCsDone"));
    client.addChangedFile(makeLumoraFile(QStringLiteral("Interface\\AddOns\\A\\A.lua")));
    // This file is changed but is no TOC file, and the next one is a TOC file but not changed.
    // Neither alone is enough to be fetched.
    client.changedFiles().last()->changeType = 2;
    client.addChangedFile(makeLumoraFile(QStringLiteral("Interface\\AddOns\\A\\A.toc")));
    client.FetchChangedTOCs(); // the only .toc is unchanged
    EXPECT_EQ(window.endings,
              (QStringList{QStringLiteral("ChangedDone"), QStringLiteral("TOCsDone"), QStringLiteral("TOCsDone")}));
    // Gives the event loop time to deliver a connection, so that the zero below means none was
    // made and not that it had yet to be noticed.
    runFor(50);
    EXPECT_EQ(server.connections, 0);
}

TEST_F(SessionTest, OneBytePieces) {
    // Every line end, number and block boundary now falls between two reads, so the parser cannot
    // count on finding a whole line or block in one of them.
    protocol.piece = 1;
    fillChangedFiles();
    ScriptedServer server(protocol.script());
    useServer(server);
    window.keepProgress = false;
    client.FetchChangedFiles();
    const bool ended = waitForEnding();
    ASSERT_TRUE(ended) << window.log.join(u'|').toStdString() << " state " << client.currentFetchState() << " pos "
                       << client.blockPosition() << " recv " << client.filesReceived().size();
    EXPECT_EQ(window.endings, QStringList{QStringLiteral("ChangedDone")});
    EXPECT_EQ(downloadedBlocks(client), QByteArray(1000, 'a') + QByteArray(500, 'b') + QByteArray(7, 'c'));

    // The same client and server go on with a second session; the script notices the new
    // connection and starts its dialogue over.
    client.ClearCurrentFiles();
    client.FetchFileList();
    ASSERT_TRUE(waitForEnding(2));
    EXPECT_EQ(window.endings.last(), QStringLiteral("FileListDone"));
    EXPECT_EQ(client.currentFiles()->size(), 3);
    EXPECT_EQ(client.dbVersion(), 5);
}

// A download over the in-memory bound goes to a file of the game folder that has no name: the blocks come
// back the same whichever way the server cut them, and nothing is left in the folder.
TEST_F(SessionTest, ALargeDownloadIsKeptOnTheDiskWithoutAName) {
    env.makeGameFolder();
    // Below the 1507 bytes of the standard files, so this download does not fit the memory bound
    // and has to go to the disk.
    env.prefs->SetPref(QStringLiteral("MaxDownloadInMemory"), QStringLiteral("1000"));
    // Hidden entries are listed too, so a temporary file whose name starts with a dot would not go
    // unnoticed.
    const auto entries = [&] {
        return QDir(env.gamePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    const QStringList before = entries();
    // With 700 the pieces cross file boundaries: the second holds bytes 700 to 1399 and so the end
    // of A at 1000, and the third holds the end of B at 1500.
    for (const int piece : {0, 1, 700}) {
        SCOPED_TRACE(piece);
        protocol.piece = piece;
        // fillChangedFiles adds to this list. Without the clearing, the second round would ask for
        // six files and 3014 bytes.
        client.ClearChangedFiles();
        fillChangedFiles();
        ScriptedServer server(protocol.script());
        useServer(server);
        // The window keeps the endings of earlier rounds, so each round waits for one more than it
        // found.
        const int ended = int(window.endings.size());
        client.FetchChangedFiles();
        ASSERT_TRUE(waitForEnding(ended + 1));
        EXPECT_EQ(window.endings.last(), QStringLiteral("ChangedDone"));
        EXPECT_TRUE(client.downloadResult().onDisk());
        EXPECT_EQ(downloadedBlocks(client), QByteArray(1000, 'a') + QByteArray(500, 'b') + QByteArray(7, 'c'));
        // Compared while the download is still held on the disk, which is when a file with a name
        // would be visible.
        EXPECT_EQ(entries(), before);
    }
    client.ClearDownload();
    EXPECT_FALSE(client.downloadResult().onDisk());
}

// A game folder that takes no file: a read-only disk (as the superuser, whom permissions do not stop), or a
// folder without write permission.
TEST_F(SessionTest, ADownloadThatCannotBeKeptOnTheDiskEndsTheSessionAndSaysWhere) {
    env.makeGameFolder();
    env.prefs->SetPref(QStringLiteral("MaxDownloadInMemory"), QStringLiteral("1000"));
    fillChangedFiles();
    // Stays null when permissions are enough for the test; the clean-up below uses that to know
    // which of the two ways was taken.
    std::unique_ptr<SmallFileSystem> disk;
    QString reason = QStringLiteral("Permission denied");
    if (::geteuid() == 0) {
        disk = std::make_unique<SmallFileSystem>(env.gamePath());
        if (!disk->mounted() || !disk->remountReadOnly())
            GTEST_SKIP() << "cannot mount a read-only file system here: " << disk->whyNot().toStdString();
        reason = QStringLiteral("Read-only file system");
    } else {
        // Reading and entering stay allowed, so the folder looks usable until a file is to be
        // created in it.
        ASSERT_TRUE(QFile::setPermissions(env.gamePath(), QFile::ReadOwner | QFile::ExeOwner));
    }
    ScriptedServer server(protocol.script());
    useServer(server);
    client.FetchChangedFiles();
    ASSERT_TRUE(waitForEnding());
    if (!disk)
        QFile::setPermissions(env.gamePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(window.endings, QStringList{kCommunication});
    // The detail must name the folder and the system's own reason, as the short message says
    // neither.
    EXPECT_TRUE(client.errorDetail().contains(env.gamePath())) << client.errorDetail().toStdString();
    EXPECT_TRUE(client.errorDetail().contains(reason)) << client.errorDetail().toStdString();
    // Nothing was asked for that could not be kept.
    EXPECT_EQ(server.received, QByteArray("D\nP 1\n"));
}

TEST_F(SessionTest, WaitsForTheVersionLineBeforeAskingForTheFileList) {
    // The version line comes well after the "D" line; had the client gone on at once, the version would
    // have been read as the start of the file list.
    ScriptedServer server([&](ScriptedServer& s, const QByteArray& received) {
        if (received == "D\n") {
            s.send("1 Full\nD\n");
            // Tied to the server object, so the timer is dropped if the server is gone before the
            // 100 ms are over.
            QTimer::singleShot(100, &s, [&s] { s.send("23\n"); });
        } else if (received == "D\nP 1\n") {
            s.send(protocol.fileList);
        }
    });
    useServer(server);
    client.FetchFileList();
    ASSERT_TRUE(waitForEnding());
    EXPECT_EQ(window.endings, QStringList{QStringLiteral("FileListDone")});
    EXPECT_EQ(client.dbVersion(), 23);
    ASSERT_EQ(client.currentFiles()->size(), 3);
    EXPECT_EQ(client.currentFiles()->at(0)->fileName, QStringLiteral("Interface\\AddOns\\A\\A.lua"));
}

TEST_F(SessionTest, EmptyDistributionListIsComplete) {
    // No distribution before the "D", but still a version line after it. The client has to accept
    // this and go on to ask for the files.
    protocol.distributions = "D\n3\n";
    ScriptedServer server(protocol.script());
    useServer(server);
    client.FetchFileList();
    ASSERT_TRUE(waitForEnding());
    EXPECT_EQ(window.endings, QStringList{QStringLiteral("FileListDone")});
    EXPECT_TRUE(client.currentDists().isEmpty());
    EXPECT_EQ(client.dbVersion(), 3);
}

TEST_F(SessionTest, EmptyFileListIsComplete) {
    protocol.fileList = "D\n";
    ScriptedServer server(protocol.script());
    useServer(server);
    client.FetchFileList();
    ASSERT_TRUE(waitForEnding());
    EXPECT_EQ(window.endings, QStringList{QStringLiteral("FileListDone")});
    EXPECT_TRUE(client.currentFiles()->isEmpty());
}

TEST_F(SessionTest, BytesBeyondTheTotalAreIgnored) {
    // Sent right behind the 1507 bytes asked for. The client has to stop at the total it worked
    // out itself and not take what the connection offers.
    protocol.afterBlocks = QByteArray(5000, 'z');
    fillChangedFiles();
    ScriptedServer server(protocol.script());
    useServer(server);
    client.FetchChangedFiles();
    ASSERT_TRUE(waitForEnding());
    EXPECT_EQ(window.endings, QStringList{QStringLiteral("ChangedDone")});
    EXPECT_EQ(client.downloadResult().size(), 1507);
    EXPECT_FALSE(downloadedBlocks(client).contains('z'));
}

TEST_F(SessionTest, ServerClosingAfterTheEndReportsNothingMore) {
    protocol.closeAfterBlocks = true;
    fillChangedFiles();
    ScriptedServer server(protocol.script());
    useServer(server);
    client.FetchChangedFiles();
    ASSERT_TRUE(waitForEnding());
    // The closing reaches the client after the success was reported; the extra time lets that
    // event arrive, and it must not add an error.
    runFor(100);
    EXPECT_EQ(window.endings, QStringList{QStringLiteral("ChangedDone")});
}

TEST_F(SessionTest, SocketFailures) {
    // Each case breaks off one stage later than the one before it, so each state of the session
    // meets a closed connection.
    struct Case {
        const char* why;
        std::function<void(ScriptedServer&, const QByteArray&)> script;
    } cases[] = {
        {"closed before answering",
         [](ScriptedServer& s, const QByteArray&) {
             s.closeNow();
         }},
        {"closed inside the distribution list",
         [](ScriptedServer& s, const QByteArray&) {
             s.send("1 Full\n");
             s.closeWhenSent();
         }},
        {"closed inside the file list",
         [](ScriptedServer& s, const QByteArray& r) {
             if (r == "D\n") {
                 s.send("1 Full\nD\n5\n");
             } else {
                 // The name and the sizes have arrived but not the third line, so the connection
                 // closes in the middle of an entry.
                 s.send("Interface\\A\n10 5\n");
                 s.closeWhenSent();
             }
         }},
        {"closed inside the blocks",
         [](ScriptedServer& s, const QByteArray& r) {
             if (r == "D\n") {
                 s.send("1 Full\nD\n5\n");
             } else if (r == "D\nP 1\n") {
                 // An empty file list is complete, so the client moves on to the blocks of the
                 // changed file set up below.
                 s.send("D\n");
             } else if (r.endsWith("C\n")) {
                 // Less than the 1000 bytes the client expects, so the 700 received must not pass
                 // for a finished download.
                 s.send(QByteArray(700, 'x'));
                 s.closeWhenSent();
             }
         }},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.why);
        RecordingWindow w;
        client.setWindow(&w);
        ScriptedServer server(c.script);
        useServer(server);
        client.setChangedFiles({makeLumoraFile(QStringLiteral("Interface\\A"))});
        client.changedFiles()[0]->CompressedSize = 1000;
        client.FetchChangedFiles();
        ASSERT_TRUE(waitUntil([&] { return !w.endings.isEmpty(); }));
        // A broken connection can raise more than one socket event; the extra time would bring out
        // a second report of the same failure.
        runFor(30);
        EXPECT_EQ(w.endings, QStringList{kCommunication});
        EXPECT_EQ(client.currentFetchState(), 0);
    }
}

TEST_F(SessionTest, ConnectionRefused) {
    quint16 port = 0;
    {
        // Listening for a moment on a port chosen by the system gives a number that was just free.
        // The probe is gone before the client connects, so the connection is refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    ASSERT_TRUE(ServerAddress::setOverride(LumoraContext::current(), QStringLiteral("127.0.0.1:%1").arg(port)));
    client.FetchFileList();
    ASSERT_TRUE(waitForEnding());
    runFor(30);
    EXPECT_EQ(window.endings, QStringList{kCommunication});
}

TEST_F(SessionTest, BadServerSettingFailsWithoutConnecting) {
    // No override is set in this test, so the preference is what counts. The value has a space in
    // the host and a port that is no number.
    env.prefs->SetPref(QStringLiteral("UpdateServer"), QStringLiteral("no such:host"));
    client.FetchDistro();
    ASSERT_TRUE(waitForEnding());
    EXPECT_EQ(window.endings, QStringList{kCommunication});
}

TEST_F(SessionTest, ListsWithoutEndAreBounded) {
    env.prefs->SetPref(QStringLiteral("MaxListSize"), QStringLiteral("4096"));
    for (const bool inFileList : {false, true}) {
        SCOPED_TRACE(inFileList ? "file list" : "distribution list");
        RecordingWindow w;
        client.setWindow(&w);
        // Sends 20000 bytes without a line end, either at once or in place of the file list. The
        // connection stays open, so the client has to give up by its own count.
        ScriptedServer server([&](ScriptedServer& s, const QByteArray& r) {
            if (!inFileList || r == "D\nP 1\n")
                s.send(QByteArray(20000, 'x'));
            else if (r == "D\n")
                s.send("1 A\nD\n1\n");
        });
        useServer(server);
        client.FetchFileList();
        ASSERT_TRUE(waitUntil([&] { return !w.endings.isEmpty(); }));
        EXPECT_EQ(w.endings, QStringList{kCommunication});
        // At most one byte over the limit of 4096 may be held, although almost five times as much
        // was sent.
        EXPECT_LE(client.filesReceived().size(), 4097);
    }
}

TEST_F(SessionTest, FormatErrorInTheFileList) {
    // The second entry has one number where two belong. The first entry is in order and stays in
    // the list, which is why one file is expected below.
    protocol.fileList = "Interface\\AddOns\\A\\A.lua\n3000 1000\naaaa\nInterface\\AddOns\\B\\B.toc\n1234\nbbbb\nD\n";
    ScriptedServer server(protocol.script());
    useServer(server);
    client.FetchFileList();
    ASSERT_TRUE(waitForEnding());
    EXPECT_EQ(window.endings, QStringList{QStringLiteral("Error There was a format ComError in the file list.")});
    EXPECT_EQ(client.currentFiles()->size(), 1);
}

TEST_F(SessionTest, RequestedSizesAreCheckedAgain) {
    fillChangedFiles(); // 1507 bytes in all: more than allowed once the limit is lowered
    // Each file is below 1200 bytes by itself; it is their sum of 1507 that breaks the limit. The
    // files were accepted under the earlier setting, so the check has to be made again when the
    // download starts.
    env.prefs->SetPref(QStringLiteral("MaxDownloadSize"), QStringLiteral("1200"));
    ScriptedServer server(protocol.script());
    useServer(server);
    client.FetchChangedFiles();
    ASSERT_TRUE(waitForEnding());
    EXPECT_EQ(window.endings, QStringList{QStringLiteral("Error There was a format ComError in the file list.")});
    EXPECT_EQ(server.received, QByteArray("D\nP 1\n")); // nothing asked for
    EXPECT_TRUE(downloadedBlocks(client).isEmpty());
}

TEST_F(SessionTest, BufferThatCannotBeHadEndsTheSession) {
    // The three limits are raised so that none of them stops the download first. The total of
    // about 2.8 * 10^14 bytes stays under this bound, so the client tries to get the buffer in
    // memory rather than use the disk.
    env.prefs->SetPref(QStringLiteral("MaxDownloadInMemory"), QStringLiteral("1000000000000000000"));
    env.prefs->SetPref(QStringLiteral("MaxFileSize"), QStringLiteral("2147483647"));
    env.prefs->SetPref(QStringLiteral("MaxDownloadSize"), QStringLiteral("1000000000000000000"));
    // 2^17 files of almost 2 GiB: 256 TiB, more than any address space holds.
    const QString name = QStringLiteral("Interface\\AddOns\\Big\\Big.lua");
    for (int i = 0; i < (1 << 17); ++i) {
        LumoraFilePtr file = makeLumoraFile(name);
        // The largest size a signed 32-bit number holds, and exactly the limit set for one file,
        // so each file passes the check and the total has to be summed in a wider type.
        file->CompressedSize = 2147483647;
        client.addChangedFile(file);
    }
    ScriptedServer server(protocol.script());
    useServer(server);
    client.FetchChangedFiles();
    ASSERT_TRUE(waitForEnding());
    EXPECT_EQ(window.endings, QStringList{kCommunication});
    EXPECT_TRUE(downloadedBlocks(client).isEmpty());
    // The failed allocation is noticed before any file is asked for, so no blocks arrive that have
    // nowhere to go.
    EXPECT_EQ(server.received, QByteArray("D\nP 1\n"));
}

TEST_F(SessionTest, CancelDuringTheDownloadReportsNothingAndTheNextFetchWorks) {
    fillChangedFiles();
    bool cancelled = false;
    ScriptedServer server([&](ScriptedServer& s, const QByteArray& r) {
        // The text grows during a connection, so the script goes by its end. The second condition
        // keeps this answer to the very first request.
        if (r.endsWith("D\n") && !r.contains("P "))
            s.send(protocol.distributions);
        else if (r.endsWith("P 1\n"))
            s.send(protocol.fileList);
        else if (r.endsWith("C\n"))
            s.send(QByteArray(600, 'a')); // less than asked for; the rest never comes
    });
    useServer(server);
    window.keepProgress = false;
    client.FetchChangedFiles();
    // Cancels at a known point: 600 of 1507 bytes are in and the session is waiting for the rest.
    ASSERT_TRUE(waitUntil([&] { return client.blockPosition() >= 600; }));
    client.CancelUpdate();
    cancelled = true;
    // The session is over as soon as CancelUpdate returns, with no event loop needed in between.
    EXPECT_EQ(client.currentFetchState(), 0);
    // Events of the abandoned connection may still be on their way; they must not turn into an
    // ending.
    runFor(100);
    EXPECT_TRUE(window.endings.isEmpty());

    // The same client is used again, so leftovers of the cancelled session, such as its 600 bytes
    // or its state, would spoil this fetch.
    client.ClearCurrentFiles();
    client.FetchFileList();
    ASSERT_TRUE(waitForEnding());
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(window.endings, QStringList{QStringLiteral("FileListDone")});
    EXPECT_EQ(client.currentFiles()->size(), 3);
}

TEST_F(SessionTest, NextSessionStartedFromInsideTheReport) {
    // The main window's reaction to the file list (check, then the TOC download) runs inside the report.
    ScriptedServer server(protocol.script());
    useServer(server);
    // Called while the client is still inside its own report. The client must have finished with
    // the old session by then, because a new one is started before this function returns.
    window.onEnd = [&](const QString& what) {
        // Without this test the end of the TOC download would start another one, and so on without
        // end.
        if (what != QStringLiteral("FileListDone"))
            return;
        for (const LumoraFilePtr& file : std::as_const(*client.currentFiles())) {
            // Another value than the 1 used elsewhere; it counts as changed just the same.
            file->changeType = 2;
            client.addChangedFile(file);
        }
        client.FetchChangedTOCs();
    };
    client.FetchFileList();
    ASSERT_TRUE(waitForEnding(2));
    EXPECT_EQ(window.endings, (QStringList{QStringLiteral("FileListDone"), QStringLiteral("TOCsDone")}));
    // A.lua is marked as changed as well but is no TOC file, so 507 bytes come and not 1507.
    EXPECT_EQ(downloadedBlocks(client), QByteArray(500, 'b') + QByteArray(7, 'c'));
    EXPECT_EQ(server.connections, 2);
}

TEST_F(SessionTest, ABusyServerEndsTheSessionWithTheBusyMessageAndNothingElseIsTakenForIt) {
    struct Case {
        QByteArray received;
        bool busy;
    };
    // A busy reply is a complete line whose first word is "busy" in either case. Distribution
    // lines begin with a number, so the two cannot be confused.
    const Case cases[] = {
        {"busy: the server is busy, try again in a minute\n", true},
        {"BUSY\n", true},
        {"busy later\r\n", true},
        {"busy", false},                  // not a whole line yet
        {"busybody\nD\n1\n", false},      // another word
        {"1 busy\nD\n1\n", false},        // a distribution named so
        {"D\n0\n", false},                // an empty list
        {"0 busy: later\nD\n3\n", false}, // a number first is always a list
    };
    for (const Case& c : cases)
        EXPECT_EQ(LumoraRetrieveData::isBusyReply(c.received), c.busy) << c.received.constData();

    // Answers the first request with the busy line and leaves the connection open, so the client
    // has to recognise the line itself and not wait for a closing.
    ScriptedServer server([](ScriptedServer& s, const QByteArray& received) {
        if (received == "D\n")
            s.send("busy: the server is busy, try again in a minute\n");
    });
    useServer(server);
    client.FetchFileList();
    ASSERT_TRUE(waitForEnding());
    EXPECT_TRUE(client.serverBusy());
    // A message of its own in place of the general communication error; the server's exact words
    // go into the detail.
    EXPECT_EQ(client.errorString(), QStringLiteral("The server is busy, try again in a minute."));
    EXPECT_TRUE(client.errorDetail().startsWith(
        QStringLiteral("The update server %1 takes no more sessions now (it answered \"busy: the server is busy, "
                       "try again in a minute\"), while sending the distribution list.")
            .arg(server.address())))
        << client.errorDetail().toStdString();
    EXPECT_TRUE(client.currentDists().isEmpty());
    // The next fetch starts clean.
    client.FetchDistro();
    // Read before the event loop has run, so the flag is cleared by the start of the fetch and not
    // by a later reply.
    EXPECT_FALSE(client.serverBusy());
    // That session is still open, and is ended here so that it does not run on while the test is
    // taken down.
    client.CancelUpdate();
}

TEST_F(SessionTest, FilesAreAskedForInRoundsInOneSession) {
    // One more than a round holds, the smallest number that needs a second round: a full one, and
    // one with a single file.
    const int count = LumoraRetrieveData::kFilesPerRound + 1;
    protocol.fileList.clear();
    protocol.blocks.clear();
    QByteArray expected = "D\nP 1\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray name = "Interface\\AddOns\\A\\F" + QByteArray::number(i) + ".lua";
        protocol.fileList += name + "\n2 1\nmd5\n";
        // One byte per file, running through the letters a to p, so the number of bytes downloaded
        // equals the number of files.
        protocol.blocks.insert(name, QByteArray(1, char('a' + i % 16)));
        expected += "c\n" + name + '\n';
        // A "C" closes the round when it is full and again after the last file. If count were an
        // exact multiple, both conditions would meet at the same file and still give one "C".
        if (i + 1 == LumoraRetrieveData::kFilesPerRound || i + 1 == count)
            expected += "C\n";
    }
    protocol.fileList += "D\n";
    fillChangedFiles();
    ScriptedServer server(protocol.script());
    useServer(server);
    window.keepProgress = false;
    client.FetchChangedFiles();
    ASSERT_TRUE(waitForEnding());
    EXPECT_EQ(window.endings, QStringList{QStringLiteral("ChangedDone")});
    EXPECT_EQ(server.connections, 1);
    // Compared as a plain truth value, so a failure does not print two very long request texts.
    EXPECT_TRUE(server.received == expected);
    EXPECT_EQ(downloadedBlocks(client).size(), count);
}

// A server that takes fewer "c" requests than a round holds says so in place of the blocks; the download
// goes on in a new session from the refused round, in rounds the server takes, in memory or on the disk.
TEST_F(SessionTest, ARefusedRoundGoesOnInANewSession) {
    const QByteArray start = "D\nP 1\n";
    const QByteArray a = "c\nInterface\\AddOns\\A\\A.lua\n";
    const QByteArray b = "c\nInterface\\AddOns\\B\\B.toc\n";
    const QByteArray c = "c\nInterface\\AddOns\\C\\C.toc\n";
    // With a limit of 2 the first session asks for A, B and C and is refused at the third name.
    // The second asks for A and B, then C in a round of its own. A limit per session refuses that
    // too, so a third session fetches C alone. A refusal without its line end must lead to the
    // same sessions as one with it.
    struct Case {
        const char* why;
        bool perSession;
        QByteArray refusal;
        QList<QByteArray> sessions;
    } cases[] = {
        {"a limit per round", false, {}, {start + a + b + c + "C\n", start + a + b + "C\n" + c + "C\n"}},
        {"a refusal without its line end",
         false,
         "refused: more than 2 file requests before C",
         {start + a + b + c + "C\n", start + a + b + "C\n" + c + "C\n"}},
        // Smaller rounds do not help a server that counts a whole session: a new session after each.
        {"a limit per session",
         true,
         {},
         {start + a + b + c + "C\n", start + a + b + "C\n" + c + "C\n", start + c + "C\n"}},
    };
    env.makeGameFolder();
    for (const bool onDisk : {false, true}) {
        env.prefs->SetPref(QStringLiteral("MaxDownloadInMemory"), onDisk ? QStringLiteral("1000") : QString());
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(test.why) + (onDisk ? " on the disk" : " in memory"));
            // The client remembers the smaller round size, so one used again would ask for two
            // files at once and not be refused in the first session.
            LumoraRetrieveData fresh{LumoraContext::current()};
            Protocol refusing;
            refusing.roundLimit = 2;
            refusing.limitPerSession = test.perSession;
            refusing.refusal = test.refusal;
            // On the disk the blocks also come in pieces of 100 bytes, so writing them is tried
            // across many reads and over a change of session.
            refusing.piece = onDisk ? 100 : 0;
            allChangedIn(fresh, refusing);
            ScriptedServer server(refusing.script());
            useServer(server);
            window.endings.clear();
            fresh.FetchChangedFiles();
            ASSERT_TRUE(waitForEnding());
            EXPECT_EQ(window.endings, QStringList{QStringLiteral("ChangedDone")}) << fresh.errorDetail().toStdString();
            EXPECT_EQ(server.sessions, test.sessions);
            EXPECT_EQ(fresh.downloadResult().onDisk(), onDisk);
            // No byte is missing or doubled, although the download was put together from two or
            // three sessions.
            EXPECT_EQ(downloadedBlocks(fresh), QByteArray(1000, 'a') + QByteArray(500, 'b') + QByteArray(7, 'c'));
            // The number was taken from the text of the refusal and is kept after the download has
            // ended.
            EXPECT_EQ(fresh.filesPerRound(), 2);
        }
    }
}

// A refusal that smaller rounds would not help, and a line that is no refusal, end the session with an
// error that says what the server sent.
TEST_F(SessionTest, ARefusalThatCannotBeMetEndsTheSession) {
    // Three files are asked for. A server that refuses more than 5 should have taken them, so
    // smaller rounds promise nothing. The other line is no refusal, and its control character is
    // shown as a question mark in the detail.
    const struct {
        const char* why;
        QByteArray line;
        const char* detail;
    } cases[] = {
        {"a round the server should take", "refused: more than 5 file requests before C\n",
         "refused more than 5 file requests in one session, after 0 of 1507 bytes of the files."},
        {"no refusal", "rubbish\x01\n",
         "sent \"rubbish?\" where the blocks of Interface\\AddOns\\A\\A.lua should begin, after 0 of 1507 bytes"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.why);
        window.endings.clear();
        LumoraRetrieveData fresh{LumoraContext::current()};
        // The script sends its line at the second name, whatever number that line mentions.
        protocol.roundLimit = 1;
        protocol.refusal = test.line;
        allChangedIn(fresh, protocol);
        ScriptedServer server(protocol.script());
        useServer(server);
        fresh.FetchChangedFiles();
        ASSERT_TRUE(waitForEnding());
        EXPECT_EQ(window.endings, QStringList{kCommunication});
        EXPECT_EQ(server.connections, 1);
        // Just the beginning is compared, because the detail goes on after the part that tells
        // these cases apart.
        EXPECT_TRUE(fresh.errorDetail().startsWith(
            QStringLiteral("The update server %1 %2").arg(server.address(), QString::fromLatin1(test.detail))))
            << fresh.errorDetail().toStdString();
        // A retry would open its connection a little later, so the count is checked a second time.
        runFor(50);
        EXPECT_EQ(server.connections, 1);
    }
}

TEST(RefusalLine, Limit) {
    // A limit has to be a number of at least 1 that fits 32 bits and is followed by "file
    // requests"; the words after that may be absent. Zero is no limit, as rounds of no files would
    // get nowhere, and 12345678901 is above the largest value of 2147483647.
    const struct {
        QByteArray line;
        std::optional<qint32> limit;
    } cases[] = {
        {"refused: more than 100000 file requests before C", 100000},
        {"refused: more than 1 file requests", 1},
        {"refused: more than 0 file requests before C", std::nullopt},
        {"refused: more than file requests before C", std::nullopt},
        {"refused: more than 12345678901 file requests", std::nullopt},
        {"refused: more than 50 bytes", std::nullopt},
        {"refused", std::nullopt},
    };
    for (const auto& test : cases)
        EXPECT_EQ(LumoraRetrieveData::refusalLimit(test.line), test.limit) << test.line.toStdString();
}
