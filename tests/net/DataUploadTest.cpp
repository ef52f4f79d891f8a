// The game-data upload against the reference server on loopback, on real temporary game folders: what is
// sent, when, what happens to the saved-variables files and the cache positions, and every way the
// exchange can fail.
#include <gtest/gtest.h>

#include <memory>

#include <QFile>
#include <QProcess>
#include <QTcpServer>

#include "core/LoggingClass.h"
#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/MainWindowHooks.h"
#include "net/DataUpload.h"
#include "net/ScriptedServer.h"
#include "net/ServerAddress.h"
#include "platform/Platform.h"
#include "support/MemoryCredentialStore.h"
#include "support/QtPrinters.h"
#include "support/ReferenceServer.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

namespace {

const QString kError = QStringLiteral("There was a communication error with the server. ");
const QString kAliceVariables = QStringLiteral("WTF\\Account\\ALICE\\SavedVariables.lua");
const QString kAliceLorekeep = QStringLiteral("WTF\\Account\\ALICE\\SavedVariables\\Lorekeep.lua");
const QString kCreatureCache = QStringLiteral("WDB\\creaturecache.wdb");

// The block ends with its closing brace and leaves out the line end after it. The inner table
// closes with an indented brace, so a search that stopped at the first closing brace would cut the
// block short.
const QByteArray kBlock = "Lorekeep_Data = {\n\t[\"Realm\"] = {\n\t\t[\"Hero\"] = 42,\n\t},\n}";
// This ends in a brace at the start of a line, just like the one that closes the block, so the
// search for the end has to begin behind the marker and not at the top of the file.
const QByteArray kBefore = "Other_Addon = {\n\t[\"x\"] = 1,\n}\n";
// The leading line end is the one that follows the block's brace. It stays in the file, so the cut
// text has an empty line where the block was.
const QByteArray kAfter = "\nAfter_Var = true\n";

// A saved-variables file with the block between two other addons' variables, and what stays of it.
QByteArray variablesWith(const QByteArray& block) {
    return kBefore + block + kAfter;
}
const QByteArray kVariables = variablesWith(kBlock);
const QByteArray kVariablesCut = kBefore + kAfter;

// The count covers the block and the two line ends after it. The 19 bytes of "Lorekeep_Data =
// {\n}" are announced as 21. The name in the header keeps this spelling even when the file writes
// the marker in another case.
QByteArray lorekeepSection(const QByteArray& block) {
    return "Lorekeep_Data " + QByteArray::number(block.size() + 2) + '\n' + block + "\n\n";
}

// Unlike the block's section, this one has no closing line ends, and its count is exactly the
// number of cache bytes.
QByteArray cacheSection(const char* name, const QByteArray& bytes) {
    return QByteArray(name) + ' ' + QByteArray::number(bytes.size()) + '\n' + bytes;
}

// Cache contents whose every position is told apart: a slice sent from the wrong place does not match.
QByteArray cacheBytes(int size, int start = 0) {
    // The value depends on the position in the whole cache, not in the slice, so cacheBytes(40,
    // 84) equals bytes 84 to 123 of cacheBytes(140). Its first byte is 84 * 7 = 588, which leaves
    // 76 in eight bits, while a slice from the beginning starts with 0.
    QByteArray bytes;
    for (int i = start; i < start + size; ++i)
        bytes += static_cast<char>((i * 7 + i / 251) & 0xff);
    return bytes;
}

// Keeps what the upload reports to the main window. Tests start over by assigning a new object to
// the fixture's member, which leaves the context's pointer to it valid.
class RecordingHooks : public MainWindowHooks {
public:
    // The word is shortened by its first letter so that it matches with a capital as well as
    // without.
    void LumoraUpdateStatus(const QString& text) override {
        // The preferences store reports its saves here too; only the upload's lines are kept.
        if (!text.contains(QStringLiteral("references")))
            statuses.append(text);
    }
    void LumoraUpdateProgressBar(qint32 value, qint32 maximum) override { bar = {value, maximum}; }
    void LumoraUpdateProgressText(const QString& text, qint32 count) override {
        texts.append(text);
        lastTextCount = count;
    }
    void SetQuitAllowed(bool) override {}
    void UploadDone() override { ++uploadDones; }
    void ShowProgressBar() override { progressShown = true; }
    void SetWaitCursor(bool wait) override { waitCursor = wait; }

