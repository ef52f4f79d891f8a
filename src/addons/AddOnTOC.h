#pragma once

#include <memory>

#include <QList>
#include <QString>

#include "addons/AddOnItem.h"
#include "core/CaseInsensitiveDictionary.h"

/// The parsed .toc record of one addon: what it declares and, once registered, which known addons use it.
class AddOnTOC {
public:
    AddOnTOC();

    AddOnItemPtr GetRequired(const QString& name) const { return Requires.value(name); }
    AddOnItemPtr GetOptional(const QString& name) const { return OptionalDeps.value(name); }
    AddOnItemPtr GetUses(const QString& name) const { return UtilizedBy.value(name); }

    void SetRequired(const QString& name, const AddOnItemPtr& item) { Requires.insert(name, item); }
    void SetOptional(const QString& name, const AddOnItemPtr& item) { OptionalDeps.insert(name, item); }
    void SetUses(const QString& name, const AddOnItemPtr& item) { UtilizedBy.insert(name, item); }

    bool IsRequired(const QString& name) const { return Requires.contains(name); }
    bool IsOptional(const QString& name) const { return OptionalDeps.contains(name); }
    bool Uses(const QString& name) const { return UtilizedBy.contains(name); }

    CaseInsensitiveDictionary<AddOnItemPtr> Requires;
    CaseInsensitiveDictionary<AddOnItemPtr> UtilizedBy;
    /// The first number of the Interface line; 0 without one.
    qint32 InterfaceVersion = 0;
    QString Description;
    CaseInsensitiveDictionary<AddOnItemPtr> OptionalDeps;
    QString Author;
    /// Every number of the Interface line in its order ("## Interface: 110002, 40401" gives both); empty
    /// without one.
    QList<qint32> InterfaceVersions;
    /// The "Title" value as written, escapes included (TocEscapes shows it).
    QString Title;
    /// The "Version" value as written; empty without one.
    QString Version;
    /// The item of the addon this record belongs to. Not owning: the item belongs to the window that built
    /// its tree, while the records live in the program-wide cache until the next rebuild. An item that has
    /// gone reads as nothing, and the record then takes no part in the reverse relation.
    std::weak_ptr<AddOnItem> addonRoot;
};

using AddOnTOCPtr = std::shared_ptr<AddOnTOC>;
