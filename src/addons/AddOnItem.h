#pragma once

#include <memory>

#include <QString>

#include "core/CaseInsensitiveDictionary.h"
#include "core/LumoraFile.h"
#include "platform/FileItem.h"

class AddOnItem;
/// Nodes are shared: a window's tree and the dependency graph point at the same nodes.
using AddOnItemPtr = std::shared_ptr<AddOnItem>;

/// One node of the addon trees of the installer and the addon manager: an addon, or a folder or file below
/// one. The windows that build the trees set the fields.
class AddOnItem {
public:
    AddOnItem();

    /// The child at the position (from 0, in the order of children), or nullptr when there is none.
    AddOnItemPtr GetChild(qint32 position) const;

    bool install = false;
    QString name;
    bool disabled = false;
    QString fullname;
    LumoraFilePtr cfile;
    CaseInsensitiveDictionary<AddOnItemPtr> children;
    bool protect = false;
    bool changed = false;
    qint32 depth = 0;
    bool expanded = false;
    bool selected = false;
    FileItem addfolder;
    bool blizzard = false;
    bool lumora = false;
    bool InAddon = false;
    bool InDisabled = false;
};
