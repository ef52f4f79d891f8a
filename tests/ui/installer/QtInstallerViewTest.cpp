// The installer's Qt view, offscreen: its controls, and that it shows the logic's rows as they change.
#include "windows/installer/InstallerFixture.h"

#include <functional>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>

#include "core/LumoraContext.h"
#include "core/UsefulFunctions.h"
#include "layout/UpdateRun.h"
#include "platform/Platform.h"
#include "support/QtPrinters.h"
#include "ui/QtPrompter.h"
#include "ui/installer/InstallerListbox.h"
#include "ui/installer/QtInstallerView.h"

namespace {

// Tests run the inherited installer logic against a real Qt view, so a check compares two sides:
// what the logic's rows hold and what the tree items show. The view is a member of this derived
// class and is therefore destroyed before the members inherited from InstallerTest.
class QtInstallerViewTest : public InstallerTest {
protected:
    // An override replaces the inherited SetUp, so that one has to be called explicitly, and
    // first: the distribution and the view are added to what it has prepared.
    void SetUp() override {
        InstallerTest::SetUp();
        addStandardDistribution();
        useView(qtView);
    }
    // Waits until the window is exposed, because the visual rectangles and the grabbed pixels used
    // later need a laid-out window. A failed ASSERT leaves only this helper, not the test that
    // called it.
    void openAndShow() {
        installer->Open();
        qtView.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&qtView));
    }
    /// The texts of the view's items in the order shown.
    QStringList shownTexts() const {
        // Walks the flat row numbers, not the tree levels, so children of an opened row follow
        // their parent in the list just as they do on the screen.
        QStringList texts;
        for (qint32 r = 0; r < qtView.rowCount(); ++r)
            texts.append(qtView.itemOfRow(r)->text(0));
        return texts;
    }
    /// The view shows what the logic holds, row for row.
    void expectShown() const {
        // The counts must agree before the loop starts: it runs over the view's rows and uses the
        // same index on the logic's rows, which would be out of range if the logic held fewer.
        ASSERT_EQ(qtView.rowCount(), installer->rows().rowCount());
        EXPECT_EQ(shownTexts(), rowTexts());
        for (qint32 r = 0; r < qtView.rowCount(); ++r) {
            const InstallerList::Row& data = installer->rows().row(r);
            const QTreeWidgetItem* item = qtView.itemOfRow(r);
            SCOPED_TRACE(qPrintable(data.text));
            // The mapping has to work in both directions: the item found for row r must lead back
            // to r, also when it is a child deep in the tree.
            EXPECT_EQ(qtView.installList->rowOf(item), r);
            EXPECT_EQ(item->checkState(0) == Qt::Checked, data.check0);
            // An item without a box answers Unchecked from checkState(), just like an empty box.
            // Whether the role holds a value at all is what tells the two apart.
            EXPECT_EQ(item->data(2, Qt::CheckStateRole).isValid(), data.hasBox2);
            if (data.hasBox2) {
                EXPECT_EQ(item->checkState(2) == Qt::Checked, data.check2);
            }
            EXPECT_EQ(item->checkState(3) == Qt::Checked, data.check3);
            EXPECT_EQ(item->isExpanded(), data.open);
            // If the stored variant held another type, value() would return a default-constructed
            // tag, so a wrong type shows up as differing fields below and not as a crash.
            const ListCellTagInfo tag = item->data(0, Qt::UserRole).value<ListCellTagInfo>();
            EXPECT_EQ(tag.addon, data.tag.addon);
            EXPECT_EQ(tag.parentOffset, data.tag.parentOffset);
        }
    }
    // Looks the item up again at each call. Do not keep the pointer over a collapse or a rebuild,
    // since collapsing a row removes its child items. The text must belong to a shown row, because
    // rowOf gives -1 for others.
    QTreeWidgetItem* item(const char* text) const { return qtView.itemOfRow(rowOf(text)); }
    // Asks the style where it draws the box instead of assuming an offset, so the click hits under
    // different styles. The target's parents must be open, since a hidden item has an empty
    // rectangle. The click goes to the viewport, which is where an item view receives its mouse
    // events and what visualRect's coordinates refer to.
    void clickCheckBox(QTreeWidgetItem* target, int column) {
        QStyleOptionViewItem option;
        option.initFrom(qtView.installList);
        option.rect = qtView.installList->visualRect(qtView.installList->indexFromItem(target, column));
        // Without this feature flag the style reserves no room for a check indicator and the
        // rectangle asked for next would be empty.
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect check = qtView.installList->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option,
                                                                        qtView.installList);
        QTest::mouseClick(qtView.installList->viewport(), Qt::LeftButton, Qt::NoModifier, check.center());
    }

    QtInstallerView qtView;
};

