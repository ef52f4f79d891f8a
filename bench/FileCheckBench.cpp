// Times the complete check against md5sum over the same files, and the quick check, on the shared
// benchmark tree with every file in the page cache. Prints each run, the medians and the ratio.
//
//     file_check_bench [small|large|200k]
//
// small (the default) is 6,000 files / 120 MB, large 60,000 files / 300 MB, 200k 200,000 files / 600 MB.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "BenchGameTree.h"
#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/MainWindowHooks.h"
#include "install/FileVerification.h"
#include "layout/UpdateRun.h"
#include "net/LumoraRetrieveData.h"
#include "platform/Platform.h"

namespace {

// Stands in for the main window: takes every report as the real one would, without drawing.
class CountingWindow : public MainWindowHooks {
public:
    void LumoraUpdateStatus(const QString&) override { ++calls; }
    void LumoraUpdateProgressBar(qint32, qint32) override { ++calls; }
    void LumoraUpdateProgressText(const QString&, qint32) override { ++calls; }
    void SetQuitAllowed(bool) override {}
    qint64 calls = 0;
};

// Sorts its own copy, so the caller's order of runs survives. An even number of values gives the
// upper of the two middle ones, and an empty list gives 0.
double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// Answers milliseconds, including the start of xargs and of each md5sum. The paths are relative to
// gameFolder, which is the working directory.
double md5sumRun(const QString& gameFolder, const QStringList& paths) {
    QProcess process;
    process.setWorkingDirectory(gameFolder);
    // The sums are thrown away by the system, so no time goes into passing them back through a
    // pipe.
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    // Through xargs: the names of a large tree do not fit on one command line.
    process.start(QStringLiteral("xargs"), {QStringLiteral("-0"), QStringLiteral("md5sum")});
    if (!process.waitForStarted(-1))
        qFatal("md5sum failed");
    for (const QString& path : paths) {
        process.write(QFile::encodeName(path));
        // Writes the single zero byte that ends a string literal. It separates the names for -0,
        // so spaces and quotes in them need no escaping.
        process.write("", 1);
    }
    // xargs reads names until its input ends. Without this it would keep waiting, and so would the
    // wait below, which has no time limit.
    process.closeWriteChannel();
    // xargs passes on a failure of md5sum as a nonzero code of its own, so one unreadable file
    // ends the benchmark instead of shortening the time.
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        qFatal("md5sum failed");
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Unset, zero, negative or unreadable values all mean 7 runs, so the lists of times below are
    // not empty when their minimum is taken.
    const int runs =
        qEnvironmentVariableIntValue("LUMORA_BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("LUMORA_BENCH_RUNS") : 7;
    struct Size {
        const char* name;
        int addons;
        qint64 bytes;
    };
    // The addons are multiplied by the 40 passed to layout() below: 150 make 6,000 files, 1,500
    // make 60,000 and 5,000 make 200,000.
    static constexpr Size kSizes[] = {
        {"small", 150, 120'000'000}, {"large", 1500, 300'000'000}, {"200k", 5000, 600'000'000}};
    const Size* size = &kSizes[0];
    // An unknown argument is passed over and leaves the size as it was; of several known ones the
    // last counts.
    for (int i = 1; i < argc; ++i) {
        for (const Size& known : kSizes) {
            if (std::strcmp(argv[i], known.name) == 0)
                size = &known;
        }
    }
    QTemporaryDir dir;
    const QString game = dir.path() + QStringLiteral("/World of Warcraft");
    QDir().mkpath(game + QStringLiteral("/Interface/AddOns"));
    QDir().mkpath(game + QStringLiteral("/Interface/DisabledAddOns"));
    QDir().mkpath(dir.path() + QStringLiteral("/app"));

    const QList<BenchGameTree::File> layout = BenchGameTree::layout(size->addons, 40, size->bytes);
    const LumoraFileList records = BenchGameTree::write(game, layout);
    QStringList paths;
    // The layout names files with backslashes, while md5sum needs slashes. The replacement works
    // on a copy, so the layout keeps its names.
    for (const BenchGameTree::File& file : layout)
        paths.append(QString(file.relativeName).replace(u'\\', u'/'));
    std::printf("tree: %lld files, %.1f MB\n", qint64(layout.size()), double(BenchGameTree::totalSize(layout)) / 1e6);

    // The reset comes first because it would undo the settings that follow. The preferences folder
    // is set before defaultFile() is asked for a path.
    LumoraContext::current().resetToDefaults();
    LumoraContext::current().platform.setApplicationFolder(dir.path() + QStringLiteral("/app"));
    LumoraContext::current().installation.wowPath = game;
    LumoraContext::current().platform.setPreferencesFolder(dir.path() + QStringLiteral("/prefs"));
    LumoraPreferences prefs;
    prefs.theFile = LumoraPreferences::defaultFile();
    LumoraContext::current().installation.preferences = &prefs;
    // Protection kept in the one list file, as a new preferences file has it.
    prefs.SetPref(QStringLiteral("UnifiedNoPatch"), QStringLiteral("1"));
    // Each file is recorded with the sum it was written with, so preferences, file list and disk
    // agree and a check has nothing to report.
    for (const LumoraFilePtr& r : records)
        prefs.SetFile(-1, makeLumoraFile(r->fileName, r->md5Sum));
    LumoraRetrieveData fetcher;
    LumoraContext::current().dataFetcher = &fetcher;
    // The fetcher points at the update run's own list, so the assignment through the pointer below
    // fills that list and both see the same records.
    fetcher.CurrentFiles = &UpdateRun::of(LumoraContext::current()).fileList;
    *fetcher.CurrentFiles = records;
    CountingWindow window;
    LumoraContext::current().mainWindow = &window;

    // Times one check, passed as a plain function. Emptying the previous result is not timed. The
    // tree never changes, so any file found means the check went wrong, and the program stops
    // rather than print a time for it.
    auto check = [&](LumoraFileList (*run)(LumoraContext&, const LumoraFileList&)) {
        fetcher.ClearChangedFiles();
        QElapsedTimer timer;
        timer.start();
        fetcher.ChangedFiles += run(LumoraContext::current(), *fetcher.CurrentFiles);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (!fetcher.ChangedFiles.isEmpty())
            qFatal("the check found %lld changed files in an unchanged tree", qint64(fetcher.ChangedFiles.size()));
        return ms;
    };

    // "quick" leaves out the complete check and "complete" the quick one; unset or anything else
    // runs both. The warm-up below happens in every case.
    const QByteArray only = qgetenv("LUMORA_BENCH_ONLY");
    // LUMORA_DIGEST_THREADS=0 shows what a machine with one core would see.
    bool threadsGiven = false;
    // The flag tells an explicit 0 from a variable that is unset or not a number, which would both
    // read as 0 and should leave the default number of threads.
    const int threads = qEnvironmentVariableIntValue("LUMORA_DIGEST_THREADS", &threadsGiven);
    if (threadsGiven)
        FileCheckingAndInstallFunctions::setDigestThreads(threads);
    // Warm the page cache and both code paths once.
    md5sumRun(game, paths);
    check(FileCheckingAndInstallFunctions::PerformCompleteCheck);

    std::printf("complete check with %d digest threads\n", FileCheckingAndInstallFunctions::digestThreads());
    QList<double> sums;
    QList<double> checks;
    // The two take turns, so a slow phase of the machine falls on both and the ratio suffers less.
    for (int i = 0; i < runs && only != "quick"; ++i) {
        sums.append(md5sumRun(game, paths));
        checks.append(check(FileCheckingAndInstallFunctions::PerformCompleteCheck));
        std::printf("  run %d: md5sum %.1f ms, complete check %.1f ms\n", i + 1, sums.last(), checks.last());
    }
    if (only != "quick") {
        const double sumMedian = median(sums);
        const double checkMedian = median(checks);
        // A complete check of 80 ms against 100 ms for md5sum gives 0.80; below 1.00 the check is
        // the faster one.
        std::printf("md5sum median: %.1f ms\ncomplete check median: %.1f ms\nratio complete check / md5sum: %.2f "
                    "(target at most 1.00)\n",
                    sumMedian, checkMedian, checkMedian / sumMedian);
    }
    if (only != "complete") {
        QList<double> quick;
        for (int i = 0; i < runs; ++i)
            quick.append(check(FileCheckingAndInstallFunctions::PerformQuickCheck));
        std::printf("quick check: median %.1f ms, best %.1f ms over %lld files (target under 100 ms)\n", median(quick),
                    *std::min_element(quick.begin(), quick.end()), qint64(records.size()));

        // For comparison: protection kept as marker files, which every file's check has to look for.
        prefs.SetPref(QStringLiteral("UnifiedNoPatch"), QStringLiteral("0"));
        // The same check over the same records as before; only the preference differs, so the gap
        // between the two medians is the price of the markers.
        QList<double> markers;
        for (int i = 0; i < runs; ++i)
            markers.append(check(FileCheckingAndInstallFunctions::PerformQuickCheck));
        std::printf("quick check with protection markers: median %.1f ms, best %.1f ms\n", median(markers),
                    *std::min_element(markers.begin(), markers.end()));
    }

    // The context holds pointers to the preferences, the fetcher and the window, all locals of
    // main, so it is reset before they are destroyed.
    LumoraContext::current().resetToDefaults();
    return 0;
}
