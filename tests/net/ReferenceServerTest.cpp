// The session client and the first-start fetch against the real reference server on loopback: every
// session sequence, every fault the server can be switched to, and the bounds on what a reply may claim.
#include <gtest/gtest.h>

#include <zlib.h>

#include <QCryptographicHash>
#include <QRandomGenerator>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/RelativeNames.h"
#include "net/DownloadedBlocks.h"
#include "net/LumoraRetrieveData.h"
#include "net/RecordingWindow.h"
#include "net/RetrieveDistro.h"
#include "net/ServerAddress.h"
#include "support/ReferenceServer.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

namespace {

// The leading "Error " is added by RecordingWindow when it notes a failure, so these match its
// endings and not the bare message of the client.
const QString kCommunication = QStringLiteral("Error There was an error communicating with the server.");
const QString kFormat = QStringLiteral("Error There was a format ComError in the file list.");

// The seed makes the bytes the same on every run. Random bytes hardly compress, so a file made of
// them is about as large on the wire as on the disk, which the tests of cancelling, timing and
// limits rely on.
QByteArray noise(int size, quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = static_cast<char>(random.bounded(256));
    return bytes;
}

// Numbered lines that are nearly alike, so this text shrinks a lot when compressed and its two
// sizes differ clearly.
QByteArray luaText(int lines) {
    QByteArray text;
    for (int i = 0; i < lines; ++i)
        text += "local function f" + QByteArray::number(i) + "(frame) return frame:GetWidth() end\n";
    return text;
}

// What is published as distribution 1 and later compared with what arrives. Names are written at
// their enabled place, which is how wrongBlocks looks them up. The set mixes two TOC files, a
// large incompressible file and an empty one; tests count on these, so a change here can shift
// their expectations.
const QMap<QString, QByteArray>& fullFiles() {
    static const QMap<QString, QByteArray> files{
        {QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.toc"), "## Interface: 30300\n## Title: Alpha\n"},
        {QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.lua"), luaText(2000)},
        {QStringLiteral("Interface\\AddOns\\Alpha\\Media\\Noise.blp"), noise(300000, 7)},
        {QStringLiteral("Interface\\AddOns\\Beta\\Beta.toc"), "## Title: Beta\n## Dependencies: Alpha\n"},
        {QStringLiteral("Interface\\AddOns\\Beta\\Locales\\enUS.lua"), luaText(40)},
        {QStringLiteral("Interface\\AddOns\\Empty\\Empty.lua"), QByteArray()},
        {QStringLiteral("Lumora.txt"), "Lumora-r1234 | 2026-12-20\n"},
    };
    return files;
}

// Shares its names with the full set but not the contents, so receiving the wrong distribution
// shows up as a wrong block and not just as a wrong count.
const QMap<QString, QByteArray>& liteFiles() {
    static const QMap<QString, QByteArray> files{
        {QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.toc"), "## Interface: 30300\n## Title: Alpha Lite\n"},
        {QStringLiteral("Lumora.txt"), "Lumora-r1234 | lite\n"},
    };
    return files;
}

// Drives one client against a server process. SetUp publishes two distributions, startServer runs
// the server with the wanted fault and points the client at it, and a fetch started through run()
// ends when the client reports to the window, whose endings list grows. The client and its lists
// survive a restart of the server, so a test can fetch a proper list first and then meet a fault
// in a later session.
class ReferenceServerTest : public ::testing::Test {
protected:
    // The server is not started here, since each test chooses its own arguments. A failed ASSERT
    // in SetUp keeps the test body from running.
    void SetUp() override {
        client.theWindow = &window;
        ASSERT_TRUE(server.publish(1, QStringLiteral("Full Set"), fullFiles())) << server.lastOutput().toStdString();
        ASSERT_TRUE(server.publish(2, QStringLiteral("Lite"), liteFiles())) << server.lastOutput().toStdString();
    }
    // The override and the chooser belong to shared state, not to this object. The chooser set in
    // FirstStartFetch also refers to a local variable of that test, which is gone by the next one.
    void TearDown() override {
        ServerAddress::clearOverride();
        LumoraContext::current().showDistroChooser = nullptr;
    }

    // Replaces a running server. The override is set again every time, because the new server may
    // listen at a different address. A failed ASSERT leaves just this helper, not the calling
    // test.
    void startServer(const QStringList& args = {}) {
        server.stop();
        ASSERT_TRUE(server.start(args)) << server.serverLog().toStdString();
        ASSERT_TRUE(ServerAddress::setOverride(server.address()));
    }

    /// Runs one session and waits for its report.
    QString run(const std::function<void()>& fetch) {
        // Counted before the fetch starts, so a report made while fetch() is still running, such
        // as an error found before connecting, is not missed.
        const qsizetype before = window.endings.size();
        fetch();
        // If the wait runs out, the text returned matches no ending a test expects, and the
        // comparison fails with a readable reason instead of hanging.
        if (!waitUntil([&] { return window.endings.size() > before; }))
            return QStringLiteral("(no report)");
        return window.endings.last();
    }
    // Clears the previous files first, so what a test finds afterwards comes from this session.
    QString fetchFileList() {
        return run([this] {
            client.ClearCurrentFiles();
            client.FetchFileList();
        });
    }
    /// A fresh file list with every file taken as new, as the check finds it on an empty game folder.
    void allChanged() {
        ASSERT_EQ(fetchFileList(), QStringLiteral("FileListDone"));
        client.ClearChangedFiles();
        // Both lists then point to the same file objects: a name or change type altered through
        // one is seen through the other. as_const keeps the loop from detaching the list.
        for (const LumoraFilePtr& file : std::as_const(*client.CurrentFiles)) {
            file->changeType = 2;
            client.ChangedFiles.append(file);
        }
    }

    /// Inflates the downloaded blocks in the order of the fetched list; names of files whose contents
    /// differ from what was published.
    QStringList wrongBlocks(const LumoraFileList& fetched, const QMap<QString, QByteArray>& published) {
        QStringList wrong;
        // The download is one run of zlib streams with nothing between them. Where a block starts
        // follows solely from the compressed sizes before it, so the list must have the order in
        // which the files were asked for.
        const QByteArray blocks = downloadedBlocks(client);
        qint64 offset = 0;
        for (const LumoraFilePtr& file : fetched) {
            QByteArray out(file->fileSize, Qt::Uninitialized);
            // Goes in as the room available in out and comes back as the number of bytes written.
            uLongf outLength = static_cast<uLongf>(out.size());
            // Checked first, so that a download shorter than its list counts as bad data instead
            // of being read past its end.
            const int rc = offset + file->CompressedSize <= blocks.size()
                               ? uncompress(reinterpret_cast<Bytef*>(out.data()), &outLength,
                                            reinterpret_cast<const Bytef*>(blocks.constData() + offset),
                                            static_cast<uLong>(file->CompressedSize))
                               : Z_DATA_ERROR;
            // A file listed at its disabled place is looked up under its enabled name, the one it
            // was published with.
            if (rc != Z_OK || out != published.value(LumraFunctions::EnabledName(file->fileName)))
                wrong.append(file->fileName);
            // Moves on after a wrong block too, so one damaged file does not make the ones behind
            // it look wrong.
            offset += file->CompressedSize;
        }
        return wrong;
    }

    // Declared in this order so that the client is destroyed first: it holds a pointer to the
    // window and works in the environment.
    TestEnvironment env;
    ReferenceServer server;
    RecordingWindow window;
    LumoraRetrieveData client;
};

} // namespace

// Runs distribution list, file list, TOC files and changed files one after another with the same
// client, to show that each session leaves the results of the earlier ones usable.
TEST_F(ReferenceServerTest, EverySessionSequence) {
    startServer();
    // Progress is still counted and its last text kept, but not logged, since a download can
    // report it many times.
    window.keepProgress = false;

    ASSERT_EQ(run([this] { client.FetchDistro(); }), QStringLiteral("DistroDone"));
    ASSERT_EQ(client.CurrentDists.size(), 2);
    EXPECT_EQ(client.CurrentDists[0]->DistValue, 1);
    EXPECT_EQ(client.CurrentDists[0]->DistName, QStringLiteral("Full Set"));
    EXPECT_EQ(client.CurrentDists[1]->DistName, QStringLiteral("Lite"));
    EXPECT_GT(client.DBVersion, 0);

    ASSERT_EQ(fetchFileList(), QStringLiteral("FileListDone"));
    ASSERT_EQ(client.CurrentFiles->size(), fullFiles().size());
    for (const LumoraFilePtr& file : std::as_const(*client.CurrentFiles)) {
        SCOPED_TRACE(file->fileName.toStdString());
        ASSERT_TRUE(fullFiles().contains(file->fileName));
        // value() returns a copy; binding it to a const reference keeps that copy alive to the end
        // of the loop body.
        const QByteArray& contents = fullFiles().value(file->fileName);
        EXPECT_EQ(file->fileSize, contents.size());
        EXPECT_EQ(file->md5Sum,
                  QString::fromLatin1(QCryptographicHash::hash(contents, QCryptographicHash::Md5).toHex()));
        // Holds for the empty file as well, because a zlib stream of nothing still has a header
        // and a checksum.
        EXPECT_GT(file->CompressedSize, 0);
    }
    // Fetching the file list must not drop or double the distributions read before.
    EXPECT_EQ(client.CurrentDists.size(), 2);

    // Fetches the file list a second time, which is why FileListDone appears twice in the endings
    // at the bottom.
    allChanged();
    // Beta is kept disabled: its files are asked for under their enabled names.
    for (const LumoraFilePtr& file : std::as_const(client.ChangedFiles))
        file->fileName.replace(QStringLiteral("\\AddOns\\Beta\\"), QStringLiteral("\\DisabledAddOns\\Beta\\"));

    // Picks the two .toc files out of the changed ones, one of them now under its disabled name.
    ASSERT_EQ(run([this] { client.FetchChangedTOCs(); }), QStringLiteral("TOCsDone"));
    ASSERT_EQ(client.TocFiles.size(), 2);
    EXPECT_EQ(client.downloadResult().size(), client.totalFileSize);
    EXPECT_TRUE(wrongBlocks(client.TocFiles, fullFiles()).isEmpty());
    EXPECT_EQ(client.CurrentFiles->size(), fullFiles().size());

    ASSERT_EQ(run([this] { client.FetchChangedFiles(); }), QStringLiteral("ChangedDone"));
    // The position counts received bytes, so at the end it equals the sum the session set out to
    // fetch.
    EXPECT_EQ(client.blockPos, client.totalFileSize);
    EXPECT_TRUE(wrongBlocks(client.ChangedFiles, fullFiles()).isEmpty());
    EXPECT_TRUE(window.lastText.startsWith(QStringLiteral("Downloading changed files (")));
    // Exactly one ending for each session, in the order they were run; a doubled or stray report
    // would show here.
    EXPECT_EQ(window.endings,
              (QStringList{QStringLiteral("DistroDone"), QStringLiteral("FileListDone"), QStringLiteral("FileListDone"),
                           QStringLiteral("TOCsDone"), QStringLiteral("ChangedDone")}));
}

// The preference holds the number of the distribution, 2, and decides which file list the server
// is asked for.
TEST_F(ReferenceServerTest, TheChosenDistribution) {
    startServer();
    env.prefs->SetPref(QStringLiteral("UseDistribution"), QStringLiteral("2"));
    ASSERT_EQ(fetchFileList(), QStringLiteral("FileListDone"));
    ASSERT_EQ(client.CurrentFiles->size(), liteFiles().size());
    allChanged();
    ASSERT_EQ(run([this] { client.FetchChangedFiles(); }), QStringLiteral("ChangedDone"));
    EXPECT_TRUE(wrongBlocks(client.ChangedFiles, liteFiles()).isEmpty());
}

// Every reply is cut at every possible place, so an end mark or a number is always split over
// several arrivals. The small distribution keeps the number of pieces low.
TEST_F(ReferenceServerTest, OneBytePieces) {
    startServer({QStringLiteral("--chunk"), QStringLiteral("1"), QStringLiteral("--chunk-pause"), QStringLiteral("1")});
    window.keepProgress = false;
    env.prefs->SetPref(QStringLiteral("UseDistribution"), QStringLiteral("2"));
    ASSERT_EQ(run([this] { client.FetchDistro(); }), QStringLiteral("DistroDone"));
    EXPECT_EQ(client.CurrentDists.size(), 2);
    allChanged();
    EXPECT_EQ(client.CurrentFiles->size(), liteFiles().size());
    ASSERT_EQ(run([this] { client.FetchChangedTOCs(); }), QStringLiteral("TOCsDone"));
    EXPECT_TRUE(wrongBlocks(client.TocFiles, liteFiles()).isEmpty());
    ASSERT_EQ(run([this] { client.FetchChangedFiles(); }), QStringLiteral("ChangedDone"));
    EXPECT_TRUE(wrongBlocks(client.ChangedFiles, liteFiles()).isEmpty());
    EXPECT_GT(window.texts, 20); // one report per piece
}

// Each row cuts the reply to one request after a number of bytes. fetchTo picks the session: 0 the
// distribution list, 1 the file list, 2 the changed files. The second row fetches a file list and
// yet fails in the distribution list, because that session asks for the distributions first.
TEST_F(ReferenceServerTest, ServerClosingTheConnection) {
    struct Case {
        const char* reply;
        const char* after;
        int fetchTo;
        const char* stage;
    } cases[] = {
        {"D", "0", 0, "while sending the distribution list"},
        {"D", "4", 1, "while sending the distribution list"},
        {"P", "0", 1, "while sending the file list"},
        {"P", "60", 1, "while sending the file list"},
        {"C", "0", 2, "after 0 of"},
        {"C", "1000", 2, "after 1000 of"},
    };
    startServer();
    // The proper list is fetched before any fault is switched on, since the last two rows need
    // changed files to ask for.
    allChanged();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reply) + " after " + c.after);
        startServer({QStringLiteral("--close-after"), QString::fromLatin1(c.after),
                     QStringLiteral("--close-after-request"), QString::fromLatin1(c.reply)});
        QString ending;
        if (c.fetchTo == 0)
            ending = run([this] { client.FetchDistro(); });
        else if (c.fetchTo == 1)
            ending = run([this] { client.FetchFileList(); });
        else
            ending = run([this] { client.FetchChangedFiles(); });
        EXPECT_EQ(ending, kCommunication);
        // Back to 0, the value of a client with no session under way, so a next fetch can start.
        EXPECT_EQ(client.CurrentFetchState, 0);
        // The detail names the server, what it did and when, and where the server is set.
        EXPECT_TRUE(client.ErrorDetail.startsWith(QStringLiteral("The update server ") + server.address() +
                                                  QStringLiteral(" closed the connection before its reply was "
                                                                 "complete, ") +
                                                  QString::fromLatin1(c.stage)))
            << client.ErrorDetail.toStdString();
        // startServer sets an override, so the advice speaks of --server; ConnectionRefused covers
        // the wording used without one.
        EXPECT_TRUE(client.ErrorDetail.endsWith(QStringLiteral("This run uses the server given with --server; "
                                                               "without it the preference UpdateServer (HOST or "
                                                               "HOST:PORT) names the server.")));
    }
}

