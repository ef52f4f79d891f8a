/*
 * Pins down the helpers that turn paths into addon names, relative names and lookup keys, and the
 * small text functions beside them. Some tests compare with written-out answers; the search and
 * key tests take Qt's own case-insensitive result as the answer, so their rows carry no expected
 * value. The tests share no state, and each loop traces its row so a failure shows the input.
 */
#include <gtest/gtest.h>

#include "core/CaseFoldedKey.h"
#include "core/RelativeNames.h"
#include "core/TextUtil.h"

using namespace Core;

namespace {

struct NameCase {
    const char* path;
    const char* addonName;
    const char* relativeName;
};

TEST(RelativeNames, AddonAndRelativeNamesFromPaths) {
    // Both kinds of slash come in, but the relative names hold only backslashes and keep the
    // letters' case. Everything before Interface is dropped, as is a trailing slash. The AddOns
    // folder itself has an empty addon name, while a path without such a folder gives its own text
    // for both.
    const NameCase cases[] = {
        {"/g/WoW/Interface/AddOns/X/Y.lua", "X", "Interface\\AddOns\\X\\Y.lua"},
        {"\\g\\WoW\\Interface\\DisabledAddOns\\Z\\Sub\\a.lua", "Z", "Interface\\DisabledAddOns\\Z\\Sub\\a.lua"},
        {"/g/WoW/interface/addons/x/", "x", "interface\\addons\\x"},
        {"/g/WoW/Interface/AddOns", "", "Interface\\AddOns"},
        {"/g/WoW/Interface/DisabledAddons/Q", "Q", "Interface\\DisabledAddons\\Q"},
        {"Lumora.txt", "Lumora.txt", "Lumora.txt"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(BuildAddOnNameFromAbsPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.addonName));
        EXPECT_EQ(BuildAddOnFileNameFromAbs(QString::fromUtf8(c.path)), QString::fromUtf8(c.relativeName));
    }
}

TEST(RelativeNames, TrimStringCutsAfterFirstMarkerIgnoringCase) {
    // The marker is found at index 3 and is 10 characters long, so the result starts at index 13.
    EXPECT_EQ(TrimString(QStringLiteral("Interface\\"), QStringLiteral("\\a\\INTERFACE\\AddOns\\X")),
              QStringLiteral("AddOns\\X"));
    EXPECT_EQ(TrimString(QStringLiteral("Missing"), QStringLiteral("abc")), QStringLiteral("abc"));
}

TEST(RelativeNames, CompilationItemDictionary) {
    const QStringList names{QStringLiteral("Interface\\AddOns\\X\\X.toc"),
                            QStringLiteral("Interface\\AddOns\\X\\Sounds\\a.wav"),
                            QStringLiteral("Interface\\AddOns\\Y\\Sub\\b.lua"), QStringLiteral("Lumora.txt")};
    const LumoraItemDictionary items = BuildLumoraFileList(names, false);
    // X has its .toc in the list, which gives it an entry under its bare name with value 1; the
    // folders and the loose file get 0. The default of -1 keeps an absent key apart from a stored
    // 0.
    EXPECT_EQ(items.value(QStringLiteral("x"), -1), 1);
    EXPECT_EQ(items.value(QStringLiteral("Interface\\AddOns\\X"), -1), 0);
    EXPECT_EQ(items.value(QStringLiteral("Interface\\AddOns\\X\\Sounds"), -1), 0);
    EXPECT_EQ(items.value(QStringLiteral("Interface\\AddOns\\Y"), -1), 0);
    EXPECT_EQ(items.value(QStringLiteral("Interface\\AddOns\\Y\\Sub"), -1), 0);
    EXPECT_EQ(items.value(QStringLiteral("Lumora.txt"), -1), 0);
    // Y has files but no .toc among the names, so only its folder paths are entered.
    EXPECT_FALSE(items.contains(QStringLiteral("Y")));
    EXPECT_FALSE(items.contains(QStringLiteral("Interface\\AddOns\\X\\X.toc")));
    // The six are the bare X, two folders each for X and Y, and Lumora.txt; the count catches
    // stray entries.
    EXPECT_EQ(items.size(), 6);

    const LumoraItemDictionary withFiles = BuildLumoraFileList(names, true);
    EXPECT_TRUE(withFiles.contains(QStringLiteral("interface\\addons\\x\\x.toc")));
    EXPECT_TRUE(withFiles.contains(QStringLiteral("Interface\\AddOns\\Y\\Sub\\b.lua")));
}

TEST(RelativeNames, InterfaceVersionText) {
    // 11200 splits into 1, 12 and 00, and 20003 into 2, 00 and 03. The same split would turn 1800
    // into 0.18.0, so shorter numbers need their own reading. Values such as 99, 1234567 and
    // negative ones give empty text.
    const std::pair<qint32, const char*> cases[] = {
        {110, "1.1.0"}, {1800, "1.8.0"}, {11200, "1.12.0"}, {100200, "10.2.0"}, {20003, "2.0.3"},
        {0, ""},        {99, ""},        {-1100, ""},       {1234567, ""},
    };
    for (const auto& [number, text] : cases) {
        SCOPED_TRACE(number);
        EXPECT_EQ(StrInterfaceVersion(number), QString::fromUtf8(text));
    }
}

TEST(RelativeNames, EnabledAndDisabledLocations) {
    // The folder is matched ignoring case but written back in its fixed spelling, so the lower
    // case of the input does not survive.
    EXPECT_EQ(EnabledName(QStringLiteral("Interface\\disabledaddons\\X\\X.toc")),
              QStringLiteral("Interface\\AddOns\\X\\X.toc"));
    EXPECT_EQ(DisabledLocation(QStringLiteral("Interface\\AddOns\\X\\X.toc")),
              QStringLiteral("Interface\\DisabledAddOns\\X\\X.toc"));
    EXPECT_EQ(DisabledLocation(QStringLiteral("Lumora.txt")), QStringLiteral("Lumora.txt"));
}

// The quick search of ASCII texts finds what the toolkit's search finds, and leaves other texts to it.
TEST(TextUtil, IndexOfIgnoringCaseAnswersAsTheToolkit) {
    // Both letters stand in texts searched for a plain ASCII needle, so looking at the needle
    // alone cannot decide whether the quick search applies.
    const QString kelvin = QString(QChar(0x212A)); // folds to "k"
    const QString longS = QString(QChar(0x017F));  // folds to "s"
    // In xx.TOC.toc the matches lie at 2 and 6: starting at 3 finds 6, starting at 7 finds
    // nothing, and -4 counts from the end and starts at 6. An empty needle matches even at the
    // very end of the text. The aaab row needs a retry at index 1 after a partial match at 0.
    const struct {
        QString text;
        QString needle;
        qsizetype from;
    } cases[] = {
        {u"Interface\\AddOns\\X\\x.lua"_qs, u"interface\\addons\\"_qs, 0},
        {u"a\\INTERFACE\\ADDONS\\b"_qs, u"Interface\\AddOns\\"_qs, 0},
        {u"Interface\\DisabledAddOns\\X"_qs, u"Interface\\AddOns\\"_qs, 0},
        {u"xx.TOC.toc"_qs, u".toc"_qs, 0},
        {u"xx.TOC.toc"_qs, u".toc"_qs, 3},
        {u"xx.TOC.toc"_qs, u".toc"_qs, 7},
        {u"xx.TOC.toc"_qs, u".toc"_qs, -4},
        {u"abc"_qs, u"abcd"_qs, 0},
        {u"abc"_qs, QString(), 0},
        {u"abc"_qs, QString(), 3},
        {QString(), u"a"_qs, 0},
        {u"aaab"_qs, u"aab"_qs, 0},
        {u"Mar"_qs + kelvin + u"er\\x"_qs, u"marker"_qs, 0},
        {u"Di"_qs + longS + u"abledAddOns"_qs, u"disabledaddons"_qs, 0},
        {u"\u00c4dd\u00d6ns\\x"_qs, u"\u00e4dd\u00f6ns"_qs, 0},
        {u"[]{}@`"_qs, u"{}"_qs, 0}, // neighbours of the letters are not letters
        {u"[]{}@`"_qs, u"[]"_qs, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.text + u" / "_qs + c.needle + u" / "_qs + QString::number(c.from)).toStdString());
        EXPECT_EQ(TextUtil::indexOfIgnoringCase(c.text, c.needle, c.from),
                  c.text.indexOf(c.needle, c.from, Qt::CaseInsensitive));
    }
}

