// Finding the game's installations in a home folder of 200,000 files: `lumora-patcher profiles detect`
// must take under 1 s. The home holds the game in a Wine prefix (two flavours), a Lutris game and one of
// 300 Steam Proton prefixes, each game with its addons and saved variables, beside a deep tree of
// documents and a cache; a link loop too. Prints the finder's own time, the whole command's, and what a
// walk over the home folder would cost for comparison.
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "BenchProcess.h"
#include "install/InstallationFinder.h"

namespace {

constexpr int kTotalFiles = 200000;
constexpr int kRuns = 7;
constexpr double kLimitSeconds = 1.0;

int g_files = 0;

void touch(const QString& path) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        ++g_files;
}

// count files below folder, in folders of perFolder files each, nested depth deep.
void fill(const QString& folder, int count, int perFolder, int depth) {
    for (int made = 0, n = 0; made < count; ++n) {
        QString sub = folder;
        for (int level = 0, rest = n; level < depth; ++level, rest /= 7)
            sub += QStringLiteral("/d%1").arg(rest % 7);
        sub += QStringLiteral("/f%1").arg(n);
        QDir().mkpath(sub);
        for (int i = 0; i < perFolder && made < count; ++i, ++made)
            touch(sub + QStringLiteral("/file%1.lua").arg(i));
    }
}

// A game folder with its executable and count files of addons and saved variables.
void game(const QString& folder, const char* executable, int count) {
    QDir().mkpath(folder);
    touch(folder + u'/' + QLatin1String(executable));
    fill(folder + QStringLiteral("/Interface/AddOns"), count * 4 / 5, 40, 1);
    fill(folder + QStringLiteral("/WTF/Account"), count - count * 4 / 5, 20, 2);
}

double seconds(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString home = dir.path() + QStringLiteral("/home");
    const QString wow = QStringLiteral("/drive_c/Program Files (x86)/World of Warcraft");
    QElapsedTimer made;
    made.start();
    game(home + QStringLiteral("/.wine") + wow + QStringLiteral("/_retail_"), "Wow.exe", 40000);
    game(home + QStringLiteral("/.wine") + wow + QStringLiteral("/_classic_era_"), "WowClassic.exe", 25000);
    game(home + QStringLiteral("/Games/world-of-warcraft") + wow + QStringLiteral("/_classic_"), "WowClassic.exe",
         25000);
    const QString compat = home + QStringLiteral("/.local/share/Steam/steamapps/compatdata/");
    for (int id = 0; id < 300; ++id)
        fill(compat + QString::number(1000 + id) + QStringLiteral("/pfx/drive_c/windows/system32"), 60, 60, 0);
    game(compat + QStringLiteral("3141592653/pfx") + wow + QStringLiteral("/_ptr_"), "WowT.exe", 10000);
    QDir().mkpath(home + QStringLiteral("/.steam"));
    QFile::link(home + QStringLiteral("/.local/share/Steam"), home + QStringLiteral("/.steam/steam"));
    QFile::link(home + QStringLiteral("/Games"), home + QStringLiteral("/Games/loop"));
    fill(home + QStringLiteral("/.cache/thumbnails"), 20000, 500, 1);
    fill(home + QStringLiteral("/Documents"), kTotalFiles - g_files, 25, 5);
    std::printf("home folder: %d files, made in %.1f s\n", g_files, seconds(made));

    std::vector<double> finder;
    qsizetype found = 0;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        found = InstallationFinder({home, {}}).find().size();
        finder.push_back(seconds(timer));
    }
    std::printf("finder:               median %8.4f s  max %8.4f s  (%lld installations)\n",
                BenchProcess::median(finder), *std::max_element(finder.begin(), finder.end()),
                static_cast<long long>(found));

    std::vector<std::string> env;
    for (const std::string& entry : BenchProcess::environmentWithHome(home)) {
        if (entry.rfind("HOME=", 0) != 0)
            env.push_back(entry);
    }
    env.push_back("HOME=" + home.toStdString());
    const std::string program = QStringLiteral(LUMORA_BINARY_DIR "/src/lumora-patcher").toStdString();
    const QString errors = dir.path() + QStringLiteral("/errors.txt");
    std::vector<double> command;
    for (int run = 0; run < kRuns; ++run) {
        const BenchProcess::Result result =
            BenchProcess::run({program, "profiles", "detect", "--json"}, env, false, errors);
        if (!result.ok || result.exitCode != 0) {
            std::fprintf(stderr, "profiles detect failed (exit %d); see %s\n", result.exitCode, qPrintable(errors));
            return 1;
        }
        command.push_back(result.seconds);
    }
    const double worst = *std::max_element(command.begin(), command.end());
    std::printf("profiles detect:      median %8.4f s  max %8.4f s  under %.0f s: %s\n", BenchProcess::median(command),
                worst, kLimitSeconds, worst < kLimitSeconds ? "yes" : "NO");

    // What the finder does not do: walk the whole home folder.
    QElapsedTimer walk;
    walk.start();
    qsizetype entries = 0;
    for (QDirIterator it(home, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext(); it.next())
        ++entries;
    std::printf("a walk of the home:          %8.4f s  (%lld entries, for comparison)\n", seconds(walk),
                static_cast<long long>(entries));
    return worst < kLimitSeconds && found == 4 ? 0 : 1;
}
