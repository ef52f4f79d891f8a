#pragma once

#include <QString>
#include <QStringList>

#include "core/CaseInsensitiveDictionary.h"

/// The text side of the game folder's layout: relative file names ("Interface\AddOns\X\Y.lua") and
/// converted absolute paths ("\home\me\Games\WoW\Interface\AddOns\X\Y.lua"). Nothing here touches the disk.
namespace Core {

/// True for a relative file name that stays below the game folder: components split at "\" (one
/// trailing "\" allowed), none of them empty, ".", "..", or holding "/" or NUL.
bool IsSafeRelativeName(QStringView name);

/// The compilation item dictionary: addon names with 1, folder and short names with 0.
using LumoraItemDictionary = CaseInsensitiveDictionary<qint32>;

/// Turns a platform path into the converted form, every "/" becoming "\".
QString ConvertPath(const QString& path);
QString BuildAddOnNameFromAbsPath(const QString& path);
QString BuildAddOnFileNameFromAbs(const QString& path);
QString TrimString(const QString& marker, const QString& text);
LumoraItemDictionary BuildLumoraFileList(const QStringList& names, bool includeFiles);
QString StrInterfaceVersion(qint32 interfaceNumber);

/// A relative name with the first "\DisabledAddOns\" (any case) turned into "\AddOns\".
QString EnabledName(const QString& relativeName);
/// The name at its enabled place as EnabledName gives it, without a copy for a name that is there
/// already: a view of the name itself, or of its enabled form, kept at the end of `kept`.
QStringView EnabledNameView(const QString& relativeName, QStringList& kept);
/// The disabled location of a name that contains "Interface\AddOns\": that leading part replaced by
/// "Interface\DisabledAddOns\". Other names come back unchanged.
QString DisabledLocation(const QString& relativeName);

} // namespace Core
