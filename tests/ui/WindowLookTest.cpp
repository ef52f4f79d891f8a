// Every window in three looks (the normal one, a font half again as large, a dark palette): no label,
// button or header text wider or taller than its place, the window within its screen and with the
// program's icon. With LUMORA_SCREENSHOT_DIR set, each window is also saved there as a picture (run under
// Xvfb with QT_QPA_PLATFORM=xcb to see it as a display draws it). And what screen readers and the keyboard
// get: a name and role for every control of the main window, Alt shortcuts, Tab in reading order.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "layout/LumraFunctions.h"
#include "support/TestEnvironment.h"
#include "ui/HoverListbox.h"
#include "ui/LinkLabel.h"
#include "ui/QtApplication.h"
#include "ui/QtViewFactory.h"
#include "ui/ReadableColor.h"
#include "ui/about/QtAboutWindowView.h"
#include "ui/addonmanager/QtAddonManagerWinView.h"
#include "ui/changelog/QtChangeLogWinView.h"
#include "ui/config/QtConfigWindowView.h"
#include "ui/dependents/QtDependentsView.h"
#include "ui/distroselect/QtLumoraDistroSelectView.h"
#include "ui/installer/InstallerListbox.h"
#include "ui/installer/QtInstallerView.h"
#include "ui/main/LumraMenu.h"
#include "ui/main/QtLumoraMainView.h"
#include "ui/restore/QtRestoreCleanWinView.h"
#include "ui/restore/QtRestoreReplaceWinView.h"
#include "ui/uninstall/QtUninstallWindowView.h"
#include "windows/about/AboutWindow.h"
#include "windows/addonmanager/AddonManagerList.h"
#include "windows/config/ConfigWindow.h"
#include "windows/restore/RestoreReplaceWin.h"
#include "windows/restore/RestoreRow.h"

// Supplies the application object the tests run under: the program's own QtApplication instead of
// a plain one. `argc` is passed on by reference because Qt keeps referring to it for as long as
// the application lives.
std::unique_ptr<QCoreApplication> lumoraCreateTestApplication(int& argc, char** argv) {
    return std::make_unique<QtApplication>(argc, argv);
}

namespace {

QPalette darkPalette() {
    // A dark theme that sets the usual roles and leaves the link colour at the toolkit's dark blue.
    QPalette dark;
    // setColor() without a colour group sets the active, inactive and disabled colours alike, so
    // disabled text looks the same as enabled text here. Roles that are not set keep the values of
    // the application's palette at the time of the call.
    dark.setColor(QPalette::Window, QColor(45, 45, 48));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 32));
    dark.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(55, 55, 58));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    // Together with the black HighlightedText below this pair has a contrast of only about 1.3 to
    // 1. The selection test relies on it: HoverListbox::selectionText() has to answer white
    // instead of the theme's black.
    dark.setColor(QPalette::Highlight, QColor(0, 0, 128));
    dark.setColor(QPalette::HighlightedText, QColor(0, 0, 0));
    dark.setColor(QPalette::ToolTipBase, QColor(45, 45, 48));
    dark.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
    return dark;
}

// One row of the look table. `name` goes into failure traces and screenshot file names,
// `fontScale` multiplies the application font's point size, and `dark` switches to darkPalette().
struct Look {
    const char* name;
    double fontScale;
    bool dark;
};

// The order matters: the test of the dark palette takes its look as kLooks[2], so a row put in
// front of "dark" would make it run with another look.
constexpr Look kLooks[] = {{"normal", 1.0, false}, {"large", 1.5, false}, {"dark", 1.0, true}};

