// The Qt views of the configuration window, the restore window and the replace prompt, offscreen: their
// controls, that clicks reach the logic, that they show the logic's rows, and that no caption is clipped
// under a larger font.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidgetItem>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "layout/LumraFunctions.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"
#include "ui/QtViewFactory.h"
#include "ui/config/QtConfigWindowView.h"
#include "ui/installer/InstallerListbox.h"
#include "ui/restore/QtRestoreCleanWinView.h"
#include "ui/restore/QtRestoreReplaceWinView.h"
#include "windows/config/ConfigWindow.h"
#include "windows/restore/RestoreCleanWin.h"
#include "windows/restore/RestoreReplaceWin.h"

using C = ConfigWindowView::Control;

namespace {

// A click on a box's own caption (a box stretched by its layout takes clicks only there).
void clickBox(QCheckBox* box) {
    // The point lies 8 pixels from the left edge and half way down, so it hits the tick mark or
    // the start of the caption however wide the box is. Without it QTest would click the centre,
    // which can fall on the empty stretch beside the caption.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

// Finds a widget by object name at any depth below parent. The type has to match too, so the right
// name on another class counts as a miss. A miss records a failure with the name and returns null;
// it does not end the test.
template <class T> T* child(QWidget& parent, const char* name) {
    T* widget = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Every button, box and label of the window shows its whole caption at the size the layout gave it.
void expectNothingClipped(QWidget& window, QTabWidget* tabs) {
    // Without tabs the body runs once, on the window as it stands. With tabs each page is brought
    // to the front first, because widgets on a page behind are not visible and would be skipped.
    for (int tab = 0; tab < (tabs ? tabs->count() : 1); ++tab) {
        if (tabs)
            tabs->setCurrentIndex(tab);
        // Pending layout and show events have to run first, or the sizes read below could be those
        // from before the page or window size changed.
        QApplication::processEvents();
        for (QWidget* widget : window.findChildren<QWidget*>()) {
            if (!widget->isVisible() || !(qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLabel*>(widget)))
                continue;
            const auto* label = qobject_cast<QLabel*>(widget);
            // A wrapping label trades width for height, so comparing it with a single preferred
            // size would say nothing about clipping.
            if (label && label->wordWrap())
                continue;
            SCOPED_TRACE(widget->objectName().toStdString());
            // For a label the larger of its two hints counts in each direction. For a button
            // QSize() is -1 by -1, which leaves the minimum hint unchanged in expandedTo.
            const QSize needed = widget->minimumSizeHint().expandedTo(label ? label->sizeHint() : QSize());
            EXPECT_GE(widget->width(), needed.width());
            EXPECT_GE(widget->height(), needed.height());
        }
    }
}

// Gives each test a fresh environment whose game folder is already stored as the WoW folder in the
// shared context. The folder is made before its path is stored, and both happen before a test
// builds a window, so the configuration window has a path to show.
class QtConfigViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.makeGameFolder();
        LumraFunctions::StoreWowFolder(LumoraContext::current(), env.game());
    }
    TestEnvironment env;
    QtViewFactory views{nullptr};
};

// One window goes through all the steps, and each step starts from what the one before it left:
// the page in front, the ticked boxes and the text in the server field. Moving a block therefore
// means setting up its page again.
TEST_F(QtConfigViewsTest, TheConfigurationWindowHasItsTabsAndControlsAndReportsClicks) {
    QtConfigWindowView view;
    ConfigWindow window(view, views, *env.prefs);
    window.Open();
    view.show();
    // The visibility checks and clicks below need a window that is really shown, so the test ends
    // here if that does not happen in time.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Lumora Configuration"));
    EXPECT_GE(view.width(), 450);
    EXPECT_GE(view.height(), 480);
    QStringList tabs;
    for (int i = 0; i < view.PrefsPanel->count(); ++i)
        tabs.append(view.PrefsPanel->tabText(i));
    // The order matters further down, where pages are chosen by index: 1 is Lumora 2, 2 is WoW and
    // 4 is Advanced.
    EXPECT_EQ(tabs, (QStringList{QStringLiteral("Lumora"), QStringLiteral("Lumora 2"), QStringLiteral("WoW"),
                                 QStringLiteral("Lorekeep"), QStringLiteral("Advanced")}));
    EXPECT_TRUE(view.ok->isDefault());
    EXPECT_EQ(child<QGroupBox>(view, "GroupBox1")->title(), QStringLiteral("Select Lumora Distribution"));
    EXPECT_EQ(child<QLineEdit>(view, "pass")->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(child<QLineEdit>(view, "WoWAppPath")->isEnabled());
    EXPECT_EQ(child<QLineEdit>(view, "WoWAppPath")->text(), env.gamePath());
    // A path longer than the field keeps the game folder's own name in view and shows whole on hovering.
    EXPECT_EQ(child<QLineEdit>(view, "WoWAppPath")->cursorPosition(), env.gamePath().size());
    EXPECT_EQ(child<QLineEdit>(view, "WoWAppPath")->toolTip(), env.gamePath());
    EXPECT_TRUE(
        child<QCheckBox>(view, "updatenumcheck")->toolTip().startsWith(QStringLiteral("This controls how often")));
    EXPECT_EQ(child<QComboBox>(view, "PopupMenu1")->count(), 6);

    // A click on keepclean goes to the logic: the warning, and the cleaning options become usable.
    QCheckBox* keepclean = child<QCheckBox>(view, "keepclean");
    QGroupBox* cleanoptions = child<QGroupBox>(view, "cleanoptions");
    // The group starts disabled, so that its being enabled after the click can only come from the
    // logic's answer to that click.
    EXPECT_FALSE(cleanoptions->isEnabled());
    clickBox(keepclean);
    EXPECT_TRUE(cleanoptions->isEnabled());
    // The whole list is compared, so a second message would fail the test just as a missing one
    // would.
    EXPECT_EQ(env.prompter.messages, QStringList{ConfigWindow::keepCleanWarning()});
    // The page is brought to the front and laid out before the click, since clickBox works from
    // the height the box has at that moment.
    view.PrefsPanel->setCurrentIndex(4);
    QApplication::processEvents();
    QCheckBox* advanced = child<QCheckBox>(view, "advancedfeatures");
    clickBox(advanced);
    EXPECT_TRUE(child<QGroupBox>(view, "advancedgroup")->isEnabled());
    // A box inside a disabled group keeps its own flag.
    clickBox(advanced);
    EXPECT_TRUE(view.isEnabled(C::updatenumcheck));
    // QWidget::isEnabled is also false when an enclosing widget is disabled. The view's own
    // isEnabled gives the flag of the control itself, which is why the two answers differ here.
    EXPECT_FALSE(child<QCheckBox>(view, "updatenumcheck")->isEnabled());

    // The snapshot limits show what an update keeps to and follow their box, the words around them too.
    view.PrefsPanel->setCurrentIndex(1);
    QApplication::processEvents();
    QCheckBox* snapshots = child<QCheckBox>(view, "snapshots");
    EXPECT_TRUE(snapshots->isChecked());
    // Neither this test nor SetUp stores a limit, so 10 and 500 are what the window shows without
    // one.
    EXPECT_EQ(child<QLineEdit>(view, "snapshotcount")->text(), QStringLiteral("10"));
    EXPECT_EQ(child<QLineEdit>(view, "snapshotmaxsize")->text(), QStringLiteral("500"));
    clickBox(snapshots);
    EXPECT_FALSE(child<QLineEdit>(view, "snapshotcount")->isEnabled());
    EXPECT_FALSE(child<QLabel>(view, "snapshotmaxsizeUnit")->isEnabled());
    clickBox(snapshots);
    EXPECT_TRUE(child<QLabel>(view, "snapshotcountLabel")->isEnabled());

    // A server that cannot be stored brings its tab to the front; Ok then keeps the window open.
    view.PrefsPanel->setCurrentIndex(2);
    child<QLineEdit>(view, "updateserver")->setText(QStringLiteral("my host"));
    QTest::mouseClick(view.ok, Qt::LeftButton);
    EXPECT_TRUE(view.isVisible());
    // Page 2 was in front before the click, so index 0 shows that the refused server name caused
    // the switch.
    EXPECT_EQ(view.PrefsPanel->currentIndex(), 0);
    child<QLineEdit>(view, "updateserver")->setText(QStringLiteral("updates.example.org"));
    QTest::mouseClick(view.ok, Qt::LeftButton);
    EXPECT_FALSE(view.isVisible());
    EXPECT_FALSE(window.isOpen());
    QString stored;
    // Reads the preference back from the store rather than from the field, which shows that the
    // second Ok wrote the corrected name.
    EXPECT_TRUE(env.prefs->GetPref(QStringLiteral("UpdateServer"), stored));
    EXPECT_EQ(stored, QStringLiteral("updates.example.org"));
    EXPECT_EQ(LumoraContext::current().programState, 0);
}

// The tick on keepclean reaches the logic at once, as the test above shows, but a tick alone
// stores nothing: after Escape GetPref still finds no KeepClean.
TEST_F(QtConfigViewsTest, EscapeClosesTheConfigurationWindowWithoutSaving) {
    QtConfigWindowView view;
    ConfigWindow window(view, views, *env.prefs);
    window.Open();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    clickBox(child<QCheckBox>(view, "keepclean"));
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_FALSE(view.isVisible());
    EXPECT_FALSE(window.isOpen());
    QString stored;
    EXPECT_FALSE(env.prefs->GetPref(QStringLiteral("KeepClean"), stored));
}

TEST_F(QtConfigViewsTest, UnderALargerFontNoCaptionIsClipped) {
    const QFont before = QApplication::font();
    // Each round sets the application font before its windows are built, so they are laid out for
    // that size from the start. The inner blocks destroy each window before the next is made and
    // before the font changes again.
    for (const int points : {9, 12, 16}) {
        SCOPED_TRACE(points);
        QFont font = before;
        font.setPointSize(points);
        QApplication::setFont(font);
        {
            QtConfigWindowView view;
            ConfigWindow window(view, views, *env.prefs);
            window.Open();
            view.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
            expectNothingClipped(view, view.PrefsPanel);
            // Shrinking the window is held at what the captions need.
            view.resize(200, 200);
            QApplication::processEvents();
            expectNothingClipped(view, view.PrefsPanel);
        }
        {
            // The legend, the buttons and the progress line that shows while restoring.
            QtRestoreCleanWinView restore;
            // No logic stands behind this view, so the state it has while restoring is set by
            // hand. Hidden widgets are passed over by expectNothingClipped, and the progress line
            // would go unchecked.
            restore.setControlVisible(RestoreCleanWinView::Control::ProgressWheel1, true);
            restore.setControlVisible(RestoreCleanWinView::Control::progress, true);
            restore.setProgressText(QStringLiteral("Restoring SomeRatherLongAddonName_Classic"));
            restore.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&restore));
            expectNothingClipped(restore, nullptr);
        }
        {
            QtRestoreReplaceWinView prompt;
            prompt.setMessage(RestoreReplaceWin::MessageText(QStringLiteral("SomeRatherLongAddonName_Classic")));
            prompt.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&prompt));
            expectNothingClipped(prompt, nullptr);
        }
    }
    // The font belongs to the application and outlives this test; left at 16 points it would
    // change the size of windows in later tests.
    QApplication::setFont(before);
}

