/*
 * Holds a tree as one flat run of rows in pre-order, where depth alone decides which rows form a
 * subtree and parentOffset leads a row back to its parent. Inserting and removing rows do not
 * adjust the offsets of the rows around them, so parentRow can be relied on only once
 * updateParentOffsets has run. Sorting moves whole subtrees and renews the offsets itself.
 */
#include "windows/installer/InstallerList.h"

#include <algorithm>

void InstallerList::insertRow(qint32 position, const Row& row) {
    m_rows.insert(qBound<qint32>(0, position, rowCount()), row);
}

void InstallerList::removeRows(qint32 position, qint32 count) {
    if (position < 0 || count <= 0 || position >= rowCount())
        return;
    m_rows.remove(position, qMin(count, rowCount() - position));
}

qint32 InstallerList::subtreeEnd(qint32 row) const {
    if (!isRow(row))
        return rowCount();
    const qint32 depth = m_rows.at(row).depth();
    qint32 end = row + 1;
    // The scan ends at the first row that is not deeper. With depths 0, 1, 2, 1, 0, row 1 has its
    // end at 3, because row 3 is its sibling.
    while (end < rowCount() && m_rows.at(end).depth() > depth)
        ++end;
    return end;
}

qint32 InstallerList::parentRow(qint32 row) const {
    if (!isRow(row))
        return -1;
    const qint32 offset = m_rows.at(row).tag.parentOffset;
    return offset > 0 && row - offset >= 0 ? row - offset : -1;
}

void InstallerList::updateParentOffsets() {
    // The rows are the tree in pre-order, so a row's parent is the last row seen one level up.
    QList<qint32> lastAtDepth;
    for (qint32 i = 0; i < rowCount(); ++i) {
        const qint32 depth = qMax(0, m_rows.at(i).depth());
        if (lastAtDepth.size() < depth + 1)
            lastAtDepth.resize(depth + 1, -1);
        const qint32 parent = depth > 0 ? lastAtDepth.at(depth - 1) : -1;
        m_rows[i].tag.parentOffset = parent >= 0 ? i - parent : 0;
        lastAtDepth[depth] = i;
        // Forgets the deeper levels of the branch just left. With depths 0, 1, 0, 2, the last row
        // finds no row at depth 1 and gets offset 0 instead of a parent from the first branch.
        lastAtDepth.resize(depth + 1);
    }
}

bool InstallerList::column0LessThan(const QString& a, const QString& b) {
    const int folded = a.compare(b, Qt::CaseInsensitive);
    if (folded != 0)
        return folded < 0;
    return a.compare(b, Qt::CaseSensitive) < 0;
}

QList<qint32> InstallerList::sortByColumn0() {
    // Siblings are sorted as blocks: a block is a row and its subtree.
    struct Block {
        qint32 first;
        qint32 end;
    };
    QList<qint32> order;
    order.reserve(rowCount());
    auto sortLevel = [this, &order](auto& self, qint32 from, qint32 to) -> void {
        QList<Block> blocks;
        for (qint32 i = from; i < to;) {
            const qint32 end = qMin(subtreeEnd(i), to);
            blocks.append(Block{i, end});
            i = end;
        }
        std::stable_sort(blocks.begin(), blocks.end(), [this](const Block& x, const Block& y) {
            return column0LessThan(m_rows.at(x.first).text, m_rows.at(y.first).text);
        });
        for (const Block& block : std::as_const(blocks)) {
            order.append(block.first);
            if (block.end > block.first + 1)
                self(self, block.first + 1, block.end);
        }
    };
    // The rows stay in place until the whole order is known, since the recursion reads them by old
    // position. Top-level rows "b" (with one child) and "a" give the order 2, 0, 1.
    sortLevel(sortLevel, 0, rowCount());

    QList<Row> sorted;
    sorted.reserve(rowCount());
    for (const qint32 old : std::as_const(order))
        sorted.append(m_rows.at(old));
    m_rows = std::move(sorted);
    updateParentOffsets();
    return order;
}