// Applies a look for as long as it lives.
class LookScope {
public:
    // The font and palette in force are copied before the body replaces them, so the destructor
    // can put them back. Widgets meant to have the look must be made after this object.
    explicit LookScope(const Look& look)
        : m_font(QApplication::font())
        , m_palette(QApplication::palette()) {
        QFont font = m_font;
        // pointSizeF() is -1 for a font sized in pixels, and scaling that would be meaningless, so
        // 9 points stand in. A 10 point font becomes 15 in the "large" look; a pixel-sized one
        // becomes 13.5.
        font.setPointSizeF((m_font.pointSizeF() > 0 ? m_font.pointSizeF() : 9.0) * look.fontScale);
        QApplication::setFont(font);
        if (look.dark)
            QApplication::setPalette(darkPalette());
    }
    // Also runs when a failed ASSERT leaves the test early, so a look does not leak into the tests
    // after it.
    ~LookScope() {
        QApplication::setFont(m_font);
        QApplication::setPalette(m_palette);
    }

private:
    QFont m_font;
    QPalette m_palette;
};

// A window made for the look, with whatever logic keeps it filled.
struct Shown {
    // Declared before `keep` because members are destroyed in reverse order: the logic, which was
    // built on a reference to the view, goes first and the view after it.
    std::unique_ptr<QWidget> window;
    // A shared_ptr<void> remembers how to delete what it was made from, so one type can hold an
    // AboutWindow or a ConfigWindow. It is null where the view stands alone.
    std::shared_ptr<void> keep;
};

// Every visible label, button and header section shows its whole text at the size it was given.
void expectNothingClipped(QWidget& window) {
    // The search goes through all levels of children. The checks are EXPECTs, so one run reports
    // each text that does not fit and not just the first.
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        // Controls on a tab that is not in front are not visible and are passed over, so the
        // caller has to select each tab in turn and call this again.
        if (!widget->isVisible())
            continue;
        SCOPED_TRACE(widget->objectName().toStdString());
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // A wrapping label adapts its lines to its width, so the unwrapped measurement below
            // would say nothing about it.
            if (label->text().isEmpty() || label->wordWrap())
                continue;
            const QFontMetrics metrics(label->font());
            const QRect room = label->contentsRect();
            // The huge rectangle keeps the measurement from being limited by the space given. Line
            // breaks are honoured, so the width is that of the longest line.
            const QRect needed =
                metrics.boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft | Qt::AlignTop, label->text());
            EXPECT_LE(needed.width(), room.width()) << label->text().toStdString();
            // Height is counted by lines, with one pixel of tolerance: two lines in a font 17
            // pixels high need 34, and a room of 33 still passes.
            EXPECT_LE(metrics.height() * (label->text().count(u'\n') + 1), room.height() + 1)
                << label->text().toStdString();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            if (button->text().isEmpty())
                continue;
            // The width must reach the style's minimum in full, while the height may fall up to 8
            // pixels short of it: a minimum of 30 accepts a button 22 high.
            EXPECT_GE(button->width(), button->minimumSizeHint().width()) << button->text().toStdString();
            EXPECT_GE(button->height() + 8, button->minimumSizeHint().height()) << button->text().toStdString();
            const QFontMetrics metrics(button->font());
            // The ampersand only marks the shortcut letter and is not drawn, so "&Patch" is
            // measured as "Patch". text() returns a copy, so removing it leaves the button's
            // caption alone.
            EXPECT_LE(metrics.horizontalAdvance(button->text().remove(u'&')), button->width())
                << button->text().toStdString();
        } else if (auto* header = qobject_cast<QHeaderView*>(widget)) {
            const QFontMetrics metrics(header->font());
            // The style keeps this margin on both sides of a header text, so it is added twice to
            // the width a section needs.
            const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            for (int section = 0; section < header->count(); ++section) {
                // A hidden section has a size of 0 and would fail for a text nobody sees.
                if (header->isSectionHidden(section))
                    continue;
                const QString text = header->model()->headerData(section, header->orientation()).toString();
                EXPECT_LE(metrics.horizontalAdvance(text) + 2 * margin, header->sectionSize(section))
                    << text.toStdString();
            }
        }
    }
}

class WindowLookTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.makeGameFolder();
        LumraFunctions::StoreWowFolder(LumoraContext::current(), env.game());
    }

    // Returns recipes instead of windows, so a test can set a look first and then build each
    // window under it, one at a time. The names serve as trace and file names, and the tab order
    // test skips "config" and "installer" by them, so a renamed entry has to be renamed there too.
    std::vector<std::pair<const char*, std::function<Shown()>>> windows() {
        return {
            {"main",
             [] {
                 // The main window at rest, with its menu. Texts are put in by hand because no
                 // logic runs behind this view; the patch button gets another caption, so the fit
                 // is tested with more than the designed one.
                 auto view = std::make_unique<QtLumoraMainView>();
                 view->setLumraMenu(new LumraMenu(view.get()));
                 view->setControlText(LumoraMainView::Control::status, QStringLiteral("Lumora is up to date"));
                 view->setControlText(LumoraMainView::Control::lumoraVersion, QStringLiteral("Lumora Version r12345 "));
                 view->setControlText(LumoraMainView::Control::patch, QStringLiteral("Cancel Install"));
                 view->setControlEnabled(LumoraMainView::Control::patch, true);
                 // As when idle: no progress, and the autorun hint rather than its cancellation.
                 view->setControlVisible(LumoraMainView::Control::ProgressText, false);
                 view->setControlVisible(LumoraMainView::Control::autoruncancel, false);
                 view->setStandingText(QStringLiteral("Last update 2027-01-04 14:05: 1234 files"));
                 return Shown{std::move(view), nullptr};
             }},
            {"main-progress",
             [] {
                 // The same view in the middle of a run: file name and progress bar shown, the
                 // autorun hint hidden. It is a separate entry because these controls are hidden
                 // or empty in the idle state and would go unmeasured.
                 auto view = std::make_unique<QtLumoraMainView>();
                 view->setControlText(LumoraMainView::Control::status, QStringLiteral("Checking Lumora Files"));
                 view->setControlText(LumoraMainView::Control::ProgressText,
                                      QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.lua"));
                 view->setControlVisible(LumoraMainView::Control::ProgressText, true);
                 view->setControlVisible(LumoraMainView::Control::LumoraProgress, true);
                 view->setControlVisible(LumoraMainView::Control::autorunkey, false);
                 view->setProgressMaximum(100);
                 view->setProgressValue(42);
                 return Shown{std::move(view), nullptr};
             }},
            {"about",
             [] {
                 auto view = std::make_unique<QtAboutWindowView>();
                 auto logic = std::make_shared<AboutWindow>(*view);
                 logic->Open();
                 // Moving the unique_ptr moves only the pointer. The view stays where it is, so
                 // the reference the logic holds remains valid.
                 return Shown{std::move(view), logic};
             }},
            {"changelog",
             [] {
                 auto view = std::make_unique<QtChangeLogWinView>();
                 view->setChangeText(QStringLiteral("Changed: Interface\\AddOns\\Alpha\\Alpha.lua\n"));
                 return Shown{std::move(view), nullptr};
             }},
            {"config",
             [this] {
                 // This recipe uses the fixture's view factory and preferences, hence the captured
                 // `this`: it must not be called after the fixture is gone.
                 auto view = std::make_unique<QtConfigWindowView>();
                 auto logic = std::make_shared<ConfigWindow>(*view, views, *env.prefs);
                 logic->Open();
                 return Shown{std::move(view), logic};
             }},
            {"installer",
             [] {
                 // No logic is attached here, nor in the other entries that only construct a view,
                 // so the tests see just what the view sets up by itself.
                 return Shown{std::make_unique<QtInstallerView>(), nullptr};
             }},
            {"addonmanager",
             [] {
                 return Shown{std::make_unique<QtAddonManagerWinView>(), nullptr};
             }},
            {"restore",
             [] {
                 return Shown{std::make_unique<QtRestoreCleanWinView>(), nullptr};
             }},
            {"replace",
             [] {
                 auto view = std::make_unique<QtRestoreReplaceWinView>();
                 // The text comes from the program's own MessageText(), with a long addon name, so
                 // the message is tried at a demanding length.
                 view->setMessage(RestoreReplaceWin::MessageText(QStringLiteral("SomeRatherLongAddonName_Classic")));
                 return Shown{std::move(view), nullptr};
             }},
            {"uninstall",
             [] {
                 return Shown{std::make_unique<QtUninstallWindowView>(), nullptr};
             }},
            {"dependents",
             [] {
                 return Shown{std::make_unique<QtDependentsView>(), nullptr};
             }},
            {"distroselect",
             [] {
                 return Shown{std::make_unique<QtLumoraDistroSelectView>(), nullptr};
             }},
        };
    }

    TestEnvironment env;
    QtViewFactory views{nullptr};
};