TEST_F(ReferenceServerTest, ConnectionRefused) {
    startServer();
    // Kept before the server stops, because the checks below still need it to compare the message
    // and to fill the preference.
    const QString address = server.address();
    server.stop();
    EXPECT_EQ(fetchFileList(), kCommunication);
    EXPECT_TRUE(client.ErrorDetail.startsWith(QStringLiteral("The update server ") + address +
                                              QStringLiteral(" refused the connection (nothing listens on that "
                                                             "port), while connecting.")))
        << client.ErrorDetail.toStdString();

    // Without --server the detail points at the preference, and a preference that is no address says so.
    ServerAddress::clearOverride();
    // The same dead address, now from the preference: the failure stays the same and just the
    // advice at the end changes.
    env.prefs->SetPref(QStringLiteral("UpdateServer"), address);
    EXPECT_EQ(fetchFileList(), kCommunication);
    EXPECT_TRUE(client.ErrorDetail.endsWith(
        QStringLiteral("The server is set in the preference UpdateServer (HOST or HOST:PORT; \"Update server\" on "
                       "the tab \"Lumora\" of Configure), or for one run with --server HOST[:PORT].")))
        << client.ErrorDetail.toStdString();
    env.prefs->SetPref(QStringLiteral("UpdateServer"), QStringLiteral("my server:80"));
    // A preference that cannot be read as an address ends the session with an error; the client
    // does not fall back to the default server.
    EXPECT_EQ(fetchFileList(), kCommunication);
    EXPECT_TRUE(client.ErrorDetail.startsWith(
        QStringLiteral("The preference UpdateServer (\"my server:80\") is not a server address")))
        << client.ErrorDetail.toStdString();
}

