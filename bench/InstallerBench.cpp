// Opening the installer window's logic on a distribution of 10,000 files in 300 addons, all installed, a
// tenth of the addons disabled, a fifth of the files changed: building the tree from the stored list, the
// two addon folders and the server's list, registering every addon's .toc (downloaded or read from disk),
// the reverse relation, and the rows (all files shown, every top-level row closed), through a view that
// does nothing. Prints the median of several openings against the limit, for the default (unified)
// protection form, and the marker form for comparison.
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "addons/TOCManager.h"
#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "layout/UpdateRun.h"
#include "net/LumoraRetrieveData.h"
#include "platform/Platform.h"
#include "windows/HeadlessViewFactory.h"
#include "windows/installer/Installer.h"
#include "windows/installer/InstallerView.h"

namespace {

constexpr int kAddons = 300;
// Counts the addons' files only; Lumora.txt is added to the list on top of them.
constexpr int kFiles = 10000;
// Odd, so that the median is a real measurement with four on either side.
constexpr int kRuns = 9;
constexpr double kLimitMs = 300.0;

// Stands in for the window. Its methods return at once, so an opening's time is that of the
// installer's logic and not of drawing, and isWindowVisible reports that no window is shown.
class NullInstallerView : public InstallerView {
public:
    void attach(Installer*) override {}
    void setCaption(Control, const QString&) override {}
    void setOptionBox(Control, bool) override {}
    void clearRows() override {}
    void insertRows(qint32, const QList<InstallerList::Row>& rows) override { inserted += rows.size(); }
    void removeRows(qint32, qint32) override {}
    void updateRow(qint32, const InstallerList::Row&) override {}
    void setRowOpen(qint32, bool) override {}
    void sortRows() override {}
    void setSelectedRow(qint32) override {}
    void redrawList() override {}
    void setHelpTag(const QString&) override {}
    void scrollBy(qint32, qint32) override {}
    void showModal() override {}
    bool isWindowVisible() const override { return false; }
    void closeWindow() override {}

    qsizetype inserted = 0;
};

// Makes a .toc whose required dependencies cannot form a circle: addons 0 to 29 have none, and
// each later one names one of those 30. An optional dependency may name any of the 300, even the
// addon itself. Its draws come from the caller's generator, so changing their number or order
// changes the rest of the tree.
QByteArray tocText(QRandomGenerator& random, int index) {
    QByteArray toc = "## Interface: 11200\n## Title: Addon" + QByteArray::number(index) + "\n";
    toc += "## Notes: Does useful things, number " + QByteArray::number(index) + "\n";
    toc += "## Author: Author" + QByteArray::number(random.bounded(40)) + "\n";
    if (index >= 30) {
        toc += "## Dependencies: Addon" + QByteArray::number(random.bounded(30)) + "\n";
        toc += "## OptionalDeps: Addon" + QByteArray::number(random.bounded(kAddons)) + ", Addon" +
               QByteArray::number(random.bounded(kAddons)) + "\n";
    }
    for (int i = 0; i < 30; ++i)
        toc += "Modules\\Module" + QByteArray::number(i) + ".lua\n";
    return toc;
}

// Makes the parent folder first, since opening a QFile does not create it. The parent is found by
// the last '/', so callers turn a name's backslashes into slashes beforehand.
void writeFile(const QString& path, const QByteArray& contents) {
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(contents);
}

// Times Open alone: the clock is read before Close, which only ends this opening so that the same
// installer can be opened again.
double openMillis(Installer& installer) {
    QElapsedTimer timer;
    timer.start();
    installer.Open();
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    installer.Close();
    return ms;
}

// Takes its own copy, so sorting leaves the caller's list as it was. Nine times give index 4, the
// fifth smallest.
double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString game = dir.path() + QStringLiteral("/World of Warcraft");
    LumoraContext::current().platform.setPreferencesFolder(dir.path() + QStringLiteral("/prefs"));
    LumoraContext::current().resetToDefaults();
    LumoraContext::current().installation.wowPath = game;
    LumoraContext::current().installSetsProtected = true;
    LumoraPreferences prefs;
    // The context is handed the addresses of main's own objects here and below, so these must live
    // until the last opening is over.
    LumoraContext::current().installation.preferences = &prefs;
    TOCManager tocs;
    LumoraContext::current().addOnTocs = &tocs;
    LumoraRetrieveData fetcher;
    LumoraContext::current().dataFetcher = &fetcher;
    // With this at 0 the unchanged files, about four fifths of the list, are shown too.
    prefs.SetPref(QStringLiteral("ShowOnlyChanged"), QStringLiteral("0"));
    QDir().mkpath(game + QStringLiteral("/Interface/AddOns"));
    QDir().mkpath(game + QStringLiteral("/Interface/DisabledAddOns"));

