/*
 * Gives row items their own type number, so other tree items can be told apart.
 */
#include "ui/addonmanager/AddonManagerListItem.h"

AddonManagerListItem::AddonManagerListItem()
    : QTreeWidgetItem(itemType) {}