    QStringList statuses;
    QStringList texts;
    // Starts at -1 so that a final report of 0 can be told from no report at all.
    qint32 lastTextCount = -1;
    QPair<qint32, qint32> bar;
    int uploadDones = 0;
    bool progressShown = false;
    bool waitCursor = false;
};

// Port 0 lets the system pick a free port. Once the probe is closed nothing listens there, so a
// connection is refused at once instead of running into a timeout.
quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Ties one uploader to the reference server, the recording hooks, a credential store in memory and
// a real run log. A test writes its game files and preferences, starts the server if it needs one,
// runs upload() and then compares the server's stored uploads with the files left on disk.
class DataUploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.makeGameFolder();
        LumoraContext::current().mainWindow = &hooks;
        LumoraContext::current().platform.setCredentials(&credentials);
        log.OpenLog(QStringLiteral("Lumora Run Log.txt"), false);
        LumoraContext::current().log = &log;
        // The exchange opens with a request for the distribution list, even when there is only
        // data to upload, so the server needs one distribution to offer.
        ASSERT_TRUE(server.publish(1, QStringLiteral("Full"), {{QStringLiteral("Lumora.txt"), "Lumora-r1 | t\n"}}))
            << server.lastOutput().toStdString();
        set("UploadData", "2");
        newRun();
    }
    // The uploader goes first, while what it may still use exists. The address override would
    // otherwise carry over into the next test, and the platform would keep a pointer to a
    // destroyed member.
    void TearDown() override {
        uploader.reset();
        ServerAddress::clearOverride();
        LumoraContext::current().platform.setCredentials(nullptr);
    }

    // A running server is stopped first, so one test can go through several sets of switches. The
    // override is set again after each start.
    void startServer(const QStringList& switches = {}) {
        if (server.isRunning())
            server.stop();
        ASSERT_TRUE(server.start(switches)) << server.serverLog().toStdString();
        ASSERT_TRUE(ServerAddress::setOverride(server.address()));
    }

    void set(const char* key, const QString& value) { env.prefs->SetPref(QString::fromLatin1(key), value); }
    void set(const char* key, const char* value) { set(key, QString::fromLatin1(value)); }
    // The lookup leaves the text alone when the preference is absent, so a result of "(none)"
    // tells a position that was never stored from a stored 0.
    QString pref(const char* key) const {
        QString value = QStringLiteral("(none)");
        env.prefs->GetPref(QString::fromLatin1(key), value);
        return value;
    }

    void write(const QString& name, const QByteArray& bytes) { env.writeGameFile(name, bytes); }
    QByteArray read(const QString& name) const { return env.readGameFile(name); }
    bool exists(const QString& name) const { return env.gameFileExists(name); }

    // A new start of the program: a fresh uploader, without the error state of an earlier run.
    void newRun() { uploader = std::make_unique<DataUpload>(); }

    // Starts an upload and lets the event loop run until it is over; answers the started flag.
    bool upload(qint32 mode = 2) {
        // The flag says that the setting and the mode allowed an upload, not that data went out:
        // it is also true when there is nothing to send and when the connection fails.
        // CurrentFetchState is back at 0 in each of these cases.
        bool started = false;
        uploader->StartUpload(mode, started);
        EXPECT_TRUE(waitUntil([this] { return uploader->CurrentFetchState == 0; }, 20000));
        return started;
    }

    // The text of the server's stored upload number `index` (counted from 0), once it has arrived.
    QByteArray stored(int index) {
        // The uploader can be finished before the server's file is there, hence the wait. On
        // failure a marker text is returned, so the comparison in the test fails readably and at()
        // is not reached with a bad index.
        if (!waitUntil([&] { return server.uploadFiles().size() > index; }, 10000))
            return "(not stored)";
        QFile file(server.uploadFiles().at(index));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }

    QString lastMessage() const {
        return env.prompter.dialogs.isEmpty() ? QString() : env.prompter.dialogs.last().message;
    }

    // Reads the log from disk and not from the log object, so a line counts only once it has been
    // written out.
    QString runLog() const {
        QFile file(env.appPath() + QStringLiteral("/Lumora Run Log.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The order of these members matters: they are destroyed from the bottom up, so the uploader
    // goes before the server, log, credentials and hooks, and the environment goes last.
    TestEnvironment env;
    RecordingHooks hooks;
    MemoryCredentialStore credentials;
    LoggingClass log;
    ReferenceServer server;
    std::unique_ptr<DataUpload> uploader;
};

// ---- What is sent and what becomes of the files ---------------------------------------------------------

TEST_F(DataUploadTest, AnUploadSendsTheBlocksAndTheNewCacheBytesAndCutsTheBlocksOutOnlyAfterwards) {
    startServer();
    // Names on disk in other cases than the game's own: the lookups ignore case.
    const QByteArray lorekeepBlock = "Lorekeep_Data = {\n\t[\"Zone\"] = 7,\n}"; // the file's end, no line end
    const QByteArray lorekeepFile = "-- Lorekeep\n" + lorekeepBlock;
    write(QStringLiteral("Wtf\\account\\ALICE\\savedVARIABLES.lua"), kVariables);
    write(QStringLiteral("Wtf\\account\\ALICE\\SAVEDVARIABLES\\lorekeep.LUA"), lorekeepFile);
    write(QStringLiteral("Wtf\\account\\Bob\\SavedVariables.lua"), "Only_Other = 1\n");
    write(QStringLiteral("Wtf\\account\\.hidden\\SavedVariables.lua"), variablesWith("Lorekeep_Data = {\n}"));
    // The last 16 bytes of a cache are held back: 100 bytes give 84 to send, and the item cache's
    // 16 bytes give none.
    write(QStringLiteral("Wdb\\CreatureCache.WDB"), cacheBytes(100));
    write(QStringLiteral("Wdb\\itemcache.wdb"), cacheBytes(16));
    set("wdbItemCache", "5");

    // What the upload would lose if it cut the files before sending is still there while it runs.
    bool started = false;
    // StartUpload returns before the event loop has run, so the checks that follow see the files
    // as they are after reading but before the server has answered.
    uploader->StartUpload(2, started);
    EXPECT_TRUE(started);
    EXPECT_EQ(read(QStringLiteral("Wtf\\account\\ALICE\\savedVARIABLES.lua")), kVariables);
    EXPECT_FALSE(exists(QStringLiteral("Wtf\\account\\ALICE\\savedVARIABLES.lua.old")));
    ASSERT_TRUE(waitUntil([this] { return uploader->CurrentFetchState == 0; }));

    // SavedVariables.lua comes before the file in the folder of the same name, and the caches
    // follow the blocks. The item cache has nothing to send and gets no section, not even an empty
    // one.
    EXPECT_EQ(stored(0), lorekeepSection(kBlock) + lorekeepSection(lorekeepBlock) +
                             cacheSection("creaturecache.wdb", cacheBytes(84)));
    // No user name is set, so the server sees an anonymous login. The letters show the order of
    // the exchange: list, login, data, end.
    EXPECT_TRUE(server.waitForLog(QStringLiteral("user=anonymous requests=D,L,Z,P(end of upload) upload=\"stored")))
        << server.serverLog().toStdString();
    EXPECT_TRUE(lastMessage().isEmpty()) << lastMessage().toStdString();

    EXPECT_EQ(read(QStringLiteral("Wtf\\account\\ALICE\\savedVARIABLES.lua")), kVariablesCut);
    EXPECT_EQ(read(QStringLiteral("Wtf\\account\\ALICE\\savedVARIABLES.lua.old")), kVariables);
    // With the block at the very end there is no line end to leave behind, so just the line in
    // front of it stays, and the .old file holds the whole text.
    EXPECT_EQ(read(QStringLiteral("Wtf\\account\\ALICE\\SAVEDVARIABLES\\lorekeep.LUA")), "-- Lorekeep\n");
    EXPECT_EQ(read(QStringLiteral("Wtf\\account\\ALICE\\SAVEDVARIABLES\\lorekeep.LUA.old")), lorekeepFile);
    // A file without a block and an account folder whose name begins with "." are left alone.
    EXPECT_EQ(read(QStringLiteral("Wtf\\account\\Bob\\SavedVariables.lua")), "Only_Other = 1\n");
    EXPECT_FALSE(exists(QStringLiteral("Wtf\\account\\Bob\\SavedVariables.lua.old")));
    EXPECT_EQ(read(QStringLiteral("Wtf\\account\\.hidden\\SavedVariables.lua")), variablesWith("Lorekeep_Data = {\n}"));
    EXPECT_FALSE(exists(QStringLiteral("Wtf\\account\\.hidden\\SavedVariables.lua.old")));

    // The item cache's stored 5 lies beyond the 0 bytes it can offer now, so the position falls
    // back to 0. The quest cache has no file, and its position is not stored at all.
    EXPECT_EQ(pref("wdbCreatureCache"), QStringLiteral("84"));
    EXPECT_EQ(pref("wdbItemCache"), QStringLiteral("0"));
    EXPECT_EQ(pref("wdbQuestCache"), QStringLiteral("(none)"));

    EXPECT_EQ(hooks.statuses, (QStringList{QStringLiteral("Connecting to server for data upload"),
                                           QStringLiteral("Uploaded %1 bytes").arg(uploader->DataSize)}));
    EXPECT_GT(uploader->DataSize, 0);
    EXPECT_EQ(hooks.uploadDones, 1);
    EXPECT_TRUE(hooks.progressShown);
    EXPECT_FALSE(hooks.waitCursor);
    // The last progress report stands at 99 of 100; the end shows in the emptied text and the
    // count of 0 instead.
    EXPECT_EQ(hooks.bar, (QPair<qint32, qint32>(99, 100)));
    EXPECT_EQ(hooks.texts.last(), QString());
    EXPECT_EQ(hooks.lastTextCount, 0);
}

TEST_F(DataUploadTest, TheBlockIsFoundAndCutAsTheGameWritesIt) {
    // The closing brace has to be the first character of its line, which the indented table tests.
    // With CR LF ends the carriage returns inside the block count too: its 31 bytes are announced
    // as 33, and the CR LF after the brace stays in the file.
    const struct {
        const char* what;
        QByteArray text;
        QByteArray section;
        QByteArray rest;
    } cases[] = {
        {"between other variables", kVariables, lorekeepSection(kBlock), kVariablesCut},
        {"at the very end, without a line end", "A = 1\n" + kBlock, lorekeepSection(kBlock), "A = 1\n"},
        {"the marker in another case", "lorekeep_DATA = {\n}\n", lorekeepSection("lorekeep_DATA = {\n}"), "\n"},
        {"CR LF line ends", "Lorekeep_Data = {\r\n\t[1] = 2,\r\n}\r\nB = 2\r\n",
         lorekeepSection("Lorekeep_Data = {\r\n\t[1] = 2,\r\n}"), "\r\nB = 2\r\n"},
        {"nested tables close indented", "Lorekeep_Data = {\n\t{\n\t}\n}\n",
         lorekeepSection("Lorekeep_Data = {\n\t{\n\t}\n}"), "\n"},
        {"no block", "Other = {\n}\n", QByteArray(), "Other = {\n}\n"},
        {"a block that never closes", "Lorekeep_Data = {\n\t[1] = 2,\n", QByteArray(),
         "Lorekeep_Data = {\n\t[1] = 2,\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray text = c.text;
        // The call returns the section and cuts the block out of the text it is given. Without a
        // complete block it returns nothing and leaves the text alone, so an unclosed block is
        // neither sent nor removed.
        EXPECT_EQ(DataUpload::BuildGameData(text), c.section);
        EXPECT_EQ(text, c.rest);
    }
}

TEST_F(DataUploadTest, TheUploadDataSettingDecidesWhenAnUploadHappens) {
    startServer();
    // The table amounts to this: unset and 0 rule out an upload, 1 allows mode 1 only, 2 allows
    // mode 2 and adds mode 1 when AutoPatch is on, and 3 allows both modes. AutoPatch has no
    // effect on an unset value, on 0, or on 1 in mode 2.
    const struct {
        const char* uploadData; // nullptr: not set
        const char* autoPatch;
        qint32 mode;
        bool uploads;
    } cases[] = {
        {nullptr, "0", 2, false}, {nullptr, "1", 1, false}, {"0", "0", 2, false}, {"0", "1", 1, false},
        {"1", "0", 2, false},     {"1", "0", 1, true},      {"1", "1", 2, false}, {"2", "0", 2, true},
        {"2", "0", 1, false},     {"2", "1", 1, true},      {"2", "1", 2, true},  {"3", "0", 1, true},
        {"3", "0", 2, true},
    };
    int storedSoFar = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("UploadData %1, AutoPatch %2, mode %3")
                .arg(QString::fromLatin1(c.uploadData ? c.uploadData : "missing"), QString::fromLatin1(c.autoPatch))
                .arg(c.mode)
                .toStdString());
        newRun();
        hooks = RecordingHooks();
        if (c.uploadData)
            set("UploadData", c.uploadData);
        else
            env.prefs->RemovePref(QStringLiteral("UploadData"));
        set("AutoPatch", c.autoPatch);
        // An upload in an earlier case has cut this file and left an .old copy, so both are put
        // back. Otherwise a case would have no block to send, or would find a copy that is not its
        // own.
        write(kAliceVariables, kVariables);
        QFile::remove(env.gamePath() + QStringLiteral("/WTF/Account/ALICE/SavedVariables.lua.old"));

        // A refusal by the setting leaves the flag false, yet UploadDone is still reported once,
        // so a caller waiting for it is not left hanging.
        EXPECT_EQ(upload(c.mode), c.uploads);
        EXPECT_EQ(hooks.uploadDones, 1);
        if (c.uploads) {
            EXPECT_EQ(stored(storedSoFar++), lorekeepSection(kBlock));
            EXPECT_EQ(read(kAliceVariables), kVariablesCut);
        } else {
            EXPECT_TRUE(hooks.statuses.isEmpty());
            EXPECT_EQ(read(kAliceVariables), kVariables);
            EXPECT_FALSE(exists(kAliceVariables + QStringLiteral(".old")));
        }
    }
    // Gives an upload that should not have happened time to arrive before the count. Six of the
    // thirteen cases upload, so six files are expected.
    runFor(100);
    EXPECT_EQ(server.uploadFiles().size(), storedSoFar);
}

TEST_F(DataUploadTest, NothingToSendEndsAtOnceWithoutAConnection) {
    startServer();
    // The first three cases each stop one level deeper in the folder search. The last has both
    // kinds of file, one without a marker and one whose block is not closed. A cache with 84 bytes
    // to offer is there each time, to show that it does not start an upload by itself.
    const struct {
        const char* what;
        QMap<QString, QByteArray> files;
    } cases[] = {
        {"no WTF folder", {{kCreatureCache, cacheBytes(100)}}},
        {"no Account folder", {{QStringLiteral("WTF\\Config.wtf"), "SET a 1\n"}, {kCreatureCache, cacheBytes(100)}}},
        {"an account without saved variables",
         {{QStringLiteral("WTF\\Account\\ALICE\\bindings-cache.wtf"), "x"}, {kCreatureCache, cacheBytes(100)}}},
        {"saved variables without a block",
         {{kAliceVariables, "Other = {\n}\n"},
          {kAliceLorekeep, "Lorekeep_Data = {\n\t[1] = 1,\n"},
          {kCreatureCache, cacheBytes(100)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh environment for each case keeps files from one out of the next. It brings its
        // own context, so the hooks, the credentials and the UploadData setting have to be given
        // again.
        TestEnvironment local;
        local.makeGameFolder();
        LumoraContext::current().mainWindow = &hooks;
        LumoraContext::current().platform.setCredentials(&credentials);
        hooks = RecordingHooks();
        local.prefs->SetPref(QStringLiteral("UploadData"), QStringLiteral("2"));
        for (auto it = c.files.cbegin(); it != c.files.cend(); ++it)
            local.writeGameFile(it.key(), it.value());
        newRun();
        // The flag is true although nothing is sent: the setting allowed the upload, and the lack
        // of data is noticed only after that.
        EXPECT_TRUE(upload(2));
        EXPECT_EQ(hooks.uploadDones, 1);
        EXPECT_TRUE(hooks.statuses.isEmpty());
        EXPECT_TRUE(local.prompter.dialogs.isEmpty());
        // The caches are read only when there is a block to send with them.
        QString position = QStringLiteral("(none)");
        local.prefs->GetPref(QStringLiteral("wdbCreatureCache"), position);
        EXPECT_EQ(position, QStringLiteral("(none)"));
        for (auto it = c.files.cbegin(); it != c.files.cend(); ++it)
            EXPECT_EQ(local.readGameFile(it.key()), it.value());
    }
    runFor(100);
    EXPECT_FALSE(server.serverLog().contains(QStringLiteral("session #")));
}

// ---- The cache positions ----------------------------------------------------------------------------------

TEST_F(DataUploadTest, EachUploadOfARunSendsOnlyWhatWasGatheredSinceTheLastOne) {
    startServer();
    write(kAliceVariables, kVariables);
    write(kCreatureCache, cacheBytes(100));
    write(QStringLiteral("WDB\\questcache.wdb"), cacheBytes(16));
    // Five bytes are fewer than the 16 held back, and the position must come out as 0 and not
    // below it.
    write(QStringLiteral("WDB\\npccache.wdb"), cacheBytes(5));
    ASSERT_TRUE(upload());
    EXPECT_EQ(stored(0), lorekeepSection(kBlock) + cacheSection("creaturecache.wdb", cacheBytes(84)));
    EXPECT_EQ(pref("wdbCreatureCache"), QStringLiteral("84"));
    EXPECT_EQ(pref("wdbQuestCache"), QStringLiteral("0"));
    EXPECT_EQ(pref("wdbNpcCache"), QStringLiteral("0"));

    // The game played on: a new block, and the cache grew. Only the new bytes go up.
    const QByteArray secondBlock = "Lorekeep_Data = {\n\t[\"Second\"] = true,\n}";
    write(kAliceVariables, variablesWith(secondBlock));
    write(kCreatureCache, cacheBytes(140));
    write(QStringLiteral("WDB\\questcache.wdb"), cacheBytes(20));
    ASSERT_TRUE(upload());
    // The creature cache now offers 140 - 16 = 124 bytes, of which 84 were taken, so 40 go up from
    // position 84. The quest cache offers 20 - 16 = 4 and has had none taken. The npc cache still
    // has nothing to give.
    EXPECT_EQ(stored(1), lorekeepSection(secondBlock) + cacheSection("creaturecache.wdb", cacheBytes(40, 84)) +
                             cacheSection("questcache.wdb", cacheBytes(4)));
    EXPECT_EQ(pref("wdbCreatureCache"), QStringLiteral("124"));

    // The game rebuilt the cache, smaller than what was taken: it goes up from its beginning.
    write(kAliceVariables, kVariables);
    write(kCreatureCache, cacheBytes(50, 1000));
    ASSERT_TRUE(upload());
    // The rebuilt cache offers 50 - 16 = 34 bytes, fewer than the stored 124, so the position is
    // dropped and all 34 go up. The quest cache has not grown past its position of 4 and gets no
    // section.
    EXPECT_EQ(stored(2), lorekeepSection(kBlock) + cacheSection("creaturecache.wdb", cacheBytes(34, 1000)));
    EXPECT_EQ(pref("wdbCreatureCache"), QStringLiteral("34"));
    EXPECT_EQ(hooks.uploadDones, 3);

    // The positions are saved with the preferences before the data leaves.
    LumoraPreferences reread;
    // A second preferences object loads the same file, so the position is checked on disk and not
    // in the memory of the running one.
    reread.theFile = env.prefs->theFile;
    reread.LoadPrefs();
    QString saved;
    EXPECT_TRUE(reread.GetPref(QStringLiteral("wdbCreatureCache"), saved));
    EXPECT_EQ(saved, QStringLiteral("34"));
}

// ---- Failures ---------------------------------------------------------------------------------------------

TEST_F(DataUploadTest, AFailedUploadLeavesEveryFileAsItWasAndTheRunSendsNothingMore) {
    write(kAliceVariables, kVariables);
    // An .old copy from before makes it visible whether a failed upload touches it. It may be
    // replaced only once the server has the data.
    write(kAliceVariables + QStringLiteral(".old"), "an older copy\n");
    write(kCreatureCache, cacheBytes(100));
    const quint16 port = closedPort();
    ASSERT_TRUE(ServerAddress::setOverride(QStringLiteral("127.0.0.1:%1").arg(port)));

    // The upload counts as started; the refused connection shows in the dialog, the status line
    // and the log.
    EXPECT_TRUE(upload());
    const QString message = lastMessage();
    EXPECT_TRUE(message.startsWith(kError)) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("127.0.0.1:%1").arg(port))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("while connecting: Connection refused."))) << message.toStdString();
    EXPECT_EQ(hooks.statuses.last(), QStringLiteral("Error Uploading Data"));
    EXPECT_EQ(hooks.uploadDones, 1);
    EXPECT_FALSE(hooks.waitCursor);
    EXPECT_TRUE(runLog().contains(message));
    EXPECT_EQ(read(kAliceVariables), kVariables);
    EXPECT_EQ(read(kAliceVariables + QStringLiteral(".old")), "an older copy\n");
    // The cache position was stored before sending: that cache data is not offered again.
    EXPECT_EQ(pref("wdbCreatureCache"), QStringLiteral("84"));

    // The error lasts for the run: a later upload ends at once, even with a server to talk to.
    startServer();
    // The counts are taken just before the second attempt, so that any dialog or status it adds
    // would show. It still reports UploadDone, which takes that count to 2.
    const qsizetype dialogs = env.prompter.dialogs.size();
    const qsizetype statuses = hooks.statuses.size();
    EXPECT_TRUE(upload(2));
    EXPECT_EQ(hooks.uploadDones, 2);
    EXPECT_EQ(env.prompter.dialogs.size(), dialogs);
    EXPECT_EQ(hooks.statuses.size(), statuses);
    runFor(100);
    EXPECT_FALSE(server.serverLog().contains(QStringLiteral("session #")));
    EXPECT_EQ(read(kAliceVariables), kVariables);

    // The next start uploads the block that stayed; only now is the older copy replaced.
    newRun();
    ASSERT_TRUE(upload());
    // The block is sent, but there is no creature cache section: position 84 is already stored and
    // the file has not grown since the failed attempt.
    EXPECT_EQ(stored(0), lorekeepSection(kBlock));
    EXPECT_EQ(read(kAliceVariables), kVariablesCut);
    EXPECT_EQ(read(kAliceVariables + QStringLiteral(".old")), kVariables);
}

TEST_F(DataUploadTest, AServerThatNeverSaysOkGetsNoDataAndTheUserIsToldWhy) {
    ASSERT_TRUE(server.addAccount(QStringLiteral("Alice"), "right password"));
    // Answers the distribution list, then meets the login with something other than "ok" and stays open.
    ScriptedServer silent([](ScriptedServer& s, const QByteArray& received) {
        if (received == "D\n")
            s.send("1 Full\nD\n3\n");
        else if (received.count('\n') == 4)
            s.send("please wait\n");
    });
    // The timeouts decide who gives up first. In the first two cases the server closes the
    // connection long before the client's 30 seconds are over, so the reason names the remote
    // host. The scripted server stays open, so there the client's own limit of 1 second has to end
    // the wait.
    const struct {
        const char* what;
        QStringList switches; // the reference server's, or empty for the scripted one
        const char* user;
        const char* password;
        const char* timeout; // seconds
        QString stage;
        QString reason;
    } cases[] = {
        {"no answer at all",
         {QStringLiteral("--never-answer"), QStringLiteral("--idle-timeout"), QStringLiteral("0.5")},
         nullptr,
         nullptr,
         "30",
         QStringLiteral("while waiting for the distribution list"),
         QStringLiteral("The remote host closed the connection")},
        {"a refused login",
         {QStringLiteral("--accounts"), server.accountsPath()},
         "Alice",
         "wrong password",
         "30",
         QStringLiteral("while logging in as Alice"),
         QStringLiteral("the server answered \"refused\"; The remote host closed the connection")},
        {"another answer, then silence",
         {},
         nullptr,
         nullptr,
         "1",
         QStringLiteral("while logging in as anonymous"),
         QStringLiteral("nothing came or went for 1 seconds")},
    };
    // Each case sets the user name and timeout again, because the preferences live through the
    // whole loop: without that, Alice from the second case would also log in during the third,
    // which expects an anonymous login.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        newRun();
        hooks = RecordingHooks();
        env.prompter.dialogs.clear();
        write(kAliceVariables, kVariables);
        if (c.switches.isEmpty()) {
            ASSERT_TRUE(ServerAddress::setOverride(silent.address()));
        } else {
            startServer(c.switches);
        }
        set("UploadTimeout", c.timeout);
        set("UserName", c.user ? c.user : "");
        if (c.password)
            set("Password", c.password);

        EXPECT_TRUE(upload());
        // Read only after the server has been started for this case, since the message has to name
        // the address that was really used.
        const QString where = c.switches.isEmpty() ? silent.address() : server.address();
        // The whole text is compared, so the stage and the reason have to agree with each other.
        // The second case ends in: failed while logging in as Alice: the server answered
        // "refused"; The remote host closed the connection.
        EXPECT_EQ(lastMessage(),
                  kError +
                      QStringLiteral("Uploading the game data to %1 failed %2: %3.").arg(where, c.stage, c.reason));
        EXPECT_EQ(hooks.statuses.last(), QStringLiteral("Error Uploading Data"));
        EXPECT_EQ(hooks.uploadDones, 1);
        EXPECT_EQ(read(kAliceVariables), kVariables);
        EXPECT_FALSE(exists(kAliceVariables + QStringLiteral(".old")));
        // The data request must not follow a login that was not answered with "ok". For the
        // reference server's cases, the count of stored uploads after the loop shows the same.
        EXPECT_FALSE(silent.received.contains("Z\n"));
    }
    EXPECT_TRUE(server.uploadFiles().isEmpty());
}

