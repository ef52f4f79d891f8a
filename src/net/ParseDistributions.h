#pragma once

#include <QString>

#include "core/LumoraDistribution.h"

/// Reads the server's distribution list: one distribution per line (its number, a blank, its name), then
/// the line "D" (any case) and the list's version number. Runs of blanks inside a name become single
/// blanks; version is left unchanged when no "D" line comes.
LumoraDistributionList ParseDistributions(const QString& text, qint32& version);
