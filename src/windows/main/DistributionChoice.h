#pragma once

#include <QString>

#include "core/LumoraDistribution.h"

/// The distribution named on the command line (--distribution N|NAME) among those the server lists.
namespace DistributionChoice {

/// The distribution whose number is the text, or else whose name equals it ignoring case; null, with
/// the reason naming every distribution the list has, when there is none.
LumoraDistributionPtr find(const QString& choice, const LumoraDistributionList& listed, QString* why);
/// The list as the user reads it: 1 "Lumora Full", 2 "Lumora Lite".
QString describe(const LumoraDistributionList& listed);

} // namespace DistributionChoice
