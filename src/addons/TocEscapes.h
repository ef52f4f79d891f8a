#pragma once

#include <QString>

/// The escapes the game interprets in the titles and notes of .toc files: "|cAARRGGBB" starts a colour and
/// "|r" ends it (either letter in either case), "|T...|t" draws a texture, "|n" breaks the line and "||" is one "|".
/// Records keep the text as written; only what is shown to the user goes through here.
class TocEscapes {
public:
    /// The text as a person reads it: colours and textures removed, "|n" as lineBreak, "||" as "|". An
    /// escape that is not well formed (a colour without its eight hexadecimal digits, a texture that is
    /// never closed) stays as it is written. Time linear in the text's length.
    static QString forDisplay(const QString& text, const QString& lineBreak = QStringLiteral("\n"));
};
