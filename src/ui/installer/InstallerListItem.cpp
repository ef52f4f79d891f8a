/*
 * Gives its items the UserType that QtInstallerView::rowOfItem checks before casting, and compares
 * them by column 0 text alone.
 */
#include "ui/installer/InstallerListItem.h"

#include "windows/installer/InstallerList.h"

InstallerListItem::InstallerListItem()
    : QTreeWidgetItem(QTreeWidgetItem::UserType) {}

bool InstallerListItem::operator<(const QTreeWidgetItem& other) const {
    return InstallerList::column0LessThan(text(0), other.text(0));
}
