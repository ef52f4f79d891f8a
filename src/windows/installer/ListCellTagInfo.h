#pragma once

#include <QMetaType>

#include "addons/AddOnItem.h"

/// The tag of an installer row: the node it shows and how many rows below its parent row it lies.
struct ListCellTagInfo {
    AddOnItemPtr addon;
    qint32 parentOffset = 0;
};

Q_DECLARE_METATYPE(ListCellTagInfo)
