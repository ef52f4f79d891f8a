#pragma once

#include <QPersistentModelIndex>
#include <QPoint>
#include <QTreeWidget>

/// The hierarchical multi-column list of the addon windows. It knows which row the pointer is over and
/// tells its owner only when that row changes (MouseMove), and whenever the pointer leaves (MouseExit).
/// A row is a visible row of the expanded tree, counted from 0 at the top.
class HoverListbox : public QTreeWidget {
    Q_OBJECT
public:
    explicit HoverListbox(QWidget* parent = nullptr);

    qint32 HoverRow() const { return mHoverRow; }
    /// The visible row at a point of the viewport, or -1.
    qint32 rowAt(const QPoint& viewportPoint) const;
    /// The visible row of an item, or -1 when it is not shown (hidden, or inside a closed row).
    qint32 rowOf(const QTreeWidgetItem* item) const;

signals:
    void MouseMove(int x, int y);
    void MouseExit();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    /// Repaints the whole row (every column) of the index.
    virtual void redrawRow(const QModelIndex& index, qint32 row);

    qint32 mLastHoverRow = -1;
    qint32 mHoverRow = -1;

private:
    qint32 rowOfIndex(const QModelIndex& index) const;
    qint32 visibleRows(const QModelIndex& parent, int row) const;
    void setHover(const QModelIndex& index, qint32 row, const QPoint& point);

    QPersistentModelIndex m_hoverIndex;
    QPersistentModelIndex m_lastHoverIndex;
    QPoint m_lastPoint;
};
