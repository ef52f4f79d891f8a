/*
 * Keeps the list's rows as one flat sequence in which depth alone expresses the hierarchy.
 * subtreeEnd and parentRow read that structure by scanning forwards or backwards, so a parent has
 * to stand directly before its run of deeper rows. sortRange relies on this to move whole
 * subtrees, ordering them with compareTexts.
 */
#include "windows/addonmanager/AddonManagerList.h"

#include <algorithm>

void AddonManagerList::insertRows(qint32 position, const QList<Row>& rows) {
    // A position outside the list is moved to its nearest end. The gap is opened once with empty
    // rows and then filled, so later rows shift only once.
    const qint32 at = qBound<qint32>(0, position, rowCount());
    m_rows.insert(at, rows.size(), Row());
    std::copy(rows.cbegin(), rows.cend(), m_rows.begin() + at);
}

void AddonManagerList::removeRows(qint32 position, qint32 count) {
    if (position < 0 || count <= 0 || position >= rowCount())
        return;
    // The count is cut at the end of the list: with 5 rows, position 3 and count 10 remove 2 rows.
    m_rows.remove(position, qMin(count, rowCount() - position));
}

qint32 AddonManagerList::subtreeEnd(qint32 row) const {
    if (!isRow(row))
        return rowCount();
    const qint32 depth = m_rows.at(row).depth();
    qint32 end = row + 1;
    // With depths 0, 1, 2, 1, 0 the subtree of row 0 ends at 4 and that of row 1 at 3.
    while (end < rowCount() && m_rows.at(end).depth() > depth)
        ++end;
    return end;
}

qint32 AddonManagerList::parentRow(qint32 row) const {
    if (!isRow(row))
        return -1;
    const qint32 depth = m_rows.at(row).depth();
    // The nearest earlier row that is less deep is the parent; siblings and their subtrees in
    // between are at least as deep and are passed over.
    for (qint32 r = row - 1; r >= 0; --r) {
        if (m_rows.at(r).depth() < depth)
            return r;
    }
    return -1;
}

namespace {

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

} // namespace

int AddonManagerList::compareTexts(const QString& a, const QString& b) {
    // Runs of digits compare by their value, so that interface numbers, versions and numbered names sort
    // as a person reads them (9 before 10, 90000 before 110002).
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a.at(i)) && isAsciiDigit(b.at(j))) {
            qsizetype endA = i;
            while (endA < a.size() && isAsciiDigit(a.at(endA)))
                ++endA;
            qsizetype endB = j;
            while (endB < b.size() && isAsciiDigit(b.at(endB)))
                ++endB;
            QStringView numberA = QStringView(a).sliced(i, endA - i);
            QStringView numberB = QStringView(b).sliced(j, endB - j);
            while (numberA.size() > 1 && numberA.front() == u'0')
                numberA = numberA.sliced(1);
            while (numberB.size() > 1 && numberB.front() == u'0')
                numberB = numberB.sliced(1);
            // Without leading zeros the longer run is the larger number, and equal lengths compare
            // digit by digit. Nothing is converted to an integer, so long runs cannot overflow.
            // "1.10" follows "1.9" because 10 has two digits.
            if (numberA.size() != numberB.size())
                return numberA.size() < numberB.size() ? -1 : 1;
            if (const int c = numberA.compare(numberB); c != 0)
                return c < 0 ? -1 : 1;
            i = endA;
            j = endB;
            continue;
        }
        if (const int c = QStringView(a).sliced(i, 1).compare(QStringView(b).sliced(j, 1), Qt::CaseInsensitive); c != 0)
            return c;
        ++i;
        ++j;
    }
    // When one text runs out first, it sorts first: "Foo" comes before "Foo2".
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    // Only texts equal so far get here, such as "Foo" and "foo" or "7" and "007"; the exact
    // comparison gives them a fixed order.
    return a.compare(b, Qt::CaseSensitive);
}

void AddonManagerList::sortRange(qint32 first, qint32 end, int column, bool ascending) {
    first = qBound<qint32>(0, first, rowCount());
    end = qBound<qint32>(first, end, rowCount());
    if (column < 0 || column >= columnCount || end - first < 2)
        return;
    struct Block {
        qint32 first;
        qint32 end;
    };
    QList<qint32> order;
    order.reserve(end - first);
    // Splits a range into blocks of a row and its subtree, sorts the blocks by their first rows,
    // then does the same inside each block. For B, b2, b1, A with b1 and b2 below B, ascending
    // order gives 3, 0, 2, 1: A, B, b1, b2.
    auto sortLevel = [&](auto& self, qint32 from, qint32 to) -> void {
        QList<Block> blocks;
        for (qint32 i = from; i < to;) {
            const qint32 blockEnd = qMin(subtreeEnd(i), to);
            blocks.append(Block{i, blockEnd});
            i = blockEnd;
        }
        std::stable_sort(blocks.begin(), blocks.end(), [&](const Block& x, const Block& y) {
            const int c = compareTexts(m_rows.at(x.first).cells.at(column), m_rows.at(y.first).cells.at(column));
            // Descending order swaps the test instead of reversing the result, which would also
            // reverse rows with equal texts.
            return ascending ? c < 0 : c > 0;
        });
        for (const Block& block : std::as_const(blocks)) {
            order.append(block.first);
            if (block.end > block.first + 1)
                self(self, block.first + 1, block.end);
        }
    };
    sortLevel(sortLevel, first, end);
    // The rows are rearranged only now, because subtreeEnd and the comparisons read m_rows at the
    // old positions while the order is built.
    QList<Row> sorted;
    sorted.reserve(order.size());
    for (const qint32 old : std::as_const(order))
        sorted.append(m_rows.at(old));
    std::move(sorted.begin(), sorted.end(), m_rows.begin() + first);
}