// Without an idle time-out the client waits as long as the server stays connected. Cancelling is
// silent: it ends the session without any report to the window.
TEST_F(ReferenceServerTest, ServerThatNeverAnswersWaitsUntilCancelled) {
    startServer({QStringLiteral("--never-answer")});
    // Called directly and not through run(), which would wait for a report that must not come.
    client.FetchFileList();
    runFor(300);
    EXPECT_TRUE(window.endings.isEmpty());
    EXPECT_EQ(client.CurrentFetchState, 2);
    client.CancelUpdate();
    // Gives a late report the time to arrive before its absence is checked.
    runFor(50);
    EXPECT_TRUE(window.endings.isEmpty());
    startServer();
    // The cancelled session must leave nothing behind that spoils the next one of the same client.
    EXPECT_EQ(fetchFileList(), QStringLiteral("FileListDone"));
    EXPECT_EQ(client.CurrentFiles->size(), fullFiles().size());
}

// With an idle time-out (the unattended run's), a server that falls silent ends the session with an error
// that names it; one that keeps sending, however slowly in all, does not.
TEST_F(ReferenceServerTest, AnIdleTimeOutEndsASessionWhoseServerFallsSilent) {
    startServer();
    // Done before the time-out is set and against a well-behaved server; the changed files found
    // here are downloaded in the last part.
    allChanged();
    client.setIdleTimeout(1);
    // The server is named once, in the detail that follows the fixed message.
    const auto silent = [this] {
        return QStringLiteral("The update server %1 sent nothing for 1 second").arg(server.address());
    };

    startServer({QStringLiteral("--never-answer")});
    EXPECT_EQ(fetchFileList(), kCommunication);
    EXPECT_TRUE(client.ErrorDetail.startsWith(silent())) << client.ErrorDetail.toStdString();
    EXPECT_EQ(client.ErrorDetail.count(server.address()), 1) << client.ErrorDetail.toStdString();
    EXPECT_EQ(client.CurrentFetchState, 0);

    // Silent after part of a reply.
    startServer({QStringLiteral("--oversize-list"), QStringLiteral("100000")});
    // The list stops at about 100000 bytes without an end mark, well below the default list limit,
    // so it is the silence that ends this session and not the size.
    EXPECT_EQ(fetchFileList(), kCommunication);
    EXPECT_TRUE(client.ErrorDetail.startsWith(silent())) << client.ErrorDetail.toStdString();
    // Shows that a good part had arrived, so the wait is measured from the last bytes and not just
    // from the request.
    EXPECT_GT(client.FilesReceived.size(), 50000);

    // Pieces that come less than a second apart, several seconds in all.
    startServer(
        {QStringLiteral("--chunk"), QStringLiteral("65536"), QStringLiteral("--chunk-pause"), QStringLiteral("600")});
    // The 300000 random bytes alone take five pieces of 65536, with four pauses of 600 ms between
    // them: 2.4 seconds in all, past the one second allowed. It succeeds because every arrival
    // starts the wait anew.
    EXPECT_EQ(run([this] { client.FetchChangedFiles(); }), QStringLiteral("ChangedDone"));
    EXPECT_TRUE(wrongBlocks(client.ChangedFiles, fullFiles()).isEmpty());
}

