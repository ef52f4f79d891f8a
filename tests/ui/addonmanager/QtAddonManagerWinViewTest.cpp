// The addon manager's Qt view, offscreen: its controls, that it shows the logic's rows as they change and
// reports the user's clicks, and how its cells are painted.
#include "windows/addonmanager/AddonManagerFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeWidgetItem>

#include "core/LumoraContext.h"
#include "core/UsefulFunctions.h"
#include "support/QtPrinters.h"
#include "ui/addonmanager/AddonManagerListbox.h"
#include "ui/addonmanager/FolderOrFileDialog.h"
#include "ui/addonmanager/QtAddonManagerWinView.h"
#include "windows/addonmanager/ContrastColors.h"

namespace {

using C = AddonManagerWinView::Control;

// Puts a real Qt view under the logic that the base fixture sets up. The three addons cover the
// main states: Alpha is enabled and has a file and a compilation, Beta is only in the disabled
// folder, and Gamma is in both folders yet shows as a single row.
class QtAddonManagerWinViewTest : public AddonManagerTest {
protected:
    void SetUp() override {
        AddonManagerTest::SetUp();
        addAddOn(addOns, QStringLiteral("Alpha"), "## Notes: Maps\n", {QStringLiteral("Alpha.lua")});
        makeCompilationAddOn(QStringLiteral("Alpha"));
        addAddOn(disabled, QStringLiteral("Beta"), "## Notes: Bags\n");
        addAddOn(addOns, QStringLiteral("Gamma"));
        addAddOn(disabled, QStringLiteral("Gamma"));
    }
    // Attaches a new manager to the Qt view and waits until the window is on screen. Tests call it
    // themselves rather than through SetUp, so that they can set a colour or palette or remove the
    // saved layout beforehand. A failed ASSERT here leaves only this helper, not the calling test.
    void openAndShow() {
        // The old manager is destroyed first. With the assignment alone, the new one would be
        // constructed while the old one was still alive.
        manager.reset();
        manager = std::make_unique<AddonManagerWin>(qtView, views);
        manager->Open();
        qtView.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&qtView));
    }
    // Looks the row up by name on every call. Opening, sorting and rebuilding the list change row
    // numbers and may replace items, so tests ask again instead of keeping the pointer.
    QTreeWidgetItem* itemOf(const QString& name) const { return qtView.itemOfRow(rowOf(name)); }
    // Clicks where the current style draws the check box, not at a fixed offset. The option
    // describes column 0 of the row, and the style answers with the indicator's rectangle inside
    // it.
    void clickCheckBox(QTreeWidgetItem* target) {
        QStyleOptionViewItem option;
        option.initFrom(qtView.addonlist);
        option.rect = qtView.addonlist->visualRect(qtView.addonlist->indexFromItem(target, 0));
        // Without this feature flag the style reserves no room for a check box and there would be
        // no proper rectangle to click.
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect check =
            qtView.addonlist->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, qtView.addonlist);
        QTest::mouseClick(qtView.addonlist->viewport(), Qt::LeftButton, Qt::NoModifier, check.center());
    }
    // The result is in viewport coordinates, so mouse events built from it must go to the list's
    // viewport and not to the list itself.
    QPoint cellCenter(const QString& name, int column) const {
        return qtView.addonlist->visualRect(qtView.addonlist->indexFromItem(itemOf(name), column)).center();
    }
    /// The view shows what the logic holds, row for row.
    void expectShown() const {
        // An ASSERT, because the loop reads both sides by the same index and must not start when
        // the counts differ.
        ASSERT_EQ(qtView.rowCount(), manager->rows().rowCount());
        for (qint32 r = 0; r < qtView.rowCount(); ++r) {
            const AddonManagerList::Row& data = manager->rows().row(r);
            const QTreeWidgetItem* shownItem = qtView.itemOfRow(r);
            SCOPED_TRACE(data.cells.at(0).toStdString());
            // Checks that the two lookups are inverse to each other: the item found for row r must
            // lead back to r, also when it is a child of an opened row.
            EXPECT_EQ(qtView.addonlist->rowOf(shownItem), r);
            for (int column = 0; column < AddonManagerList::columnCount; ++column)
                EXPECT_EQ(shownItem->text(column), data.cells.at(column));
            EXPECT_EQ(shownItem->checkState(0) == Qt::Checked, data.checked);
            EXPECT_EQ(shownItem->isExpanded(), data.open);
        }
    }

    QtAddonManagerWinView qtView;
};