// Goes through every look, window and tab. The look is set before the window is built and each
// window is destroyed before its look is taken back, so no window outlives the font and palette it
// was made with.
TEST_F(WindowLookTest, EveryWindowInEveryLookShowsItsTextsWholeFitsTheScreenAndHasTheIcon) {
    // An unset variable gives an empty string, which turns the pictures off; the checks run either
    // way.
    const QString shots = qEnvironmentVariable("LUMORA_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        QDir().mkpath(shots);
    for (const Look& look : kLooks) {
        SCOPED_TRACE(look.name);
        LookScope scope(look);
        for (const auto& [name, make] : windows()) {
            SCOPED_TRACE(name);
            Shown shown = make();
            QWidget& window = *shown.window;
            window.show();
            // Sizes are only final once the window is shown and laid out. The ASSERT ends the
            // whole test here, since measurements of an unexposed window would mean nothing.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            QApplication::processEvents();
            auto* tabs = window.findChild<QTabWidget*>();
            // A window without a tab widget goes through the loop once, as tab 0, and
            // setCurrentIndex() is skipped for it.
            for (int tab = 0; tab < (tabs ? tabs->count() : 1); ++tab) {
                SCOPED_TRACE(tab);
                if (tabs)
                    tabs->setCurrentIndex(tab);
                // Lets the page just brought to the front get its layout before it is measured.
                QApplication::processEvents();
                expectNothingClipped(window);
                if (!shots.isEmpty()) {
                    // Gives names such as "about-normal.png", or "config-dark-tab1.png" for a
                    // window with tabs. The four values are filled in by one call, so a "%1"
                    // inside the folder's path is not taken for a place to fill.
                    const QString file = QStringLiteral("%1/%2-%3%4.png")
                                             .arg(shots, QString::fromLatin1(name), QString::fromLatin1(look.name),
                                                  tabs ? QStringLiteral("-tab%1").arg(tab) : QString());
                    EXPECT_TRUE(window.grab().save(file)) << file.toStdString();
                }
            }
            // The available geometry leaves out panels and taskbars, and the frame geometry
            // includes the title bar and borders. Only sizes are compared, so the window's
            // position does not matter.
            const QRect screen = window.screen()->availableGeometry();
            EXPECT_LE(window.frameGeometry().width(), screen.width());
            EXPECT_LE(window.frameGeometry().height(), screen.height());
            EXPECT_FALSE(window.windowIcon().isNull());
        }
    }
}

TEST_F(WindowLookTest, LinksAndTheSelectionAreReadableInTheDarkPalette) {
    // Has to come before the view and the list below, which take their colours from the palette in
    // force.
    LookScope scope(kLooks[2]);
    QtLumoraMainView view;
    for (LinkLabel* link : {view.urllink, view.StaticText2, view.StaticText1}) {
        SCOPED_TRACE(link->objectName().toStdString());
        // The contrast is measured against the link's own window colour, which is the dark one
        // here.
        const QColor background = link->palette().color(QPalette::Window);
        EXPECT_GE(ReadableColor::contrast(link->textColor(), background), 4.5);
        // Press and release are sent apart so the colour can be read while the button is down. A
        // pressed link is held to the lower limit of 3.0, one at rest to 4.5.
        QTest::mousePress(link, Qt::LeftButton);
        EXPECT_GE(ReadableColor::contrast(link->textColor(), background), 3.0);
        QTest::mouseRelease(link, Qt::LeftButton);
    }
    // The theme's black on dark blue turns white.
    EXPECT_EQ(HoverListbox::selectionText(), QColor(255, 255, 255));
    // Stripes made for a light list turn into shades of the dark base, and its text stays readable.
    HoverListbox list;
    // Each stripe is first turned into the background the list would show, and the texts are then
    // judged against that result, not against the light colour passed in. Black and mid grey are
    // tried because both would be hard to read on a dark base.
    for (const QColor stripe : {QColor(237, 243, 254), QColor(255, 255, 255)}) {
        const QColor shown = list.shownBackground(stripe);
        EXPECT_TRUE(ReadableColor::isDark(shown)) << shown.name().toStdString();
        EXPECT_GE(ReadableColor::contrast(list.palette().color(QPalette::Text), shown), 4.5);
        EXPECT_GE(ReadableColor::contrast(HoverListbox::shownText(QColor(0, 0, 0), shown), shown), 4.5);
        EXPECT_GE(ReadableColor::contrast(HoverListbox::shownText(QColor(128, 128, 128), shown), shown), 4.5);
        // Black text turns white, and stays apart from the grey of unchanged rows.
        EXPECT_EQ(HoverListbox::shownText(QColor(0, 0, 0), shown), QColor(255, 255, 255));
    }
}

// The counterpart of the dark test: the same stripe and text colours go in and must come out
// unchanged. No LookScope is made, so this relies on the application's own palette being light and
// on earlier tests having restored it.
TEST_F(WindowLookTest, InALightPaletteTheDesignsColoursStay) {
    QtLumoraMainView view;
    EXPECT_EQ(view.urllink->textColor(), QColor(0, 0, 255));
    HoverListbox list;
    EXPECT_EQ(list.shownBackground(QColor(237, 243, 254)), QColor(237, 243, 254));
    EXPECT_EQ(HoverListbox::shownText(QColor(0, 0, 0), QColor(237, 243, 254)), QColor(0, 0, 0));
}

TEST_F(WindowLookTest, EveryControlOfTheMainWindowHasAnAccessibleNameAndRole) {
    QtLumoraMainView view;
    view.setLumraMenu(new LumraMenu(&view));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Counted so that the test cannot pass by finding nothing: the minimum checked after the loop
    // fails if controls vanish or the filter stops matching them.
    int controls = 0;
    // The search starts at the central widget, which leaves the menu bar out.
    for (QWidget* widget : view.centralWidget()->findChildren<QWidget*>()) {
        if (!qobject_cast<QAbstractButton*>(widget) && !qobject_cast<QLabel*>(widget) &&
            !qobject_cast<QProgressBar*>(widget))
            continue;
        ++controls;
        SCOPED_TRACE(widget->objectName().toStdString());
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        // An ASSERT, because the lines below dereference the pointer.
        ASSERT_NE(face, nullptr);
        EXPECT_FALSE(face->text(QAccessible::Name).isEmpty());
        EXPECT_NE(face->role(), QAccessible::NoRole);
        // Client is the role Qt gives a plain widget that says nothing about itself, so it counts
        // as having no role of its own.
        EXPECT_NE(face->role(), QAccessible::Client);
    }
    EXPECT_GE(controls, 17);
    const auto role = [](QWidget* widget) {
        return QAccessible::queryAccessibleInterface(widget)->role();
    };
    const auto name = [](QWidget* widget) {
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
    };
    for (LinkLabel* link : {view.urllink, view.StaticText2, view.StaticText1}) {
        EXPECT_EQ(role(link), QAccessible::Link);
        // A link is announced by its visible text, while the status and progress labels below have
        // fixed names that stay the same whatever text they show.
        EXPECT_EQ(name(link), link->text());
    }
    EXPECT_EQ(role(view.LumoraProgress), QAccessible::ProgressBar);
    EXPECT_EQ(name(view.status), QStringLiteral("Status"));
    EXPECT_EQ(name(view.ProgressText), QStringLiteral("Progress"));
    EXPECT_EQ(name(view.patch), QStringLiteral("Patch Lumora"));
}

// Buttons, boxes, fields, lists and bars: every one has a name (its caption, or its label's), in every window.
TEST_F(WindowLookTest, EveryControlOfEveryWindowHasAnAccessibleName) {
    for (const auto& [name, make] : windows()) {
        SCOPED_TRACE(name);
        Shown shown = make();
        shown.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.window.get()));
        // Visibility is not asked, so controls on tabs in the background and hidden ones need a
        // name as well.
        for (QWidget* widget : shown.window->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                                 qobject_cast<QComboBox*>(widget) || qobject_cast<QProgressBar*>(widget) ||
                                 qobject_cast<QAbstractItemView*>(widget) || qobject_cast<QTextEdit*>(widget) ||
                                 qobject_cast<QPlainTextEdit*>(widget);
            // Leaves out parts that Qt builds for itself. A header is an item view and a tab bar's
            // scroll arrows are buttons, so both would pass the test above; the "qt_" prefix marks
            // inner widgets. parentWidget() is not null, since every widget found here is a
            // descendant of the window.
            if (!control || qobject_cast<QHeaderView*>(widget) || widget->inherits("QTabBar") ||
                widget->parentWidget()->inherits("QTabBar") || widget->inherits("QScrollBar") ||
                widget->objectName().startsWith(QLatin1String("qt_")))
                continue;
            // The class name tells widgets without an object name apart in a failure.
            SCOPED_TRACE(widget->objectName().toStdString() + " " + widget->metaObject()->className());
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
            ASSERT_NE(face, nullptr);
            // Trimmed, so a name made of spaces fails like an empty one.
            EXPECT_FALSE(face->text(QAccessible::Name).trimmed().isEmpty());
        }
    }
}