TEST_F(ReferenceServerTest, CancelDuringTheDownload) {
    startServer();
    allChanged();
    // The list is already there, so the slow server affects the download alone. At 4096 bytes
    // every 20 ms it lasts over a second, long enough for the cancel to fall in the middle.
    startServer(
        {QStringLiteral("--chunk"), QStringLiteral("4096"), QStringLiteral("--chunk-pause"), QStringLiteral("20")});
    client.FetchChangedFiles();
    ASSERT_TRUE(waitUntil([&] { return client.blockPos > 0; }));
    client.CancelUpdate();
    // Read right after cancelling and compared 200 ms later: bytes still on their way must not be
    // added.
    const qint64 stoppedAt = client.blockPos;
    runFor(200);
    // FileListDone stems from allChanged; neither an error nor a ChangedDone may follow it.
    EXPECT_TRUE(window.endings.isEmpty() || window.endings.last() == QStringLiteral("FileListDone"));
    EXPECT_EQ(client.blockPos, stoppedAt);
    EXPECT_LT(stoppedAt, client.totalFileSize);
    startServer();
    // The same changed files are asked for again from the beginning, and no bytes of the cancelled
    // download may remain among the new blocks.
    EXPECT_EQ(run([this] { client.FetchChangedFiles(); }), QStringLiteral("ChangedDone"));
    EXPECT_TRUE(wrongBlocks(client.ChangedFiles, fullFiles()).isEmpty());
}