TEST_F(QtConfigViewsTest, TheRestoreWindowShowsTheLogicsRowsAndReportsTheBoxes) {
    // These three files make two top rows: X at row 0 from AddOns and Y at row 1 from
    // DisabledAddOns. X holds a file and a folder, which gives it two child rows once it is
    // opened.
    env.writeGameFile(QStringLiteral("Interface\\Cleaned Addons\\AddOns\\X\\X.toc"), "x");
    env.writeGameFile(QStringLiteral("Interface\\Cleaned Addons\\AddOns\\X\\Sub\\a.lua"), "a");
    env.writeGameFile(QStringLiteral("Interface\\Cleaned Addons\\DisabledAddOns\\Y\\Y.toc"), "y");
    QtRestoreCleanWinView view;
    RestoreCleanWin window(view, views);
    ASSERT_TRUE(window.Open());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Restore Cleaned AddOns"));
    EXPECT_TRUE(view.restore->isDefault());
    EXPECT_EQ(view.RestoreList->toolTip(), RestoreCleanWin::legendText());
    EXPECT_FALSE(view.ProgressWheel1->isVisible());
    // Columns 0 to 2 are shown and 3 to 7 hidden. Hidden does not mean empty: expectShown reads
    // the item number from column 3.
    for (int column = 0; column < 8; ++column)
        EXPECT_EQ(view.RestoreList->isColumnHidden(column), column > 2) << column;

    // Compares each row of the view with the logic's row at the same index, and is called again
    // after each change to prove that the two stay in step. The ASSERT leaves only this lambda,
    // not the test, but it keeps the loop from indexing past a shorter list.
    const auto expectShown = [&] {
        ASSERT_EQ(view.rowCount(), window.rows().size());
        for (qint32 r = 0; r < view.rowCount(); ++r) {
            const RestoreRow& data = window.rows().at(r);
            const QTreeWidgetItem* item = view.itemOfRow(r);
            SCOPED_TRACE(data.text.toStdString());
            EXPECT_EQ(item->text(0), data.text);
            EXPECT_EQ(view.RestoreList->rowOf(item), r);
            EXPECT_EQ(item->checkState(0) == Qt::Checked, data.check0);
            // An item without check state data in a column draws no box there, so isValid tells
            // whether the box exists, not whether it is ticked.
            EXPECT_EQ(item->data(1, Qt::CheckStateRole).isValid(), data.hasBox1);
            EXPECT_EQ(item->checkState(2) == Qt::Checked, data.check2);
            EXPECT_EQ(item->text(3), data.itemNumber);
        }
    };
    expectShown();
    EXPECT_EQ(view.itemOfRow(1)->checkState(1), Qt::Checked); // Y was disabled

    // Opening X adds its rows; ticking X's box ticks what is shown of it, and the record follows.
    view.itemOfRow(0)->setExpanded(true);
    expectShown();
    // X, its two children and Y: Y has moved from row 1 to row 3, so row numbers are good only
    // until the next row is opened or closed.
    ASSERT_EQ(view.rowCount(), 4);
    view.itemOfRow(0)->setCheckState(0, Qt::Checked);
    expectShown();
    // An item number joins the positions on the way down with commas: 0 is X itself and 0,1 one of
    // its children. The child was never clicked, so its tick came from X.
    EXPECT_TRUE(window.GetAddOnFile(QStringLiteral("0,1"))->Install);
    view.itemOfRow(2)->setCheckState(0, Qt::Unchecked);
    expectShown();
    // Unticking a single child has taken the tick off X as well.
    EXPECT_FALSE(window.GetAddOnFile(QStringLiteral("0"))->Install);
    // The even rows get the list's tint.
    EXPECT_EQ(QColor::fromRgba(window.RestoreList_CellBackgroundPaint(0, 0)), QColor(237, 243, 254));
    view.itemOfRow(0)->setExpanded(false);
    expectShown();
    // Closing X takes its children out of the count, so 4 goes back to 2.
    ASSERT_EQ(view.rowCount(), 2);

    QTest::mouseClick(view.cancel, Qt::LeftButton);
    EXPECT_FALSE(view.isVisible());
    EXPECT_EQ(LumoraContext::current().programState, 0);
}

