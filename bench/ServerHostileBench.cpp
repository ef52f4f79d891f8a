// The reference server against hostile crowds on loopback, every connection from its own address of
// 127.0.0.0/8 (lumora-load spreads them), while one real client does a whole session, every byte checked:
//  1. 1000 sessions that ask for every block of the demo compilation and then read nothing. Targets: the
//     server's peak resident size under 500 MB, back under 100 MB within 10 s after they close.
//  2. 5000 connections that send one byte of a request and wait. Target: the real client has both lists
//     within 2 s of connecting.
// The server runs with its default options except --max-sessions, raised so that the crowd of the first
// part does not leave the real client refused for want of room (that limit is not what is measured).
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include "BenchProcess.h"
#include "support/ReferenceServer.h"

namespace {

constexpr int kNonReading = 1000;
constexpr int kOneByte = 5000;
constexpr double kPeakLimitMb = 500.0;
constexpr double kRestLimitMb = 100.0;
constexpr int kSettleLimitMs = 10000;
constexpr double kServedWithinS = 2.0;

bool startServer(ReferenceServer& server, const QStringList& args) {
    const QString full = server.scratchPath() + QStringLiteral("/full");
    QByteArray err;
    if (ReferenceServer::runTool(QStringLiteral("lumora-demo-distribution"), {full}, nullptr, &err) != 0) {
        std::fprintf(stderr, "cannot write the demo compilation: %s\n", err.constData());
        return false;
    }
    if (!server.publish(1, QStringLiteral("Lumora Full"), full) || !server.start(args)) {
        std::fprintf(stderr, "cannot run the reference server: %s\n", qPrintable(server.lastOutput()));
        return false;
    }
    return true;
}

QByteArray runLoad(const ReferenceServer& server, const QStringList& crowd, bool* ok) {
    QByteArray out;
    QByteArray err;
    const int rc =
        ReferenceServer::runTool(QStringLiteral("lumora-load"),
                                 QStringList{QStringLiteral("--server"), server.address(), QStringLiteral("--store"),
                                             server.storePath(), QStringLiteral("--sessions"), QStringLiteral("1"),
                                             QStringLiteral("--timeout"), QStringLiteral("120")} +
                                     crowd,
                                 &out, &err, {}, 180000);
    *ok = rc == 0;
    if (rc != 0)
        std::fprintf(stderr, "%s", err.left(4000).constData());
    return out;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bool allMet = true;

    {
        ReferenceServer server;
        if (!startServer(server, {QStringLiteral("--max-sessions"), QStringLiteral("2000")}))
            return 1;
        const qint64 pid = server.processId();
        std::printf("1. %d sessions that ask for every block and read nothing, and one real session\n", kNonReading);
        std::printf("server resident at rest: %.1f MB\n", BenchProcess::statusMb(pid, "VmRSS"));
        bool ok = false;
        const QByteArray out = runLoad(server, {QStringLiteral("--non-reading"), QString::number(kNonReading)}, &ok);
        const double peak = BenchProcess::statusMb(pid, "VmHWM");
        const double atClose = BenchProcess::statusMb(pid, "VmRSS");
        QElapsedTimer settle;
        settle.start();
        double resident = atClose;
        while (resident >= kRestLimitMb && settle.elapsed() < kSettleLimitMs + 2000) {
            QThread::msleep(100);
            resident = BenchProcess::statusMb(pid, "VmRSS");
        }
        const qint64 settleMs = settle.elapsed();
        const bool settled = resident < kRestLimitMb && settleMs <= kSettleLimitMs;
        std::printf("real session right: %s; hostile connections open: %s\n", ok ? "yes" : "NO",
                    qPrintable(BenchProcess::summaryField(out, "hostile")));
        std::printf("server peak resident %.1f MB (limit %.0f MB): %s\n", peak, kPeakLimitMb,
                    peak > 0 && peak < kPeakLimitMb ? "yes" : "NO");
        std::printf("resident when they closed %.1f MB, %.1f MB after %.1f s (limit %.0f MB within %d s): %s\n",
                    atClose, resident, double(settleMs) / 1000, kRestLimitMb, kSettleLimitMs / 1000,
                    settled ? "yes" : "NO");
        allMet = allMet && ok && peak > 0 && peak < kPeakLimitMb && settled;
    }
    {
        ReferenceServer server;
        if (!startServer(server, {}))
            return 1;
        std::printf("2. %d connections that send one byte and wait, and one real session (default options)\n",
                    kOneByte);
        bool ok = false;
        const QByteArray out = runLoad(server, {QStringLiteral("--one-byte"), QString::number(kOneByte)}, &ok);
        const double served = BenchProcess::summaryField(out, "slowest-lists").toDouble();
        std::printf("real session right: %s; hostile connections open: %s, closed by the server: %s\n",
                    ok ? "yes" : "NO", qPrintable(BenchProcess::summaryField(out, "hostile")),
                    qPrintable(BenchProcess::summaryField(out, "hostile-closed")));
        std::printf("real session had both lists %.3f s after connecting (limit %.0f s): %s\n", served, kServedWithinS,
                    ok && served < kServedWithinS ? "yes" : "NO");
        allMet = allMet && ok && served < kServedWithinS;
    }
    std::printf("targets met: %s\n", allMet ? "yes" : "NO");
    return 0;
}
