// A whole first install of a generated tree with `lumora-patcher --headless` from the reference server on
// loopback into an empty game folder, against `tar -xzf` of the same tree into an empty folder and against
// `tar -xzf && sync -f`, in the same run with the page cache warm. Each is measured twice: on a quiet disk,
// and while another program (a dd) writes a few hundred MB of its own to the same disk, which an install
// must not wait for. The install, transaction and all, may take at most as long as the plain `tar -xzf`
// on the busy disk and at most 0.6 times `tar -xzf && sync -f` on the quiet one, and its peak resident
// size must stay below 128 MB whatever the size of the download. The headless run's output is timestamped
// as it arrives, which shows where the time of an install goes.
//
//     install_bench [RUNS] [small|large|200k|huge]...
//
// small is 6,000 files / 120 MB and large 60,000 files / 300 MB (the two run by default); 200k is 200,000
// files / 600 MB; huge is 6,000 files / 1 GB, for the memory bound on a large download. LUMORA_BENCH_DUMP=FILE writes
// the median run's timestamped output there, and the last run's standard error. LUMORA_BENCH_HOLD=SECONDS keeps each
// size's tree and server that long before the runs and prints an install's command line, for a profiler.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "BenchGameTree.h"
#include "support/ReferenceServer.h"

extern char** environ;

