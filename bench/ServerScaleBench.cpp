// One reference server holding 1000 sessions at once on loopback: every session reads both lists of the
// demo compilation and downloads every block of its 125 files, all of them open together, every byte
// checked by the load client (lumora-load, a process of its own). The target: every byte right and the
// server's peak resident size (VmHWM) under 200 MB. Two rounds, so that a peak that keeps growing with
// repeated load shows too.
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include "BenchProcess.h"
#include "support/ReferenceServer.h"

namespace {

constexpr int kSessions = 1000;
// Both rounds go to the same server process, so memory kept from the first is still there in the
// second.
constexpr int kRounds = 2;
constexpr double kPeakLimitMb = 200.0;

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);

    ReferenceServer server;
    const QString full = server.scratchPath() + QStringLiteral("/full");
    const QString lite = server.scratchPath() + QStringLiteral("/lite");
    QByteArray err;
    // The second tool runs only if the first succeeded, so err holds the message of the one that
    // failed.
    if (ReferenceServer::runTool(QStringLiteral("lumora-demo-distribution"), {full}, nullptr, &err) != 0 ||
        ReferenceServer::runTool(QStringLiteral("lumora-demo-distribution"), {QStringLiteral("--lite"), lite}, nullptr,
                                 &err) != 0) {
        std::fprintf(stderr, "cannot write the demo compilation: %s\n", err.constData());
        return 1;
    }
    // Both distributions are published before the server starts, and a failed publish keeps it
    // from starting at all.
    if (!server.publish(1, QStringLiteral("Lumora Full"), full) ||
        !server.publish(2, QStringLiteral("Lumora Lite"), lite) || !server.start()) {
        std::fprintf(stderr, "cannot run the reference server: %s\n", qPrintable(server.lastOutput()));
        return 1;
    }
    const qint64 pid = server.processId();
    // Read before any load, as the base for the memory per session printed at the end.
    const double atRest = BenchProcess::statusMb(pid, "VmRSS");
    std::printf("%d sessions at once, distribution 1 of the demo compilation, server with its default options\n",
                kSessions);
    std::printf("server resident at rest: %.1f MB\n", atRest);

    bool allRight = true;
    double peak = 0;
    for (int round = 1; round <= kRounds; ++round) {
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        // An exit code of 0 is what counts as every byte right. After a failed round the loop
        // still prints the figures and goes on, but allRight stays false for good.
        const int rc =
            ReferenceServer::runTool(QStringLiteral("lumora-load"),
                                     {QStringLiteral("--server"), server.address(), QStringLiteral("--store"),
                                      server.storePath(), QStringLiteral("--sessions"), QString::number(kSessions),
                                      QStringLiteral("--timeout"), QStringLiteral("240")},
                                     &out, &err, {}, 300000);
        // The time covers the whole life of the client process, its start and its checks included,
        // so the MB/s printed is lower than the bare transfer rate.
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        if (rc != 0) {
            allRight = false;
            // Cut to 4,000 bytes, since a thousand failing sessions could fill the terminal.
            std::fprintf(stderr, "%s", err.left(4000).constData());
        }
        // Simply overwritten, without taking a maximum: VmHWM is the highest size since the
        // process began and does not fall between rounds, so the last reading covers them all.
        peak = BenchProcess::statusMb(pid, "VmHWM");
        const double bytes = BenchProcess::summaryField(out, "bytes").toDouble();
        std::printf("round %d: %s of %d sessions right, %s open at once; %.1f MB received in %.2f s (%.0f MB/s); "
                    "server peak resident %.1f MB, resident after %.1f MB\n",
                    round, qPrintable(BenchProcess::summaryField(out, "right")), kSessions,
                    qPrintable(BenchProcess::summaryField(out, "at-once")), bytes / 1e6, seconds, bytes / 1e6 / seconds,
                    peak, BenchProcess::statusMb(pid, "VmRSS"));
        // Without a running server the next round and the final peak would mean nothing, so this
        // ends the benchmark with 1.
        if (!server.isRunning()) {
            std::fprintf(stderr, "the server ended during the round\n");
            return 1;
        }
    }
    // Refused connections are shown for information only and are not part of the targets.
    const qsizetype refused = server.serverLog().count(QStringLiteral(" refused "));
    std::printf("every byte right: %s%s\n", allRight ? "yes" : "NO",
                refused > 0 ? qPrintable(QStringLiteral(" (%1 connections refused)").arg(refused)) : "");
    // With a peak of 120 MB and 20 MB at rest, 100 * 1024 / 1000 gives 102 KB a session.
    std::printf("server peak resident %.1f MB, limit %.0f MB (%.0f KB a session over its rest): %s\n", peak,
                kPeakLimitMb, (peak - atRest) * 1024 / kSessions, peak < kPeakLimitMb ? "yes" : "NO");
    // A peak of 0 means there was no reading; without the first test it would pass as under the
    // limit. A missed target changes the text but not the exit code.
    std::printf("targets met: %s\n", allRight && peak > 0 && peak < kPeakLimitMb ? "yes" : "NO");
    return 0;
}