// This test never calls openAndShow, so the captions, widths and enabled states are those the view
// has by itself, before any logic is attached to it.
TEST_F(QtAddonManagerWinViewTest, HasTheWindowsControlsUnclipped) {
    EXPECT_EQ(qtView.windowTitle(), QStringLiteral("AddOn Manager"));
    ASSERT_EQ(qtView.addonlist->columnCount(), 9);
    const char* headings[] = {"Addon",    "Info",  "Lumora",  "Blizzard", "Protected",
                              "Disabled", "Title", "Version", "Interface"};
    for (int column = 0; column < 9; ++column) {
        EXPECT_EQ(qtView.addonlist->headerItem()->text(column), QString::fromLatin1(headings[column]));
        // A lower bound only, because a column may be made wider than its listed width to fit its
        // heading.
        EXPECT_GE(qtView.addonlist->columnWidth(column), QtAddonManagerWinView::columnWidths[column]);
    }
    EXPECT_EQ(qtView.addonlist->columnWidth(0), 240);
    // Sorted by any column, its heading keeps room for the whole text beside the sort indicator.
    QHeaderView* header = qtView.addonlist->header();
    for (int column = 0; column < 9; ++column) {
        // Rebuilds what the style is given for a sorted heading. Setting sortIndicator makes the
        // style take the arrow's room off the label, and what is left must still hold the full
        // caption.
        QStyleOptionHeader option;
        option.initFrom(header);
        option.state |= QStyle::State_Horizontal;
        option.orientation = Qt::Horizontal;
        option.sortIndicator = QStyleOptionHeader::SortUp;
        option.rect = QRect(0, 0, qtView.addonlist->columnWidth(column), header->sizeHint().height());
        const QRect label = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
        EXPECT_GE(label.width(), header->fontMetrics().horizontalAdvance(QString::fromLatin1(headings[column])))
            << headings[column];
    }
    EXPECT_EQ(qtView.addonlist->font().pointSize(), 10);

    struct Button {
        C control;
        const char* caption;
        bool enabled;
    };
    const Button buttons[] = {
        {C::Install, "Install AddOn", true},
        {C::Remove, "Uninstall AddOn", false},
        {C::checkall, "Check All", true},
        {C::uncheckall, "Uncheck All", true},
        {C::protection, "Protect Selection(s)", false},
        {C::unprotect, "Unprotect Selection(s)", false},
        {C::Protectall, "Protect All Non Lumora", false},
        {C::UnprotectAll, "Unprotect All Non Lumora", false},
        {C::enableaddon, "Enable AddOn(s)", false},
        {C::disableaddon, "Disable AddOn(s)", false},
        {C::enableall, "Enable All", false},
        {C::disableall, "Disable All", false},
        {C::done, "Done", true},
    };
    // At the smallest size the layout allows, no caption is clipped and the buttons stay in their columns.
    qtView.resize(qtView.minimumSize());
    // The window has to be shown before the geometry below is read, because the layout gives the
    // buttons their places only then.
    qtView.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&qtView));
    EXPECT_GE(qtView.width(), 527);
    EXPECT_GE(qtView.height(), 300);
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.caption);
        QPushButton* button = qtView.button(b.control);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromLatin1(b.caption));
        EXPECT_EQ(button->isEnabled(), b.enabled);
        EXPECT_GE(button->width(), button->sizeHint().width());
        EXPECT_GE(button->width(), 140);
        // Catches a button pushed past the window's edge, which the width checks above would miss.
        EXPECT_TRUE(qtView.rect().contains(button->geometry()));
    }
    EXPECT_TRUE(qtView.done->isDefault());
    // Compares left edges to prove three columns: Install at the left, the protection buttons in
    // the middle sharing one left edge, and the enable buttons at the right. Done sits lower than
    // the last of them.
    EXPECT_EQ(qtView.protection->x(), qtView.UnprotectAll->x());
    EXPECT_GT(qtView.protection->x(), qtView.Install->x() + qtView.Install->width());
    EXPECT_GT(qtView.enableaddon->x(), qtView.protection->x() + qtView.protection->width());
    EXPECT_GT(qtView.done->y(), qtView.disableall->y());
    // The list is wide enough for its columns.
    int columns = 0;
    // Only columns 0 to 5, Addon to Disabled, must fit without scrolling. Title, Version and
    // Interface may lie beyond the viewport's edge.
    for (int column = 0; column < 6; ++column)
        columns += qtView.addonlist->columnWidth(column);
    EXPECT_GE(qtView.addonlist->viewport()->width(), columns);
}

