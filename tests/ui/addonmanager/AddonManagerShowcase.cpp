// Shows the addon manager window on a game folder, for looking at it (for example under Xvfb with a
// screenshot). Not a test. The folder and the preferences that point at it can be made with
// `addon_manager_bench --write DIR`. Options: --config DIR (the folder holding Lumora/Lumora Prefs),
// --game DIR (instead of the preferences' game folder), --open NAME (repeatable) opens a top-level row,
// --check NAME (repeatable) ticks a row, --select NAME selects it, --sort COLUMN[:desc] sorts, --hover NAME
// shows that row's help tag, --install DIR runs Install as if DIR had been chosen (its questions are shown),
// --filter TEXT types into the filter, --menu NAME opens that row's context menu, --dark uses a dark palette,
// --seconds N quits after N seconds.
#include <QApplication>
#include <QCommandLineParser>
#include <QCursor>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidgetItem>

#include "addons/TOCManager.h"
#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"
#include "core/UsefulFunctions.h"
#include "platform/Base64.h"
#include "platform/Platform.h"
#include "ui/QtPrompter.h"
#include "ui/QtViewFactory.h"
#include "ui/SelectedBkgColor.h"
#include "ui/addonmanager/AddonManagerListbox.h"
#include "ui/addonmanager/QtAddonManagerWinView.h"
#include "windows/addonmanager/AddonManagerWin.h"

namespace {

/// The windowed prompter, with the folder chooser answering a folder given beforehand.
class ChosenFolderPrompter : public QtPrompter {
public:
    // Neither override opens a dialog or looks at its arguments, so --install goes straight on
    // with the given folder. Questions asked through the other prompter calls still reach
    // QtPrompter and appear on screen.
    QString chooseFolder(const QString&) override { return folder; }
    QString chooseFolderOrFile(const QString&, const QString&, const QStringList&) override { return folder; }
    // Set once in main before the prompter is handed to the platform. It is empty when --install
    // is absent, and a press of Install in the window then gets an empty answer.
    QString folder;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption config(QStringLiteral("config"), QStringLiteral("The configuration folder."),
                                    QStringLiteral("dir"));
    const QCommandLineOption game(QStringLiteral("game"), QStringLiteral("The game folder."), QStringLiteral("dir"));
    const QCommandLineOption open(QStringLiteral("open"), QStringLiteral("Opens a row."), QStringLiteral("name"));
    const QCommandLineOption check(QStringLiteral("check"), QStringLiteral("Ticks a row."), QStringLiteral("name"));
    const QCommandLineOption select(QStringLiteral("select"), QStringLiteral("Selects a row."), QStringLiteral("name"));
    const QCommandLineOption sort(QStringLiteral("sort"), QStringLiteral("Sorts by a column."),
                                  QStringLiteral("column[:desc]"));
    const QCommandLineOption hover(QStringLiteral("hover"), QStringLiteral("Shows a row's help tag."),
                                   QStringLiteral("name"));
    const QCommandLineOption install(QStringLiteral("install"), QStringLiteral("Installs from a folder."),
                                     QStringLiteral("dir"));
    const QCommandLineOption seconds(QStringLiteral("seconds"), QStringLiteral("Quits after N seconds."),
                                     QStringLiteral("n"));
    const QCommandLineOption filter(QStringLiteral("filter"), QStringLiteral("Types into the filter."),
                                    QStringLiteral("text"));
    const QCommandLineOption menu(QStringLiteral("menu"), QStringLiteral("Opens a row's context menu."),
                                  QStringLiteral("name"));
    const QCommandLineOption dark(QStringLiteral("dark"), QStringLiteral("Uses a dark palette."));
    parser.addOptions({config, game, open, check, select, sort, hover, install, seconds, filter, menu, dark});
    parser.addHelpOption();
    // process() ends the program itself for --help or an unknown option, so nothing below runs in
    // those cases.
    parser.process(app);

    if (parser.isSet(dark)) {
        // Fusion draws its controls from the palette, where a native style may ignore it. Style
        // and palette are set before the window is built.
        QApplication::setStyle(QStringLiteral("Fusion"));
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(45, 45, 45));
        palette.setColor(QPalette::WindowText, QColor(230, 230, 230));
        palette.setColor(QPalette::Base, QColor(30, 30, 30));
        palette.setColor(QPalette::AlternateBase, QColor(42, 42, 42));
        palette.setColor(QPalette::Text, QColor(230, 230, 230));
        palette.setColor(QPalette::Button, QColor(53, 53, 53));
        palette.setColor(QPalette::ButtonText, QColor(230, 230, 230));
        palette.setColor(QPalette::Highlight, QColor(42, 130, 218));
        palette.setColor(QPalette::HighlightedText, Qt::white);
        palette.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
        QApplication::setPalette(palette);
    }
    // The reset comes first because the lines below fill this shared context one field at a time,
    // and a later reset would undo them.
    LumoraContext::current().resetToDefaults();
    // This has to come before LoadPrefs. With --config /tmp/x the preferences folder becomes
    // /tmp/x/Lumora.
    if (parser.isSet(config))
        LumoraContext::current().platform.setPreferencesFolder(parser.value(config) + QStringLiteral("/Lumora"));
    LumoraPreferences prefs;
    // The context is given the addresses of prefs, tocs and prompter, which are locals of main.
    // They are declared before the view and the manager, so they are destroyed after them and the
    // pointers hold for as long as the window's logic lives.
    LumoraContext::current().installation.preferences = &prefs;
    prefs.LoadPrefs();
    TOCManager tocs;
    LumoraContext::current().addOnTocs = &tocs;
    ChosenFolderPrompter prompter;
    prompter.folder = parser.value(install);
    LumoraContext::current().platform.setPrompter(&prompter);
    LumoraContext::current().selectedColor = UsefulFunctions::SelectedBkgColor().rgba();
    // A folder given with --game is taken as it stands. The stored preference is Base64 text and
    // has to be decoded, then read as UTF-8, before it is a path.
    LumoraContext::current().installation.wowPath =
        parser.isSet(game) ? parser.value(game)
                           : QString::fromUtf8(Base64::decode(PreferenceKeys::WoWPath.read(&prefs).toLatin1()));

