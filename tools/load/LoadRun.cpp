#include "LoadRun.h"

#include <cstdio>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include "HostileCrowd.h"
#include "LoadSession.h"
#include "QuietEventDispatcher.h"
#include "SessionGate.h"

namespace {

constexpr int kReportedFailures = 10;

} // namespace

LoadRun::LoadRun(LoadOptions options)
    : m_options(std::move(options))
    , m_releases(m_options.store) {}

// Runs the command through the shell, with its output passed on to this process's own. Afterwards
// the store is read again, so that sessions started later can look up a version the command has
// just published.
bool LoadRun::runMidwayCommand(QDeadlineTimer deadline, QString* error) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), m_options.midwayCommand});
    const bool ended = process.waitForFinished(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    // A false return covers a timeout as well as a shell that never started. The second wait lets
    // a killed process end before its QProcess is destroyed.
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    if (!ended || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("the midway command failed (exit %1): %2")
                     .arg(QString::number(process.exitCode()), m_options.midwayCommand);
        return false;
    }
    QString readError;
    if (!m_releases.refresh(&readError)) {
        *error = QStringLiteral("cannot read the store after the midway command: ") + readError;
        return false;
    }
    return true;
}

bool LoadRun::exec() {
    QString error;
    if (!m_releases.refresh(&error)) {
        std::fprintf(stderr, "lumora-load: %s\n", error.toUtf8().constData());
        return false;
    }
    const int total = m_options.sessions;
    const int firstHalf = m_options.midwayCommand.isEmpty() ? total : total / 2;
    const QDeadlineTimer deadline(m_options.timeoutMs);
    SessionGate listed;
    SessionGate go;
    std::vector<Result> results(static_cast<size_t>(total));
    // Qt's own threads, not std::thread: a socket made in a thread Qt did not start leaves Qt's record of
    // that thread to be freed at the thread's exit, racing with the socket's last references to it.
    std::vector<std::unique_ptr<QThread>> threads;
    threads.reserve(static_cast<size_t>(total));
    const auto start = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            threads.emplace_back(QThread::create([this, i, &listed, &go, &results, deadline] {
                Result& result = results[static_cast<size_t>(i)];
                // at(), not []: the sessions read the list together, and [] on a shared QList detaches it.
                const qint32 distribution =
                    m_options.distributions.at(i % static_cast<int>(m_options.distributions.size()));
                LoadSession session(distribution, &m_releases, deadline);
                QElapsedTimer sessionClock;
                sessionClock.start();
                bool ok = session.connectTo(m_options.host, m_options.port,
                                            HostileCrowd::isLoopbackV4(m_options.host)
                                                ? QString::fromLatin1(HostileCrowd::sourceAddress(10, i))
                                                : QString());
                if (ok)
                    ++m_open;
                const bool connected = ok;
                ok = ok && session.fetchLists();
                result.listSeconds = double(sessionClock.nsecsElapsed()) / 1e9;
                listed.arrive();
                if (ok && !go.waitOpen(deadline)) {
                    ok = false;
                    result.error = QStringLiteral("the time ran out while waiting for the other sessions");
                }
                ok = ok && session.fetchBlocks();
                session.close();
                if (connected)
                    --m_open;
                result.ok = ok;
                result.version = session.version();
                result.bytes = session.bytesReceived();
                if (result.error.isEmpty())
                    result.error = session.error();
            }));
            threads.back()->setEventDispatcher(new QuietEventDispatcher());
            threads.back()->start();
        }
    };

    std::unique_ptr<HostileCrowd> crowd;
    int hostileOpen = 0;
    const HostileCrowd::Counts counts{m_options.nonReading, m_options.slowReading, m_options.oneByte};
    if (counts.total() > 0) {
        const std::shared_ptr<const Release> release = m_releases.latest();
        const qint32 distribution = m_options.distributions.first();
        QByteArray request = "D\nP " + QByteArray::number(distribution) + '\n';
        for (const StoreEntry& e : release->entries.value(distribution))
            request += "c\n" + e.name.toUtf8() + '\n';
        request += "C\n";
        crowd = std::make_unique<HostileCrowd>(m_options.host, m_options.port, counts, request);
        QString crowdError;
        hostileOpen = crowd->open(60000, &crowdError);
        if (!crowdError.isEmpty())
            std::fprintf(stderr, "lumora-load: %s\n", crowdError.toUtf8().constData());
        if (total == 0)
            QThread::msleep(static_cast<unsigned long>(m_options.holdMs));
    }

    QElapsedTimer clock;
    clock.start();
    QString midwayError;
    start(0, firstHalf);
    if (firstHalf < total) {
        listed.waitForArrivals(firstHalf, deadline);
        runMidwayCommand(deadline, &midwayError);
        start(firstHalf, total);
    }
    listed.waitForArrivals(total, deadline);
    const int atOnce = m_open.load();
    go.open();
    for (const std::unique_ptr<QThread>& t : threads)
        t->wait();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const int hostileClosed = crowd ? crowd->closedByServer() : 0;
    if (crowd)
        crowd->close();

    int right = 0;
    int reported = 0;
    qint64 bytes = 0;
    std::map<qint64, int> versions;
    double slowest = 0;
    qint64 firstNewest = -1;
    qint64 secondOldest = -1;
    for (int i = 0; i < total; ++i) {
        const Result& r = results[static_cast<size_t>(i)];
        bytes += r.bytes;
        slowest = std::max(slowest, r.listSeconds);
        if (r.ok) {
            ++right;
            ++versions[r.version];
            if (i < firstHalf)
                firstNewest = std::max(firstNewest, r.version);
            else if (secondOldest < 0 || r.version < secondOldest)
                secondOldest = r.version;
        } else if (reported++ < kReportedFailures) {
            std::fprintf(stderr, "lumora-load: session %d (distribution %d): %s\n", i + 1,
                         int(m_options.distributions.at(i % static_cast<int>(m_options.distributions.size()))),
                         r.error.toUtf8().constData());
        }
    }
    bool ok = right == total;
    if (!midwayError.isEmpty()) {
        std::fprintf(stderr, "lumora-load: %s\n", midwayError.toUtf8().constData());
        ok = false;
    } else if (firstHalf < total && ok && secondOldest <= firstNewest) {
        std::fprintf(stderr,
                     "lumora-load: the sessions after the midway command saw version %lld, not newer than the %lld "
                     "of the sessions before it\n",
                     static_cast<long long>(secondOldest), static_cast<long long>(firstNewest));
        ok = false;
    }
    QStringList seen;
    for (const auto& [version, count] : versions)
        seen << QStringLiteral("%1:%2").arg(version).arg(count);
    QString hostile;
    if (crowd)
        hostile = QStringLiteral(" hostile=%1 hostile-closed=%2").arg(hostileOpen).arg(hostileClosed);
    std::fprintf(stdout,
                 "sessions=%d right=%d failed=%d at-once=%d versions=%s bytes=%lld seconds=%.2f slowest-lists=%.3f%s "
                 "result=%s\n",
                 total, right, total - right, atOnce, seen.isEmpty() ? "-" : seen.join(u',').toUtf8().constData(),
                 static_cast<long long>(bytes), seconds, slowest, hostile.toUtf8().constData(), ok ? "ok" : "FAILED");
    std::fflush(stdout);
    return ok;
}
