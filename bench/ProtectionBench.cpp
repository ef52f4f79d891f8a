// How much the protection question costs the checks, which ask it once per distribution file: the unified
// form against the game-folder lookup every call makes anyway, and the marker form for comparison.
#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "addons/UnifiedNoPatch.h"
#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "layout/LumraFunctions.h"
#include "platform/FolderListingCache.h"
#include "platform/Platform.h"

namespace {

constexpr int kAddons = 200;
constexpr int kFilesPerAddon = 25;
// 200 addons of 25 files give 5,000 names, and 20 rounds make 100,000 calls for the lookup and the
// unified form.
constexpr int kRounds = 20;

// Divides the time of one run of body by calls, so calls must be above zero and equal the number
// of questions body really asks.
template <typename F> double nanosecondsPerCall(int calls, F&& body) {
    QElapsedTimer timer;
    timer.start();
    body();
    return static_cast<double>(timer.nsecsElapsed()) / calls;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString game = dir.path() + QStringLiteral("/World of Warcraft");
    LumoraContext::current().platform.setPreferencesFolder(dir.path() + QStringLiteral("/prefs"));

    QStringList names;
    for (int a = 0; a < kAddons; ++a) {
        const QString addon = QStringLiteral("Addon%1").arg(a);
        QDir().mkpath(game + QStringLiteral("/Interface/AddOns/") + addon + QStringLiteral("/Sub"));
        for (int f = 0; f < kFilesPerAddon; ++f) {
            const QString file = QStringLiteral("Sub/file%1.lua").arg(f);
            QFile(game + QStringLiteral("/Interface/AddOns/") + addon + u'/' + file).open(QIODevice::WriteOnly);
            // The name asked about uses backslashes, while the same file was created with slashes
            // just above.
            names.append(QStringLiteral("Interface\\AddOns\\") + addon + QStringLiteral("\\Sub\\file%1.lua").arg(f));
        }
    }
    // The defaults come first, so that the reset cannot undo the game folder and the preferences
    // set after it.
    LumoraContext::current().resetToDefaults();
    LumoraContext::current().installation.wowPath = game;
    LumoraPreferences prefs(LumoraContext::current());
    // The context keeps the address of a local object. prefs is declared before unified and
    // markers and so is destroyed after them.
    LumoraContext::current().installation.preferences = &prefs;

    // One protected name in ten addons, in both spellings, as the addon manager and restore write them.
    QByteArray list;
    // Takes addons 0, 10, 20 up to 190, twenty in all. Multiples of 20 get the full form,
    // Interface\AddOns\Addon20, and the others the bare Addon10. If an entry covers its whole
    // addon, 500 of the 5,000 names are protected.
    for (int a = 0; a < kAddons; a += 10)
        list +=
            (a % 20 ? QStringLiteral("Addon%1;\n") : QStringLiteral("Interface\\AddOns\\Addon%1;\n")).arg(a).toUtf8();
    QDir().mkpath(game + QStringLiteral("/Interface/DisabledAddOns"));
    QFile listFile(game + QStringLiteral("/Interface/AddOns/NoPatch.nopatch"));
    if (listFile.open(QIODevice::WriteOnly))
        listFile.write(list);
    // Closing writes out what is still buffered, so the list is complete on disk before OpenFile
    // is called.
    listFile.close();

    const int calls = static_cast<int>(names.size()) * kRounds;
    // Collects results that nothing else needs, so that the compiler has no reason to drop the
    // measured calls.
    int sink = 0;

    const double lookup = nanosecondsPerCall(calls, [&] {
        for (int r = 0; r < kRounds; ++r)
            for (const QString& n : std::as_const(names))
                sink += LumoraContext::current().installation.GetWoWFolder().isNull() ? 0 : int(n.size() & 1);
    });

    // The preference is set before the object is made and opened, and the marker form below gets a
    // new object after the switch. OpenFile stays outside the measured part.
    prefs.SetPref(QStringLiteral("UnifiedNoPatch"), QStringLiteral("1"));
    UnifiedNoPatch unified(LumoraContext::current());
    unified.OpenFile();
    int protectedCount = 0;
    const double unifiedCost = nanosecondsPerCall(calls, [&] {
        for (int r = 0; r < kRounds; ++r)
            for (const QString& n : std::as_const(names))
                protectedCount += unified.IsProtected(n, FileItem()) ? 1 : 0;
    });

    prefs.SetPref(QStringLiteral("UnifiedNoPatch"), QStringLiteral("0"));
    UnifiedNoPatch markers(LumoraContext::current());
    markers.OpenFile();
    // The items are looked up before the clock starts, so the marker figure leaves that lookup
    // out. One item is added for each name, which keeps both lists in step for the shared index
    // below.
    QList<FileItem> items;
    for (const QString& n : std::as_const(names))
        items.append(Layout::GetFileFolderItem(n, FileItem::fromPath(game), false));
    const int markerCalls = static_cast<int>(items.size());
    const double markerCost = nanosecondsPerCall(markerCalls, [&] {
        // The scope opens inside the measured part, so its cost is spread over the 5,000 calls of
        // this single round.
        FolderListingCache::Scope listings;
        for (qsizetype i = 0; i < items.size(); ++i)
            sink += markers.IsProtected(names.at(i), items.at(i)) ? 1 : 0;
    });

    // protectedCount has added up over all 20 rounds, so a total of 10,000 prints as 500.
    std::printf("files asked: %lld, protected answers per round: %d\n", static_cast<long long>(names.size()),
                protectedCount / kRounds);
    std::printf("game-folder lookup alone:      %8.0f ns per call\n", lookup);
    std::printf("IsProtected, unified form:     %8.0f ns per call (%.2f x the lookup)\n", unifiedCost,
                unifiedCost / lookup);
    std::printf("IsProtected, marker form:      %8.0f ns per call (%.2f x the lookup)\n", markerCost,
                markerCost / lookup);
    // Only zeros and ones are added to sink, so it cannot be -1 and the exit code is 0; the test
    // is there to use the value.
    return sink == -1 ? 1 : 0;
}
