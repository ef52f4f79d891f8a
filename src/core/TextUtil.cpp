/*
 * Searches text ignoring case and reads decimal numbers leniently, without ever reporting an
 * error. The search has a quick path for pure ASCII and falls back to Qt for the rest; replacement
 * builds on it. Number reading stops at the first character that does not fit, and the 32-bit form
 * clamps the 64-bit result.
 */
#include "core/TextUtil.h"

#include <algorithm>
#include <limits>

#include "platform/NameFolding.h"

namespace TextUtil {

qsizetype indexOfIgnoringCase(QStringView text, QStringView needle, qsizetype from) {
    // A negative start counts from the end: -3 in a text of 10 starts at 7, and -20 starts at 0.
    if (from < 0)
        from = std::max<qsizetype>(from + text.size(), 0);
    // Outside ASCII, folding can make texts of other lengths equal: that is left to the toolkit.
    if (!NameFolding::isAscii(needle) || !NameFolding::isAscii(text))
        return text.indexOf(needle, from, Qt::CaseInsensitive);
    // Must come before n[0] is read below. An empty needle matches at the start position, even
    // right at the end of the text.
    if (needle.isEmpty())
        return from <= text.size() ? from : -1;
    const char16_t* t = text.utf16();
    const char16_t* n = needle.utf16();
    const char16_t first = NameFolding::loweredAscii(n[0]);
    // The bound also covers a needle longer than the text and a start beyond its end: the loop
    // then never runs.
    for (qsizetype i = from; i + needle.size() <= text.size(); ++i) {
        if (NameFolding::loweredAscii(t[i]) != first)
            continue;
        qsizetype k = 1;
        while (k < needle.size() && NameFolding::loweredAscii(t[i + k]) == NameFolding::loweredAscii(n[k]))
            ++k;
        if (k == needle.size())
            return i;
    }
    return -1;
}

qint64 leadingNumber(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == u' ' || text.at(i) == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    qint64 value = 0;
    // Below this limit, value * 10 + 9 still fits in 64 bits. Once it is reached, further digits
    // are skipped rather than added: twenty nines read as eighteen nines.
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 10 - 10;
    while (i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9') {
        if (value < limit)
            value = value * 10 + (text.at(i).unicode() - u'0');
        ++i;
    }
    return negative ? -value : value;
}

qint32 leadingNumber32(const QString& text) {
    // A number that lost digits above is still far outside 32 bits, so it clamps correctly:
    // "3000000000" gives 2147483647.
    const qint64 v = leadingNumber(text);
    if (v > std::numeric_limits<qint32>::max())
        return std::numeric_limits<qint32>::max();
    if (v < std::numeric_limits<qint32>::min())
        return std::numeric_limits<qint32>::min();
    return static_cast<qint32>(v);
}

QString replaceFirstIgnoringCase(const QString& text, const QString& needle, const QString& replacement) {
    const qsizetype pos = indexOfIgnoringCase(text, needle);
    // An empty needle would be found at 0, hence its own test. Returning the text itself keeps its
    // data shared, which EnabledNameView relies on to detect an unchanged name.
    if (pos < 0 || needle.isEmpty())
        return text;
    QString result = text;
    result.replace(pos, needle.size(), replacement);
    return result;
}

} // namespace TextUtil