    // The fixed seed gives the same tree, dependencies and change types in every run, so that
    // times from different runs can be compared.
    QRandomGenerator random(7);
    // A reference to the update run's own list, not a copy: what is appended below is what the
    // installer finds there.
    LumoraFileList& files = UpdateRun::of(LumoraContext::current()).fileList;
    QByteArray protection;
    int made = 0;
    for (int a = 0; a < kAddons; ++a) {
        const QString addon = QStringLiteral("Addon%1").arg(a);
        // True for 3, 13, 23 and so on up to 293, 30 of the 300 addons. Only the folder on disk
        // differs; the listed and stored names stay under Interface\AddOns.
        const bool disabled = a % 10 == 3;
        const QString folder =
            game + (disabled ? QStringLiteral("/Interface/DisabledAddOns/") : QStringLiteral("/Interface/AddOns/")) +
            addon + u'/';
        // Shares what is left among the addons still to come, so that rounding loses no file: the
        // first 200 addons get 33 files each and the last 100 get 34, which makes exactly 10,000.
        const int count = (kFiles - made) / (kAddons - a);
        for (int f = 0; f < count; ++f) {
            // An addon of 33 files gets its .toc, its main .lua, 8 sounds, 7 locale files and 16
            // modules, in three subfolders.
            QString rest;
            if (f == 0)
                rest = addon + QStringLiteral(".toc");
            else if (f == 1)
                rest = addon + QStringLiteral(".lua");
            else if (f % 4 == 0)
                rest = QStringLiteral("Media\\Sounds\\sound%1.ogg").arg(f);
            else if (f % 4 == 1)
                rest = QStringLiteral("Locale\\locale%1.lua").arg(f);
            else
                rest = QStringLiteral("Modules\\Module%1.lua").arg(f);
            const QString name = QStringLiteral("Interface\\AddOns\\") + addon + u'\\' + rest;
            LumoraFilePtr file = makeLumoraFile(name, QStringLiteral("00000000000000000000000000000000"));
            const int roll = random.bounded(100);
            // Rolls 0 and 1 give type 2, rolls 2 to 19 give type 1 and the other 80 leave the file
            // unchanged, so about a fifth is changed.
            file->changeType = roll < 2 ? 2 : roll < 20 ? 1 : 0;
            QByteArray contents = "-- " + name.toUtf8() + "\n";
            if (f == 0) {
                contents = tocText(random, a);
                // A changed .toc carries its text in memory as a downloaded one would; for an
                // unchanged one the text is only in the file on disk.
                if (file->changeType != 0)
                    file->Decompressed = contents;
            }
            files.append(file);
            // The stored entry is an object of its own, made without the change type. Its sum
            // equals the listed one, so here a change is marked by changeType alone and not by
            // differing sums.
            prefs.SetFile(-1, makeLumoraFile(name, file->md5Sum));
            QString path = rest;
            path.replace(u'\\', u'/');
            writeFile(folder + path, contents);
            ++made;
        }
        if (a % 25 == 0)
            protection += "Interface\\AddOns\\" + addon.toUtf8() + ";\n";
        // Twelve addons (0, 25, up to 275) are listed whole and twelve others (7, 32, up to 282)
        // with their Media folder only, so both whole addons and parts of them occur.
        if (a % 25 == 7)
            protection += "Interface\\AddOns\\" + addon.toUtf8() + "\\Media;\n";
    }
    // The one listed file outside the addon folders; it accounts for the extra top-level row in
    // the line printed below.
    files.append(makeLumoraFile(QStringLiteral("Lumora.txt"), QStringLiteral("00000000000000000000000000000000")));
    files.last()->changeType = 1;
    writeFile(game + QStringLiteral("/Interface/AddOns/NoPatch.nopatch"), protection);

    NullInstallerView view;
    HeadlessViewFactory views;
    Installer installer(view, views);
    std::printf("installer open: %d files in %d addons, %lld top-level rows\n", made, kAddons,
                static_cast<long long>(kAddons + 1));
    double unifiedMs = 0;
    // The unified form must come first: its median is the divisor of the ratio printed for the
    // markers.
    for (const char* form : {"1", "0"}) {
        prefs.SetPref(QStringLiteral("UnifiedNoPatch"), QString::fromLatin1(form));
        openMillis(installer); // warm the page cache and the allocator
        std::vector<double> times;
        for (int run = 0; run < kRuns; ++run)
            times.push_back(openMillis(installer));
        const double ms = median(times);
        if (form[0] == '1') {
            unifiedMs = ms;
            std::printf("  unified protection list (default): median %.1f ms, best %.1f ms, limit %.0f ms: %s\n", ms,
                        *std::min_element(times.begin(), times.end()), kLimitMs, ms < kLimitMs ? "ok" : "TOO SLOW");
        } else {
            std::printf("  protection markers (for comparison): median %.1f ms, best %.1f ms (%.2f x unified)\n", ms,
                        *std::min_element(times.begin(), times.end()), ms / unifiedMs);
        }
        // Read after Close has run, so these are the counts the last opening left behind.
        std::printf("    rows %lld, registered .toc records %lld\n",
                    static_cast<long long>(installer.rows().rowCount()), static_cast<long long>(tocs.tocs.size()));
    }
    // The list belongs to the update run, so the end of main's own objects would not empty it.
    files.clear();
    // The limit shows only in the printed verdict; a slow run ends with status 0 as well.
    return 0;
}
