#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "KeyringSession.h"

namespace {

struct ProbeLine {
    QString operation;
    QString result;
    qint64 milliseconds = -1;
    QString detail;
};

// Runs the store in a process of its own against the given environment; one entry per operation.
QList<ProbeLine> runProbe(const QProcessEnvironment& env, const QStringList& arguments) {
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(KEYCHAIN_PROBE), arguments);
    EXPECT_TRUE(probe.waitForFinished(60000)) << "the probe hung";
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    QList<ProbeLine> lines;
    const QStringList output = QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& text : output) {
        ProbeLine line;
        line.operation = text.section(u' ', 0, 0);
        line.result = text.section(u' ', 1, 1);
        line.milliseconds = text.section(u' ', 2, 2).toLongLong();
        line.detail = text.section(u' ', 3);
        lines.append(line);
    }
    EXPECT_EQ(lines.size(),
              arguments.filter(QStringLiteral("--timeout=")).isEmpty() ? arguments.size() : arguments.size() - 1);
    return lines;
}

void expectResults(const QList<ProbeLine>& lines, const QList<std::pair<QString, QString>>& expected) {
    ASSERT_EQ(lines.size(), expected.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("operation " + std::to_string(i) + " " + lines[i].operation.toStdString());
        EXPECT_EQ(lines[i].result, expected[i].first);
        EXPECT_EQ(lines[i].detail, expected[i].second);
    }
}

TEST(KeychainCredentialStore, RoundTripsThroughARealKeyring) {
    KeyringSession session(KeyringSession::SecretService::Keyring);
    ASSERT_FALSE(session.busAddress().isEmpty()) << session.error().toStdString();

    const QString first = QStringLiteral("s3cret pass wörd");
    const QString second = QStringLiteral("another;one&<x>");
    expectResults(runProbe(session.environment(),
                           {QStringLiteral("read"), QStringLiteral("delete"), QStringLiteral("write=") + first,
                            QStringLiteral("read"), QStringLiteral("write=") + second, QStringLiteral("read")}),
                  {{QStringLiteral("NotFound"), QString()},
                   {QStringLiteral("NotFound"), QString()},
                   {QStringLiteral("Ok"), QString()},
                   {QStringLiteral("Ok"), QStringLiteral("=") + first},
                   {QStringLiteral("Ok"), QString()},
                   {QStringLiteral("Ok"), QStringLiteral("=") + second}});

    EXPECT_FALSE(session.anyFileContains(second.toUtf8())); // kept encrypted, never in the clear

    // A second process finds the entry in the keyring, then removes it for good.
    expectResults(runProbe(session.environment(), {QStringLiteral("read"), QStringLiteral("delete"),
                                                   QStringLiteral("read"), QStringLiteral("delete")}),
                  {{QStringLiteral("Ok"), QStringLiteral("=") + second},
                   {QStringLiteral("Ok"), QString()},
                   {QStringLiteral("NotFound"), QString()},
                   {QStringLiteral("NotFound"), QString()}});
}

TEST(KeychainCredentialStore, LockedKeyringIsUnavailableNotEmpty) {
    KeyringSession session(KeyringSession::SecretService::Keyring);
    ASSERT_FALSE(session.busAddress().isEmpty()) << session.error().toStdString();
    expectResults(runProbe(session.environment(), {QStringLiteral("write=before")}), {{QStringLiteral("Ok"), {}}});
    ASSERT_TRUE(session.lockKeyring());

    // Nobody can answer the unlock prompt here. The locked keyring hides the entry it holds: that is
    // no "not found", the write is not stored, and the delete cannot remove it.
    const QList<ProbeLine> lines =
        runProbe(session.environment(), {QStringLiteral("--timeout=3000"), QStringLiteral("read"),
                                         QStringLiteral("write=after"), QStringLiteral("delete")});
    for (const ProbeLine& line : lines) {
        SCOPED_TRACE(line.operation.toStdString());
        EXPECT_EQ(line.result, QStringLiteral("Unavailable"));
        EXPECT_EQ(line.detail, QString());
    }
}

TEST(KeychainCredentialStore, NoSessionBusAnswersAtOnceWithoutLaunchingOne) {
    // With a display and no bus, the bus library would launch a bus of its own through dbus-launch; a
    // stand-in dbus-launch first in the path records any such attempt.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString marker = dir.path() + QStringLiteral("/launched");
    QFile fake(dir.path() + QStringLiteral("/dbus-launch"));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("#!/bin/sh\ntouch '" + marker.toUtf8() + "'\nexit 1\n");
    fake.close();
    fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97"));
    env.insert(QStringLiteral("PATH"), dir.path() + u':' + env.value(QStringLiteral("PATH")));

    const QList<ProbeLine> lines = runProbe(env, {QStringLiteral("--timeout=20000"), QStringLiteral("write=x"),
                                                  QStringLiteral("read"), QStringLiteral("delete")});
    for (const ProbeLine& line : lines) {
        SCOPED_TRACE(line.operation.toStdString());
        EXPECT_EQ(line.result, QStringLiteral("Unavailable"));
        EXPECT_EQ(line.detail, QString()); // the caller's text is left alone
        EXPECT_LT(line.milliseconds, 1000);
    }
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(KeychainCredentialStore, BusWithoutSecretServiceIsUnavailable) {
    KeyringSession session(KeyringSession::SecretService::None);
    ASSERT_FALSE(session.busAddress().isEmpty()) << session.error().toStdString();
    const QList<ProbeLine> lines =
        runProbe(session.environment(), {QStringLiteral("--timeout=4000"), QStringLiteral("write=plain-fallback-x9"),
                                         QStringLiteral("read"), QStringLiteral("delete")});
    for (const ProbeLine& line : lines) {
        SCOPED_TRACE(line.operation.toStdString());
        EXPECT_EQ(line.result, QStringLiteral("Unavailable"));
        EXPECT_LT(line.milliseconds, 4000 + 1000);
    }
    // No plain-text fallback wrote the secret somewhere else instead.
    EXPECT_FALSE(session.anyFileContains("plain-fallback-x9"));
}

TEST(KeychainCredentialStore, UnansweredJobTimesOutAndBlocksNoLaterCall) {
    KeyringSession session(KeyringSession::SecretService::NeverAnswers);
    ASSERT_FALSE(session.busAddress().isEmpty()) << session.error().toStdString();
    const QList<ProbeLine> lines = runProbe(
        session.environment(), {QStringLiteral("--timeout=1500"), QStringLiteral("read"), QStringLiteral("write=x")});
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].result, QStringLiteral("Unavailable"));
    EXPECT_GE(lines[0].milliseconds, 1400); // it really waited for an answer, then gave up
    EXPECT_LT(lines[0].milliseconds, 1500 + 1500);
    // The first job still waits inside the keychain's one-job queue; the next call does not queue behind it.
    EXPECT_EQ(lines[1].result, QStringLiteral("Unavailable"));
    EXPECT_LT(lines[1].milliseconds, 500);
}

} // namespace