TEST_F(QtInstallerViewTest, HasTheWindowsControls) {
    EXPECT_EQ(qtView.windowTitle(), QStringLiteral("Lumora Installer"));
    ASSERT_EQ(qtView.installList->columnCount(), 4);
    const char* headings[] = {"AddOn", "Dep", "ID", "NU"};
    const int widths[] = {320, 35, 30, 45};
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(qtView.installList->headerItem()->text(column), QString::fromLatin1(headings[column]));
        EXPECT_EQ(qtView.installList->columnWidth(column), widths[column]);
        EXPECT_EQ(qtView.installList->headerItem()->toolTip(column),
                  QStringLiteral("ID = Install Addon In Disabled folder\nNU = Never Update Addon file"));
    }
    EXPECT_EQ(qtView.StaticText1->text(), QStringLiteral("ID = Install Addon In Disabled folder\nNU = Never Update "
                                                         "Addon file\nGreyed out = No change"));
    EXPECT_EQ(qtView.checkall->text(), QStringLiteral("Check All"));
    EXPECT_EQ(qtView.uncheck->text(), QStringLiteral("Uncheck All"));
    EXPECT_EQ(qtView.dontshow->text(), QStringLiteral("Don't Show this window again"));
    EXPECT_EQ(qtView.showonlychanged->text(), QStringLiteral("Show Only Changed files"));

    // Has to be set before opening, as the button captions expected below are those for an
    // installed Lumora.
    LumoraContext::current().lumoraInstalled = true;
    openAndShow();
    EXPECT_EQ(qtView.install->text(), QStringLiteral("Continue Update"));
    EXPECT_EQ(qtView.abort->text(), QStringLiteral("Abort Update"));
    EXPECT_FALSE(qtView.showonlychanged->isChecked());
    EXPECT_FALSE(qtView.dontshow->isChecked());
    // The list is wide enough for its columns.
    EXPECT_GE(qtView.installList->viewport()->width(), 320 + 35 + 30 + 45);
    // Rows are high enough for the information symbol.
    EXPECT_GE(qtView.installList->visualItemRect(item("Alpha")).height(), 18);
}

TEST_F(QtInstallerViewTest, ShowsTheRowsAndFollowsTheirChanges) {
    openAndShow();
    expectShown();
    EXPECT_FALSE(item("Lumora.txt")->data(2, Qt::CheckStateRole).isValid());

    // Opening rows as the user does: the logic adds the children, both keep the same order.
    item("Alpha")->setExpanded(true);
    // The order of these calls matters: a row exists only once its parent has been opened, so a
    // lookup has to come after the expansion that adds it.
    item("Media")->setExpanded(true);
    item("New")->setExpanded(true);
    expectShown();
    EXPECT_EQ(item("sound.ogg")->parent(), item("Media"));

    // A click into a box reaches the logic, and what it changes elsewhere shows at once.
    clickCheckBox(item("sound.ogg"), 0);
    // The box was ticked, so one click clears it. The effect runs upwards as well: with one file
    // left out, neither its folder nor its addon counts as fully ticked.
    EXPECT_FALSE(row("sound.ogg").node()->install);
    EXPECT_EQ(item("Media")->checkState(0), Qt::Unchecked);
    EXPECT_EQ(item("Alpha")->checkState(0), Qt::Unchecked);
    // An unchanged file's box cannot be ticked.
    clickCheckBox(item("icon.tga"), 0);
    EXPECT_EQ(item("icon.tga")->checkState(0), Qt::Unchecked);
    expectShown();

    QTest::mouseClick(qtView.uncheck, Qt::LeftButton);
    EXPECT_EQ(item("New")->checkState(0), Qt::Unchecked);
    EXPECT_EQ(item("New.lua")->checkState(0), Qt::Unchecked);
    QTest::mouseClick(qtView.checkall, Qt::LeftButton);
    EXPECT_EQ(item("Zeta")->checkState(0), Qt::Checked);
    expectShown();

    item("Alpha")->setExpanded(false);
    // Closing a row takes its children out of the tree and does not just hide them, which keeps
    // the view's row count equal to the logic's.
    EXPECT_EQ(item("Alpha")->childCount(), 0);
    expectShown();

    // Rebuilt by the option box, in the logic's order again.
    qtView.showonlychanged->setChecked(true);
    // Beta is not among the changed rows, so the filter drops it and rowOf answers -1.
    EXPECT_EQ(rowOf("Beta"), -1);
    expectShown();
    qtView.showonlychanged->setChecked(false);
    expectShown();
}

