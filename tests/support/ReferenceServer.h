#pragma once

#include <memory>

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

/// The real update server for tests: publishes trees into a temporary store with lumora-publish and runs
/// lumora-server on 127.0.0.1 with a free port. The server stops when the object goes away.
///
///     ReferenceServer server;
///     ASSERT_TRUE(server.publish(1, "Full", {{"Interface\\AddOns\\X\\X.toc", "## Title: X\n"}}));
///     ASSERT_TRUE(server.start({"--chunk", "7"}));
///     connect to server.host(), server.port() ...
///
/// The tools are found below LUMORA_BINARY_DIR (environment first, then the build's define). Test programs
/// that use this class get the tools built first through lumora_test_support.
class ReferenceServer {
public:
    ReferenceServer();
    ~ReferenceServer();
    ReferenceServer(const ReferenceServer&) = delete;
    ReferenceServer& operator=(const ReferenceServer&) = delete;

    /// Publishes (or re-publishes) a folder laid out like the game folder as distribution `number`.
    bool publish(int number, const QString& name, const QString& sourceDir, const QStringList& extraArgs = {});
    /// The same for contents given as relative name ("Interface\AddOns\X\X.toc", "\" or "/") to bytes.
    bool publish(int number, const QString& name, const QMap<QString, QByteArray>& files,
                 const QStringList& extraArgs = {});

    /// Adds an account to the server's accounts file (a cheap hash, for tests); start() then passes
    /// --accounts unless the switches name a file of their own.
    bool addAccount(const QString& user, const QByteArray& password);

    /// Starts lumora-server on the store with any extra switches and waits for it to listen.
    bool start(const QStringList& extraArgs = {});
    void stop();
    bool isRunning() const;
    qint64 processId() const;

    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_port; }
    /// "127.0.0.1:PORT", the form the program's --server switch takes.
    QString address() const { return host() + u':' + QString::number(m_port); }
    QString storePath() const { return m_dir.path() + QStringLiteral("/store"); }
    QString uploadsPath() const { return storePath() + QStringLiteral("/uploads"); }
    /// A scratch folder inside the temporary directory, for trees and files a test builds.
    QString scratchPath() const { return m_dir.path(); }
    QString accountsPath() const { return m_dir.path() + QStringLiteral("/accounts"); }
    /// What the server has logged so far (one line per session).
    QString serverLog() const;
    /// Waits (letting events run) until the log holds `text`; the server logs a session when it ends.
    bool waitForLog(const QString& text, int timeoutMs = 5000) const;
    /// The uploads the server has stored, as absolute paths, oldest first (their names start with the time).
    QStringList uploadFiles() const;
    /// The publisher's output of the last publish, or why the last call failed.
    QString lastOutput() const { return m_lastOutput; }

    static QString toolPath(const QString& name);
    /// Runs one of the tools to its end (at most `timeoutMs`); returns its exit code, -1 when it did not end.
    static int runTool(const QString& name, const QStringList& args, QByteArray* out = nullptr,
                       QByteArray* err = nullptr, const QByteArray& input = {}, int timeoutMs = 120000);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_server;
    quint16 m_port = 0;
    int m_trees = 0;
    QString m_lastOutput;
};
