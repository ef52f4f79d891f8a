/*
 * Turns the markup in .toc texts into plain text in one pass from left to right, either consuming
 * a whole escape or copying a single character.
 */
#include "addons/TocEscapes.h"

namespace {

constexpr qsizetype kColourLength = 10; // "|c" and AARRGGBB

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The caller has already checked the bar and the letter, so only the eight digits are tested; a
// colour ending exactly at the end of the text still counts.
bool isColourAt(const QString& text, qsizetype at) {
    if (at + kColourLength > text.size())
        return false;
    for (qsizetype i = at + 2; i < at + kColourLength; ++i) {
        if (!isHexDigit(text.at(i)))
            return false;
    }
    return true;
}

} // namespace

QString TocEscapes::forDisplay(const QString& text, const QString& lineBreak) {
    if (!text.contains(u'|'))
        return text;
    QString shown;
    shown.reserve(text.size());
    // Where the next "|t" starts at or after the last search; remembered so that many unclosed "|T" do not
    // search the rest of the text again each.
    qsizetype textureEnd = -2;
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = text.at(i);
        if (c != u'|' || i + 1 == size) {
            shown += c;
            ++i;
            continue;
        }
        const QChar kind = text.at(i + 1);
        // Taking both bars at once keeps the second from starting an escape: "||n" shows as "|n",
        // not as a line break.
        if (kind == u'|') {
            shown += u'|';
            i += 2;
        } else if (kind == u'n') {
            shown += lineBreak;
            i += 2;
        } else if (kind == u'r' || kind == u'R') {
            i += 2;
        } else if ((kind == u'c' || kind == u'C') && isColourAt(text, i)) {
            i += kColourLength;
        } else if (kind == u'T') {
            // -2 means not searched yet and -1 means no "|t" follows, which stays true for the
            // rest of the text. A position already passed forces a new search.
            if (textureEnd != -1 && textureEnd < i + 2)
                textureEnd = text.indexOf(QStringLiteral("|t"), i + 2);
            if (textureEnd >= 0) {
                i = textureEnd + 2;
            } else {
                shown += c;
                ++i;
            }
        } else {
            // Only the bar is copied, so the next round reads the following character as ordinary
            // text.
            shown += c;
            ++i;
        }
    }
    return shown;
}
