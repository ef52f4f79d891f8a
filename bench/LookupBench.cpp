// Case-insensitive lookup of relative names in a game folder: 10,000 names below 300 addon folders
// resolved once with the case on disk and once with every component upper-cased, both inside one
// FolderListingCache::Scope as the checks run them. Prints both times and their ratio; the target is a
// ratio of at most 3.
#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "layout/LumraFunctions.h"
#include "platform/FolderListingCache.h"

namespace {

constexpr int kAddons = 300;
constexpr int kRounds = 5;
// 300 addons of 33 files give 9,900 names, and the first 100 addon folders fill the list up to
// 10,000. With 250 addons there would be 8,250 files and 250 folders, 8,500 names, and main would
// stop.
constexpr int kNames = 10000;

bool writeEmpty(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// Builds Interface/AddOns with kAddons addons of 33 files each (a .toc, 20 files at the top, and six
// each in Libs and Locales) and answers the relative names of all files, then of addon folders, up to kNames.
QStringList buildTree(const QString& game) {
    QStringList names;
    QStringList folders;
    for (int a = 0; a < kAddons; ++a) {
        // The number is padded to three digits, so addon 7 becomes Addon_007_Core. The lower-case
        // letters matter: a name all in capitals would be the same in both passes.
        const QString addon = QStringLiteral("Addon_%1_Core").arg(a, 3, 10, QChar(u'0'));
        const QString relFolder = QStringLiteral("Interface\\AddOns\\") + addon;
        const QString folder = game + QStringLiteral("/Interface/AddOns/") + addon;
        QDir().mkpath(folder + QStringLiteral("/Libs"));
        QDir().mkpath(folder + QStringLiteral("/Locales"));
        folders.append(relFolder);
        QStringList files{addon + QStringLiteral(".toc")};
        for (int f = 0; f < 20; ++f)
            files.append(QStringLiteral("Module%1.lua").arg(f));
        for (int f = 0; f < 6; ++f) {
            files.append(QStringLiteral("Libs\\LibThing-%1.lua").arg(f));
            files.append(QStringLiteral("Locales\\enUS-%1.lua").arg(f));
        }
        for (const QString& file : std::as_const(files)) {
            QString onDisk = file;
            // The returned names keep their backslashes, but the path on disk needs slashes to
            // reach Libs and Locales. Outside Windows a backslash would become part of the file
            // name.
            onDisk.replace(u'\\', u'/');
            if (!writeEmpty(folder + u'/' + onDisk))
                return {};
            names.append(relFolder + u'\\' + file);
        }
    }
    names.append(folders);
    names = names.mid(0, kNames);
    return names;
}

struct Pass {
    qint64 nanoseconds = 0;
    int resolved = 0;
};

// Times the whole loop over the names. paths may be null; otherwise it receives the paths found,
// in the order of names, and appending them is part of the measured time.
Pass resolveAll(const QStringList& names, const FileItem& game, QStringList* paths) {
    Pass pass;
    QElapsedTimer clock;
    clock.start();
    for (const QString& name : names) {
        const FileItem item = Layout::GetFileFolderItem(name, game, false);
        if (item.exists()) {
            ++pass.resolved;
            if (paths)
                paths->append(item.absolutePath());
        }
    }
    pass.nanoseconds = clock.nsecsElapsed();
    return pass;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString gamePath = dir.path() + QStringLiteral("/World of Warcraft");
    const QStringList exact = buildTree(gamePath);
    // buildTree answers an empty list when a file cannot be created, so this comparison catches
    // that as well as constants that give too few names.
    if (exact.size() != kNames) {
        std::fprintf(stderr, "could not build the tree\n");
        return 1;
    }
    QStringList changed;
    changed.reserve(exact.size());
    for (const QString& name : exact)
        changed.append(name.toUpper());
    const FileItem game = FileItem::fromPath(gamePath);

    std::printf("lookup of %d names below %d addon folders, %d rounds\n", kNames, kAddons, kRounds);
    QList<qint64> exactTimes;
    QList<qint64> changedTimes;
    for (int round = 0; round < kRounds; ++round) {
        // The scope lives for one round and covers both passes, exact case first. Splitting it or
        // swapping the passes would change what the ratio compares.
        FolderListingCache::Scope scope;
        QStringList exactPaths;
        QStringList changedPaths;
        const Pass e = resolveAll(exact, game, round == 0 ? &exactPaths : nullptr);
        const Pass c = resolveAll(changed, game, round == 0 ? &changedPaths : nullptr);
        // Only the first round collects paths; later both lists are empty and the counts alone
        // decide. The lists are compared position by position, so a name must lead to the same
        // path in either case.
        if (e.resolved != kNames || c.resolved != kNames || exactPaths != changedPaths) {
            std::fprintf(stderr, "lookups disagree: %d exact, %d changed case\n", e.resolved, c.resolved);
            return 1;
        }
        exactTimes.append(e.nanoseconds);
        changedTimes.append(c.nanoseconds);
        std::printf("round %d: exact case %.2f ms, changed case %.2f ms, ratio %.2f\n", round + 1,
                    double(e.nanoseconds) / 1e6, double(c.nanoseconds) / 1e6,
                    double(c.nanoseconds) / double(e.nanoseconds));
    }
    std::sort(exactTimes.begin(), exactTimes.end());
    std::sort(changedTimes.begin(), changedTimes.end());
    // With five rounds the index is 2, the third of the sorted times, so a single slow round does
    // not set the result.
    const qint64 exactMedian = exactTimes.at(kRounds / 2);
    const qint64 changedMedian = changedTimes.at(kRounds / 2);
    const double ratio = double(changedMedian) / double(exactMedian);
    std::printf("median: exact case %.2f ms (%.2f us per name), changed case %.2f ms (%.2f us per name)\n",
                double(exactMedian) / 1e6, double(exactMedian) / 1e3 / kNames, double(changedMedian) / 1e6,
                double(changedMedian) / 1e3 / kNames);
    // A ratio above 3 only changes the printed word; the exit code is 1 only for a failed set-up
    // or lookups that disagree.
    std::printf("ratio changed/exact: %.2f (target at most 3): %s\n", ratio, ratio <= 3.0 ? "within" : "OVER");
    return 0;
}
