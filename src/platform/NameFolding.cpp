/*
 * Compares and hashes names by their case folding, with a quick path for ASCII and the full
 * folding for the rest. Both paths must agree, or equal names would get different hashes.
 */
#include "platform/NameFolding.h"

#include <algorithm>

#include <QHashFunctions>
#include <QString>

namespace NameFolding {

namespace {

bool sameSlowly(QStringView a, QStringView b) {
    return a.toString().toCaseFolded() == b.toString().toCaseFolded();
}

} // namespace

bool isAscii(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool same(QStringView a, QStringView b) {
    // Folding keeps the length of ASCII text, so two such names of different lengths differ; other
    // text may change length and is folded in full.
    if (a.size() != b.size())
        return !(isAscii(a) && isAscii(b)) && sameSlowly(a, b);
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        // The combined value reaches 0x80 as soon as either character does.
        if ((x | y) >= 0x80)
            return sameSlowly(a, b);
        // Everything before is ASCII on both sides, so the foldings differ here as well.
        if (loweredAscii(x) != loweredAscii(y))
            return false;
    }
    return true;
}

size_t hash(QStringView text, size_t seed) {
    constexpr qsizetype kOnStack = 256;
    // Longer ASCII names take the full folding below, which gives the same text and hash.
    if (text.size() <= kOnStack && isAscii(text)) {
        char16_t folded[kOnStack];
        for (qsizetype i = 0; i < text.size(); ++i)
            folded[i] = loweredAscii(text[i].unicode());
        return qHash(QStringView(folded, text.size()), seed);
    }
    return qHash(text.toString().toCaseFolded(), seed);
}

} // namespace NameFolding
