/*
 * Follows the pointer over a tree list and paints row colours that suit the palette. Mouse moves
 * and the viewport's Leave event end in setHover, which shifts the current row into the last,
 * repaints both and signals a change; leaveEvent clears the hover itself and signals the exit. Row
 * numbers are worked out from the tree on demand, while persistent indexes remember which rows to
 * repaint.
 */
#include "ui/HoverListbox.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/ReadableColor.h"
#include "ui/SelectedBkgColor.h"

HoverListbox::HoverListbox(QWidget* parent)
    : QTreeWidget(parent) {
    // Without tracking, Qt sends moves only while a mouse button is held.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
}

qint32 HoverListbox::rowAt(const QPoint& viewportPoint) const {
    return rowOfIndex(indexAt(viewportPoint));
}

qint32 HoverListbox::rowOf(const QTreeWidgetItem* item) const {
    return item ? rowOfIndex(indexFromItem(item)) : -1;
}

// Counts the row itself and, when it is open, what shows beneath it. A hidden row counts 0 with
// its whole subtree; an open row with three closed children, one of them hidden, gives 1 + 2 = 3.
qint32 HoverListbox::visibleRows(const QModelIndex& parent, int row) const {
    if (isRowHidden(row, parent))
        return 0;
    const QModelIndex index = model()->index(row, 0, parent);
    qint32 rows = 1;
    if (isExpanded(index)) {
        const int count = model()->rowCount(index);
        for (int r = 0; r < count; ++r)
            rows += visibleRows(index, r);
    }
    return rows;
}

qint32 HoverListbox::rowOfIndex(const QModelIndex& index) const {
    if (!index.isValid())
        return -1;
    // Counted from the tree on each call: rows opened, closed, hidden, sorted or added since the last move
    // are always taken into account, at a cost of the rows above the pointer.
    qint32 row = 0;
    // Climbs from the row to the top level, adding the rows above it at each step. For child 1 of
    // top row 2, with child 0 and top rows 0 and 1 closed: 1 for child 0, 1 for the parent and 2
    // for the top rows make row 4.
    for (QModelIndex level = index.siblingAtColumn(0); level.isValid();) {
        const QModelIndex parent = level.parent();
        if (isRowHidden(level.row(), parent) || (parent.isValid() && !isExpanded(parent)))
            return -1;
        for (int r = 0; r < level.row(); ++r)
            row += visibleRows(parent, r);
        if (parent.isValid())
            ++row;
        level = parent;
    }
    return row;
}

void HoverListbox::mouseMoveEvent(QMouseEvent* event) {
    QTreeWidget::mouseMoveEvent(event);
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    // Column 0 stands for the whole row; over empty space the index is invalid and the row becomes
    // -1.
    setHover(index.siblingAtColumn(0), rowOfIndex(index), point);
}

bool HoverListbox::viewportEvent(QEvent* event) {
    // Onto the header or a scroll bar: still inside the list, but over no row.
    if (event->type() == QEvent::Leave)
        setHover(QModelIndex(), -1, m_lastPoint);
    return QTreeWidget::viewportEvent(event);
}

void HoverListbox::leaveEvent(QEvent* event) {
    QTreeWidget::leaveEvent(event);
    mLastHoverRow = mHoverRow;
    m_lastHoverIndex = m_hoverIndex;
    mHoverRow = -1;
    m_hoverIndex = QPersistentModelIndex();
    if (mLastHoverRow != -1)
        redrawRow(m_lastHoverIndex, mLastHoverRow);
    emit MouseExit();
}

void HoverListbox::setHover(const QModelIndex& index, qint32 row, const QPoint& point) {
    m_lastPoint = point;
    mLastHoverRow = mHoverRow;
    m_lastHoverIndex = m_hoverIndex;
    mHoverRow = row;
    m_hoverIndex = row == -1 ? QPersistentModelIndex() : QPersistentModelIndex(index);
    // Moving between the columns of one row stays silent, but m_lastPoint is already updated for a
    // later Leave, which carries no position.
    if (mHoverRow == mLastHoverRow)
        return;
    if (mLastHoverRow != -1)
        redrawRow(m_lastHoverIndex, mLastHoverRow);
    if (mHoverRow != -1)
        redrawRow(m_hoverIndex, mHoverRow);
    emit MouseMove(point.x(), point.y());
}

void HoverListbox::redrawRow(const QModelIndex& index, qint32) {
    // A persistent index turns invalid once its row is removed, and then there is nothing to
    // repaint.
    if (!index.isValid())
        return;
    const QRect cell = visualRect(index);
    viewport()->update(QRect(0, cell.top(), viewport()->width(), cell.height()));
}

QColor HoverListbox::shownBackground(const QColor& design) const {
    const QColor base = palette().color(QPalette::Active, QPalette::Base);
    if (!design.isValid() || !ReadableColor::isDark(base))
        return design;
    // In a dark list white rows take the base colour, tinted ones a shade apart from it, as the tint is
    // apart from white in a light list.
    if (design.lightness() >= 250)
        return base;
    const QColor alternate = palette().color(QPalette::Active, QPalette::AlternateBase);
    // An alternate colour that equals the base or is light would not do here; lighter(130) turns a
    // base of brightness 40 into 52.
    return alternate != base && ReadableColor::isDark(alternate) ? alternate : base.lighter(130);
}

QColor HoverListbox::shownText(const QColor& design, const QColor& background) {
    return ReadableColor::on(design, background);
}

QColor HoverListbox::selectionBackground() {
    return UsefulFunctions::SelectedBkgColor();
}

QColor HoverListbox::selectionText() {
    return UsefulFunctions::SelectedTextColor();
}

void HoverListbox::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (m_rowColor) {
        const QColor color = shownBackground(m_rowColor(index));
        if (color.isValid())
            painter->fillRect(QRect(0, option.rect.top(), viewport()->width(), option.rect.height()), color);
    }
    QTreeWidget::drawRow(painter, option, index);
}