TEST_F(QtConfigViewsTest, TheReplacePromptAnswersByItsButtonsAndEscapeIsCancel) {
    env.writeGameFile(QStringLiteral("Interface\\Cleaned Addons\\AddOns\\X\\X.toc"), "x");
    QtRestoreCleanWinView restoreView;
    RestoreCleanWin owner(restoreView, views);
    // Pairs the object name of a button with the answer its click must leave in MsgReturn. The
    // null name stands for pressing Escape, which has to give the same 1 as cancel.
    const std::pair<const char*, qint32> buttons[] = {{"replace", 3}, {"skip", 2}, {"cancel", 1}, {nullptr, 1}};
    for (const auto& [name, answer] : buttons) {
        SCOPED_TRACE(name ? name : "Escape");
        QtRestoreReplaceWinView prompt;
        RestoreReplaceWin logic(prompt, owner);
        // The owner is shared by all rounds, and 0 is none of the answers. Without the reset the
        // Escape round could pass on the 1 left by cancel.
        owner.MsgReturn = 0;
        logic.Open();
        prompt.setMessage(RestoreReplaceWin::MessageText(QStringLiteral("X")));
        prompt.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&prompt));
        // Open has set the state to 8, and the answer must bring it back to 0, as checked at the
        // end of the round.
        EXPECT_EQ(LumoraContext::current().programState, 8);
        EXPECT_EQ(prompt.message->text(), QStringLiteral("Do you wish to restore 'X' over the existing one?"));
        EXPECT_TRUE(prompt.replace->isDefault());
        if (name)
            QTest::mouseClick(child<QPushButton>(prompt, name), Qt::LeftButton);
        else
            QTest::keyClick(&prompt, Qt::Key_Escape);
        EXPECT_FALSE(prompt.isVisible());
        EXPECT_EQ(owner.MsgReturn, answer);
        EXPECT_EQ(LumoraContext::current().programState, 0);
    }
    // This prompt is neither opened nor shown, and no answer is given: the tick by itself has to
    // reach the owner.
    QtRestoreReplaceWinView prompt;
    RestoreReplaceWin logic(prompt, owner);
    clickBox(prompt.replaceall);
    EXPECT_TRUE(owner.replaceall);
}

} // namespace