// Keys equal ignoring case hash alike, within ASCII and beyond it; for these texts the game folder and the
// toolkit agree on what is equal.
TEST(CaseFoldedKey, EqualIgnoringCaseAndHashedAlike) {
    // These letters take two QChars each. Folding one QChar at a time would leave capital and
    // small form different, so the surrogate pair has to be folded as one.
    const QString deseretCapital = QString::fromUcs4(U"\U00010400");
    const QString deseretSmall = QString::fromUcs4(U"\U00010428");
    const struct {
        QString a;
        QString b;
    } pairs[] = {
        {u"Interface\\AddOns\\X.lua"_qs, u"INTERFACE\\addons\\x.LUA"_qs},
        {u"Interface\\AddOns\\X.lua"_qs, u"Interface\\AddOns\\Y.lua"_qs},
        {u"abc"_qs, u"abcd"_qs},
        {u"\u00c4rger"_qs, u"\u00e4RGER"_qs},
        {u"\u212a"_qs, u"k"_qs},
        {u"a"_qs + deseretCapital, u"A"_qs + deseretSmall},
        {deseretCapital, u"x"_qs},
        {QString(), QString()},
        {u"@"_qs, u"`"_qs},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE((p.a + u" / "_qs + p.b).toStdString());
        const bool equal = p.a.compare(p.b, Qt::CaseInsensitive) == 0;
        EXPECT_EQ(CaseFoldedKey{p.a} == CaseFoldedKey{p.b}, equal);
        // Only equal keys must share a hash, or a hash lookup would miss them. Unequal keys may
        // collide, so nothing is asked of them; both sides use the same seed, as the hash may
        // depend on it.
        if (equal) {
            EXPECT_EQ(qHash(CaseFoldedKey{p.a}, 7), qHash(CaseFoldedKey{p.b}, 7));
        }
    }
}

TEST(TextUtil, LeadingNumber) {
    // Leading blanks and a sign are accepted, and reading stops at the first character that cannot
    // continue a whole number, so 3.7 gives 3. Text without a number gives 0, which a caller
    // cannot tell from a written 0.
    const std::pair<const char*, qint64> cases[] = {
        {"12abc", 12}, {"3.7", 3}, {"  -4", -4}, {"abc", 0}, {"", 0}, {"+8", 8}, {"2 0", 2},
    };
    for (const auto& [text, number] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TextUtil::leadingNumber(QString::fromUtf8(text)), number);
    }
}

} // namespace