    QtAddonManagerWinView view;
    QtViewFactory views(&view);
    AddonManagerWin manager(view, views);
    manager.Open();
    view.move(0, 0);
    view.show();
    // Rows are opened before any other row option is applied, because an addon's entries become
    // rows only when it is opened. This lets --open Alpha --check Alpha.lua find the entry.
    for (const QString& name : parser.values(open))
        manager.addonlist_ExpandRow(manager.rowOfAddOn(name));
    // Finds the first row whose item has exactly this name, passing over rows without an item. Row
    // numbers shift when rows are opened or sorted, so each option looks its row up at the moment
    // it needs it.
    const auto rowNamed = [&manager](const QString& name) {
        for (qint32 r = 0; r < manager.rows().rowCount(); ++r) {
            if (manager.rows().row(r).item && manager.rows().row(r).item->name == name)
                return r;
        }
        // The callers pass this on to itemOfRow and do nothing when no item comes back, so a
        // misspelt name is ignored.
        return -1;
    };
    for (const QString& name : parser.values(check)) {
        if (QTreeWidgetItem* item = view.itemOfRow(rowNamed(name)))
            item->setCheckState(0, Qt::Checked);
    }
    if (parser.isSet(sort)) {
        // "5:desc" splits into "5" and "desc", which gives two presses of heading 5, the second
        // turning the order round. Whatever follows the colon counts as the request for a second
        // press.
        const QStringList parts = parser.value(sort).split(u':');
        manager.addonlist_HeaderPressed(parts.first().toInt());
        if (parts.size() > 1)
            manager.addonlist_HeaderPressed(parts.first().toInt());
    }
    if (parser.isSet(select)) {
        if (QTreeWidgetItem* item = view.itemOfRow(rowNamed(parser.value(select)))) {
            view.addonlist->setCurrentItem(item);
            view.addonlist->scrollToItem(item, QAbstractItemView::PositionAtTop);
        }
    }
    if (parser.isSet(hover)) {
        // The delay lets the event loop show and lay out the window first, since the row's
        // rectangle is needed. The lambda captures main's locals by reference, which holds because
        // it runs inside app.exec().
        QTimer::singleShot(500, &view, [&] {
            QTreeWidgetItem* item = view.itemOfRow(rowNamed(parser.value(hover)));
            if (!item)
                return;
            view.addonlist->scrollToItem(item);
            const QPoint at = view.addonlist->visualItemRect(item).center();
            QTest::mouseMove(view.addonlist->viewport(), at);
            // The mouse move above makes this the hover row that helpTag() describes. The tag is
            // then shown directly, without waiting for the usual tooltip delay.
            QToolTip::showText(view.addonlist->viewport()->mapToGlobal(at), view.helpTag(), view.addonlist->viewport());
        });
    }
    if (parser.isSet(filter))
        view.filter->setText(parser.value(filter));
    if (parser.isSet(menu)) {
        QTimer::singleShot(500, &view, [&] {
            const qint32 row = rowNamed(parser.value(menu));
            QTreeWidgetItem* item = view.itemOfRow(row);
            if (!item)
                return;
            view.addonlist->setCurrentItem(item);
            const QRect rect = view.addonlist->visualItemRect(item);
            // popup() returns at once, unlike exec(), so this callback ends and the main event
            // loop carries on with the menu open.
            view.contextMenuFor(row)->popup(view.addonlist->viewport()->mapToGlobal(rect.center()));
        });
    }
    if (parser.isSet(install))
        QTimer::singleShot(500, &view, [&manager] { manager.Install_Action(); });
    // The timer counts in milliseconds, so 5 becomes 5000. Text that is not a number reads as 0
    // and quits as soon as the loop runs.
    if (parser.isSet(seconds))
        QTimer::singleShot(parser.value(seconds).toInt() * 1000, &app, &QCoreApplication::quit);
    const int result = app.exec();
    // Closing here, before main returns, lets the manager finish while the preferences and the
    // prompter it reaches through the context still exist.
    manager.Close();
    return result;
}
