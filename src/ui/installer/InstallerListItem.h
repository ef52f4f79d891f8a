#pragma once

#include <QTreeWidgetItem>

/// A row of the installer's Qt list. It knows its position in the logic's rows, and sorts by the
/// logic's order of column 0, so the view and the logic sort alike.
class InstallerListItem : public QTreeWidgetItem {
public:
    InstallerListItem();

    bool operator<(const QTreeWidgetItem& other) const override;

    /// The row's position in the list as the logic counts it.
    qint32 row = -1;
};
