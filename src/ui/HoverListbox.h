#pragma once

#include <functional>

#include <QColor>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QTreeWidget>

/// The hierarchical multi-column list of the addon windows. It knows which row the pointer is over and
/// tells its owner only when that row changes (MouseMove), and whenever the pointer leaves (MouseExit).
/// A row is a visible row of the expanded tree, counted from 0 at the top.
/// The owner's row colours are made for a light list; the list shows them after the palette: as they are
/// in a light one, as shades of the list's base colour in a dark one, so that the palette's text, the
/// open and close arrows and the selection stay readable on them.
class HoverListbox : public QTreeWidget {
    Q_OBJECT
public:
    using RowColor = std::function<QColor(const QModelIndex& index)>;

    explicit HoverListbox(QWidget* parent = nullptr);

    /// The colour the owner gives each row (invalid for none), drawn across the row's whole width (the
    /// indentation included) before its cells.
    void setRowColor(RowColor rowColor) { m_rowColor = std::move(rowColor); }
    /// A row colour made for a light list as this list shows it.
    QColor shownBackground(const QColor& design) const;
    /// A text colour made for a light list, readable on the background it is drawn on.
    static QColor shownText(const QColor& design, const QColor& background);
    /// The background of selected rows and the text drawn on it.
    static QColor selectionBackground();
    static QColor selectionText();

    qint32 HoverRow() const { return mHoverRow; }
    /// The visible row at a point of the viewport, or -1.
    qint32 rowAt(const QPoint& viewportPoint) const;
    /// The visible row of an item, or -1 when it is not shown (hidden, or inside a closed row).
    qint32 rowOf(const QTreeWidgetItem* item) const;

signals:
    void MouseMove(int x, int y);
    void MouseExit();

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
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

    RowColor m_rowColor;
    QPersistentModelIndex m_hoverIndex;
    QPersistentModelIndex m_lastHoverIndex;
    QPoint m_lastPoint;
};
