// The first-start fetch of the distribution list: what it stores, when it shows the chooser, and that a
// failure shows one message, stores nothing and still lets the waiting caller go on.
#include <gtest/gtest.h>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "net/RetrieveDistro.h"
#include "net/ScriptedServer.h"
#include "net/ServerAddress.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

namespace {

// First line of the message in the failure tests. What follows it differs from failure to failure,
// so the tests check that part separately through detailOf.
const QString kMessage = QStringLiteral("There was an error communicating with the server.");

// The message shown, split into its fixed first line and the detail that follows it.
QStringList firstLines(const QStringList& messages) {
    QStringList lines;
    for (const QString& m : messages)
        lines.append(m.section(u'\n', 0, 0));
    return lines;
}
// Everything after the first line break, further lines included. With no message it returns an
// empty string, so the caller's check fails instead of reading a first element that is not there.
QString detailOf(const QStringList& messages) {
    return messages.isEmpty() ? QString() : messages.first().section(u'\n', 1);
}

// fetchWith plays the server for one blocking fetch; the tests then compare the preferences, the
// recorded messages and the chooser counters kept here.
class RetrieveDistroTest : public ::testing::Test {
protected:
    void SetUp() override {
        LumoraContext::current().showDistroChooser = [this] {
            ++chooserShown;
            // GetDistCount gives the last index, -1 for an empty list, so one is added to get a
            // number of entries: two stored entries give 1 + 1 = 2.
            distsWhenShown = env.prefs->GetDistCount() + 1;
        };
        // This entry is read back at index 0. A successful fetch has to replace it and a failed
        // one has to leave it, so both outcomes can be seen.
        env.prefs->SetDist(-1, makeLumoraDistribution(9, QStringLiteral("Stored before")));
    }
    void TearDown() override {
        // The callback holds a pointer to this fixture, so it must be gone before the fixture is.
        LumoraContext::current().showDistroChooser = nullptr;
        ServerAddress::clearOverride();
    }

    /// Serves the reply to "D" with the given pieces and pauses; then runs the fetch and waits for it.
    void fetchWith(const QByteArray& reply, int piece = 0, bool closeAfter = false) {
        ScriptedServer server([&](ScriptedServer& s, const QByteArray& sent) {
            // The script gets the whole request text so far, so the exact comparison answers just
            // once, when the request is complete.
            if (sent == "D\n") {
                s.send(reply, piece);
                if (closeAfter)
                    s.closeWhenSent();
            }
        });
        ASSERT_TRUE(ServerAddress::setOverride(server.address()));
        RetrieveDistro::FetchAndWait();
        // The server is destroyed when this function returns, so its record is copied while it
        // still exists.
        received = server.received;
    }

    QString pref(const char* key) {
        // GetPref leaves this text in place when the key is not stored, which lets a test tell an
        // absent preference from a stored one.
        QString value = QStringLiteral("missing");
        env.prefs->GetPref(QString::fromLatin1(key), value);
        return value;
    }

    TestEnvironment env;
    int chooserShown = 0;
    int distsWhenShown = -1;
    QByteArray received;
};

} // namespace

TEST_F(RetrieveDistroTest, StoresTheListThenShowsTheChooser) {
    // The second round starts with the two entries of the first still stored; a last index of 1
    // again shows that the list is replaced, not added to.
    for (const int piece : {0, 1}) {
        SCOPED_TRACE(piece ? "one byte at a time" : "in one piece");
        chooserShown = 0;
        fetchWith("1 Full Set\n2   Lite   Pack\nD\n17\n", piece);
        EXPECT_EQ(received, QByteArray("D\n"));
        ASSERT_EQ(env.prefs->GetDistCount(), 1);
        EXPECT_EQ(env.prefs->GetDist(0)->DistValue, 1);
        EXPECT_EQ(env.prefs->GetDist(0)->DistName, QStringLiteral("Full Set"));
        // The runs of spaces in the reply come out as single ones.
        EXPECT_EQ(env.prefs->GetDist(1)->DistName, QStringLiteral("Lite Pack"));
        EXPECT_EQ(pref("DBVersion"), QStringLiteral("17"));
        EXPECT_EQ(pref("UseDistribution"), QStringLiteral("1"));
        EXPECT_EQ(chooserShown, 1);
        // Both entries were already stored when the chooser was called, so it can read them from
        // the preferences.
        EXPECT_EQ(distsWhenShown, 2);
        EXPECT_TRUE(env.prompter.messages.isEmpty());
    }
}

