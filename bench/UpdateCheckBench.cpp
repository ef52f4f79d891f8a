// Whole unattended runs on an installed compilation, as a user waits for them: `lumora-patcher --headless`
// finding everything up to date (the quick check) must end in under 40 ms at 6,000 files, 150 ms at 60,000
// and 400 ms at 200,000; the same run with `--complete-check` may take at most 0.3 times as long as md5sum
// over the same files, measured in the same run with the page cache warm. No run may reach a peak resident
// size of 128 MB. Each size gets its own tree, published with the reference server on loopback and
// installed once by the program itself. The median run's output is timestamped as it arrives, which shows
// where its time goes.
//
//     update_check_bench [RUNS] [small|large|200k]...
//
// small and large run by default; 200k (200,000 files, 600 MB) on request.
//
// LUMORA_BENCH_HOLD=SECONDS keeps each size's installed tree and server that long before the measured runs
// and prints the two command lines, for a profiler.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "BenchGameTree.h"
#include "BenchProcess.h"
#include "support/ReferenceServer.h"

namespace {

struct Size {
    const char* name;
    int addons;
    qint64 bytes;
    double upToDateLimitSeconds;
};

constexpr int kFilesPerAddon = 40;
constexpr double kCompleteCheckRatio = 0.3;
constexpr double kMemoryLimitBytes = 128e6;
constexpr Size kSizes[] = {
    {"small", 150, 120'000'000, 0.040},
    {"large", 1500, 300'000'000, 0.150},
    {"200k", 5000, 600'000'000, 0.400},
};
// The sizes run when none is named.
constexpr int kDefaultSizes = 2;

// When each phase of a run began, from the first status line that names it.
void printPhases(const BenchProcess::Result& run) {
    static const char* const phases[][2] = {
        {"Connecting to Server", "session and file list"},
        {"Checking Lumora Files", "check"},
        {"Lumora is up to date", "post-update steps"},
        {"Saving preferences", "saving the preferences"},
        {"Done", "end of the update"},
    };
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
    std::printf("      %7.3f s  %6.3f s  start-up and preferences\n", 0.0,
                starts.empty() ? run.seconds : starts[0].first);
    for (size_t i = 0; i < starts.size(); ++i) {
        const double end = i + 1 < starts.size() ? starts[i + 1].first : run.seconds;
        std::printf("      %7.3f s  %6.3f s  %s\n", starts[i].first, end - starts[i].first, starts[i].second);
    }
    std::printf("      %7.3f s           process ended (%zu lines of output)\n", run.seconds, run.lines.size());
}

const BenchProcess::Result& medianRun(const std::vector<BenchProcess::Result>& runs, double median) {
    size_t best = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (std::abs(runs[i].seconds - median) < std::abs(runs[best].seconds - median))
            best = i;
    }
    return runs[best];
}

bool endedUpToDate(const BenchProcess::Result& run) {
    bool upToDate = false;
    for (const auto& line : run.lines)
        upToDate = upToDate || line.second == "Lumora is up to date";
    return run.ok && upToDate && !run.lines.empty() && run.lines.back().second == "Done";
}