TEST_F(DataUploadTest, ThePasswordGoesOnlyIntoTheLoginLines) {
    const QByteArray right = "pw-R1ght!";
    const QByteArray wrong = "pw-Wr0ng!";
    ASSERT_TRUE(server.addAccount(QStringLiteral("Alice"), right));
    startServer();
    set("UserName", "Alice");
    set("Password", QString::fromLatin1(right));
    // Setting the preference hands the password to the credential store, which is why the
    // preferences file can be searched for it further down.
    EXPECT_EQ(credentials.secret, QString::fromLatin1(right));
    write(kAliceVariables, kVariables);
    ASSERT_TRUE(upload());
    // The server checked it: the upload is stored under the account.
    EXPECT_EQ(stored(0), lorekeepSection(kBlock));
    EXPECT_TRUE(server.uploadFiles().value(0).contains(QStringLiteral("-Alice-")));

    newRun();
    set("Password", QString::fromLatin1(wrong));
    // The first upload has cut the block out. Without a new one the second would end before it
    // connects, and the wrong password would not be tried.
    write(kAliceVariables, kVariables);
    ASSERT_TRUE(upload());
    ASSERT_TRUE(lastMessage().startsWith(kError));

    // Gathers the places where text from the two runs ends up: status and progress lines, dialogs,
    // plain messages, the run log and the preferences file. The hooks are not reset between the
    // runs, so the accepted and the refused password are both looked for in all of them.
    QStringList seen = hooks.statuses + hooks.texts;
    for (const MessageDialogRequest& dialog : std::as_const(env.prompter.dialogs))
        seen << dialog.message << dialog.explanation;
    seen += env.prompter.messages;
    seen << runLog();
    QFile prefsFile(env.prefs->theFile.absolutePath());
    ASSERT_TRUE(prefsFile.open(QIODevice::ReadOnly));
    seen << QString::fromUtf8(prefsFile.readAll());
    for (const QString& text : std::as_const(seen)) {
        EXPECT_FALSE(text.contains(QString::fromLatin1(right))) << text.toStdString();
        EXPECT_FALSE(text.contains(QString::fromLatin1(wrong))) << text.toStdString();
    }
}

