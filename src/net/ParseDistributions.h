#pragma once

#include <QString>

#include "core/LumoraDistribution.h"

/// Reads the server's distribution list: one distribution per line (its number, a blank, its name), then
/// the line "D" (any case) and the list's version number. A line is split at runs of blanks: the first
/// part is the number, the others joined by single blanks the name (a leading blank thus leaves the
/// number empty, 0). version is left unchanged when no "D" line comes.
LumoraDistributionList ParseDistributions(const QString& text, qint32& version);
