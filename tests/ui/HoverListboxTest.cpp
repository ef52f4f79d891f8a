/*
 * Checks how the list tracks the row under the pointer, and that it signals and redraws only when
 * that row changes. Mouse and leave events are mostly sent straight to the widgets, so the outcome
 * does not depend on a real pointer. Two signal spies and a recording subclass then show which
 * signals were raised and which rows were redrawn, in order.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "ui/HoverListbox.h"

namespace {

// Makes the protected last hovered row readable and notes each redraw request before passing it
// on, so the normal drawing still takes place.
class RecordingList : public HoverListbox {
public:
    qint32 lastHoverRow() const { return mLastHoverRow; }
    QList<qint32> redrawn;

protected:
    void redrawRow(const QModelIndex& index, qint32 row) override {
        redrawn.append(row);
        HoverListbox::redrawRow(index, row);
    }
};

class HoverListboxTest : public ::testing::Test {
protected:
    // A has two children but starts collapsed, so A to D are rows 0 to 3 until a test expands it.
    void SetUp() override {
        list.setColumnCount(2);
        for (const char* name : {"A", "B", "C", "D"}) {
            auto* item = new QTreeWidgetItem(&list, QStringList{QString::fromLatin1(name), QStringLiteral("x")});
            items.append(item);
        }
        for (const char* name : {"a1", "a2"})
            new QTreeWidgetItem(items[0], QStringList{QString::fromLatin1(name)});
        list.resize(300, 400);
        list.show();
        // Item rectangles are used as pointer targets, so the window has to be shown and laid out
        // first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    }

    QPoint centerOf(QTreeWidgetItem* item) const { return list.visualItemRect(item).center(); }
    void moveTo(const QPoint& point) {
        QMouseEvent move(QEvent::MouseMove, point, list.viewport()->mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &move);
    }
    // Goes to the list itself. A leave sent to its viewport means something else and has its own
    // test below.
    void leave() {
        QEvent leaveEvent(QEvent::Leave);
        QApplication::sendEvent(&list, &leaveEvent);
    }

    RecordingList list;
    QList<QTreeWidgetItem*> items;
    // The spies connect to the list while being constructed, so they must stay declared after it.
    QSignalSpy moves{&list, &HoverListbox::MouseMove};
    QSignalSpy exits{&list, &HoverListbox::MouseExit};
};

TEST_F(HoverListboxTest, MovingWithinARowRaisesNothingMore) {
    EXPECT_EQ(list.HoverRow(), -1);
    const QPoint b = centerOf(items[1]);
    moveTo(b);
    EXPECT_EQ(list.HoverRow(), 1);
    ASSERT_EQ(moves.count(), 1);
    EXPECT_EQ(moves.first(), (QList<QVariant>{b.x(), b.y()}));
    moveTo(b + QPoint(40, 2));
    moveTo(QPoint(list.viewport()->width() - 2, b.y())); // the second column is the same row
    EXPECT_EQ(moves.count(), 1);
    EXPECT_EQ(list.redrawn, QList<qint32>{1});
}

// bottom() is the last pixel line inside row 1 and the next one belongs to row 2, so a single
// pixel makes the difference. The row left is redrawn before the row entered.
TEST_F(HoverListboxTest, CrossingIntoTheNextRowRaisesExactlyOneAndRedrawsBoth) {
    moveTo(centerOf(items[1]));
    list.redrawn.clear();
    const QRect b = list.visualItemRect(items[1]);
    moveTo(QPoint(b.center().x(), b.bottom()));
    moveTo(QPoint(b.center().x(), b.bottom() + 1));
    EXPECT_EQ(list.HoverRow(), 2);
    EXPECT_EQ(list.lastHoverRow(), 1);
    EXPECT_EQ(moves.count(), 2);
    EXPECT_EQ(list.redrawn, (QList<qint32>{1, 2}));
}

// Moving off the rows counts as one change to -1 and redraws only the row left. Moving further
// through the empty area raises nothing.
TEST_F(HoverListboxTest, BelowTheLastRowIsNoRow) {
    moveTo(centerOf(items[3]));
    list.redrawn.clear();
    moveTo(QPoint(10, list.visualItemRect(items[3]).bottom() + 30));
    EXPECT_EQ(list.HoverRow(), -1);
    EXPECT_EQ(moves.count(), 2);
    EXPECT_EQ(list.redrawn, QList<qint32>{3});
    moveTo(QPoint(10, list.visualItemRect(items[3]).bottom() + 60));
    EXPECT_EQ(moves.count(), 2);
}

// MouseExit comes even if no row was hovered, but then nothing is redrawn. With row 2 hovered, it
// is redrawn once on entering and once on leaving.
TEST_F(HoverListboxTest, LeavingRaisesMouseExitWithOrWithoutAHoveredRow) {
    leave();
    EXPECT_EQ(exits.count(), 1);
    EXPECT_EQ(moves.count(), 0);
    EXPECT_TRUE(list.redrawn.isEmpty());

    moveTo(centerOf(items[2]));
    leave();
    EXPECT_EQ(exits.count(), 2);
    EXPECT_EQ(list.HoverRow(), -1);
    EXPECT_EQ(list.lastHoverRow(), 2);
    EXPECT_EQ(list.redrawn, (QList<qint32>{2, 2}));
}

// Leaving only the viewport is reported as a move to no row, not as an exit: the second MouseMove
// comes from the leave.
TEST_F(HoverListboxTest, LeavingTheRowsForTheHeaderIsNoRow) {
    moveTo(centerOf(items[0]));
    QEvent leaveViewport(QEvent::Leave);
    QApplication::sendEvent(list.viewport(), &leaveViewport);
    EXPECT_EQ(list.HoverRow(), -1);
    EXPECT_EQ(moves.count(), 2);
    EXPECT_EQ(exits.count(), 0);
}

// Expanded, the rows are A 0, a1 1, a2 2, B 3, C 4 and D 5. Hiding C moves D up to 4, and an item
// that is hidden or inside a collapsed parent has row -1.
TEST_F(HoverListboxTest, RowsCountTheVisibleRowsOfTheExpandedTree) {
    list.expandItem(items[0]);
    QTreeWidgetItem* a2 = items[0]->child(1);
    moveTo(centerOf(a2));
    EXPECT_EQ(list.HoverRow(), 2);
    moveTo(centerOf(items[1]));
    EXPECT_EQ(list.HoverRow(), 3);
    EXPECT_EQ(list.rowOf(items[3]), 5);

    items[2]->setHidden(true);
    EXPECT_EQ(list.rowOf(items[3]), 4);
    EXPECT_EQ(list.rowOf(items[2]), -1);

    list.collapseItem(items[0]);
    EXPECT_EQ(list.rowOf(a2), -1);
    // The same item under the pointer, now in another row: the change is seen and raised.
    const qsizetype before = moves.count();
    moveTo(centerOf(items[1]));
    EXPECT_EQ(list.HoverRow(), 1);
    EXPECT_EQ(moves.count(), before + 1);
}

TEST_F(HoverListboxTest, RealPointerMovesAreTracked) {
    QTest::mouseMove(list.viewport(), centerOf(items[1]));
    QTest::mouseMove(list.viewport(), centerOf(items[2]));
    EXPECT_EQ(list.HoverRow(), 2);
    // A lower bound only, since the number of move events is not fixed on this path.
    EXPECT_GE(moves.count(), 2);
}

} // namespace