TEST_F(QtAddonManagerWinViewTest, ShowsTheRowsAndReportsTheUsersClicks) {
    openAndShow();
    expectShown();
    // The program state is 4 while the window is open. The end of this test checks that Done sets
    // it back to 0.
    EXPECT_EQ(LumoraContext::current().programState, 4);

    // Opening a row as the user does: the logic reads the addon and the view shows its entries.
    itemOf(QStringLiteral("Alpha"))->setExpanded(true);
    expectShown();
    EXPECT_EQ(itemOf(QStringLiteral("Alpha.lua"))->parent(), itemOf(QStringLiteral("Alpha")));

    // A check box counts the row and switches the buttons.
    clickCheckBox(itemOf(QStringLiteral("Beta")));
    // Ticked addons and ticked entries inside them are counted apart. Beta raises CountSel and
    // allows Remove; ticking Alpha.lua as well raises CountSubs, and one ticked entry is enough to
    // switch Remove and Disable off again.
    EXPECT_EQ(manager->CountSel, 1);
    EXPECT_TRUE(qtView.Remove->isEnabled());
    clickCheckBox(itemOf(QStringLiteral("Alpha.lua")));
    EXPECT_EQ(manager->CountSubs, 1);
    EXPECT_FALSE(qtView.Remove->isEnabled());
    EXPECT_FALSE(qtView.disableaddon->isEnabled());
    expectShown();

    // A heading sorts; its second click turns the order round.
    QHeaderView* header = qtView.addonlist->header();
    const QPoint disabledHeading(header->sectionViewportPosition(5) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, disabledHeading);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, disabledHeading);
    EXPECT_EQ(manager->sortColumn(), 5);
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // Descending order in the Disabled column puts "Yes" ahead of "No", so Beta, which is only in
    // the disabled folder, comes before Alpha.
    EXPECT_EQ(qtView.itemOfRow(0)->text(0), QStringLiteral("Beta"));
    expectShown();

    // A click on a Protected cell protects and the whole list is rebuilt after the click is over.
    QTest::mouseClick(qtView.addonlist->viewport(), Qt::LeftButton, Qt::NoModifier,
                      cellCenter(QStringLiteral("Beta"), 4));
    // The rebuild runs from the event loop after the click has returned, so the test waits for the
    // cell to change. The items from before the click must not be used after this.
    ASSERT_TRUE(QTest::qWaitFor([this] { return cell(QStringLiteral("Beta"), 4) == QStringLiteral("Yes"); }));
    // The marker file is written beside the enabled addons even though Beta itself lies in the
    // disabled folder.
    EXPECT_TRUE(exists(QStringLiteral("Interface\\AddOns\\Beta.nopatch")));
    // Alpha was opened before the rebuild, so this shows that open rows are opened again
    // afterwards.
    EXPECT_TRUE(itemOf(QStringLiteral("Alpha"))->isExpanded());
    expectShown();

    // The hover row's help tag comes from the logic.
    const QPoint over = cellCenter(QStringLiteral("Gamma"), 0);
    // A move with no button held is what hovering looks like to the viewport. Sending the event
    // directly keeps the test independent of where the real pointer is.
    QMouseEvent move(QEvent::MouseMove, over, qtView.addonlist->viewport()->mapToGlobal(over), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(qtView.addonlist->viewport(), &move);
    // Gamma brings out both remarks at once: it has no .toc file for the flavour, and it exists in
    // both folders.
    EXPECT_EQ(qtView.helpTag(),
              QStringLiteral(
                  "Gamma\n\nThis Addon does not load in the game's flavour Mainline: it has no .toc file for it.\n\n"
                  "This Addon Exists in Both the Addon and DisabledAddon folder."));

    QTest::mouseClick(qtView.done, Qt::LeftButton);
    EXPECT_FALSE(qtView.isVisible());
    EXPECT_EQ(LumoraContext::current().programState, 0);
}

