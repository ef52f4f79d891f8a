#pragma once

#include <QString>

/// The release a "Lumora.txt" names: its tag "-r<digits> |", read as "r<digits> " (the main window shows
/// it after "Lumora Version ").
class LumoraVersion {
public:
    /// The tag in the text, line breaks ignored; empty when it holds none.
    static QString GetLumoraVersion(const QString& text);
};