namespace {

constexpr int kRuns = 5;
constexpr double kTimeLimit = 1.0;
constexpr double kSyncedTimeLimit = 0.6;
// What the other program writes while a run is measured on the busy disk.
constexpr int kOtherWriteMegabytes = 400;
constexpr double kMemoryLimitBytes = 128e6;

struct Size {
    const char* name;
    int addons;
    qint64 bytes;
};

constexpr int kFilesPerAddon = 40;
constexpr Size kSizes[] = {
    {"small", 150, 120'000'000},
    {"large", 1500, 300'000'000},
    {"200k", 5000, 600'000'000},
    {"huge", 150, 1'000'000'000},
};

struct ChildResult {
    bool ok = false;
    int exitCode = -1;
    double seconds = 0;
    long maxRssKb = 0;
    // Each line the child wrote to standard output, with the seconds since the start.
    std::vector<std::pair<double, std::string>> lines;
};

// Runs a program to its end; its standard output is read line by line (or thrown away), its peak
// resident size comes from the kernel's accounting of the child.
ChildResult runChild(const std::vector<std::string>& args, const std::vector<std::string>& environment, bool readOutput,
                     const QString& errorFile) {
    ChildResult result;
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    int out[2] = {-1, -1};
    if (readOutput && ::pipe2(out, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (readOutput)
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const QByteArray errorPath = QFile::encodeName(errorFile);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (readOutput)
        ::close(out[1]);
    if (spawned != 0) {
        if (readOutput)
            ::close(out[0]);
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(spawned));
        return result;
    }
    if (readOutput) {
        std::string pending;
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(out[0], buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            const double at = double(clock.nsecsElapsed()) / 1e9;
            pending.append(buffer, size_t(got));
            size_t start = 0;
            for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
                result.lines.emplace_back(at, pending.substr(start, end - start));
            pending.erase(0, start);
        }
        ::close(out[0]);
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.seconds = double(clock.nsecsElapsed()) / 1e9;
    result.maxRssKb = usage.ru_maxrss;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

// Starts another program writing to the file (on the disk of the runs), without waiting for it.
pid_t startOtherWriter(const QString& file) {
    const std::string of = "of=" + file.toStdString();
    const std::string count = "count=" + std::to_string(kOtherWriteMegabytes);
    const char* argv[] = {"/usr/bin/env", "dd",          "if=/dev/zero", of.c_str(),
                          "bs=1M",        count.c_str(), "status=none",  nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return -1;
    return pid;
}

// Waits for the other program, then puts everything on the disk, so that the next run starts quiet.
void settle(pid_t writer, const QString& file) {
    if (writer > 0) {
        int status = 0;
        while (::waitpid(writer, &status, 0) < 0 && errno == EINTR) {
        }
    }
    QFile::remove(file);
    ::sync();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<std::string> childEnvironment(const QString& home) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        for (const char* drop : {"DISPLAY=", "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=", "XDG_CONFIG_HOME=",
                                 "XDG_DATA_HOME=", "QT_QPA_PLATFORM="}) {
            if (entry.rfind(drop, 0) == 0)
                goto skip;
        }
        env.push_back(entry);
    skip:;
    }
    env.push_back("XDG_CONFIG_HOME=" + (home + QStringLiteral("/config")).toStdString());
    env.push_back("XDG_DATA_HOME=" + (home + QStringLiteral("/data")).toStdString());
    return env;
}

// When each phase of the install began, from the first status line that names it.
void printPhases(const ChildResult& run) {
    static const char* const phases[][2] = {
        {"Connecting to Server", "session and lists"},
        {"Checking Lumora Files", "complete check"},
        {"Requesting Changed TOCs Files", ".toc download and extraction"},
        {"Requesting Changed Files", "download"},
        {"Extracting ", "extraction"},
        {"Saving ", "writing beside the targets, syncing, reading back"},
        {"Cleaning PreUpdate files", "backup cleaning"},
        {"Installing files", "writing the files"},
        {"Saving preferences", "recording and saving the preferences"},
        {"Done", "end of the update"},
    };
    // Each phase is looked for after the one before it; one that does not appear is left out.
    std::vector<std::pair<double, const char*>> starts;
    size_t from = 0;
    for (const auto& phase : phases) {
        for (size_t i = from; i < run.lines.size(); ++i) {
            if (run.lines[i].second.rfind(phase[0], 0) == 0) {
                starts.emplace_back(run.lines[i].first, phase[1]);
                from = i + 1;
                break;
            }
        }
    }
    std::printf("  phases of the median install (start, seconds):\n");
    for (size_t i = 0; i < starts.size(); ++i) {
        const double end = i + 1 < starts.size() ? starts[i + 1].first : run.seconds;
        std::printf("    %7.3f s  %6.3f s  %s\n", starts[i].first, end - starts[i].first, starts[i].second);
    }
    std::printf("    %7.3f s           process ended (%zu lines of output)\n", run.seconds, run.lines.size());
}

bool sameTree(const QList<BenchGameTree::File>& files, const QString& folder) {
    for (const BenchGameTree::File& file : files) {
        QString path = folder + u'/' + file.relativeName;
        path.replace(u'\\', u'/');
        QFile installed(path);
        if (!installed.open(QIODevice::ReadOnly) || installed.readAll() != BenchGameTree::contents(file)) {
            std::fprintf(stderr, "not installed as published: %s\n", qPrintable(file.relativeName));
            return false;
        }
    }
    return true;
}

} // namespace

int benchSize(const Size& size, int runs) {
    std::printf("== %s ==\n", size.name);
    // Beside the build by default, on the disk a game folder would be on; TMPDIR chooses another place.
    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    const QString source = work.path() + QStringLiteral("/tree");
    const QList<BenchGameTree::File> files = BenchGameTree::layout(size.addons, kFilesPerAddon, size.bytes);
    BenchGameTree::write(source, files);
    const qint64 treeBytes = BenchGameTree::totalSize(files);

    // The server takes the requests of the largest tree in one session.
    ReferenceServer server;
    QElapsedTimer clock;
    clock.start();
    if (!server.publish(1, QStringLiteral("Bench"), source) ||
        !server.start({QStringLiteral("--max-files"), QStringLiteral("1000000")})) {
        std::fprintf(stderr, "cannot run the reference server: %s\n", qPrintable(server.lastOutput()));
        return 1;
    }
    const double publishSeconds = double(clock.nsecsElapsed()) / 1e9;
    const QString archive = work.path() + QStringLiteral("/tree.tar.gz");
    const QString errors = work.path() + QStringLiteral("/stderr.txt");
    clock.restart();
    const ChildResult packed =
        runChild({"/usr/bin/env", "tar", "-czf", archive.toStdString(), "-C", source.toStdString(), "."},
                 childEnvironment(work.path()), false, errors);
    if (!packed.ok) {
        std::fprintf(stderr, "tar -czf failed\n");
        return 1;
    }

    const QString program = QStringLiteral(LUMORA_BINARY_DIR "/src/lumora-patcher");
    const QString target = work.path() + QStringLiteral("/target");
    const QString home = work.path() + QStringLiteral("/home");
    auto fresh = [](const QString& path) {
        QDir(path).removeRecursively();
        QDir().mkpath(path);
    };
    auto extract = [&] {
        fresh(target);
        return runChild({"/usr/bin/env", "tar", "-xzf", archive.toStdString(), "-C", target.toStdString()},
                        childEnvironment(home), false, errors);
    };
    auto extractAndSync = [&] {
        fresh(target);
        const std::string command = "tar -xzf '" + archive.toStdString() + "' -C '" + target.toStdString() +
                                    "' && sync -f '" + target.toStdString() + "'";
        return runChild({"/bin/sh", "-c", command}, childEnvironment(home), false, errors);
    };
    auto install = [&] {
        fresh(target);
        fresh(home);
        // Every progress text, as the phases below are found by them.
        return runChild({program.toStdString(), "--headless", "--verbose", "--wow-folder", target.toStdString(),
                         "--server", server.address().toStdString()},
                        childEnvironment(home), true, errors);
    };
    auto failed = [&](const char* what, const ChildResult& run) {
        QFile err(errors);
        const QByteArray text = err.open(QIODevice::ReadOnly) ? err.readAll() : QByteArray();
        std::fprintf(stderr, "%s failed (exit %d):\n%s\n", what, run.exitCode, text.constData());
        return 1;
    };

    if (const int hold = qEnvironmentVariableIntValue("LUMORA_BENCH_HOLD"); hold > 0) {
        std::printf("  held for %d s; an install is:\n    rm -rf '%s' '%s'; mkdir -p '%s'; XDG_CONFIG_HOME='%s/config' "
                    "XDG_DATA_HOME='%s/data' '%s' --headless --wow-folder '%s' --server %s\n",
                    hold, qPrintable(target), qPrintable(home), qPrintable(target), qPrintable(home), qPrintable(home),
                    qPrintable(program), qPrintable(target), qPrintable(server.address()));
        std::fflush(stdout);
        QThread::sleep(static_cast<unsigned long>(hold));
    }
    // One of each first, unmeasured: the archive, the store's blocks and the program are then in the page
    // cache, and the install is checked once against the tree.
    if (const ChildResult warm = extract(); !warm.ok)
        return failed("tar -xzf", warm);
    if (const ChildResult warm = install(); !warm.ok || warm.lines.empty() || warm.lines.back().second != "Done")
        return failed("the install", warm);
    if (!sameTree(files, target))
        return 1;

    // Each run measures every command on the quiet disk, then again while the other program writes.
    const QString otherFile = work.path() + QStringLiteral("/other-program.bin");
    std::vector<double> tarSeconds, syncedSeconds, installSeconds, busyTarSeconds, busyInstallSeconds, peaks;
    std::vector<ChildResult> installs;
    ::sync();
    for (int run = 0; run < runs; ++run) {
        const ChildResult unpacked = extract();
        settle(-1, otherFile);
        if (!unpacked.ok)
            return failed("tar -xzf", unpacked);
        tarSeconds.push_back(unpacked.seconds);
        const ChildResult synced = extractAndSync();
        settle(-1, otherFile);
        if (!synced.ok)
            return failed("tar -xzf && sync -f", synced);
        syncedSeconds.push_back(synced.seconds);
        ChildResult installed = install();
        settle(-1, otherFile);
        if (!installed.ok)
            return failed("the install", installed);
        installSeconds.push_back(installed.seconds);
        peaks.push_back(double(installed.maxRssKb) * 1024);
        installs.push_back(std::move(installed));

        fresh(target);
        pid_t writer = startOtherWriter(otherFile);
        const ChildResult busyUnpacked = extract();
        settle(writer, otherFile);
        if (!busyUnpacked.ok)
            return failed("tar -xzf", busyUnpacked);
        busyTarSeconds.push_back(busyUnpacked.seconds);
        fresh(target);
        fresh(home);
        writer = startOtherWriter(otherFile);
        const ChildResult busyInstalled = install();
        settle(writer, otherFile);
        if (!busyInstalled.ok)
            return failed("the install", busyInstalled);
        busyInstallSeconds.push_back(busyInstalled.seconds);
        peaks.push_back(double(busyInstalled.maxRssKb) * 1024);
    }
    fresh(target);

    const double mb = double(treeBytes) / 1e6;
    std::printf("tree: %lld files, %.1f MB (%.1f MB as .tar.gz; published in %.2f s)\n", qint64(files.size()), mb,
                double(QFile(archive).size()) / 1e6, publishSeconds);
    for (int run = 0; run < runs; ++run)
        std::printf("run %d: quiet: tar -xzf %.3f s, tar -xzf && sync -f %.3f s, install %.3f s; busy: tar -xzf "
                    "%.3f s, install %.3f s\n",
                    run + 1, tarSeconds[run], syncedSeconds[run], installSeconds[run], busyTarSeconds[run],
                    busyInstallSeconds[run]);
    const double tarMedian = median(tarSeconds);
    const double syncedMedian = median(syncedSeconds);
    const double installMedian = median(installSeconds);
    const double busyTarMedian = median(busyTarSeconds);
    const double busyInstallMedian = median(busyInstallSeconds);
    std::printf("medians, quiet disk: tar -xzf %.3f s, tar -xzf && sync -f %.3f s, install %.3f s (%.0f MB/s)\n",
                tarMedian, syncedMedian, installMedian, mb / installMedian);
    std::printf("medians, while another program writes %d MB: tar -xzf %.3f s, install %.3f s\n", kOtherWriteMegabytes,
                busyTarMedian, busyInstallMedian);
    std::printf("install / tar -xzf, quiet: %.2f\n", installMedian / tarMedian);
    const double busyRatio = busyInstallMedian / busyTarMedian;
    std::printf("install / tar -xzf, busy disk: %.2f  limit %.2f: %s\n", busyRatio, kTimeLimit,
                busyRatio <= kTimeLimit ? "yes" : "NO");
    const double syncedRatio = installMedian / syncedMedian;
    std::printf("install / (tar -xzf && sync -f), quiet: %.2f  limit %.2f: %s\n", syncedRatio, kSyncedTimeLimit,
                syncedRatio <= kSyncedTimeLimit ? "yes" : "NO");
    const double peak = *std::max_element(peaks.begin(), peaks.end());
    std::printf("install peak RSS (highest run): %.1f MB = %.2f x the tree  limit %.0f MB: %s\n", peak / 1e6,
                peak / double(treeBytes), kMemoryLimitBytes / 1e6, peak < kMemoryLimitBytes ? "yes" : "NO");
    // The run whose time is the median.
    size_t middle = 0;
    for (size_t i = 0; i < installs.size(); ++i) {
        if (installs[i].seconds == installMedian)
            middle = i;
    }
    printPhases(installs[middle]);
    if (const char* dump = std::getenv("LUMORA_BENCH_DUMP")) {
        if (FILE* out = std::fopen(dump, "w")) {
            for (const auto& [at, line] : installs[middle].lines)
                std::fprintf(out, "%.4f %s\n", at, line.c_str());
            QFile err(errors);
            if (err.open(QIODevice::ReadOnly))
                std::fprintf(out, "standard error of the last install:\n%s", err.readAll().constData());
            std::fclose(out);
        }
    }
    return 0;
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int runs = kRuns;
    std::vector<const Size*> chosen;
    for (int i = 1; i < argc; ++i) {
        bool named = false;
        for (const Size& size : kSizes) {
            if (std::strcmp(argv[i], size.name) == 0) {
                chosen.push_back(&size);
                named = true;
            }
        }
        if (!named)
            runs = std::max(1, std::atoi(argv[i]));
    }
    if (chosen.empty())
        chosen = {&kSizes[0], &kSizes[1]};
    for (const Size* size : chosen) {
        if (const int failed = benchSize(*size, runs))
            return failed;
    }
    return 0;
}
