#pragma once

#include <QString>

/// Small text helpers shared across the subsystems.
namespace TextUtil {

/// The decimal number at the start of the text (after leading blanks, with an optional sign), truncated
/// to an integer; 0 when the text starts with no number. "12abc" gives 12, "3.7" gives 3.
qint64 leadingNumber(const QString& text);

/// leadingNumber clamped to the 32-bit range.
qint32 leadingNumber32(const QString& text);

/// The position of the first occurrence of needle in text ignoring case, or -1, as QString::indexOf with
/// Qt::CaseInsensitive finds it. Texts and needles of ASCII only, nearly all names of a game folder, are
/// searched in place without folding, several times as fast: every name of a list is searched for its
/// folders this way.
qsizetype indexOfIgnoringCase(QStringView text, QStringView needle, qsizetype from = 0);

/// True when the text holds the needle ignoring case.
inline bool containsIgnoringCase(QStringView text, QStringView needle) {
    return indexOfIgnoringCase(text, needle) >= 0;
}

/// Replaces the first occurrence of needle (ignoring case) by replacement.
QString replaceFirstIgnoringCase(const QString& text, const QString& needle, const QString& replacement);

} // namespace TextUtil