TEST_F(DataUploadTest, AFileTheGameRewroteDuringTheUploadIsLeftAsTheGameWroteIt) {
    startServer();
    write(kAliceVariables, kVariables);
    bool started = false;
    uploader->StartUpload(2, started);
    // The file was read when the upload started, and the event loop has not run since, so this
    // write falls between reading and cutting. The new text holds a block of its own that the
    // server has not received.
    const QByteArray newer = variablesWith("Lorekeep_Data = {\n\t[\"Newer\"] = 1,\n}");
    write(kAliceVariables, newer);
    ASSERT_TRUE(waitUntil([this] { return uploader->CurrentFetchState == 0; }));
    EXPECT_EQ(stored(0), lorekeepSection(kBlock));
    // The new block has to stay for a later upload. Cutting it now, or writing back the text read
    // earlier, would lose what the game has just stored.
    EXPECT_EQ(read(kAliceVariables), newer);
    EXPECT_FALSE(exists(kAliceVariables + QStringLiteral(".old")));
    EXPECT_TRUE(runLog().contains(QStringLiteral("changed since it was read"))) << runLog().toStdString();
    // The skipped rewrite is only logged; the upload itself still ends as a success.
    EXPECT_EQ(hooks.statuses.last(), QStringLiteral("Uploaded %1 bytes").arg(uploader->DataSize));
}