TEST_F(WindowLookTest, TheAddonManagersListAndItsCellsHaveAccessibleNames) {
    QtAddonManagerWinView view;
    AddonManagerList::Row row;
    // One text for each of the nine columns, in the order of `expected` below. The second is empty
    // and still has to get a name, "Information on Alpha", which can only come from the row's
    // first cell.
    row.cells = {QStringLiteral("Alpha"),      QString(),
                 QStringLiteral("Yes"),        QStringLiteral("No"),
                 QStringLiteral("Yes"),        QStringLiteral("No"),
                 QStringLiteral("Alpha Maps"), QStringLiteral("2.1-Beta"),
                 QStringLiteral("11200")};
    view.insertRows(0, {row});
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTreeWidget* list = view.findChild<QTreeWidget*>();
    ASSERT_NE(list, nullptr);
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->role(), QAccessible::Tree);
    EXPECT_FALSE(tree->text(QAccessible::Name).isEmpty());
    QTreeWidgetItem* item = list->topLevelItem(0);
    ASSERT_NE(item, nullptr);
    const QStringList expected = {
        QStringLiteral("Select Alpha"), QStringLiteral("Information on Alpha"), QStringLiteral("Lumora: yes"),
        QStringLiteral("Blizzard: no"), QStringLiteral("Protected: yes"), QStringLiteral("Disabled: no"),
        // The .toc's own texts keep their case.
        QStringLiteral("Title: Alpha Maps"), QStringLiteral("Version: 2.1-Beta"), QStringLiteral("Interface: 11200")};
    // Yes and no are expected in lower case after the column's name: "Yes" in column 2 becomes
    // "Lumora: yes", whereas "2.1-Beta" in column 7 keeps its capital.
    for (int column = 0; column < expected.size(); ++column)
        EXPECT_EQ(item->data(column, Qt::AccessibleTextRole).toString(), expected.at(column)) << column;
    // Through the accessibility interface of the tree's cells as well.
    QAccessibleTableInterface* table = tree->tableInterface();
    ASSERT_NE(table, nullptr);
    // Row 0 and column 4 are the cell whose item data was checked above, so both ways of asking
    // have to give "Protected: yes".
    QAccessibleInterface* cell = table->cellAt(0, 4);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name), QStringLiteral("Protected: yes"));
}

