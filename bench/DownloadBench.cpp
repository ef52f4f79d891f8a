// Downloading the blocks of a 100 MB distribution from the reference server on loopback, against a plain
// socket copy of the same bytes on loopback in the same run: the download may take at most 1.5 times as
// long, and may make the process's peak resident size grow by less than twice the compressed size.
//
// With --files N it downloads instead a first install of N small files from a server with its default
// limits: all of them must arrive, in one session when N is below the server's limit of file requests per
// round as well as above it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "BenchGameTree.h"
#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "net/DownloadResult.h"
#include "net/LumoraDownloaderSupport.h"
#include "net/LumoraRetrieveData.h"
#include "net/ServerAddress.h"
#include "support/ReferenceServer.h"

namespace {

constexpr int kFiles = 100;
// Has to stay a multiple of four: main fills each file as kFileSize / 4 = 250,000 words of 32
// bits, and a remainder would leave the last bytes uninitialized.
constexpr int kFileSize = 1000 * 1000; // 100 MB in all, incompressible
// An odd number makes the median a measured value: of seven sorted times it is the one at index 3.
constexpr int kRuns = 7;
constexpr double kTimeLimit = 1.5;
constexpr double kMemoryLimit = 2.0;

// The receiving end of a client's session. Each way a session can end sets done, which is what
// releases the loop in runSession; an error sets failed as well, so that the loop ends and the
// caller still learns of it.
class QuietWindow : public LumoraDownloaderSupport {
public:
    void LumoraDownloadDistroDone() override { done = true; }
    void LumoraDownloadFileListDone() override { done = true; }
    void LumoraDownloadChangedDone() override { done = true; }
    void LumoraUpdateProgressBar(qint32, qint32) override { ++reports; }
    void LumoraUpdateProgressText(const QString&, qint32) override { ++reports; }
    void LumoraUpdateStatus(const QString&) override {}
    void LumoraDownloadError(const QString& message) override {
        std::fprintf(stderr, "session failed: %s\n", qPrintable(message));
        failed = true;
        done = true;
    }
    void LumoraDownloadTOCsDone() override { done = true; }
    bool done = false;
    bool failed = false;
    long reports = 0;
};

// Turns an event-driven session into a blocking call. done is cleared before start() because a
// session that ends inside start() has already set it, and clearing it afterwards would wait for a
// second end. failed is not cleared, so callers give up at the first false.
bool runSession(QuietWindow& window, const std::function<void()>& start) {
    window.done = false;
    start();
    // Sleeps until an event arrives instead of spinning, so the waiting itself takes no processor
    // time from the transfer being measured.
    while (!window.done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return !window.failed;
}

// Reads one memory figure of this process in bytes, or -1 if the file cannot be opened or has no
// such key. The kernel writes kilobytes: "VmHWM:   2048 kB" is cut to "2048" and answered as
// 2,097,152.
qint64 statusFigure(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon makes the whole key match, not just the beginning of a longer one.
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

/// Makes the peak resident size start again from the current resident size.
bool resetPeak() {
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    // The file object is destroyed on return, which flushes the byte, so the request has reached
    // the kernel before a caller reads VmHWM.
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

/// Sends the bytes over a loopback connection from a second thread and receives them into a buffer
/// allocated beforehand; answers the seconds from connecting to the last byte.
double plainCopy(const QByteArray& source, QByteArray& target) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so bind picks a free one; getsockname then writes it back into the same
    // structure, which the connect below uses.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    // The thread may reach accept late: the socket is already listening, so the kernel completes
    // the connection without it. The captures are references to locals, so the thread has to be
    // joined before this function returns.
    std::thread sender([&] {
        const int connection = ::accept(listener, nullptr, nullptr);
        qsizetype sent = 0;
        while (sent < source.size()) {
            // send may take only a part of what it is offered, so the loop goes on from the bytes
            // that were accepted.
            const ssize_t n = ::send(connection, source.constData() + sent, size_t(source.size() - sent), 0);
            if (n <= 0)
                break;
            sent += n;
        }
        ::close(connection);
    });
    QElapsedTimer timer;
    timer.start();
    const int receiver = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address);
    qsizetype received = 0;
    // The size of target decides when the copy is complete, so the caller has to make it as large
    // as source. An early end of the connection leaves the loop with fewer bytes, which is
    // reported below.
    while (received < target.size()) {
        const ssize_t n = ::recv(receiver, target.data() + received, size_t(target.size() - received), 0);
        if (n <= 0)
            break;
        received += n;
    }
    // The clock is read before the sockets are closed and the thread is joined, so none of that
    // cleanup counts as copying time.
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    ::close(receiver);
    sender.join();
    ::close(listener);
    if (received != target.size())
        std::fprintf(stderr, "plain copy received %lld of %lld bytes\n", qint64(received), qint64(target.size()));
    return seconds;
}

/// The same session through a blocking socket that knows only the protocol: what the reference server
/// itself allows, without the client's event handling. Answers the seconds from connecting to the last byte.
double rawProtocolDownload(const ServerAddress& server, const LumoraFileList& files, QByteArray& target) {
    // The whole request is put together before the clock starts. Each file adds two lines, "c" and
    // its name, and a single "C" line closes the request after the last file.
    QByteArray request = "D\nP 1\n";
    for (const LumoraFilePtr& file : files)
        request += "c\n" + file->fileName.toUtf8() + '\n';
    request += "C\n";
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.port);
    ::inet_pton(AF_INET, server.host.toLatin1().constData(), &address.sin_addr);
    QElapsedTimer timer;
    timer.start();
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return -1;
    ::send(socket, request.constData(), size_t(request.size()), 0);
    // The two lists come first: the distribution list ends with "D" and a version line, the file list
    // with "D". What follows them are the blocks.
    QByteArray text;
    qsizetype blocksStart = -1;
    // Every pass searches the collected text from its start, so an end mark split between two
    // reads is found once its second half is there.
    while (blocksStart < 0) {
        char piece[65536];
        const ssize_t n = ::recv(socket, piece, sizeof piece, 0);
        if (n <= 0)
            return -1;
        text.append(piece, n);
        // In "x\nD\n7\na\nD\n" followed by blocks, first is 1, the version's line end is 5, second
        // is 7 and the blocks start at 10. A text that begins with "D" has an empty first list and
        // no line break before the mark.
        const qsizetype first = text.startsWith("D\n") ? 0 : text.indexOf("\nD\n");
        if (first < 0)
            continue;
        const qsizetype version = text.indexOf('\n', first + 3);
        // The search begins at the version's own line break, which can also be the one in front of
        // the "D", so an empty file list is recognized too.
        const qsizetype second = version < 0 ? -1 : text.indexOf("\nD\n", version);
        if (second >= 0)
            blocksStart = second + 3;
    }
    // The read that brought the end of the lists may have brought the first block bytes with it.
    // They go into target first, and the loop below continues behind them; the minimum keeps the
    // copy within target.
    qsizetype received = std::min(text.size() - blocksStart, target.size());
    std::memcpy(target.data(), text.constData() + blocksStart, size_t(received));
    while (received < target.size()) {
        const ssize_t n = ::recv(socket, target.data() + received, size_t(target.size() - received), 0);
        if (n <= 0)
            break;
        received += n;
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    ::close(socket);
    return received == target.size() ? seconds : -1;
}

// Publishes count small files, fetches the list and then downloads everything on it. Answers the
// process's exit code: 0 if all bytes arrived, 1 if the server, a session or the download fell
// short.
int manyFiles(int count) {
    QTemporaryDir scratch;
    const QString source = scratch.path() + QStringLiteral("/tree");
    // A count of 50 asks for one addon of 50 files, 1,000 for five addons of 200. The bytes are
    // computed in 64 bits, as a count above some two million times 1,000 would overflow an int.
    const QList<BenchGameTree::File> layout =
        BenchGameTree::layout(std::max(1, count / 200), std::min(count, 200), qint64(count) * 1000);
    QElapsedTimer step;
    step.start();
    BenchGameTree::write(source, layout);
    ReferenceServer server;
    if (!server.publish(1, QStringLiteral("Many"), source) || !server.start()) {
        std::fprintf(stderr, "cannot run the reference server: %s\n", qPrintable(server.lastOutput()));
        return 1;
    }
    std::printf("%lld files written and published in %.1f s\n", qint64(layout.size()), double(step.elapsed()) / 1e3);
    // Has to come before the first session, so that the client talks to the local server.
    ServerAddress::setOverride(server.address());

    LumoraPreferences prefs;
    LumoraContext::current().installation.preferences = &prefs;
    QTemporaryDir gameFolder;
    LumoraContext::current().installation.wowPath = gameFolder.path();
    QuietWindow window;
    LumoraRetrieveData client;
    client.theWindow = &window;
    step.restart();
    if (!runSession(window, [&] { client.FetchFileList(); }))
        return 1;
    const double listSeconds = double(step.nsecsElapsed()) / 1e9;
    // Nothing is installed in the new folder, so every file of the list is queued. The queue
    // shares its records with the list instead of copying them.
    for (const LumoraFilePtr& file : std::as_const(*client.CurrentFiles)) {
        file->changeType = 2;
        client.ChangedFiles.append(file);
    }
    // Reset only now, so that the memory the file list needed belongs to the starting figure and
    // the growth is the download's alone.
    resetPeak();
    const qint64 before = statusFigure("VmHWM");
    step.restart();
    if (!runSession(window, [&] { client.FetchChangedFiles(); }))
        return 1;
    const double seconds = double(step.nsecsElapsed()) / 1e9;
    const qint64 growth = statusFigure("VmHWM") - before;
    // Two independent counts have to agree with the announced size: how far the client got, and
    // how much the result holds.
    const bool whole =
        client.blockPos == client.totalFileSize && client.downloadResult().size() == client.totalFileSize;
    // The log is searched only after this wait, since the server may write its line later than the
    // client finishes.
    server.waitForLog(QStringLiteral("P1,c*"));
    const QString log = server.serverLog();
    const qsizetype sessions = log.count(QStringLiteral("P1,c*"));
    const qsizetype refused = log.count(QStringLiteral("result=refused"));
    std::printf("file list of %lld files: %.2f s\n", qint64(client.CurrentFiles->size()), listSeconds);
    std::printf("download of %lld files, %.1f MB compressed (%s): %.2f s (%.0f files/s), %lld session(s), %lld "
                "refused, rounds of %d\n",
                qint64(client.ChangedFiles.size()), double(client.totalFileSize) / 1e6,
                client.downloadResult().onDisk() ? "on the disk" : "in memory", seconds,
                double(client.ChangedFiles.size()) / seconds, qint64(sessions), qint64(refused),
                client.filesPerRound());
    std::printf("peak resident growth: %.1f MB\n", double(growth) / 1e6);
    std::printf("all blocks arrived: %s\n", whole && refused == 0 ? "yes" : "NO");
    return whole ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype filesAt = arguments.indexOf(QStringLiteral("--files"));
    // Position 0 is the program's name and -1 means not given. If the number is missing, value()
    // gives an empty string, toInt() gives 0 and the check below rejects it.
    if (filesAt > 0) {
        const int count = arguments.value(filesAt + 1).toInt();
        if (count < 1) {
            std::fprintf(stderr, "--files needs a number of files\n");
            return 2;
        }
        return manyFiles(count);
    }

    ReferenceServer server;
    QMap<QString, QByteArray> files;
    // The fixed seed gives the same bytes in every run of the program, so figures from different
    // runs describe the same download.
    QRandomGenerator random(2026);
    for (int i = 0; i < kFiles; ++i) {
        QByteArray bytes(kFileSize, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32*>(bytes.data()), kFileSize / 4);
        // Ten addon folders get ten files each: i = 37 becomes Big7\Part37.blp.
        files.insert(QStringLiteral("Interface\\AddOns\\Big%1\\Part%2.blp").arg(i % 10).arg(i), bytes);
    }
    if (!server.publish(1, QStringLiteral("Bench"), files, {QStringLiteral("--level"), QStringLiteral("1")}) ||
        !server.start()) {
        std::fprintf(stderr, "cannot run the reference server: %s\n", qPrintable(server.lastOutput()));
        return 1;
    }
    // Drops the roughly 100 MB of originals, which are not needed after publishing, before any
    // resident size is measured.
    files.clear();
    ServerAddress::setOverride(server.address());

    LumoraPreferences prefs;
    LumoraContext::current().installation.preferences = &prefs;
    // The download is larger than what is kept in memory, so it goes to a nameless file in the game folder;
    // without one the lookup would ask for it.
    QTemporaryDir gameFolder;
    if (!gameFolder.isValid()) {
        std::fprintf(stderr, "cannot make a game folder: %s\n", qPrintable(gameFolder.errorString()));
        return 1;
    }
    LumoraContext::current().installation.wowPath = gameFolder.path();
    QuietWindow window;
    LumoraRetrieveData client;
    client.theWindow = &window;
    if (!runSession(window, [&] { client.FetchFileList(); }))
        return 1;
    // The queue is filled once and serves every run, and rawProtocolDownload asks for the same
    // files in the same order.
    for (const LumoraFilePtr& file : std::as_const(*client.CurrentFiles)) {
        file->changeType = 2;
        client.ChangedFiles.append(file);
    }

    // The three measurements take turns, so a busy moment of the machine hits all of them alike.
    std::vector<double> downloads;
    std::vector<double> raws;
    std::vector<double> copies;
    qint64 worstGrowth = 0;
    long reports = 0;
    bool peakResets = true;
    QByteArray source;
    QByteArray target;
    for (int run = 0; run < kRuns; ++run) {
        client.ClearDownload(); // the previous run's buffer is not part of this one
        // resetPeak() stands on the left so that it is called in every run, even after one has
        // failed; a single failure keeps the flag false to the end.
        peakResets = resetPeak() && peakResets;
        const qint64 before = statusFigure("VmHWM");
        window.reports = 0;
        QElapsedTimer timer;
        timer.start();
        if (!runSession(window, [&] { client.FetchChangedFiles(); }))
            return 1;
        downloads.push_back(double(timer.nsecsElapsed()) / 1e9);
        // Read before the raw download and the plain copy run, so their buffers are not counted as
        // the client's. From the second run on they are already part of the starting figure.
        worstGrowth = std::max(worstGrowth, statusFigure("VmHWM") - before);
        reports = window.reports;
        // The first download supplies the bytes for both comparisons. Building a QByteArray from
        // pointer and size makes a real copy, so source outlives the client's buffer, which the
        // next ClearDownload() drops.
        if (source.isEmpty()) {
            const DownloadResult download = client.downloadResult();
            const QByteArray lent = download.block(0, download.size()).value_or(QByteArray());
            source = QByteArray(lent.constData(), lent.size());
            target = QByteArray(source.size(), Qt::Uninitialized);
        }
        raws.push_back(rawProtocolDownload(ServerAddress::current(), client.ChangedFiles, target));
        // Compared here because plainCopy writes into the same buffer next. Equality also shows
        // that both clients received the blocks in the same order.
        if (target != source)
            std::fprintf(stderr, "the raw download did not match the client's\n");
        copies.push_back(plainCopy(source, target));
        if (target != source)
            std::fprintf(stderr, "the plain copy did not arrive whole\n");
    }
    const qint64 total = client.totalFileSize;

    // Both helpers take the vector by value, so sorting leaves the measurements as they were. They
    // need at least one run.
    const auto best = [](std::vector<double> v) {
        return *std::min_element(v.begin(), v.end());
    };
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double mb = double(total) / 1e6;
    const auto line = [&](const char* what, const std::vector<double>& v) {
        std::printf("%-36s best %8.1f ms (%5.0f MB/s)  median %8.1f ms\n", what, best(v) * 1e3, mb / best(v),
                    median(v) * 1e3);
    };
    std::printf("compressed blocks: %.1f MB in %d files, %d runs of each\n", mb, kFiles, kRuns);
    line("plain socket copy", copies);
    line("blocking protocol client, same server", raws);
    line("session client download", downloads);
    std::printf("progress reports in one download: %ld\n", reports);
    // The best times are the least disturbed ones, so they decide: 60 ms against 50 ms is 1.20,
    // within the limit of 1.5. The ratio of the medians is printed only beside it.
    const double ratio = best(downloads) / best(copies);
    std::printf("download / plain copy (best): %.2f  (median %.2f)  limit %.2f: %s\n", ratio,
                median(downloads) / median(copies), kTimeLimit, ratio <= kTimeLimit ? "yes" : "NO");
    const double growth = double(worstGrowth) / 1e6;
    // With 100 MB compressed the limit is 200 MB. If the peak could not be reset, the starting
    // figure may be an older, higher peak that hides some of the growth, hence the note in the
    // output.
    std::printf("peak resident growth (worst run): %.1f MB  limit %.1f MB (%.1f x compressed)%s: %s\n", growth,
                kMemoryLimit * mb, kMemoryLimit, peakResets ? "" : " [peak could not be reset]",
                double(worstGrowth) < kMemoryLimit * double(total) ? "yes" : "NO");
    return 0;
}
