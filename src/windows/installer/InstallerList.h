#pragma once

#include <QList>
#include <QString>

#include "windows/installer/ListCellTagInfo.h"

/// The rows the installer's list shows, in the order shown: the rows of a hierarchical list whose closed
/// rows have no child rows, so a row's subtree is the run of deeper rows that follows it. Each row carries
/// its tag and the state of its cells; the installer's rules work on these rows and the view mirrors them.
class InstallerList {
public:
    struct Row {
        ListCellTagInfo tag;
        /// The text of column 0.
        QString text;
        /// Column 0 "AddOn": install.
        bool check0 = false;
        /// Whether column 2 "ID" has a check box (only the rows of top-level addon folders have one).
        bool hasBox2 = false;
        /// Column 2 "ID": install into the disabled folder.
        bool check2 = false;
        /// Column 3 "NU": never update.
        bool check3 = false;
        /// A folder row, which can be opened.
        bool folder = false;
        bool open = false;

        AddOnItem* node() const { return tag.addon.get(); }
        qint32 depth() const { return tag.addon ? tag.addon->depth : 0; }
    };

    qint32 rowCount() const { return static_cast<qint32>(m_rows.size()); }
    bool isRow(qint32 row) const { return row >= 0 && row < m_rows.size(); }
    const Row& row(qint32 row) const { return m_rows.at(row); }
    Row& row(qint32 row) { return m_rows[row]; }
    const QList<Row>& rows() const { return m_rows; }

    void insertRow(qint32 position, const Row& row);
    void removeRows(qint32 position, qint32 count);
    void clear() { m_rows.clear(); }

    /// The first row after the row's subtree: the following rows whose node lies deeper than the row's
    /// belong to it. For a top-level row that is the next top-level row (or the end of the list).
    qint32 subtreeEnd(qint32 row) const;
    /// The parent row by the tag's parentOffset; -1 for a top-level row.
    qint32 parentRow(qint32 row) const;
    /// Sets every row's parentOffset to its distance to its parent row, so the offsets stay right after
    /// rows were added, removed or sorted above them.
    void updateParentOffsets();

    /// Sorts by the text of column 0, each level on its own; every row keeps its subtree below it. The
    /// sort is stable. Answers the new order as the old positions (result[new] = old).
    QList<qint32> sortByColumn0();
    /// The order of the sort: case ignored first, then case as a tie-break.
    static bool column0LessThan(const QString& a, const QString& b);

private:
    QList<Row> m_rows;
};
