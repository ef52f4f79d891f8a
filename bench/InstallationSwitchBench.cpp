// The main window's switch from one kept installation to another, each with 60,000 stored files: closing
// the window's logic on one profile and opening it again on the other (its preferences read, its game
// folder settled) must stay under 200 ms. Prints the median and the maximum of several switches.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "install/ProfileStore.h"
#include "windows/HeadlessViewFactory.h"
#include "windows/WindowContext.h"
#include "windows/app/HeadlessPrompter.h"
#include "windows/main/HeadlessLumoraMainView.h"
#include "windows/main/HeadlessOutput.h"
#include "windows/main/InstallationChoice.h"
#include "windows/main/LumoraMain.h"

namespace {

// Each of the two profiles gets this many entries, so the test data holds 120,000 names in all.
constexpr int kFiles = 60000;
// Counts the measured switches only; the loop makes one more, which is reported apart.
constexpr int kSwitches = 12;
constexpr double kLimitMs = 200.0;

// The profile's preferences with kFiles stored files of its own, nothing started at opening.
bool fill(const ProfileStore::Profile& profile, const QString& tag) {
    // The profile's file is named before LoadPrefs, so that the load, the changes and SavePrefs
    // below all work on that profile.
    LumoraPreferences prefs(LumoraContext::current());
    prefs.profileFile = ProfileStore::fileOf(profile);
    prefs.LoadPrefs();
    for (const char* key : {"AutoPatch", "UploadData", "RunSetup", "AutoRun"})
        prefs.SetPref(QString::fromLatin1(key), QStringLiteral("0"));
    for (int i = 0; i < kFiles; ++i) {
        // A hundred consecutive files share an addon folder, which makes 600 folders a profile:
        // with the tag Era, i = 12345 gives Interface\AddOns\Era123\Sub\File12345.lua. The tag
        // keeps the two profiles' names apart.
        const QString name = QStringLiteral("Interface\\AddOns\\%1%2\\Sub\\File%3.lua")
                                 .arg(tag)
                                 .arg(i / 100, 3, 10, QLatin1Char('0'))
                                 .arg(i, 5, 10, QLatin1Char('0'));
        const QString md5 =
            QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Md5).toHex());
        prefs.SetFile(-1, makeLumoraFile(name, md5));
    }
    // SavePrefs reports a failure by throwing; whatever it throws becomes false here, and main
    // then ends with status 1.
    try {
        prefs.SavePrefs();
    } catch (...) {
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    LumoraContext& context = LumoraContext::current();
    // The folders are redirected before the store is built or preferences are written, which puts
    // the bench's files in the temporary folder.
    context.platform.setPreferencesFolder(dir.path() + QStringLiteral("/prefs"));
    context.platform.setDataFolder(dir.path() + QStringLiteral("/data"));
    context.platform.setApplicationFolder(dir.path() + QStringLiteral("/app"));
    QDir().mkpath(dir.path() + QStringLiteral("/app"));
    const QString retail = dir.path() + QStringLiteral("/games/_retail_");
    const QString era = dir.path() + QStringLiteral("/games/_classic_era_");
    for (const QString& game : {retail, era})
        QDir().mkpath(game + QStringLiteral("/Interface/AddOns"));
    ProfileStore store(LumoraContext::current());
    QString error;
    if (!store.relocate(QStringLiteral("Default"), retail, &error) ||
        !store.add(QStringLiteral("Era"), era, QString(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    if (!fill(*store.find(QStringLiteral("Default")), QStringLiteral("Retail")) ||
        !fill(*store.find(QStringLiteral("Era")), QStringLiteral("Era"))) {
        std::fprintf(stderr, "the preferences could not be written\n");
        return 1;
    }

    // Output goes to /dev/null so that a terminal's speed has no part in the times.
    std::FILE* nowhere = std::fopen("/dev/null", "w");
    HeadlessOutput output(HeadlessOutput::Mode::Quiet, nowhere);
    HeadlessPrompter prompter(output);
    HeadlessLumoraMainView view(output);
    HeadlessViewFactory views;
    WindowContext services;
    services.prompter = &prompter;
    InstallationChoice choice(store);
    // The context must be on the chosen profile before LumoraMain is built and opened; the loop
    // keeps the same order.
    InstallationChoice::enter(*choice.currentProfile(), context);
    auto main = std::make_unique<LumoraMain>(view, views, services);
    main->Open();

    std::vector<double> ms;
    // Gathers the check of every switch, the unmeasured first one included; a wrong one still lets
    // the times be printed but fails the exit status.
    bool right = true;
    // The bound is inclusive: 13 passes, of which pass 0 is printed alone and 12 go into the
    // statistics.
    for (int i = 0; i <= kSwitches; ++i) {
        const QString next =
            choice.current() == QStringLiteral("Era") ? QStringLiteral("Default") : QStringLiteral("Era");
        // The time covers the choice, closing and destroying the old logic, entering the profile,
        // and building and opening the new one. The view, the view factory and the services are
        // reused, so making them is not counted.
        QElapsedTimer timer;
        timer.start();
        if (!choice.choose(next, main->MainState == LumoraMain::State::Idle, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        main->Close();
        // Destroyed explicitly before the context changes. The assignment below builds its new
        // object before it releases an old one, so without this two would exist at once on the
        // same view.
        main.reset();
        InstallationChoice::enter(*choice.currentProfile(), context);
        main = std::make_unique<LumoraMain>(view, views, services);
        main->Open();
        const double took = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        // Checked after the clock is read. After 60,000 SetFile calls the expected GetFileCount is
        // 59,999, one less than the number of files.
        right = right && context.installation.wowPath == (next == QStringLiteral("Era") ? era : retail) &&
                context.installation.preferences->GetFileCount() == kFiles - 1;
        // The first switch reads the other file for the first time; the rest find its cache.
        if (i > 0)
            ms.push_back(took);
        else
            std::printf("first switch (no cache of the other file yet): %.2f ms\n", took);
    }
    main->Close();
    main.reset();
    std::fclose(nowhere);
    // Both figures below need the order: with 12 values the median is taken at index 6, the
    // seventh smallest, and the maximum is the last.
    std::sort(ms.begin(), ms.end());
    std::printf("switch between two installations of %d stored files each, %d switches: median %.2f ms  max %.2f "
                "ms  under %.0f ms: %s\n",
                kFiles, kSwitches, ms[ms.size() / 2], ms.back(), kLimitMs, ms.back() < kLimitMs ? "yes" : "NO");
    if (!right)
        std::fprintf(stderr, "a switch did not end on the other installation with its stored files\n");
    // The slowest measured switch decides, not the median: a single one at 200 ms or more gives
    // status 1.
    return right && ms.back() < kLimitMs ? 0 : 1;
}