TEST_F(QtAddonManagerWinViewTest, PaintsStripesTheIconAndTheYesNoColours) {
    // Opaque cyan is far from both stripe colours, so the last check of this test cannot mistake a
    // stripe for the selection.
    LumoraContext::current().selectedColor = 0xFF00FFFFu;
    openAndShow();
    const QImage image = qtView.addonlist->viewport()->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    // Cell rectangles are in logical pixels and the grabbed image is in device pixels, so at a
    // ratio of 2 the point x = 10 is read at 20. The mask drops the alpha byte to allow comparison
    // with plain RGB values.
    auto pixel = [&](const QImage& from, int x, int y) {
        return from.pixelColor(QPoint(int(x * ratio), int(y * ratio))).rgb() & 0xFFFFFFu;
    };
    // Whether the cell's area holds a pixel of about that colour (text is drawn smoothed).
    auto holds = [&](const QRect& cellRect, const QColor& colour) {
        for (int y = cellRect.top(); y <= cellRect.bottom(); ++y) {
            for (int x = cellRect.left(); x <= cellRect.right(); ++x) {
                const QColor found = image.pixelColor(QPoint(int(x * ratio), int(y * ratio)));
                if (qAbs(found.red() - colour.red()) < 60 && qAbs(found.green() - colour.green()) < 60 &&
                    qAbs(found.blue() - colour.blue()) < 60)
                    return true;
            }
        }
        return false;
    };
    const int infoLeft = qtView.addonlist->header()->sectionViewportPosition(1);
    const int infoWidth = qtView.addonlist->columnWidth(1);
    for (const char* name : {"Alpha", "Gamma", "Beta"}) {
        SCOPED_TRACE(name);
        const qint32 r = rowOf(QString::fromLatin1(name));
        const QRect rect = qtView.addonlist->visualItemRect(itemOf(QString::fromLatin1(name)));
        // Even rows are tinted and odd rows are white, counted over all shown rows from 0.
        const quint32 stripe = r % 2 == 0 ? 0xEDF3FEu : 0xFFFFFFu;
        EXPECT_EQ(pixel(image, 1, rect.top() + 1), stripe); // the indentation too
        EXPECT_EQ(pixel(image, qtView.addonlist->header()->sectionViewportPosition(3) + 1, rect.top() + 1), stripe);
        // A point on the icon's disc, beside its letter.
        EXPECT_NE(pixel(image, infoLeft + qMax(0, (infoWidth - 18) / 2) + 4, rect.top() + 9), stripe);
    }
    const auto cellRect = [&](const char* name, int column) {
        return qtView.addonlist->visualRect(qtView.addonlist->indexFromItem(itemOf(QString::fromLatin1(name)), column));
    };
    // "Yes" in a green and "No" in a red dark enough to read on their stripes.
    const auto readable = [&](const char* name, quint32 hue) {
        return QColor::fromRgba(
            ContrastColors::readableOn(hue, manager->rowBackground(rowOf(QString::fromLatin1(name)))));
    };
    EXPECT_TRUE(holds(cellRect("Alpha", 2), readable("Alpha", AddonManagerWin::yesColor)));
    // The counterpart of the check above: it shows that the tolerance is tight enough to tell the
    // green from the red.
    EXPECT_FALSE(holds(cellRect("Alpha", 2), readable("Alpha", AddonManagerWin::noColor)));
    EXPECT_TRUE(holds(cellRect("Alpha", 5), readable("Alpha", AddonManagerWin::noColor)));
    EXPECT_TRUE(holds(cellRect("Beta", 5), readable("Beta", AddonManagerWin::yesColor)));

    // A selected addon's Info cell takes the selection colour around the icon.
    qtView.addonlist->setCurrentItem(itemOf(QStringLiteral("Beta")));
    EXPECT_EQ(manager->selectedRow(), rowOf(QStringLiteral("Beta")));
    // The picture has to be grabbed again, because the first one was taken before Beta was
    // selected.
    const QImage selected = qtView.addonlist->viewport()->grab().toImage();
    EXPECT_EQ(pixel(selected, infoLeft + 1, qtView.addonlist->visualItemRect(itemOf(QStringLiteral("Beta"))).top() + 1),
              0x00FFFFu);
}