TEST_F(WindowLookTest, TheRestoreListsBoxesHaveAccessibleNames) {
    QtRestoreCleanWinView view;
    RestoreRow top;
    top.text = QStringLiteral("Alpha");
    top.hasBox1 = true;
    // This row leaves `hasBox1` as it is by default, while the one above sets it; at the end its
    // second column is expected to have no name.
    RestoreRow file;
    file.text = QStringLiteral("Alpha.lua");
    file.depth = 1;
    file.parentOffset = 1;
    view.insertRows(0, {top, file});
    QTreeWidgetItem* first = view.RestoreList->topLevelItem(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->data(0, Qt::AccessibleTextRole).toString(), QStringLiteral("Restore Alpha"));
    // The three columns of one row carry different names, so a screen reader can tell its boxes
    // apart although they belong to the same addon.
    EXPECT_EQ(first->data(1, Qt::AccessibleTextRole).toString(),
              QStringLiteral("Restore Alpha in the disabled folder"));
    EXPECT_EQ(first->data(2, Qt::AccessibleTextRole).toString(), QStringLiteral("Restore Alpha and never update it"));
    // Looks for the file as a child of Alpha first and as the second top-level row otherwise, so
    // the test holds whether the list nests its rows or keeps them flat.
    QTreeWidgetItem* below = first->childCount() > 0 ? first->child(0) : view.RestoreList->topLevelItem(1);
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(below->data(0, Qt::AccessibleTextRole).toString(), QStringLiteral("Restore Alpha.lua"));
    EXPECT_TRUE(below->data(1, Qt::AccessibleTextRole).toString().isEmpty());
}

