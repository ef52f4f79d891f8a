// The addon manager on 500 addons with 20,000 files (a tenth disabled, a few in both folders, the
// protection list and the compilation's stored files in the preferences): opening the window and
// RebuildList with every row closed and with 20 rows open, through a view that does nothing (the limits)
// and through the Qt view offscreen (for comparison); a keystroke into the filter (the logic, and with the Qt
// view); and `lumora-patcher addons list --json` on the same
// folder as a whole process. Prints the medians against the limits.
//
// With --write DIR it only writes the folder (DIR/World of Warcraft, and the preferences in DIR/config) and
// exits: a demo game folder for looking at the window.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "BenchAddOnFolder.h"
#include "addons/TOCManager.h"
#include "core/LumoraContext.h"
#include "core/LumoraFile.h"
#include "core/LumoraPreferences.h"
#include "platform/Base64.h"
#include "platform/Platform.h"
#include "ui/addonmanager/AddonManagerListbox.h"
#include "ui/addonmanager/QtAddonManagerWinView.h"
#include "windows/HeadlessViewFactory.h"
#include "windows/addonmanager/AddonManagerWin.h"
#include "windows/addonmanager/HeadlessAddonManagerView.h"

namespace {

constexpr int kAddons = 500;
constexpr int kFiles = 20000;
constexpr int kOpenRows = 20;
constexpr int kRuns = 9;
constexpr int kProcessRuns = 5;
constexpr double kWindowLimitMs = 150.0;
constexpr double kProcessLimitMs = 300.0;
constexpr double kKeystrokeLimitMs = 30.0;
constexpr int kKeystrokes = 41;

struct Figures {
    double median = 0;
    double best = 0;
};

// Runs the work runs + 1 times and times each call but the first. runs must be at least 1, since
// the median and the best are read from the list without a check for an empty one.
Figures measure(int runs, const std::function<void()>& work) {
    work(); // warm the page cache and the allocator
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front()};
}

// A limit of 0 marks a figure that is only for comparison. Otherwise the median has to be below
// the limit; one that equals it prints TOO SLOW. The verdict is text only and does not reach the
// exit status.
void report(const char* what, const Figures& figures, double limit) {
    if (limit > 0)
        std::printf("  %-44s median %6.1f ms, best %6.1f ms, limit %.0f ms: %s\n", what, figures.median, figures.best,
                    limit, figures.median < limit ? "ok" : "TOO SLOW");
    else
        std::printf("  %-44s median %6.1f ms, best %6.1f ms (for comparison)\n", what, figures.median, figures.best);
}

/// The folder and the preferences file that points at it, as the program leaves them.
BenchAddOnFolder::Layout writeWorld(const QString& root, LumoraPreferences& prefs) {
    const QString game = root + QStringLiteral("/World of Warcraft");
    const BenchAddOnFolder::Layout layout = BenchAddOnFolder::write(game, kAddons, kFiles);
    // The folder has to exist before SavePrefs writes the file into it.
    QDir().mkpath(root + QStringLiteral("/config/Lumora"));
    prefs.theFile = FileItem::fromPath(root + QStringLiteral("/config/Lumora/") + LumoraPreferences::fileName());
    prefs.SetPref(QStringLiteral("UnifiedNoPatch"), QStringLiteral("1"));
    // The path is stored as Base64 of its UTF-8 bytes. That text is pure ASCII, so fromLatin1
    // loses nothing, whatever characters the folder name holds.
    prefs.SetPref(QStringLiteral("WoWPath"), QString::fromLatin1(Base64::encode(game.toUtf8(), true)));
    for (const QString& name : layout.compilationFiles)
        prefs.SetFile(-1, makeLumoraFile(name, QStringLiteral("00000000000000000000000000000000")));
    // The windows measured in this process use the prefs object itself, but the separate `addons
    // list` process can only see what was saved to disk.
    prefs.SavePrefs();
    return layout;
}

// The manager must be open. Each row number is looked up just before its row is expanded, because
// the rows opened earlier can push the later ones down.
void openRows(AddonManagerWin& manager, const BenchAddOnFolder::Layout& layout) {
    for (int i = 0; i < kOpenRows; ++i)
        manager.addonlist_ExpandRow(manager.rowOfAddOn(layout.addonNames.at(i * (kAddons / kOpenRows))));
}

/// One keystroke after another into the filter: the letters of an addon's name typed and taken back, so
/// that every keystroke changes what is in sight.
std::function<void()> typing(AddonManagerWin& manager, const QString& word) {
    auto step = std::make_shared<int>(0);
    return [&manager, word, step] {
        const int cycle = 2 * static_cast<int>(word.size()) + 2;
        const int at = (*step)++ % cycle;
        const int length = at <= word.size() + 1 ? at : cycle - at;
        manager.filter_TextChanged(word.left(length));
    };
}

