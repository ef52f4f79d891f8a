/*
 * Gives access to a node's children by position, checking bounds first.
 */
#include "addons/AddOnItem.h"

AddOnItem::AddOnItem() = default;

AddOnItemPtr AddOnItem::GetChild(qint32 position) const {
    if (position < 0 || position >= children.size())
        return nullptr;
    return children.entries().at(position).value;
}
