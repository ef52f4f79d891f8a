#pragma once

#include <array>

#include <QList>
#include <QString>

#include "addons/AddOnItem.h"

/// The rows the addon manager's list shows, in the order shown: the rows of a hierarchical list whose
/// closed rows have no child rows, so a row's subtree is the run of deeper rows that follows it. Each row
/// carries its item (the tag of column 0), the texts of its six cells and its check box; the window's
/// rules work on these rows and the view mirrors them.
class AddonManagerList {
public:
    static constexpr int columnCount = 9;

    struct Row {
        AddOnItemPtr item;
        /// The texts of columns 0 ("Addon") to 5 ("Disabled"), then the .toc's title, version and interface
        /// numbers; column 1 ("Info") has none.
        std::array<QString, columnCount> cells;
        /// The check box of column 0.
        bool checked = false;
        /// The item's addfolder is a folder that can be opened (never a link).
        bool folder = false;
        bool open = false;

        qint32 depth() const { return item ? item->depth : 0; }
        bool reads(int column, const char* text) const { return cells.at(column) == QLatin1String(text); }
    };

    qint32 rowCount() const { return static_cast<qint32>(m_rows.size()); }
    bool isRow(qint32 row) const { return row >= 0 && row < m_rows.size(); }
    const Row& row(qint32 row) const { return m_rows.at(row); }
    Row& row(qint32 row) { return m_rows[row]; }
    const QList<Row>& rows() const { return m_rows; }

    void insertRows(qint32 position, const QList<Row>& rows);
    void removeRows(qint32 position, qint32 count);
    void clear() { m_rows.clear(); }

    /// The first row after the row's subtree: the following rows whose item lies deeper than the row's.
    qint32 subtreeEnd(qint32 row) const;
    /// The row of the item's parent, or -1 for a top-level row.
    qint32 parentRow(qint32 row) const;

    /// Sorts the rows from first to end (a run of whole subtrees at one level) by the text of a column,
    /// each level on its own: every row keeps its subtree below it. The sort is stable, so rows with the
    /// same text keep their order in either direction.
    void sortRange(qint32 first, qint32 end, int column, bool ascending);
    void sortAll(int column, bool ascending) { sortRange(0, rowCount(), column, ascending); }
    /// The order of the sort within a column: case ignored first, then case as a tie-break; runs of digits
    /// by their value.
    static int compareTexts(const QString& a, const QString& b);

private:
    QList<Row> m_rows;
};
