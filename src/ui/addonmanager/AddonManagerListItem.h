#pragma once

#include <QTreeWidgetItem>

/// A row of the addon manager's Qt list: it knows its position and depth in the logic's rows.
class AddonManagerListItem : public QTreeWidgetItem {
public:
    static constexpr int itemType = QTreeWidgetItem::UserType + 1;

    AddonManagerListItem();

    qint32 row = -1;
    qint32 depth = 0;
};