// A record that breaks the rules is a format error, while a list that never ends is a
// communication error. Two names that differ in case, or in enabled and disabled place, count as
// the same file.
TEST_F(ReferenceServerTest, BadFileLists) {
    struct Case {
        const char* why;
        QStringList args;
        QString ending;
        const char* detail;
    } cases[] = {
        {"a record line with one number",
         {QStringLiteral("--bad-record-line")},
         kFormat,
         "the sizes of record 1 (Interface\\AddOns\\Alpha\\Alpha.lua) are \"1234\""},
        {"a name leaving the game folder",
         {QStringLiteral("--evil-name"), QStringLiteral("Interface\\..\\..\\etc\\x")},
         kFormat,
         "names \"Interface\\..\\..\\etc\\x\", which is not a name below the game folder"},
        {"a name starting at the root",
         {QStringLiteral("--evil-name"), QStringLiteral("\\etc\\x")},
         kFormat,
         "which is not a name below the game folder"},
        {"a name with a slash",
         {QStringLiteral("--evil-name"), QStringLiteral("Interface\\AddOns/../../x")},
         kFormat,
         "which is not a name below the game folder"},
        {"a name with an empty component",
         {QStringLiteral("--evil-name"), QStringLiteral("Interface\\\\x")},
         kFormat,
         "which is not a name below the game folder"},
        {"a name that is only a dot",
         {QStringLiteral("--evil-name"), QStringLiteral("Interface\\AddOns\\.")},
         kFormat,
         "which is not a name below the game folder"},
        // The game folder holds one file for both, so a download would ask for it twice and wait for ever.
        {"two names that differ only in case",
         {QStringLiteral("--evil-name"), QStringLiteral("Interface\\AddOns\\alpha\\ALPHA.LUA")},
         kFormat,
         "it holds Interface\\AddOns\\Alpha\\Alpha.lua and Interface\\AddOns\\alpha\\ALPHA.LUA, whose names differ "
         "only in case"},
        {"a name twice, once at its disabled place",
         {QStringLiteral("--evil-name"), QStringLiteral("Interface\\DisabledAddOns\\Beta\\Beta.toc")},
         kFormat,
         "whose names differ only in case"},
        {"a list without end",
         {QStringLiteral("--oversize-list"), QStringLiteral("3000000")},
         kCommunication,
         "sent a list longer than 1000000 bytes without its end (the limit is the preference MaxListSize)"},
    };
    env.prefs->SetPref(QStringLiteral("MaxListSize"), QStringLiteral("1000000"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        startServer(c.args);
        EXPECT_EQ(fetchFileList(), c.ending);
        EXPECT_TRUE(client.ErrorDetail.contains(server.address())) << client.ErrorDetail.toStdString();
        EXPECT_TRUE(client.ErrorDetail.contains(QString::fromUtf8(c.detail))) << client.ErrorDetail.toStdString();
        // One byte above the limit is enough to know that the list is too long, so of the 3000000
        // bytes sent no more than 1000001 are kept.
        EXPECT_LE(client.FilesReceived.size(), 1000001);
        // Records before the bad one may stay in the list, so those that do must have acceptable
        // names.
        for (const LumoraFilePtr& file : std::as_const(*client.CurrentFiles))
            EXPECT_TRUE(LumraFunctions::IsSafeRelativeName(file->fileName));
    }
}

// The limit for lists covers the distribution reply too, which grows in the same buffer and is
// held to one byte over the limit.
TEST_F(ReferenceServerTest, DistributionListWithoutEnd) {
    env.prefs->SetPref(QStringLiteral("MaxListSize"), QStringLiteral("100000"));
    startServer({QStringLiteral("--oversize-distributions"), QStringLiteral("3000000")});
    EXPECT_EQ(run([this] { client.FetchDistro(); }), kCommunication);
    EXPECT_LE(client.FilesReceived.size(), 100001);
}

// The limits are tried one at a time, each removed before the next is set; otherwise a format
// error would not tell which of them caused it.
TEST_F(ReferenceServerTest, SizesPastTheLimits) {
    startServer();
    env.prefs->SetPref(QStringLiteral("MaxFileSize"), QStringLiteral("100000")); // the noise file is larger
    EXPECT_EQ(fetchFileList(), kFormat);
    env.prefs->RemovePref(QStringLiteral("MaxFileSize"));
    env.prefs->SetPref(QStringLiteral("MaxDownloadSize"), QStringLiteral("200000")); // the list sums past it
    EXPECT_EQ(fetchFileList(), kFormat);
    env.prefs->RemovePref(QStringLiteral("MaxDownloadSize"));
    // Needs the default limits, because the list has to be accepted before the request for its
    // files can be refused.
    allChanged();
    env.prefs->SetPref(QStringLiteral("MaxDownloadSize"), QStringLiteral("200000"));
    EXPECT_EQ(run([this] { client.FetchChangedFiles(); }), kFormat); // checked again when asking
    // The refusal comes before any block is stored, and nothing of an earlier download is left to
    // be read.
    EXPECT_TRUE(downloadedBlocks(client).isEmpty());
}

// A "D" line put in the middle ends the list there, and the client reports success with the
// shorter list. In one piece the remaining bytes are already present and must be skipped; byte by
// byte the reply already looks complete when that line arrives.
TEST_F(ReferenceServerTest, ADLineInTheMiddleOfTheFileList) {
    startServer();
    ASSERT_EQ(fetchFileList(), QStringLiteral("FileListDone"));
    const qsizetype whole = client.CurrentFiles->size();
    for (const bool pieces : {false, true}) {
        SCOPED_TRACE(pieces ? "one byte at a time" : "in one piece");
        QStringList args{QStringLiteral("--inject-d")};
        if (pieces)
            args << QStringLiteral("--chunk") << QStringLiteral("1") << QStringLiteral("--chunk-pause")
                 << QStringLiteral("0");
        startServer(args);
        EXPECT_EQ(fetchFileList(), QStringLiteral("FileListDone"));
        EXPECT_GT(client.CurrentFiles->size(), 0);
        EXPECT_LT(client.CurrentFiles->size(), whole);
    }
}

TEST_F(ReferenceServerTest, BlocksThatDoNotMatchTheList) {
    startServer();
    // Fetched from a healthy server, so the list is right and the blocks alone are at fault in the
    // cases below.
    allChanged();
    const QString corrupted = QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.lua");
    struct Case {
        const char* why;
        QStringList args;
        QStringList wrong; // empty: every block inflates to its file
    } cases[] = {
        {"bytes beyond the total", {QStringLiteral("--extra-bytes"), QStringLiteral("50000")}, {}},
        {"a corrupted block", {QStringLiteral("--corrupt"), corrupted}, {corrupted}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        startServer(c.args);
        EXPECT_EQ(run([this] { client.FetchChangedFiles(); }), QStringLiteral("ChangedDone"));
        // The 50000 extra bytes are not taken: the client stops at the announced total. A
        // corrupted block is still a finished download, since the mismatch shows only when the
        // block is inflated.
        EXPECT_EQ(client.downloadResult().size(), client.totalFileSize);
        EXPECT_EQ(wrongBlocks(client.ChangedFiles, fullFiles()), c.wrong);
    }
    // Sizes that do not match the blocks: the client takes exactly what the list announced and ends.
    startServer({QStringLiteral("--wrong-sizes")});
    // The false sizes are in the file list itself, so it must be fetched again from this server.
    // The contents are not compared, as the sizes no longer say where a block begins.
    allChanged();
    EXPECT_EQ(run([this] { client.FetchChangedFiles(); }), QStringLiteral("ChangedDone"));
    EXPECT_EQ(client.downloadResult().size(), client.totalFileSize);
}

// Uses neither the client nor the window of the fixture: FetchAndWait stores its result in the
// preferences, calls the chooser and reports trouble through the prompter.
TEST_F(ReferenceServerTest, FirstStartFetch) {
    int shown = 0;
    LumoraContext::current().showDistroChooser = [&] {
        ++shown;
    };
    for (const bool pieces : {false, true}) {
        SCOPED_TRACE(pieces ? "one byte at a time" : "in one piece");
        if (pieces)
            startServer(
                {QStringLiteral("--chunk"), QStringLiteral("1"), QStringLiteral("--chunk-pause"), QStringLiteral("2")});
        else
            startServer();
        // Empties the stored distributions so that the second pass cannot succeed on what the
        // first one left.
        env.prefs->ClearDists();
        RetrieveDistro::FetchAndWait();
        ASSERT_EQ(env.prefs->GetDistCount(), 1);
        // Two distributions are published, yet the count expected above is 1, and number 1 is
        // Lite, the second of them.
        EXPECT_EQ(env.prefs->GetDist(1)->DistName, QStringLiteral("Lite"));
        QString version;
        EXPECT_TRUE(env.prefs->GetPref(QStringLiteral("DBVersion"), version));
        EXPECT_GT(version.toInt(), 0);
    }
    // The chooser opened once for each successful pass, and the failed fetch below must not open
    // it again.
    EXPECT_EQ(shown, 2);
    const QString address = server.address();
    server.stop();
    RetrieveDistro::FetchAndWait();
    // Also shows that the two successful passes brought up no message.
    ASSERT_EQ(env.prompter.messages.size(), 1);
    EXPECT_TRUE(env.prompter.messages.first().startsWith(
        QStringLiteral("There was an error communicating with the server.\nThe update server ") + address +
        QStringLiteral(" refused the connection")))
        << env.prompter.messages.first().toStdString();
    EXPECT_EQ(shown, 2);
}

// A download of more files than the server takes in one round: the refused round goes on in a new session
// in rounds of what the refusal names, into memory or onto the disk, and later downloads from that server
// ask in such rounds at once.
TEST_F(ReferenceServerTest, MoreFilesThanTheServerTakesInOneRound) {
    // Contents vary in length with i % 7 and end in the file's own number, so no two are alike and
    // a block delivered for the wrong file is noticed. Numbers are padded to three digits, as in
    // File007.lua.
    QMap<QString, QByteArray> many;
    for (int i = 0; i < 120; ++i)
        many.insert(QStringLiteral("Interface\\AddOns\\Many\\File%1.lua").arg(i, 3, 10, QLatin1Char('0')),
                    luaText(1 + i % 7) + QByteArray::number(i));
    ASSERT_TRUE(server.publish(3, QStringLiteral("Many"), many)) << server.lastOutput().toStdString();
    env.prefs->SetPref(QStringLiteral("UseDistribution"), QStringLiteral("3"));
    env.makeGameFolder();
    window.keepProgress = false;
    const QString refused = QStringLiteral("result=refused more than 50 file requests before C");
    // The 120 files are asked for as 50 + 50 + 20, with a C closing each round, in one session
    // that starts with the distribution and file lists again.
    const QString rounds = QStringLiteral("requests=D,P3,c*50,C,c*50,C,c*20,C in=");
    for (const bool onDisk : {false, true}) {
        SCOPED_TRACE(onDisk ? "on the disk" : "in memory");
        // A limit of 1000 bytes is far below this download, so it goes to the disk; in the first
        // pass the setting is empty and the blocks stay in memory.
        env.prefs->SetPref(QStringLiteral("MaxDownloadInMemory"), onDisk ? QStringLiteral("1000") : QString());
        // A server at another address: what was learnt of the last one does not hold.
        startServer({QStringLiteral("--max-files"), QStringLiteral("50")});
        allChanged();
        ASSERT_EQ(client.ChangedFiles.size(), many.size());
        EXPECT_EQ(run([this] { client.FetchChangedFiles(); }), QStringLiteral("ChangedDone"))
            << client.ErrorDetail.toStdString();
        EXPECT_EQ(client.downloadResult().onDisk(), onDisk);
        EXPECT_TRUE(wrongBlocks(client.ChangedFiles, many).isEmpty());
        // Learnt from the server's refusal, which names the number; nothing on the client's side
        // was set to 50.
        EXPECT_EQ(client.filesPerRound(), 50);
        // Waited for, because the server may write its line after the client has already reported
        // the end.
        ASSERT_TRUE(server.waitForLog(rounds));
        // The log runs on across restarts of the server, so the second pass finds the refusal of
        // the first one as well.
        EXPECT_EQ(server.serverLog().count(refused), onDisk ? 2 : 1);

        // The same server again: the client now keeps to rounds of 50 from the start, so a second
        // line of rounds appears but no new refusal.
        EXPECT_EQ(run([this] { client.FetchChangedFiles(); }), QStringLiteral("ChangedDone"));
        EXPECT_TRUE(wrongBlocks(client.ChangedFiles, many).isEmpty());
        // Two downloads in each pass make 2 lines after the first pass and 4 after the second.
        ASSERT_TRUE(waitUntil([&] { return server.serverLog().count(rounds) == (onDisk ? 4 : 2); }));
        EXPECT_EQ(server.serverLog().count(refused), onDisk ? 2 : 1);
    }
}