TEST_F(QtAddonManagerWinViewTest, CtrlFReachesTheFilterAndEscapeClearsIt) {
    openAndShow();
    qtView.activateWindow();
    // Keyboard focus and shortcuts work only in the active window, so the key presses below would
    // be lost without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&qtView));
    EXPECT_LT(qtView.filter->geometry().bottom(), qtView.addonlist->geometry().top()); // above the list
    EXPECT_EQ(qtView.counts->text(), QStringLiteral("3 AddOns"));
    qtView.addonlist->setFocus();
    // The key goes to the list and not to the filter, which shows that the shortcut works while
    // the list has the focus.
    QTest::keyClick(qtView.addonlist, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(qtView.filter->hasFocus());
    QTest::keyClicks(qtView.filter, QStringLiteral("GAM"));
    EXPECT_EQ(manager->filterText(), QStringLiteral("GAM"));
    // The filter ignores case, so "GAM" finds Gamma. Rows that do not match are hidden but stay in
    // the list, which is why itemOf still finds Alpha and Beta.
    EXPECT_FALSE(itemOf(QStringLiteral("Gamma"))->isHidden());
    EXPECT_TRUE(itemOf(QStringLiteral("Alpha"))->isHidden());
    EXPECT_TRUE(itemOf(QStringLiteral("Beta"))->isHidden());
    EXPECT_EQ(qtView.counts->text(), QStringLiteral("1 of 3 shown"));
    // Escape empties the filter and leaves the window open; in an empty filter it closes the window.
    QTest::keyClick(qtView.filter, Qt::Key_Escape);
    EXPECT_TRUE(qtView.filter->text().isEmpty());
    EXPECT_TRUE(qtView.isVisible());
    EXPECT_FALSE(itemOf(QStringLiteral("Alpha"))->isHidden());
    EXPECT_EQ(qtView.counts->text(), QStringLiteral("3 AddOns"));
    QTest::keyClick(qtView.filter, Qt::Key_Escape);
    EXPECT_FALSE(qtView.isVisible());
}

TEST_F(QtAddonManagerWinViewTest, TheContextMenuHoldsTheRowsActionsAndRunsThem) {
    openAndShow();
    const qint32 gamma = rowOf(QStringLiteral("Gamma"));
    // The menu is never popped up here; its actions are read and triggered directly. The test
    // deletes it at the end.
    QMenu* menu = qtView.contextMenuFor(gamma);
    QStringList captions;
    for (const QAction* action : menu->actions())
        captions.append(action->text());
    QStringList expected;
    for (const AddonManagerWin::RowAction action : manager->rowActions(gamma))
        expected.append(AddonManagerWin::rowActionCaption(action));
    // Compares the order as well as the content: the menu must list the captions in the order in
    // which the logic returns the row's actions.
    EXPECT_EQ(captions, expected);
    EXPECT_TRUE(captions.contains(QStringLiteral("Protect From Updates")));
    // The captions were collected in the order of actions(), so an index into one list is valid in
    // the other. The contains() check above reports a missing caption first.
    menu->actions().at(static_cast<int>(captions.indexOf(QStringLiteral("Protect From Updates"))))->trigger();
    // Protecting rebuilds the list later from the event loop, so the cell is polled until it
    // changes instead of being read once.
    QTRY_COMPARE(cell(QStringLiteral("Gamma"), AddonManagerWin::ProtectedColumn), QStringLiteral("Yes"));
    delete menu;
}

TEST_F(QtAddonManagerWinViewTest, TheDeleteKeyAsksToUninstallTheSelectedAddon) {
    openAndShow();
    qtView.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&qtView));
    qtView.addonlist->setFocus();
    qtView.addonlist->setCurrentItem(itemOf(QStringLiteral("Beta")));
    // The answer must be in place before the key press, because the prompter is asked while the
    // key is being handled.
    env.prompter.setNextAnswer(DialogButton::Cancel);
    QTest::keyClick(qtView.addonlist, Qt::Key_Delete);
    // An ASSERT, since the next line reads the first dialog. Exactly one question may have been
    // asked.
    ASSERT_EQ(env.prompter.dialogs.size(), 1);
    EXPECT_EQ(env.prompter.dialogs.at(0).message,
              QStringLiteral("Do you wish to uninstall Beta?\nIt will be moved to the trash."));
    // After Cancel the addon's folder must still be where it was.
    EXPECT_TRUE(exists(QStringLiteral("Interface\\DisabledAddOns\\Beta")));
}

