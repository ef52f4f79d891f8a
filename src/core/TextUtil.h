#pragma once

#include <QString>

/// Small text helpers shared across the subsystems.
namespace TextUtil {

/// The decimal number at the start of the text (after leading blanks, with an optional sign), truncated
/// to an integer; 0 when the text starts with no number. "12abc" gives 12, "3.7" gives 3.
qint64 leadingNumber(const QString& text);

/// leadingNumber clamped to the 32-bit range.
qint32 leadingNumber32(const QString& text);

/// The position of the first occurrence of needle in text ignoring case, or -1.
inline qsizetype indexOfIgnoringCase(const QString& text, const QString& needle, qsizetype from = 0) {
    return text.indexOf(needle, from, Qt::CaseInsensitive);
}

/// Replaces the first occurrence of needle (ignoring case) by replacement.
QString replaceFirstIgnoringCase(const QString& text, const QString& needle, const QString& replacement);

} // namespace TextUtil