TEST_F(WindowLookTest, TheMainWindowsButtonsAndTheHelpMenuHaveDistinctAltShortcuts) {
    QtLumoraMainView view;
    auto* menu = new LumraMenu(&view);
    view.setLumraMenu(menu);
    // Collects the shortcuts of the buttons already visited, so a letter used twice fails at the
    // second button, whose name is in the trace.
    QList<QKeySequence> seen;
    for (QPushButton* button : view.centralWidget()->findChildren<QPushButton*>()) {
        SCOPED_TRACE(button->objectName().toStdString());
        // mnemonic() turns "&Patch" into Alt+P and gives an empty sequence for a text without a
        // marked letter.
        const QKeySequence shortcut = QKeySequence::mnemonic(button->text());
        EXPECT_FALSE(shortcut.isEmpty());
        EXPECT_FALSE(seen.contains(shortcut));
        seen.append(shortcut);
    }
    // Captions read as they are designed, the marked letter apart.
    EXPECT_EQ(view.controlText(LumoraMainView::Control::patch), QStringLiteral("Patch Lumora"));
    // A new caption is given without a mark and read back without one, yet the button's own text
    // must still have a shortcut. The view therefore has to mark a letter by itself each time the
    // caption changes.
    view.setControlText(LumoraMainView::Control::patch, QStringLiteral("Cancel Patch"));
    EXPECT_EQ(view.controlText(LumoraMainView::Control::patch), QStringLiteral("Cancel Patch"));
    EXPECT_FALSE(QKeySequence::mnemonic(view.patch->text()).isEmpty());
    EXPECT_FALSE(QKeySequence::mnemonic(menu->HelpMenu->title()).isEmpty());
    for (QAction* item : menu->HelpMenu->actions()) {
        // A separator has no caption and so no shortcut to ask for.
        if (!item->isSeparator()) {
            EXPECT_FALSE(QKeySequence::mnemonic(item->text()).isEmpty()) << item->text().toStdString();
        }
    }
}

// The controls Tab stops at, in the order it goes, from the first one on.
QList<QWidget*> tabStops(QWidget& window, QWidget* inside) {
    QList<QWidget*> chain;
    QWidget* start = &window;
    // The focus chain is a ring through all the window's widgets, so the walk ends when it is back
    // at the window.
    for (QWidget* at = start->nextInFocusChain(); at != start; at = at->nextInFocusChain()) {
        // The chain also holds labels, containers and hidden widgets, which Tab passes by. A
        // widget with a focus proxy hands the focus on, so it is not a stop of its own.
        if (inside->isAncestorOf(at) && at->isVisible() && at->isEnabled() && (at->focusPolicy() & Qt::TabFocus) &&
            !at->focusProxy() && !chain.contains(at))
            chain.append(at);
    }
    return chain;
}