// ---- A kill while a file is rewritten ------------------------------------------------------------------

TEST_F(DataUploadTest, AKillAtAnyMomentOfTheRewriteLeavesThePlayersDataWhole) {
    startServer();
    // Large enough that a half-written copy is far from either whole text.
    QByteArray big = "Lorekeep_Data = {\n";
    for (int i = 0; i < 20000; ++i)
        big += "\t[\"Npc" + QByteArray::number(i) + "\"] = { 1, 2, 3 },\n";
    big += "}";
    const QByteArray original = variablesWith(big);
    const QByteArray older = "the copy of an earlier upload\n";
    using Point = SavedVariablesRewrite::Point;
    // The rows follow the order of the rewrite: first the whole text goes into the .old copy, then
    // the cut text replaces the file. A half-written state must not show under either name, so the
    // two half-written rows expect the same files as the step before them.
    const struct {
        const char* what;
        int point; // -1: no kill
        QByteArray file;
        QByteArray oldCopy;
    } cases[] = {
        {"before the rewrite", static_cast<int>(Point::Start), original, older},
        {"while the copy is written", static_cast<int>(Point::OldCopyHalfWritten), original, older},
        {"after the copy", static_cast<int>(Point::OldCopyWritten), original, original},
        {"while the cut text is written", static_cast<int>(Point::FileHalfWritten), original, original},
        {"after the cut text", static_cast<int>(Point::FileWritten), kVariablesCut, original},
        {"no kill", -1, kVariablesCut, original},
    };
    int uploads = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write(kAliceVariables, original);
        write(kAliceVariables + QStringLiteral(".old"), older);
        // The kill ends a whole process, so the upload runs in a child program with preferences of
        // its own, on the same game folder and against the same server. The last argument tells it
        // where to die, and -1 lets it finish.
        QProcess child;
        child.setProgram(QStringLiteral(UPLOAD_KILL_CHILD));
        child.setArguments(
            {env.gamePath(), env.root() + QStringLiteral("/child-prefs"), server.address(), QString::number(c.point)});
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start();
        ASSERT_TRUE(child.waitForFinished(60000));
        if (c.point < 0) {
            EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(child.exitCode(), 0);
        } else {
            // A normal exit here would mean that the chosen point was not reached, and the file
            // checks would then say nothing about a kill.
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        }
        // Every kill comes after the data was sent.
        EXPECT_EQ(stored(uploads++), lorekeepSection(big));
        const QByteArray file = read(kAliceVariables);
        const QByteArray oldCopy = read(kAliceVariables + QStringLiteral(".old"));
        // The rule behind the table: at each moment the file or its copy holds the player's full
        // text. The checks after it pin down which of the two it is.
        EXPECT_TRUE(file == original || oldCopy == original);
        // The sizes are compared first because a mismatch then prints two numbers. The contents
        // are compared as a plain truth value, which keeps hundreds of kilobytes out of the test
        // output.
        EXPECT_EQ(file.size(), c.file.size());
        EXPECT_TRUE(file == c.file);
        EXPECT_EQ(oldCopy.size(), c.oldCopy.size());
        EXPECT_TRUE(oldCopy == c.oldCopy);
    }
}

} // namespace
