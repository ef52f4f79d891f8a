// Shows the installer window on a made-up but realistic distribution, for looking at it (for example under
// Xvfb with a screenshot). Not a test. Options: --open NAME (repeatable) opens a top-level row and its
// folders, --select NAME selects a row, --only-changed ticks "Show Only Changed files", --dark uses a dark
// palette, --shot FILE saves a picture of the window and quits, --seconds N quits after N seconds.
#include <QApplication>
#include <QCommandLineParser>
#include <QPalette>
#include <QTimer>
#include <QTreeWidgetItem>

#include "addons/TOCManager.h"
#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/UsefulFunctions.h"
#include "layout/UpdateRun.h"
#include "net/LumoraRetrieveData.h"
#include "support/TestEnvironment.h"
#include "ui/QtViewFactory.h"
#include "ui/SelectedBkgColor.h"
#include "ui/installer/InstallerListbox.h"
#include "ui/installer/QtInstallerView.h"
#include "windows/installer/Installer.h"

namespace {

// One made-up addon, from which addDistribution makes the entries of the update run, the stored
// file list and the files on disk.
struct AddonSample {
    const char* name;
    const char* where; // "a": Interface\AddOns, "d": DisabledAddOns, "b": both, "": not installed
    const char* toc;
    QList<QPair<const char*, int>> files; // path below the addon, change type
};

// Fills the three places that describe an installation: the update run's file list, the stored
// file list in the preferences and the game folder. It needs the game folder to exist and has to
// run before the installer is opened.
void addDistribution(TestEnvironment& env) {
    // The samples cover different situations: AtlasLoot depends on an installed addon,
    // DamageMeters on one that is only in DisabledAddOns, Gatherer lies in both folders, and
    // QuestHelper is not installed at all.
    const QList<AddonSample> addons = {
        {"Atlas",
         "a",
         "## Interface: 11200\n## Notes: Instance maps for the whole world\n## Author: Dan\n",
         {{"Atlas.toc", 1},
          {"Atlas.lua", 1},
          {"Images\\Molten.tga", 0},
          {"Images\\Onyxia.tga", 1},
          {"Locale\\enUS.lua", 0}}},
        {"AtlasLoot",
         "a",
         "## Interface: 11200\n## Notes: Shows the loot of every boss\n## Dependencies: Atlas\n",
         {{"AtlasLoot.toc", 0}, {"AtlasLoot.lua", 1}, {"Data\\Bosses.lua", 1}}},
        {"Bagnon",
         "a",
         "## Interface: 11200\n## Notes: One bag for all bags\n",
         {{"Bagnon.toc", 0}, {"Bagnon.lua", 0}}},
        {"CT_RaidAssist",
         "d",
         "## Interface: 11200\n## Notes: Raid frames and more\n",
         {{"CT_RaidAssist.toc", 0}, {"CT_RaidAssist.lua", 1}}},
        {"DamageMeters",
         "a",
         "## Interface: 11200\n## Notes: Who did how much\n## Dependencies: CT_RaidAssist\n",
         {{"DamageMeters.toc", 1}, {"DamageMeters.lua", 1}}},
        {"Gatherer",
         "b",
         "## Interface: 11200\n## Notes: Remembers where herbs and ore were found\n",
         {{"Gatherer.toc", 1}, {"Gatherer.lua", 0}}},
        {"MobInfo2",
         "a",
         "## Interface: 11200\n## Notes: Health and loot of every mob\n",
         {{"MobInfo2.toc", 0}, {"MobInfo2.lua", 1}}},
        {"QuestHelper", "", "", {{"QuestHelper.lua", 2}, {"Modules\\Route.lua", 2}}},
        {"Titan", "a", "## Interface: 11200\n## Notes: The bar at the top\n", {{"Titan.toc", 0}, {"Titan.lua", 1}}},
    };
    for (const AddonSample& addon : addons) {
        const QString name = QString::fromLatin1(addon.name);
        const QString where = QString::fromLatin1(addon.where);
        for (const auto& [path, change] : addon.files) {
            const QString rest = QString::fromLatin1(path);
            const QString serverName = QStringLiteral("Interface\\AddOns\\") + name + u'\\' + rest;
            LumoraFilePtr file = makeLumoraFile(serverName, QStringLiteral("00000000000000000000000000000000"));
            file->changeType = change;
            // Only the toc directly in the addon's folder and named after it counts, such as
            // Atlas.toc in Atlas.
            const bool isToc = rest == name + QStringLiteral(".toc");
            // A toc with change type 0 gets no text in the run; its text is only in the copy
            // written to the game folder below.
            if (isToc && change != 0)
                file->Decompressed = QByteArray(addon.toc);
            UpdateRun::of(LumoraContext::current()).fileList.append(file);
            // An addon that is not installed stays in the run's list alone, with neither a stored
            // entry nor a file on disk.
            if (where.isEmpty())
                continue;
            // The stored entry gets the same sum as the one in the run, so the sums show no
            // difference even for changed files; the change type set above carries it. The name
            // stays below AddOns for disabled addons too.
            env.prefs->SetFile(-1, makeLumoraFile(serverName, file->md5Sum));
            const QByteArray contents = isToc ? QByteArray(addon.toc) : QByteArray("-- code\n");
            // An addon marked b meets this condition and the next one, and so is written to both
            // folders.
            if (where == QStringLiteral("a") || where == QStringLiteral("b"))
                env.writeGameFile(serverName, contents);
            if (where == QStringLiteral("d") || where == QStringLiteral("b"))
                env.writeGameFile(QStringLiteral("Interface\\DisabledAddOns\\") + name + u'\\' + rest, contents);
        }
    }
    // Adds a file outside the addon folders, so the run holds more than addons.
    LumoraFilePtr tag =
        makeLumoraFile(QStringLiteral("Lumora.txt"), QStringLiteral("00000000000000000000000000000000"));
    tag->changeType = 1;
    UpdateRun::of(LumoraContext::current()).fileList.append(tag);
    // One entry names a whole addon folder and the other a single file, each ended by a semicolon.
    env.writeGameFile(QStringLiteral("Interface\\AddOns\\NoPatch.nopatch"),
                      "Interface\\AddOns\\Bagnon;\n"
                      "Interface\\AddOns\\MobInfo2\\MobInfo2.lua;\n");
}

// Opens an item and then, at any depth, those children that show an expand indicator; children
// without one end the descent. The item is expanded before its children are counted, so that
// children added by the expanding are visited too.
void openWithFolders(QtInstallerView& view, QTreeWidgetItem* item) {
    item->setExpanded(true);
    for (int i = 0; i < item->childCount(); ++i) {
        if (item->child(i)->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator)
            openWithFolders(view, item->child(i));
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption openOption(QStringLiteral("open"), QStringLiteral("Opens a top-level row."),
                                        QStringLiteral("name"));
    const QCommandLineOption selectOption(QStringLiteral("select"), QStringLiteral("Selects a row."),
                                          QStringLiteral("name"));
    const QCommandLineOption onlyChanged(QStringLiteral("only-changed"), QStringLiteral("Shows only changed rows."));
    const QCommandLineOption seconds(QStringLiteral("seconds"), QStringLiteral("Quits after this many seconds."),
                                     QStringLiteral("n"));
    const QCommandLineOption dark(QStringLiteral("dark"), QStringLiteral("Uses a dark palette."));
    const QCommandLineOption shot(QStringLiteral("shot"), QStringLiteral("Saves a picture of the window and quits."),
                                  QStringLiteral("file"));
    parser.addOptions({openOption, selectOption, onlyChanged, seconds, dark, shot});
    parser.addHelpOption();
    // Ends the program by itself on --help or an unknown option, before the environment is set up.
    parser.process(app);

    if (parser.isSet(dark)) {
        // A dark theme that leaves the highlight dark blue and its text black.
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(45, 45, 48));
        palette.setColor(QPalette::WindowText, QColor(230, 230, 230));
        palette.setColor(QPalette::Base, QColor(30, 30, 32));
        palette.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
        palette.setColor(QPalette::Text, QColor(230, 230, 230));
        palette.setColor(QPalette::Button, QColor(55, 55, 58));
        palette.setColor(QPalette::ButtonText, QColor(230, 230, 230));
        palette.setColor(QPalette::Highlight, QColor(0, 0, 128));
        palette.setColor(QPalette::HighlightedText, QColor(0, 0, 0));
        // Set before the widgets are made and before the selected colour is worked out below, so
        // that both come after the change of palette.
        QApplication::setPalette(palette);
    }
    TestEnvironment env;
    env.makeGameFolder();
    TOCManager tocs;
    LumoraRetrieveData fetcher;
    // The context keeps plain pointers to these two objects, so they have to live as long as the
    // window uses them. As locals of main declared before the view and the installer, they are
    // destroyed after both.
    LumoraContext::current().addOnTocs = &tocs;
    LumoraContext::current().dataFetcher = &fetcher;
    LumoraContext::current().lumoraInstalled = true;
    LumoraContext::current().installSetsProtected = true;
    LumoraContext::current().selectedColor = UsefulFunctions::SelectedBkgColor().rgba();
    env.prefs->SetPref(QStringLiteral("UnifiedNoPatch"), QStringLiteral("1"));
    // Always stored, as 0 or 1, and like the file lists in place before Open.
    env.prefs->SetPref(QStringLiteral("ShowOnlyChanged"),
                       parser.isSet(onlyChanged) ? QStringLiteral("1") : QStringLiteral("0"));
    addDistribution(env);

    QtInstallerView view;
    QtViewFactory views(&view);
    Installer installer(view, views);
    // Comes before --open and --select are handled, since both search the rows of the view.
    installer.Open();
    view.move(20, 20);
    view.show();
    const QStringList opened = parser.values(openOption);
    for (const QString& name : opened) {
        // Opening a row can add rows below it while the loop runs, so the count and the item are
        // read anew on each turn.
        for (qint32 r = 0; r < view.rowCount(); ++r) {
            QTreeWidgetItem* item = view.itemOfRow(r);
            // Rows with a parent are left out, so a folder or file that shares the name is not
            // taken for a top-level row.
            if (!item->parent() && item->text(0) == name)
                openWithFolders(view, item);
        }
    }
    // Runs after the rows are opened, so a file inside an opened addon can be selected as well. If
    // several rows have the name, the last one stays current.
    if (parser.isSet(selectOption)) {
        for (qint32 r = 0; r < view.rowCount(); ++r) {
            if (view.itemOfRow(r)->text(0) == parser.value(selectOption))
                view.installList->setCurrentItem(view.itemOfRow(r));
        }
    }
    if (parser.isSet(shot)) {
        // The half second gives the event loop time to lay out and paint the window. The captured
        // references hold because main stays in exec until the program quits.
        QTimer::singleShot(500, &app, [&view, &parser, &shot] {
            view.grab().save(parser.value(shot));
            QCoreApplication::quit();
        });
    }
    // A value that is no number counts as 0 and quits as soon as the loop starts. Together with
    // --shot the timer that fires first ends the program, so a time below the half second gives no
    // picture.
    if (parser.isSet(seconds))
        QTimer::singleShot(parser.value(seconds).toInt() * 1000, &app, &QCoreApplication::quit);
    const int result = app.exec();
    // The file list belongs to the context's update run and not to a local of main, so it is
    // emptied by hand while the environment still exists.
    UpdateRun::of(LumoraContext::current()).fileList.clear();
    return result;
}