// Down the window, or along the same line to the right.
void expectReadingOrder(const QList<QWidget*>& chain, QWidget* inside) {
    // Compares neighbours only, starting with the second; a list of one control or none passes.
    for (qsizetype i = 1; i < chain.size(); ++i) {
        // Both rectangles are mapped to the same ancestor, because positions relative to different
        // parents could not be compared.
        const QRect before(chain.at(i - 1)->mapTo(inside, QPoint()), chain.at(i - 1)->size());
        const QRect after(chain.at(i)->mapTo(inside, QPoint()), chain.at(i)->size());
        SCOPED_TRACE(chain.at(i - 1)->objectName().toStdString() + " then " + chain.at(i)->objectName().toStdString());
        // Two controls share a line when their heights overlap. One at top 10, 24 high, has its
        // bottom at 33: a next one at top 20 is on the same line and must lie further right, one
        // at top 40 is on a later line and may start further left.
        const bool sameLine = after.top() < before.bottom() && before.top() < after.bottom();
        EXPECT_TRUE(sameLine ? after.left() > before.left() : after.top() >= before.top());
    }
}

TEST_F(WindowLookTest, TabGoesThroughTheButtonsOfEveryWindowInReadingOrder) {
    for (const auto& [name, make] : windows()) {
        // The configuration tab by tab, below; the installer goes through its two columns one after the
        // other, which its own tests hold.
        if (QLatin1String(name) == QLatin1String("config") || QLatin1String(name) == QLatin1String("installer"))
            continue;
        SCOPED_TRACE(name);
        Shown shown = make();
        shown.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.window.get()));
        QList<QWidget*> buttons;
        // The whole window is searched, but only buttons are kept, so the place of lists and
        // fields between them is not judged.
        for (QWidget* stop : tabStops(*shown.window, shown.window.get())) {
            if (qobject_cast<QAbstractButton*>(stop))
                buttons.append(stop);
        }
        expectReadingOrder(buttons, shown.window.get());
    }
}

TEST_F(WindowLookTest, TabGoesThroughEveryTabOfTheConfigurationWindowInReadingOrder) {
    QtConfigWindowView view;
    // Declared after the view it refers to, so it is destroyed first.
    ConfigWindow window(view, views, *env.prefs);
    window.Open();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    for (int tab = 0; tab < view.PrefsPanel->count(); ++tab) {
        SCOPED_TRACE(tab);
        // The page has to be in front before the walk, since controls on the other pages are not
        // visible and would be left out.
        view.PrefsPanel->setCurrentIndex(tab);
        QApplication::processEvents();
        QWidget* page = view.PrefsPanel->widget(tab);
        // The page's controls that Tab stops at, in the order Tab goes.
        QList<QWidget*> chain;
        // Starting at the tab bar makes the list begin with the first stop after it. From a start
        // within the page the ring would be cut in the middle and the order would look wrong.
        QWidget* start = view.PrefsPanel->tabBar();
        for (QWidget* at = start->nextInFocusChain(); at != start; at = at->nextInFocusChain()) {
            // Disabled controls are kept here, unlike in tabStops(), so their place in the order
            // is checked as well.
            if (page->isAncestorOf(at) && at->isVisible() && (at->focusPolicy() & Qt::TabFocus) && !at->focusProxy() &&
                !chain.contains(at))
                chain.append(at);
        }
        // A page without stops would pass the loop below unchecked, so it fails here.
        ASSERT_FALSE(chain.isEmpty());
        for (qsizetype i = 1; i < chain.size(); ++i) {
            const QRect before(chain.at(i - 1)->mapTo(page, QPoint()), chain.at(i - 1)->size());
            const QRect after(chain.at(i)->mapTo(page, QPoint()), chain.at(i)->size());
            SCOPED_TRACE(chain.at(i - 1)->objectName().toStdString() + " then " +
                         chain.at(i)->objectName().toStdString());
            // Down the page, or along the same line to the right.
            const bool sameLine = after.top() < before.bottom() && before.top() < after.bottom();
            // On one line the next control must start strictly further right; otherwise its top
            // may not be above that of the one before.
            EXPECT_TRUE(sameLine ? after.left() > before.left() : after.top() >= before.top());
        }
    }
}

} // namespace
