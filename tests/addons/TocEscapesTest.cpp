/*
 * Checks how the in-game markup of addon titles and notes becomes the text shown to the user. A
 * table of raw and shown strings goes through TocEscapes::forDisplay, where complete colour,
 * texture and line-break escapes vanish or are replaced, while incomplete or unknown ones stay as
 * written. A second test feeds one very long text, so that a search repeated from each opening
 * would show in the running time.
 */
#include <gtest/gtest.h>

#include <QString>

#include "addons/TocEscapes.h"

namespace {

TEST(TocEscapes, ShowsTitlesAndNotesAsThePlayerReadsThem) {
    struct Case {
        const char* raw;
        const char* shown;
    };
    // Bars are read from left to right: in "|||cffff0000red|r" the first two give one literal bar
    // and the third opens a colour, hence "|red".
    const Case cases[] = {
        {"Plain text", "Plain text"},
        {"|cff1784d1Bars|r Deluxe", "Bars Deluxe"},
        {"|CFF1784D1Bars|R", "Bars"},
        {"|cffffe00a<|r|cffff7d0aBoss|r|cffffe00a>|r Raids", "<Boss> Raids"},
        {"|cFF00ff00green", "green"},
        {"|TInterface\\AddOns\\Auras\\icon:16:16|t Auras", " Auras"},
        {"A|TInterface\\Icons\\x:0|tB|TInterface\\Icons\\y:0|tC", "ABC"},
        {"Line one.|nLine two.|n", "Line one.\nLine two.\n"},
        {"A || B", "A | B"},
        {"||cffff0000 not a colour", "|cffff0000 not a colour"},
        {"|||cffff0000red|r", "|red"},
        {"|cffzz0000 bad digits", "|cffzz0000 bad digits"},
        {"short |cff12", "short |cff12"},
        {"never closed |TInterface\\x", "never closed |TInterface\\x"},
        {"|T one |T two |t three", " three"},
        {"unknown |x and |Hitem:1|h stay", "unknown |x and |Hitem:1|h stay"},
        {"a bar at the end |", "a bar at the end |"},
        {"|", "|"},
        {"", ""},
        {"J\xC3\xB6rg |cff00ff00\xE2\x9C\x93|r", "J\xC3\xB6rg \xE2\x9C\x93"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(TocEscapes::forDisplay(QString::fromUtf8(c.raw)), QString::fromUtf8(c.shown));
    }
    EXPECT_EQ(TocEscapes::forDisplay(QStringLiteral("a|nb"), QStringLiteral("\r\n")), QStringLiteral("a\r\nb"));
}

// Many texture starts that are never closed: each must not search the rest of the text again.
TEST(TocEscapes, UnclosedTexturesStayLinear) {
    QString text;
    for (int i = 0; i < 200000; ++i)
        text += QStringLiteral("|Tx");
    EXPECT_EQ(TocEscapes::forDisplay(text), text);
    // A single closing mark ends the first of the 200000 openings, so everything before it goes
    // and only "!" is left.
    EXPECT_EQ(TocEscapes::forDisplay(text + QStringLiteral("|t!")), QStringLiteral("!"));
}

} // namespace
