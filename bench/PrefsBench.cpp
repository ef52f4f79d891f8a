// Loading and saving preferences that hold 10,000 stored files: each must stay under 100 ms. Prints the
// median and the maximum of several runs, the cost of the event-loop yields alone and the parts of a save.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "platform/Platform.h"

namespace {

constexpr int kFiles = 10000;
constexpr int kRuns = 15;
// Compared with the slowest run, not the median, both in report and in the exit code.
constexpr double kLimitMs = 100.0;

struct Figures {
    double median = 0;
    double max = 0;
};

// Calls run kRuns times and times each call as a whole, so anything built or destroyed inside run
// counts too. Of the 15 sorted times, index 7 is the median and the last one the maximum.
Figures measure(const std::function<void()>& run) {
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

// With judged false the line carries no verdict, which suits the figures that only explain where a
// save spends its time.
void report(const char* what, const Figures& f, bool judged) {
    if (judged)
        std::printf("%-34s median %7.2f ms  max %7.2f ms  under %.0f ms: %s\n", what, f.median, f.max, kLimitMs,
                    f.max < kLimitMs ? "yes" : "NO");
    else
        std::printf("%-34s median %7.2f ms  max %7.2f ms\n", what, f.median, f.max);
}

void fillStore(LumoraPreferences& prefs) {
    const char* const keys[] = {"KeepClean",       "DBVersion",      "UseLauncher",    "AutoPatch",
                                "Windowed",        "Muted",          "OpenGL",         "AutoRun",
                                "UseDistribution", "UnifiedNoPatch", "UsePreUpdate",   "ShowInstaller",
                                "ShowOnlyChanged", "RunSetup",       "DontAutoUpdate", "SkipMissing",
                                "UserName",        "UploadData",     "LogLevel",       "ScreenPosition"};
    for (const char* key : keys)
        prefs.SetPref(QString::fromLatin1(key), QStringLiteral("1"));
    prefs.SetPref(QStringLiteral("WoWPath"), QStringLiteral("L2hvbWUvcGxheWVyL0dhbWVzL1dvcmxkIG9mIFdhcmNyYWZ0"),
                  QStringLiteral("This path is encoded, changing it will render it useless. You Should only change "
                                 "it through configure->wow in the settings."));
    prefs.SetDist(-1, makeLumoraDistribution(1, QStringLiteral("Lumora Live")));
    prefs.SetDist(-1, makeLumoraDistribution(2, QStringLiteral("Lumora Beta")));
    prefs.SetDist(-1, makeLumoraDistribution(-1, QStringLiteral("Lumora Test & Debug")));
    for (int i = 0; i < kFiles; ++i) {
        // Dividing by 100 puts 100 files in each addon: file 1234 is
        // Interface\AddOns\Addon012\Sub\File1234.lua. The file number runs on across addons, so no
        // name occurs twice.
        const QString name = QStringLiteral("Interface\\AddOns\\Addon%1\\Sub\\File%2.lua")
                                 .arg(i / 100, 3, 10, QLatin1Char('0'))
                                 .arg(i, 4, 10, QLatin1Char('0'));
        // The hash is taken from the name, since no such file exists on disk. Each entry still
        // gets a sum of the usual 32 hex digits.
        const QString md5 =
            QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Md5).toHex());
        prefs.SetFile(-1, makeLumoraFile(name, md5));
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    // Set before the first LumoraPreferences is made, so that the benchmark works in the temporary
    // folder and not on the user's own preferences.
    LumoraContext::current().platform.setPreferencesFolder(dir.path());
    // The main window keeps timers running; the yields then have something to look at.
    QTimer idle;
    idle.start(100);

    {
        // The generator has a block of its own, so it is gone before the measuring starts. It has
        // loaded nothing, and is therefore told which file to write.
        LumoraPreferences generator;
        fillStore(generator);
        generator.theFile = FileItem::fromPath(dir.path() + u'/' + LumoraPreferences::fileName());
        generator.SavePrefs();
    }
    const qint64 fileBytes = QFile(dir.path() + u'/' + LumoraPreferences::fileName()).size();
    std::printf("preferences file: %d stored files, %lld bytes, %d runs each\n", kFiles,
                static_cast<long long>(fileBytes), kRuns);

    const Figures load = measure([] {
        LumoraPreferences prefs;
        prefs.LoadPrefs();
        // GetFileCount is treated as the index of the last file, not as a number of files: 10,000
        // files give 9,999, hence the + 1 in the message.
        if (prefs.GetFileCount() != kFiles - 1)
            std::fprintf(stderr, "loaded %d files\n", prefs.GetFileCount() + 1);
    });

    LumoraPreferences prefs;
    prefs.LoadPrefs();
    // The save works on one object loaded beforehand, so neither its construction nor the loading
    // is in the figure, unlike the load above, which starts with a new object in each run.
    const Figures save = measure([&prefs] {
        prefs.SetPref(QStringLiteral("DBVersion"), QStringLiteral("2"));
        prefs.SavePrefs();
    });
    const Figures build = measure([&prefs] { (void)prefs.serialize(); });
    const Figures yields = measure([] {
        for (int i = 0; i < kFiles; ++i)
            Platform::yieldToEventLoop();
    });

    report("LoadPrefs", load, true);
    report("SavePrefs", save, true);
    report("  building the bytes (no yields)", build, false);
    report("  10,000 event-loop yields alone", yields, false);
    // The median covers 10,000 yields in milliseconds, so 5 ms would print as 0.50 us for one.
    std::printf("one yield: %.2f us\n", yields.median * 1000.0 / kFiles);
    return load.max < kLimitMs && save.max < kLimitMs ? 0 : 1;
}