TEST_F(RetrieveDistroTest, EmptyListIsComplete) {
    fetchWith("D\n4\n");
    // The earlier entry is gone too: an empty list is a valid result and replaces what was stored.
    EXPECT_EQ(env.prefs->GetDistCount(), -1);
    EXPECT_EQ(pref("DBVersion"), QStringLiteral("4"));
    EXPECT_EQ(chooserShown, 1);
}

TEST_F(RetrieveDistroTest, WithoutAChooserNoneIsShown) {
    LumoraContext::current().showDistroChooser = nullptr;
    fetchWith("3 Only\nD\n1\n");
    ASSERT_EQ(env.prefs->GetDistCount(), 0);
    EXPECT_EQ(env.prefs->GetDist(0)->DistValue, 3);
}

TEST_F(RetrieveDistroTest, FailuresStoreNothing) {
    // Low enough for the 5000 bytes of the last case to pass it. That server keeps the connection
    // open, so the limit has to end the fetch.
    env.prefs->SetPref(QStringLiteral("MaxListSize"), QStringLiteral("1000"));
    struct Case {
        const char* why;
        QByteArray reply;
        bool closeAfter;
        const char* cause;
    } cases[] = {
        {"closed before the end", "1 Full Set\n2 Lite\n", true, "closed the connection before its reply was complete"},
        {"closed before the version line", "1 Full Set\nD\n", true,
         "closed the connection before its reply was complete"},
        {"no end within the limit", QByteArray(5000, 'x'), false, "the limit is the preference MaxListSize"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        env.prompter.messages.clear();
        fetchWith(c.reply, 0, c.closeAfter);
        EXPECT_EQ(firstLines(env.prompter.messages), QStringList{kMessage});
        EXPECT_TRUE(detailOf(env.prompter.messages).contains(QLatin1String(c.cause)))
            << detailOf(env.prompter.messages).toStdString();
        ASSERT_EQ(env.prefs->GetDistCount(), 0);
        EXPECT_EQ(env.prefs->GetDist(0)->DistName, QStringLiteral("Stored before"));
        EXPECT_EQ(pref("DBVersion"), QStringLiteral("missing"));
        EXPECT_EQ(chooserShown, 0);
    }
}

TEST_F(RetrieveDistroTest, AServerThatNeverAnswersEndsTheWaitAfterTheTimeLimit) {
    env.prefs->SetPref(RetrieveDistro::timeoutKey(), QStringLiteral("1"));
    // The connection is accepted and the request read, so it is the wait for the reply that runs
    // out, not the connecting.
    ScriptedServer server([](ScriptedServer&, const QByteArray&) {});
    ASSERT_TRUE(ServerAddress::setOverride(server.address()));
    RetrieveDistro::FetchAndWait();
    EXPECT_EQ(server.received, QByteArray("D\n"));
    EXPECT_EQ(firstLines(env.prompter.messages), QStringList{kMessage});
    EXPECT_TRUE(detailOf(env.prompter.messages).contains(QStringLiteral("the preference DistroFetchTimeout")));
    ASSERT_EQ(env.prefs->GetDistCount(), 0);
    EXPECT_EQ(env.prefs->GetDist(0)->DistName, QStringLiteral("Stored before"));
    EXPECT_EQ(chooserShown, 0);
}

TEST_F(RetrieveDistroTest, NoServer) {
    quint16 port = 0;
    {
        // Port 0 lets the system choose a free port. The probe stops listening at the end of this
        // block, which leaves a port number that refuses connections.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    ASSERT_TRUE(ServerAddress::setOverride(QStringLiteral("127.0.0.1:%1").arg(port)));
    // Run without FetchAndWait, so that the object's own flags can be read afterwards.
    RetrieveDistro fetch;
    fetch.StartSession();
    ASSERT_TRUE(waitUntil([&] { return fetch.Completed; }));
    EXPECT_TRUE(fetch.ComError);
    EXPECT_EQ(firstLines(env.prompter.messages), QStringList{kMessage});
    // Which server, what happened, and where the server is set.
    EXPECT_EQ(
        detailOf(env.prompter.messages),
        QStringLiteral("The update server 127.0.0.1:%1 refused the connection (nothing listens on that port), while "
                       "connecting. "
                       "This run uses the server given with --server; without it the preference UpdateServer "
                       "(HOST or HOST:PORT) names the server.")
            .arg(port));
    EXPECT_EQ(chooserShown, 0);
    // Lets late socket events arrive; a second report of the same failure would show up in the
    // count below.
    runFor(30);
    EXPECT_EQ(env.prompter.messages.size(), 1);
}
