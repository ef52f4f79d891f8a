#pragma once

#include <QString>
#include <QStringList>

#include "addons/AddOnItem.h"
#include "addons/AddOnTOC.h"

class LumoraContext;
class TOCManager;

/// The rules that guard disabling an addon others depend on, and the information text of one addon. They
/// read the graph of .toc records they are given (the context's addOnTocs; nullptr: none) and must run
/// only after it was rebuilt for the current lists.
namespace Addons {

/// The enabled known addons that require the addon (not those that list it as optional only), by the
/// names of their items, in the order of its UtilizedBy.
QStringList RequiringUsers(const TOCManager* tocs, const QString& name);
/// True when an enabled known addon requires the addon: only then does disabling or removing it ask.
bool HasDependency(const TOCManager* tocs, const QString& name);
/// The enabled addons DisableDependants would mark, in the order it reaches them.
QStringList DependantsToDisable(const TOCManager* tocs, const AddOnTOC& record);
/// The names for a question: the first ten joined by ", ", then " and N more" for the rest.
QString NamesForQuestion(const QStringList& names);
/// Asks whether the addon is to be disabled although others depend on it; true only for "Disable".
bool HandleDependencyDisabled(LumoraContext& context, const AddOnItemPtr& item);
/// Asks whether the addons that require this one are to be disabled too; on "Disable" marks them
/// (disabled = true on their items) and answers true. Asks nothing when nothing uses the addon.
bool HandleDependatsDisable(LumoraContext& context, const AddOnItemPtr& item);
/// Marks disabled every addon that requires the record's addon, directly or through others; optional
/// users are left alone. Each record is descended into once, so dependency cycles end.
void DisableDependants(const TOCManager* tocs, AddOnTOC& record);

/// " (missing)" after a name no registered record has (not installed, or not loading in the game's
/// flavour), " (disabled)" after one whose addon is disabled, else nothing.
QString AbsenceMark(const TOCManager* tocs, const QString& name);
/// The information text of an addon's record, every line ended by eol: its title and version when it
/// declares them, every declared interface version, and the author and description as the user reads them
/// (TocEscapes; "|n" becomes eol); required and optional names carry their AbsenceMark.
QString TocInformationText(const TOCManager* tocs, const QString& name, const AddOnTOC& record,
                           const QString& eol = QStringLiteral("\n"));

} // namespace Addons