// The environment variable, when set and not empty, wins over the build folder compiled in, so the
// bench can time a program from another build.
QString programPath() {
    QString binary = qEnvironmentVariable("LUMORA_BINARY_DIR");
    if (binary.isEmpty())
        binary = QStringLiteral(LUMORA_BINARY_DIR);
    return binary + QStringLiteral("/src/lumora-patcher");
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    LumoraContext::current().resetToDefaults();
    LumoraPreferences prefs;
    LumoraContext::current().installation.preferences = &prefs;

    const qsizetype write = arguments.indexOf(QStringLiteral("--write"));
    if (write > 0 && write + 1 < arguments.size()) {
        const QString root = QDir(arguments.at(write + 1)).absolutePath();
        LumoraContext::current().platform.setPreferencesFolder(root + QStringLiteral("/config/Lumora"));
        const BenchAddOnFolder::Layout layout = writeWorld(root, prefs);
        std::printf("wrote %d files in %lld addons below %s\n", layout.files,
                    static_cast<long long>(layout.addonNames.size()), qPrintable(layout.gameFolder));
        return 0;
    }

    QTemporaryDir dir;
    LumoraContext::current().platform.setPreferencesFolder(dir.path() + QStringLiteral("/config/Lumora"));
    const BenchAddOnFolder::Layout layout = writeWorld(dir.path(), prefs);
    LumoraContext::current().installation.wowPath = layout.gameFolder;
    TOCManager tocs;
    LumoraContext::current().addOnTocs = &tocs;
    std::printf("addon manager: %d files in %d addons, %lld of the files the compilation's\n", layout.files, kAddons,
                static_cast<long long>(layout.compilationFiles.size()));

    HeadlessViewFactory views;
    {
        HeadlessAddonManagerView view;
        AddonManagerWin manager(view, views);
        report("open, through a view that does nothing:",
               measure(kRuns,
                       [&] {
                           manager.Open();
                           manager.Close();
                       }),
               kWindowLimitMs);
        manager.Open();
        const qint32 closedRows = manager.rows().rowCount();
        report("RebuildList, every row closed:", measure(kRuns, [&] { manager.RebuildList(); }), kWindowLimitMs);
        openRows(manager, layout);
        const qint32 openedRows = manager.rows().rowCount();
        report("RebuildList, 20 rows open:", measure(kRuns, [&] { manager.RebuildList(); }), kWindowLimitMs);
        std::printf("    rows %d closed, %d with 20 open; registered .toc records %lld\n", closedRows, openedRows,
                    static_cast<long long>(tocs.tocs.size()));
        report("a filter keystroke, 20 rows open:",
               measure(kKeystrokes, typing(manager, layout.addonNames.at(kAddons / 3).toLower())), kKeystrokeLimitMs);
        manager.filter_TextChanged(QString());
        manager.Close();
    }
    {
        QtAddonManagerWinView view;
        AddonManagerWin manager(view, views);
        report("open, with the Qt view:",
               measure(kRuns,
                       [&] {
                           manager.Open();
                           manager.Close();
                       }),
               0);
        manager.Open();
        report("RebuildList with the Qt view, closed:", measure(kRuns, [&] { manager.RebuildList(); }), 0);
        openRows(manager, layout);
        report("RebuildList with the Qt view, 20 open:", measure(kRuns, [&] { manager.RebuildList(); }), 0);
        // What the user waits for: the logic and the Qt list hiding and showing its rows.
        view.show();
        QApplication::processEvents();
        const std::function<void()> keystroke = typing(manager, layout.addonNames.at(kAddons / 3).toLower());
        report("a filter keystroke with the Qt view, 20 open:",
               measure(kKeystrokes,
                       [&] {
                           keystroke();
                           // Laid out and drawn again, as the user sees it.
                           view.addonlist->viewport()->repaint();
                           QApplication::processEvents();
                       }),
               kKeystrokeLimitMs);
        // Every addon open: all 20,000 files are rows that the filter hides and shows.
        for (const QString& name : layout.addonNames) {
            const qint32 row = manager.rowOfAddOn(name);
            if (row >= 0 && !manager.rows().row(row).open)
                manager.addonlist_ExpandRow(row);
        }
        QApplication::processEvents();
        std::printf("    %d rows with every addon open\n", manager.rows().rowCount());
        report("a filter keystroke with the Qt view, all open:",
               measure(kKeystrokes,
                       [&] {
                           keystroke();
                           view.addonlist->viewport()->repaint();
                           QApplication::processEvents();
                       }),
               kKeystrokeLimitMs);
        view.hide();
        manager.Close();
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.path() + QStringLiteral("/data"));
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    qsizetype listed = -1;
    const Figures process = measure(kProcessRuns, [&] {
        QProcess list;
        list.setProcessEnvironment(environment);
        list.start(programPath(), {QStringLiteral("addons"), QStringLiteral("list"), QStringLiteral("--json")});
        list.waitForFinished(60000);
        listed = QJsonDocument::fromJson(list.readAllStandardOutput()).array().size();
    });
    report("`addons list --json`, the whole process:", process, kProcessLimitMs);
    std::printf("    %lld addons listed\n", static_cast<long long>(listed));
    return listed == kAddons ? 0 : 1;
}