// Answers whether both goals are met at this size.
bool benchSize(const Size& size, int runs, const QString& workRoot) {
    const QString work = workRoot + u'/' + QLatin1String(size.name);
    const QString source = work + QStringLiteral("/tree");
    const QString target = work + QStringLiteral("/game");
    const QString home = work + QStringLiteral("/home");
    const QString errors = work + QStringLiteral("/stderr.txt");
    QDir().mkpath(target);
    const QList<BenchGameTree::File> files = BenchGameTree::layout(size.addons, kFilesPerAddon, size.bytes);
    BenchGameTree::write(source, files);
    // md5sum gets the same files through xargs, since 60,000 names do not fit on one command line.
    const QString list = work + QStringLiteral("/names");
    {
        QFile names(list);
        if (!names.open(QIODevice::WriteOnly))
            return false;
        for (const BenchGameTree::File& file : files) {
            names.write(QFile::encodeName(QString(file.relativeName).replace(u'\\', u'/')));
            names.putChar('\0');
        }
    }

    // The server takes the requests of the largest tree in one session.
    ReferenceServer server;
    if (!server.publish(1, QStringLiteral("Bench"), source) ||
        !server.start({QStringLiteral("--max-files"), QStringLiteral("1000000")})) {
        std::fprintf(stderr, "cannot run the reference server: %s\n", qPrintable(server.lastOutput()));
        return false;
    }
    QDir(source).removeRecursively();

    const std::vector<std::string> env = BenchProcess::environmentWithHome(home);
    const std::string program = QStringLiteral(LUMORA_BINARY_DIR "/src/lumora-patcher").toStdString();
    const std::vector<std::string> update = {
        program, "--headless", "--wow-folder", target.toStdString(), "--server", server.address().toStdString()};
    const std::vector<std::string> complete = [&update] {
        std::vector<std::string> args = update;
        args.push_back("--complete-check");
        return args;
    }();
    auto failed = [&](const char* what, const BenchProcess::Result& run) {
        QFile err(errors);
        const QByteArray text = err.open(QIODevice::ReadOnly) ? err.readAll() : QByteArray();
        std::fprintf(stderr, "%s failed (exit %d):\n%s\n", what, run.exitCode, text.constData());
        return false;
    };

    if (const BenchProcess::Result install = BenchProcess::run(update, env, true, errors);
        !install.ok || install.lines.empty() || install.lines.back().second != "Done")
        return failed("the install", install);
    // One of each, unmeasured: the files, the program and the server's store are then in the page cache.
    const std::vector<std::string> md5sum = {"/usr/bin/env", "xargs", "-0", "-a", list.toStdString(), "md5sum"};
    if (const BenchProcess::Result warm = BenchProcess::run(md5sum, env, false, errors, target); !warm.ok)
        return failed("md5sum", warm);
    for (const std::vector<std::string>* args : {&complete, &update}) {
        if (const BenchProcess::Result warm = BenchProcess::run(*args, env, true, errors); !endedUpToDate(warm))
            return failed("the up-to-date run", warm);
    }

    // For profiling by hand: the set-up stays as it is for that many seconds, with the commands to run.
    if (const int hold = qEnvironmentVariableIntValue("LUMORA_BENCH_HOLD"); hold > 0) {
        auto line = [&](const std::vector<std::string>& args) {
            std::string text =
                "XDG_CONFIG_HOME=" + home.toStdString() + "/config XDG_DATA_HOME=" + home.toStdString() + "/data";
            for (const std::string& a : args)
                text += " '" + a + "'";
            return text;
        };
        std::printf("  held for %d s; the runs are:\n    %s\n    %s\n", hold, line(update).c_str(),
                    line(complete).c_str());
        std::fflush(stdout);
        QThread::sleep(static_cast<unsigned long>(hold));
    }

    std::vector<double> sums, checks, quicks;
    long checkPeakKb = 0, quickPeakKb = 0;
    std::vector<BenchProcess::Result> checkRuns, quickRuns;
    for (int run = 0; run < runs; ++run) {
        const BenchProcess::Result summed = BenchProcess::run(md5sum, env, false, errors, target);
        if (!summed.ok)
            return failed("md5sum", summed);
        BenchProcess::Result checked = BenchProcess::run(complete, env, true, errors);
        if (!endedUpToDate(checked))
            return failed("the complete check", checked);
        BenchProcess::Result quick = BenchProcess::run(update, env, true, errors);
        if (!endedUpToDate(quick))
            return failed("the up-to-date run", quick);
        std::printf("  run %d: md5sum %.3f s, complete check %.3f s, up-to-date run %.3f s\n", run + 1, summed.seconds,
                    checked.seconds, quick.seconds);
        checkPeakKb = std::max(checkPeakKb, checked.maxRssKb);
        quickPeakKb = std::max(quickPeakKb, quick.maxRssKb);
        sums.push_back(summed.seconds);
        checks.push_back(checked.seconds);
        quicks.push_back(quick.seconds);
        checkRuns.push_back(std::move(checked));
        quickRuns.push_back(std::move(quick));
    }

    const double sumMedian = BenchProcess::median(sums);
    const double checkMedian = BenchProcess::median(checks);
    const double quickMedian = BenchProcess::median(quicks);
    const double ratio = checkMedian / sumMedian;
    const bool quickMet = quickMedian < size.upToDateLimitSeconds;
    const bool ratioMet = ratio <= kCompleteCheckRatio;
    std::printf("  up-to-date run median: %.3f s (%.1f us a file)  limit %.3f s: %s\n", quickMedian,
                quickMedian * 1e6 / double(files.size()), size.upToDateLimitSeconds, quickMet ? "yes" : "NO");
    std::printf("  md5sum median: %.3f s, complete check median: %.3f s\n", sumMedian, checkMedian);
    std::printf("  complete check / md5sum (medians): %.2f  limit %.2f: %s\n", ratio, kCompleteCheckRatio,
                ratioMet ? "yes" : "NO");
    const bool memoryMet = double(std::max(checkPeakKb, quickPeakKb)) * 1024 < kMemoryLimitBytes;
    std::printf("  peak RSS: up-to-date run %.1f MB, complete check %.1f MB  limit %.0f MB: %s\n",
                double(quickPeakKb) * 1024 / 1e6, double(checkPeakKb) * 1024 / 1e6, kMemoryLimitBytes / 1e6,
                memoryMet ? "yes" : "NO");
    std::printf("    phases of the median up-to-date run (start, seconds):\n");
    printPhases(medianRun(quickRuns, quickMedian));
    std::printf("    phases of the median complete check (start, seconds):\n");
    printPhases(medianRun(checkRuns, checkMedian));
    return quickMet && ratioMet && memoryMet;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int runs = 5;
    std::vector<const Size*> sizes;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        bool named = false;
        for (const Size& size : kSizes) {
            if (argument == size.name) {
                sizes.push_back(&size);
                named = true;
            }
        }
        if (!named)
            runs = std::max(1, std::atoi(argv[i]));
    }
    if (sizes.empty()) {
        for (int i = 0; i < kDefaultSizes; ++i)
            sizes.push_back(&kSizes[i]);
    }
    // Beside the build by default, on the disk a game folder would be on; TMPDIR chooses another place.
    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    bool allMet = true;
    for (const Size* size : sizes) {
        std::printf("%s tree: %d files, %.1f MB, %d runs\n", size->name, size->addons * kFilesPerAddon,
                    double(size->bytes) / 1e6, runs);
        std::fflush(stdout);
        const bool met = benchSize(*size, runs, work.path());
        allMet = allMet && met;
        std::fflush(stdout);
    }
    std::printf("all goals met: %s\n", allMet ? "yes" : "NO");
    return 0;
}
