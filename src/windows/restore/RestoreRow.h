#pragma once

#include <QString>

/// One row of the restore window's list, in the columns "AddOn", "RD", "NU", "ItemNumber", "Changed",
/// "ParentOffset", "Depth" and "ExpandName" (only the first three are shown).
struct RestoreRow {
    /// Column 0: the record's name, with the check box "restore this row".
    QString text;
    bool check0 = false;
    /// Column 1 "RD": only the rows of top-level items have a box.
    bool hasBox1 = false;
    bool check1 = false;
    /// Column 2 "NU".
    bool check2 = false;
    /// Column 3: where the record lies ("4,0,2"), which survives sorting.
    QString itemNumber;
    /// Column 5: the number of rows between the row and its parent row; 0 for a top-level row.
    qint32 parentOffset = 0;
    /// Column 6: 0 for a top-level row, one more per level below.
    qint32 depth = 0;
    /// Column 7: the record's fullname.
    QString expandName;
    /// A folder's row, which can be opened.
    bool folder = false;
    bool expanded = false;

    bool operator==(const RestoreRow&) const = default;
};