TEST_F(QtInstallerViewTest, SelectionAndHelpTagReachTheLogic) {
    openAndShow();
    qtView.installList->setCurrentItem(item("Zeta"));
    EXPECT_EQ(installer->selectedRow(), rowOf("Zeta"));
    EXPECT_TRUE(row("Zeta").node()->selected);
    // A row opened above the selection keeps it on the same row.
    item("Alpha")->setExpanded(true);
    // The index itself changes here: had Alpha two children, Zeta would move down by two rows. The
    // logic's selected row and the view's current item must both move along with it.
    EXPECT_EQ(installer->selectedRow(), rowOf("Zeta"));
    EXPECT_EQ(qtView.installList->currentItem(), item("Zeta"));

    // The move event is built by hand and sent straight to the viewport. sendEvent delivers it
    // before returning, so the help tag can be read right away, and it takes no ownership of the
    // event on the stack.
    const QPoint over = qtView.installList->visualItemRect(item("Both (AddOn Folder)")).center();
    QMouseEvent move(QEvent::MouseMove, over, qtView.installList->viewport()->mapToGlobal(over), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(qtView.installList->viewport(), &move);
    EXPECT_EQ(qtView.helpTag(),
              QStringLiteral("Both:\nTwice\n\nThis Addon Exists in Both the Addon and DisabledAddon folder."));
}

TEST_F(QtInstallerViewTest, PaintsTheRowColoursAndTheInformationSymbol) {
    // Opaque green in ARGB order, set before opening. The last check expects it back as 0x00FF00,
    // once the alpha byte is masked off.
    LumoraContext::current().selectedColor = 0xFF00FF00u;
    openAndShow();
    const QImage image = qtView.installList->viewport()->grab().toImage();
    // The grabbed image is measured in device pixels while the rectangles are in logical ones.
    // With a ratio of 2, the point (10, 5) is read at (20, 10).
    const qreal ratio = image.devicePixelRatio();
    auto pixel = [&](int x, int y) {
        return image.pixelColor(QPoint(int(x * ratio), int(y * ratio))).rgb() & 0xFFFFFFu;
    };
    const int depLeft = qtView.installList->header()->sectionViewportPosition(1);
    const int nuLeft = qtView.installList->header()->sectionViewportPosition(3);
    for (const char* name : {"Alpha", "Beta", "Lumora.txt", "New"}) {
        SCOPED_TRACE(name);
        const qint32 r = rowOf(name);
        const QRect rect = qtView.installList->visualItemRect(item(name));
        // The stripes follow the row number among the shown rows: even rows are tinted and odd
        // ones white. Both reads below stay one pixel inside the row, away from its neighbour's
        // colour.
        const quint32 rowColor = r % 2 == 0 ? 0xEDF3FEu : 0xFFFFFFu;
        EXPECT_EQ(pixel(nuLeft + 1, rect.top() + 1), rowColor);
        // The indentation is filled as well.
        EXPECT_EQ(pixel(1, rect.top() + 1), rowColor);
        // A point on the symbol's disc, beside its letter.
        const QPoint onDisc(depLeft + (35 - 18) / 2 + 4, rect.top() + 9);
        // The symbol is 18 pixels wide in a 35-pixel column, so it starts at (35 - 18) / 2 = 8 and
        // the point read lies at 12, half-way down the symbol. Rows without an ID box are the
        // top-level files, and there the plain row colour must remain.
        if (row(name).hasBox2) {
            EXPECT_NE(pixel(onDisc.x(), onDisc.y()), rowColor);
        } else {
            EXPECT_EQ(pixel(onDisc.x(), onDisc.y()), rowColor);
        }
    }
    // A selected addon's Dep cell takes the selection colour around the symbol.
    qtView.installList->setCurrentItem(item("Beta"));
    // A second grab is needed because the first one is a snapshot from before the selection. The
    // pixel helper is bound to that older image, so the colour is read here without it.
    const QImage selected = qtView.installList->viewport()->grab().toImage();
    const QRect beta = qtView.installList->visualItemRect(item("Beta"));
    EXPECT_EQ(selected.pixelColor(QPoint(int((depLeft + 1) * ratio), int((beta.top() + 1) * ratio))).rgb() & 0xFFFFFFu,
              0x00FF00u);
}

TEST_F(QtInstallerViewTest, ButtonsCloseTheWindowAndReportIt) {
    openAndShow();
    EXPECT_EQ(LumoraContext::current().programState, 1);
    // Continuing closes the window too, so the two buttons differ in what they leave behind: here
    // the abort flag stays false and there are files to change.
    QTest::mouseClick(qtView.install, Qt::LeftButton);
    EXPECT_FALSE(qtView.isVisible());
    EXPECT_EQ(LumoraContext::current().programState, 0);
    EXPECT_FALSE(installAborted);
    EXPECT_FALSE(fetcher.ChangedFiles.isEmpty());

    openAndShow();
    QTest::mouseClick(qtView.abort, Qt::LeftButton);
    EXPECT_FALSE(qtView.isVisible());
    EXPECT_TRUE(installAborted);
    EXPECT_EQ(LumoraContext::current().programState, 0);

    // Closing it from outside (the handler of unhandled errors) installs nothing either.
    openAndShow();
    // This goes through the logic and not through a button, and must still clear the program state
    // and count as an abort.
    installer->closeWindow();
    EXPECT_FALSE(qtView.isVisible());
    EXPECT_TRUE(installAborted);
    EXPECT_EQ(LumoraContext::current().programState, 0);
}

TEST_F(QtInstallerViewTest, EscapeAndTheCloseBoxAbortAsTheAbortButtonDoes) {
    // Starts with three known files in the list, so that a way of leaving which altered the list
    // would be noticed by the comparison with the copy taken next.
    fetcher.ChangedFiles = UpdateRun::of(LumoraContext::current()).fileList.mid(0, 3);
    const LumoraFileList before = fetcher.ChangedFiles;
    struct Case {
        const char* name;
        std::function<void(QtInstallerView&)> leave;
    };
    const Case cases[] = {
        {"Escape in the list",
         [](QtInstallerView& v) {
             QTest::keyClick(v.installList, Qt::Key_Escape);
         }},
        {"Escape on the continue button",
         [](QtInstallerView& v) {
             QTest::keyClick(v.install, Qt::Key_Escape);
         }},
        {"the close box",
         [](QtInstallerView& v) {
             v.close();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset in each round, so that the true value expected at the end comes from this way of
        // leaving and not from the one before.
        installAborted = false;
        bool left = false;
        bool forced = false;
        // Opening lets events run before the window is shown: act once it is.
        QTimer user;
        // showModal blocks, so the user's action has to come from a timer inside its event loop.
        // The timer repeats until the window is visible, and the flag keeps later ticks from
        // acting a second time.
        QObject::connect(&user, &QTimer::timeout, &qtView, [&] {
            if (!qtView.isVisible() || left)
                return;
            left = true;
            c.leave(qtView);
        });
        user.start(10);
        // Should the window stay open, the test still ends.
        QTimer guard;
        // Fires once after ten seconds and notes whether it had to close the window itself, so a
        // way of leaving that does nothing fails the test instead of hanging it.
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &qtView, [&] {
            forced = qtView.isVisible();
            qtView.closeWindow();
        });
        guard.start(10000);
        installer->showModal();
        EXPECT_TRUE(left);
        EXPECT_FALSE(forced);
        EXPECT_FALSE(qtView.isVisible());
        EXPECT_TRUE(installAborted);
        EXPECT_EQ(fetcher.ChangedFiles, before);
        EXPECT_EQ(LumoraContext::current().programState, 0);
    }
}

TEST_F(QtInstallerViewTest, LeavingTheQuestionOfAnIdBoxWithoutAButtonKeepsTheAddonEnabled) {
    // The real dialogs: Beta requires Alpha, so ticking Alpha's ID box asks first.
    QtPrompter dialogs;
    LumoraContext::current().platform.setPrompter(&dialogs);
    // Puts the scripted prompter back even when an ASSERT returns early. It is declared after the
    // real dialogs and so destroyed before them, which means the platform is not left pointing at
    // a destroyed prompter.
    struct Restore {
        Prompter& scripted;
        ~Restore() { LumoraContext::current().platform.setPrompter(&scripted); }
    } restore{env.prompter};
    openAndShow();
    struct Case {
        const char* name;
        std::function<void(QWidget&)> leave;
    };
    const Case cases[] = {
        {"Escape",
         [](QWidget& box) {
             QTest::keyClick(box.focusWidget() ? box.focusWidget() : &box, Qt::Key_Escape);
         }},
        {"the close box",
         [](QWidget& box) {
             box.close();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList asked;
        QTimer user;
        // The click on the ID box does not return until the question is answered, so the answer
        // comes from this timer, run by the message box's own event loop. The text is noted before
        // leaving, and a question asked twice would be counted twice.
        QObject::connect(&user, &QTimer::timeout, &qtView, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            asked.append(box->text());
            c.leave(*box);
        });
        user.start(10);
        // A question nobody could leave still ends the test.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &qtView, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->hide();
        });
        guard.start(10000);
        clickCheckBox(item("Alpha"), 2);
        user.stop();
        // A single-shot timer is inactive once it has fired, so an active one proves that the
        // question was left by the case's own action.
        EXPECT_TRUE(guard.isActive());
        // Must stop the round when nothing was asked, because first() on an empty list is not
        // allowed.
        ASSERT_EQ(asked.size(), 1) << asked.join(u'|').toStdString();
        EXPECT_TRUE(asked.first().startsWith(QStringLiteral("The AddOn Alpha"))) << asked.first().toStdString();
        EXPECT_EQ(item("Alpha")->checkState(2), Qt::Unchecked);
        EXPECT_FALSE(row("Alpha").node()->disabled);
        EXPECT_FALSE(row("Beta").node()->disabled);
        expectShown();
    }
}

// What a screen reader is told of each cell, and where Tab goes.
TEST_F(QtInstallerViewTest, EveryBoxHasAnAccessibleNameAndTabFollowsTheVisualOrder) {
    openAndShow();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(qtView.installList);
    ASSERT_NE(list, nullptr);
    QAccessibleTableInterface* table = list->tableInterface();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->columnCount(), 4);
    ASSERT_GT(table->rowCount(), 0);
    QStringList names;
    for (int r = 0; r < table->rowCount(); ++r) {
        for (int c = 0; c < table->columnCount(); ++c) {
            QAccessibleInterface* cell = table->cellAt(r, c);
            ASSERT_NE(cell, nullptr);
            const QString name = cell->text(QAccessible::Name);
            names.append(name);
            // Cells without a box may have an empty name, but a box without one could not be told
            // apart by a screen reader.
            if (cell->state().checkable) {
                EXPECT_FALSE(name.isEmpty()) << "row " << r << " column " << c;
            }
        }
    }
    for (const char* expected : {"Install Alpha", "Information on Alpha", "Install Alpha in the disabled folder",
                                 "Never update Alpha", "Install Lumora.txt", "Never update Lumora.txt"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(expected))) << expected << "\n"
                                                                   << names.join(u'|').toStdString();
    // A top-level file has no ID box and no information symbol, so nothing to name there.
    EXPECT_FALSE(names.contains(QStringLiteral("Install Lumora.txt in the disabled folder")));

    qtView.activateWindow();
    // Without an active window there is no focus widget, and the key clicks below would have no
    // target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&qtView));
    qtView.installList->setFocus();
    QStringList visited;
    for (int i = 0; i < 7; ++i) {
        // The key goes to whichever widget has the focus at that moment, so the loop walks the
        // whole chain: six other stops, and the seventh Tab returns to the list.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
    }
    EXPECT_EQ(visited, QStringList({QStringLiteral("showonlychanged"), QStringLiteral("dontshow"),
                                    QStringLiteral("checkall"), QStringLiteral("uncheck"), QStringLiteral("abort"),
                                    QStringLiteral("install"), QStringLiteral("installList")}));
    // The order is the one on the screen: the options lie left of the buttons, each column top to bottom.
    EXPECT_LT(qtView.showonlychanged->geometry().top(), qtView.dontshow->geometry().top());
    // geometry() is relative to a widget's own parent and compares only siblings. mapTo brings
    // both positions into the window's coordinates first.
    EXPECT_LT(qtView.dontshow->mapTo(&qtView, QPoint()).x(), qtView.checkall->mapTo(&qtView, QPoint()).x());
    EXPECT_LT(qtView.checkall->geometry().left(), qtView.uncheck->geometry().left());
    EXPECT_LT(qtView.uncheck->geometry().top(), qtView.abort->geometry().top());
    EXPECT_LT(qtView.abort->geometry().left(), qtView.install->geometry().left());
}

} // namespace