TEST_F(QtAddonManagerWinViewTest, TheNameColumnStretchesAndTheLayoutIsKept) {
    // Removes a layout left by an earlier run, which could change the starting widths. The removal
    // at the end is skipped when an earlier QTRY_COMPARE fails and leaves the test, so it is not
    // enough alone.
    QFile::remove(QtAddonManagerWinView::layoutFile());
    openAndShow();
    qtView.resize(1100, 600);
    const auto allColumns = [&] {
        int all = 0;
        for (int column = 0; column < AddonManagerList::columnCount; ++column)
            all += qtView.addonlist->columnWidth(column);
        return all;
    };
    // The name column takes the room the others leave.
    QTRY_COMPARE(allColumns(), qtView.addonlist->viewport()->width());
    EXPECT_GT(qtView.addonlist->columnWidth(0), QtAddonManagerWinView::columnWidths[0]);
    qtView.addonlist->setColumnWidth(AddonManagerWin::TitleColumn, 222);
    manager->addonlist_HeaderPressed(AddonManagerWin::TitleColumn);
    // The first press sorts by Title and the second turns the order round, so that both the column
    // and the direction differ from a plain first sort.
    manager->addonlist_HeaderPressed(AddonManagerWin::TitleColumn); // descending
    qtView.saveLayout();

    // A second view with its own logic stands in for the next start of the program. Nothing but
    // the saved file links it to the first one.
    QtAddonManagerWinView again;
    AddonManagerWin logic(again, views);
    logic.Open();
    // Comes after the logic is attached and opened, because the saved sort order has to reach the
    // logic, which is where it is checked below.
    again.restoreLayout();
    EXPECT_EQ(again.size(), QSize(1100, 600));
    EXPECT_EQ(again.addonlist->columnWidth(AddonManagerWin::TitleColumn), 222);
    EXPECT_EQ(logic.sortColumn(), AddonManagerWin::TitleColumn);
    EXPECT_FALSE(logic.sortAscending());
    // Leaves no layout behind for tests that open the view later.
    QFile::remove(QtAddonManagerWinView::layoutFile());
}

TEST_F(QtAddonManagerWinViewTest, StatusColoursComeFromTheDarkPalette) {
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::AlternateBase, QColor(42, 42, 42));
    dark.setColor(QPalette::Text, QColor(224, 224, 224));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    // The list gets the palette before the window opens, and the view gets it again afterwards,
    // which covers a change while the window is in use.
    qtView.addonlist->setPalette(dark);
    openAndShow();
    qtView.setPalette(dark); // a palette change reaches the logic
    EXPECT_EQ(manager->listPalette().base, QColor(30, 30, 30).rgba());
    // Row 1 is an odd row, so it takes the plain Base colour and not the alternate one.
    EXPECT_EQ(manager->addonlist_CellBackgroundPaint(1, 2).color, QColor(30, 30, 30).rgba());
    for (qint32 r = 0; r < manager->rows().rowCount(); ++r) {
        for (int column = AddonManagerWin::LumoraColumn; column <= AddonManagerWin::DisabledColumn; ++column) {
            // Goes through the status columns from Lumora to Disabled on every row, so the text is
            // measured on both stripe colours. Hues chosen for a light list must be adjusted to
            // reach the minimum here.
            EXPECT_GE(ContrastColors::contrastRatio(manager->addonlist_CellTextPaint(r, column).color,
                                                    manager->rowBackground(r)),
                      ContrastColors::textMinimum);
        }
    }
}

TEST_F(QtAddonManagerWinViewTest, TheInstallChooserTakesAFolderOrAZip) {
    QDir().mkpath(env.root() + QStringLiteral("/dl/Folder"));
    // The file stays empty, so the chooser can accept it only by its name and not by its content.
    QFile zip(env.root() + QStringLiteral("/dl/addon.zip"));
    ASSERT_TRUE(zip.open(QIODevice::WriteOnly));
    zip.close();
    QFile other(env.root() + QStringLiteral("/dl/notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    const QString folder = env.root() + QStringLiteral("/dl");
    struct Case {
        const char* selected;
        bool accepted;
    };
    // The three cases are an archive with the allowed ending, a plain folder, and a file with
    // another ending, which must be refused.
    for (const Case& c : {Case{"addon.zip", true}, Case{"Folder", true}, Case{"notes.txt", false}}) {
        SCOPED_TRACE(c.selected);
        // A new dialog for each case, so that the result of one accept() cannot carry over to the
        // next.
        FolderOrFileDialog dialog(nullptr, QStringLiteral("Choose"), folder, {QStringLiteral(".zip")});
        EXPECT_EQ(QDir(dialog.directory()).absolutePath(), QDir(folder).absolutePath());
        dialog.selectFile(folder + u'/' + QLatin1String(c.selected));
        dialog.accept();
        // A refused choice leaves the result as it was, which for a new dialog is not Accepted.
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(dialog.chosen(), QFileInfo(folder + u'/' + QLatin1String(c.selected)).absoluteFilePath());
        }
    }
}

} // namespace
