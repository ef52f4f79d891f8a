/*
 * Feeds the text of addon TOC files to TOCManager::ParseTOC and compares the returned record with
 * expected values. Most tests are tables: a row holds the text and the fields it must give, and
 * one manager parses the rows in turn, so a value left over from an earlier row would show up as a
 * failure. The small helpers at the top turn name dictionaries and UTF-8 literals into Qt lists
 * and strings that can be compared directly. The later tests use whole files in several byte
 * forms, multi-megabyte texts and a list of 100,000 names.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QStringList>

#include "addons/TOCManager.h"

namespace {

// The result keeps the order and spelling the dictionary reports. Comparing it with a QStringList
// therefore checks the order and letter case of names as well as their presence, although the
// dictionary's own look-up ignores case.
QStringList keysOf(const CaseInsensitiveDictionary<AddOnItemPtr>& names) {
    return names.keys();
}

// One row of the main table. A field written as {} still counts: a null QString compares equal to
// an empty one, so the row demands that the parser left that field empty.
struct ParseCase {
    const char* what;
    // Raw bytes rather than a QString, so that a byte order mark or invalid UTF-8 reaches the
    // parser undecoded.
    QByteArray text;
    qint32 interfaceVersion;
    QString description;
    QString author;
    QStringList required;
    QStringList optional;
};

// Expected text is spelled as UTF-8 bytes, so "J\xC3\xB6rg" becomes a four-character string whose
// second character is an o with diaeresis.
QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// An empty literal is kept as an entry: names({"A", ""}) has two elements. The rows about stray
// commas depend on that.
QStringList names(std::initializer_list<const char*> list) {
    QStringList result;
    for (const char* n : list)
        result.append(QString::fromUtf8(n));
    return result;
}

// Checks the same fields for each row, including those the row is not about, so a declaration that
// leaked into the wrong field would be caught too.
TEST(TocParser, ReadsTheDeclarationsOfTheTable) {
    // The rows pin down two different ways of reading. Interface needs the rest of the line to
    // match, so "11200 beta" gives 0, while Notes takes the text as it stands, trailing spaces
    // included. Dependency names lose outer blanks and their first inner space, so "Big Addon"
    // becomes "BigAddon". An empty piece between commas is recorded as the empty name, but a value
    // that is blank throughout records nothing.
    const ParseCase cases[] = {
        {"first Interface line wins", "## Interface: 11200\n## Interface: 20000\n", 11200, {}, {}, {}, {}},
        {"no spaces", "##Interface:11200", 11200, {}, {}, {}, {}},
        {"key in any case", "## interface: 11200\n", 11200, {}, {}, {}, {}},
        {"trailing spaces after the number", "## Interface: 11200   \n", 11200, {}, {}, {}, {}},
        {"dotted version does not match", "## Interface: 1.12\n", 0, {}, {}, {}, {}},
        {"space before the colon does not match", "## Interface : 11200\n", 0, {}, {}, {}, {}},
        {"anything after the digits does not match", "## Interface: 11200 beta\n", 0, {}, {}, {}, {}},
        {"a later matching line counts when the first does not match",
         "## Interface: 1.12\n## Interface: 20000\n",
         20000,
         {},
         {},
         {},
         {}},
        {"a blank before ## is not a declaration", " ## Interface: 11200\n## Author: A\n", 0, {}, u("A"), {}, {}},
        {"a number beyond 32 bits is clamped", "## Interface: 99999999999\n", 2147483647, {}, {}, {}, {}},
        {"Notes keeps trailing spaces", "## Notes: Does things  \n", 0, u("Does things  "), {}, {}, {}},
        {"Notes keeps trailing spaces before CR LF",
         "## Notes: Does things  \r\n## Author: B\r\n",
         0,
         u("Does things  "),
         u("B"),
         {},
         {}},
        {"spaces after the colon are not part of the value", "## Notes:    Hello\n", 0, u("Hello"), {}, {}, {}},
        {"localized Notes are ignored", "## Notes-deDE: Hallo\n## Notes: Hi\n", 0, u("Hi"), {}, {}, {}},
        {"empty Notes", "## Notes:\n## Author: C", 0, {}, u("C"), {}, {}},
        {"last line without a line end", "## Title: T\n## Author: Someone", 0, {}, u("Someone"), {}, {}},
        {"lone CR ends lines", "## Interface: 30300\r## Author: D\r## Notes: N\r", 30300, u("N"), u("D"), {}, {}},
        {"optional names", "## OptionalDeps: A, B, C\n", 0, {}, {}, {}, names({"A", "B", "C"})},
        {"only the first space is removed",
         "## Dependencies: Big Addon, Other\n",
         0,
         {},
         {},
         names({"BigAddon", "Other"}),
         {}},
        {"names are trimmed", "## Dependencies: A, B ,C\n", 0, {}, {}, names({"A", "B", "C"}), {}},
        {"RequiredDeps and Dependencies add up",
         "## RequiredDeps: A\n## Dependencies: B\n",
         0,
         {},
         {},
         names({"A", "B"}),
         {}},
        {"first RequiredDeps line wins", "## RequiredDeps: A\n## RequiredDeps: B\n", 0, {}, {}, names({"A"}), {}},
        {"a trailing comma adds the empty name", "## Dependencies: A,\n", 0, {}, {}, names({"A", ""}), {}},
        {"two commas in a row add the empty name", "## OptionalDeps: A,,B\n", 0, {}, {}, {}, names({"A", "", "B"})},
        {"nothing after the colon names nothing", "## Dependencies:\n## OptionalDeps:   \n", 0, {}, {}, {}, {}},
        {"names compare without case", "## Dependencies: Ace, ace, ACE\n", 0, {}, {}, names({"Ace"}), {}},
        {"a byte order mark does not hide the first line", "\xEF\xBB\xBF## Interface: 11200\n", 11200, {}, {}, {}, {}},
        {"valid UTF-8 is read as UTF-8", "## Author: J\xC3\xB6rg\n", 0, {}, u("J\xC3\xB6rg"), {}, {}},
        {"invalid UTF-8 is read as Latin-1", "## Author: J\xF6rg\n", 0, {}, u("J\xC3\xB6rg"), {}, {}},
        {"no declaration at all", "Some.lua\nOther.xml\n", 0, {}, {}, {}, {}},
        {"empty text", "", 0, {}, {}, {}, {}},
    };
    TOCManager manager;
    for (const ParseCase& c : cases) {
        // Adds the row's label to failure messages until the end of this pass of the loop.
        SCOPED_TRACE(c.what);
        const AddOnTOCPtr toc = manager.ParseTOC(c.text);
        // Must be an ASSERT: the following lines dereference toc, so a null result has to end the
        // test here.
        ASSERT_TRUE(toc);
        EXPECT_EQ(toc->InterfaceVersion, c.interfaceVersion);
        EXPECT_EQ(toc->Description, c.description);
        EXPECT_EQ(toc->Author, c.author);
        // The names must also be in the order of the text. For "Ace, ace, ACE" the single key is
        // "Ace", the spelling met first.
        EXPECT_EQ(keysOf(toc->Requires), c.required);
        EXPECT_EQ(keysOf(toc->OptionalDeps), c.optional);
        // Text alone says nothing about which addons use this one or which addon owns the record,
        // so parsing must leave the reverse links empty and the weak pointer unset.
        EXPECT_TRUE(toc->UtilizedBy.isEmpty());
        EXPECT_TRUE(toc->addonRoot.expired());
        // The parser stores names as keys with null values, because no addon object can be known
        // from the text.
        for (const auto& e : toc->Requires.entries())
            EXPECT_EQ(e.value, nullptr);
    }
}

// Parses one text with LF, CR LF and lone CR line ends. The LF result is the reference, and the
// literal checks of 20400 and of the note keep the test from passing when the three forms are
// wrong in the same way.
TEST(TocParser, LineEndsDoNotChangeTheValues) {
    // The note ends in two spaces on purpose. A parser that trimmed blanks together with the CR
    // would lose them in the CR LF form.
    const QByteArray lf = "## Interface: 20400\n## Title: X\n## Notes: A note  \n## Author: Me\n"
                          "## OptionalDeps: O1, O2\n## Dependencies: D1, D2\nX.lua\n";
    QByteArray crlf = lf;
    // The replacement does not look again at what it has inserted, so each "\n" gains exactly one
    // "\r".
    crlf.replace("\n", "\r\n");
    QByteArray cr = lf;
    cr.replace('\n', '\r');
    TOCManager manager;
    const AddOnTOCPtr expected = manager.ParseTOC(lf);
    // The braces hold copies of both arrays for the length of the loop. QByteArray shares its
    // data, so the copies are cheap.
    for (const QByteArray& text : {crlf, cr}) {
        const AddOnTOCPtr toc = manager.ParseTOC(text);
        EXPECT_EQ(toc->InterfaceVersion, 20400);
        EXPECT_EQ(toc->Description, expected->Description);
        EXPECT_EQ(toc->Author, expected->Author);
        EXPECT_EQ(keysOf(toc->Requires), keysOf(expected->Requires));
        EXPECT_EQ(keysOf(toc->OptionalDeps), keysOf(expected->OptionalDeps));
    }
    // Checks the reference itself. The loop only shows that the other forms agree with it.
    EXPECT_EQ(expected->Description, QStringLiteral("A note  "));
}

// Passing a QString selects the other overload of ParseTOC. The author's name has a letter that
// takes two bytes in UTF-8, so a wrong conversion on the way would change it, and the last line
// has no line end.
TEST(TocParser, TextOverloadReadsTheSameAsItsUtf8Bytes) {
    TOCManager manager;
    const AddOnTOCPtr toc = manager.ParseTOC(u("## Author: Ren\xC3\xA9\n## Interface: 11200"));
    EXPECT_EQ(toc->Author, u("Ren\xC3\xA9"));
    EXPECT_EQ(toc->InterfaceVersion, 11200);
}

// An Interface line may hold a comma-separated list, and the list counts as a whole or not at all.
// "110002, 1.12" therefore gives no version rather than 110002 alone, and the search goes on to
// later lines.
TEST(TocParser, InterfaceLinesWithSeveralNumbers) {
    struct Case {
        const char* text;
        QList<qint32> versions; // InterfaceVersion is the first, 0 when there is none
    };
    // Blanks are allowed around the commas but do not separate numbers, so "110002 40401" is
    // rejected. An empty piece at the start, in the middle or at the end rejects the line as well.
    // Clamping works number by number: "99999999999, 11200" gives 2147483647 and 11200.
    const Case cases[] = {
        {"## Interface: 110002, 40401\n", {110002, 40401}},
        {"## Interface:110002,40401,11505\n", {110002, 40401, 11505}},
        {"## Interface: 110002 ,  40401  , 11505   \n", {110002, 40401, 11505}},
        {"## Interface: 11200\n", {11200}},
        {"## Interface: 110002, 40401\r\n## Interface: 20000\r\n", {110002, 40401}},
        {"## Interface: 110002,\n", {}},
        {"## Interface: , 110002\n", {}},
        {"## Interface: 110002,, 40401\n", {}},
        {"## Interface: 110002 40401\n", {}},
        {"## Interface: 110002, 1.12\n", {}},
        {"## Interface: 1.12\n", {}},
        {"## Interface : 110002, 40401\n", {}},
        {"## Interface: 110002, 40401 beta\n", {}},
        {"## Interface: 1.12\n## Interface: 30300, 20504\n", {30300, 20504}},
        {"## Interface: 99999999999, 11200\n", {2147483647, 11200}},
    };
    TOCManager manager;
    for (const Case& c : cases) {
        // The text itself serves as the label, since no two rows share it.
        SCOPED_TRACE(c.text);
        const AddOnTOCPtr toc = manager.ParseTOC(QByteArray(c.text));
        EXPECT_EQ(toc->InterfaceVersions, c.versions);
        // QList::value(0) returns 0 for an empty list instead of failing, which is exactly the
        // single version expected when no line matched.
        EXPECT_EQ(toc->InterfaceVersion, c.versions.value(0));
    }
}

// The version stays text, so "11.0.7" and "v2.1-beta" need no numeric form. The key has to match
// as a whole: "X-Version" is a different key and leaves the field empty.
TEST(TocParser, ReadsTheVersionAsWritten) {
    const std::pair<const char*, const char*> cases[] = {
        {"## Version: 11.0.7\n", "11.0.7"},
        {"##version:v2.1-beta\r\n", "v2.1-beta"},
        {"## Version: 1\n## Version: 2\n", "1"}, // the first line counts
        {"## X-Version: 3\n", ""},
        {"## Title: T\n", ""},
    };
    TOCManager manager;
    for (const auto& [text, version] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(manager.ParseTOC(QByteArray(text))->Version, QString::fromUtf8(version));
    }
}

// Whole files shaped like those of today's addons, each read with LF and CR LF line ends and with and
// without a UTF-8 byte order mark; every form must give the same record.
TEST(TocParser, ReadsRealShapedFilesInEveryEncodingForm) {
    // Unlike ParseCase this row has the title and the full list of versions. The single
    // InterfaceVersion is derived from that list in the checks.
    struct Case {
        const char* what;
        QByteArray text;
        QList<qint32> versions;
        QString title;
        QString notes;
        QString author;
        QStringList required;
        QStringList optional;
    };
    // Markup in titles and notes is expected unchanged: "|n" stays two characters and is not
    // turned into a line break. A title may contain colons, as in "Lib: Frames-1.0", because only
    // the colon after the key ends the key. The two optional keys add up without regard to case,
    // so "BossSounds" followed by "bosssounds, BossVoice" gives BossSounds and BossVoice.
    const Case cases[] = {
        {"a bar addon for two flavours",
         "## Interface: 110002, 40401\n"
         "## Title: |cff1784d1Bars|r Deluxe\n"
         "## Title-deDE: Leisten\n"
         "## Notes: Action bars.|nSecond line.\n"
         "## Notes-frFR: Barres d'action.\n"
         "## Author: Someone\n"
         "## Version: 11.0.7\n"
         "## SavedVariables: BarsDB\n"
         "## OptionalDeps: Masque, LibKeyBound-1.0\n"
         "## OptionalDependencies: LibDualSpec-1.0\n"
         "## X-Category: Action Bars\n"
         "\n"
         "libs\\embeds.xml\n"
         "Bars.lua\n",
         {110002, 40401},
         u("|cff1784d1Bars|r Deluxe"),
         u("Action bars.|nSecond line."),
         u("Someone"),
         {},
         names({"Masque", "LibKeyBound-1.0", "LibDualSpec-1.0"})},
        {"only the newer optional key and a texture in the title",
         "## Interface: 110005\n"
         "## Title: |TInterface\\AddOns\\Auras\\Media\\icon:16:16|t Auras\n"
         "## Notes: Shows auras  \n"
         "## Author: J\xC3\xB6rg\n"
         "## OptionalDependencies: Ace3, LibSharedMedia-3.0\n"
         "## Dependencies: AurasCore\n"
         "Auras.lua\n",
         {110005},
         u("|TInterface\\AddOns\\Auras\\Media\\icon:16:16|t Auras"),
         u("Shows auras  "),
         u("J\xC3\xB6rg"),
         names({"AurasCore"}),
         names({"Ace3", "LibSharedMedia-3.0"})},
        {"a module of a boss-mod family with both optional keys naming the same addon",
         "## Interface: 11505, 40401, 110002\n"
         "## Title:|cffffe00a<|r|cffff7d0aBoss|r|cffffe00a>|r Raids\n"
         "## RequiredDeps: BossCore\n"
         "## Dependencies: BossCore, BossGUI\n"
         "## OptionalDeps: BossSounds\n"
         "## OptionalDependencies: bosssounds, BossVoice\n"
         "## LoadOnDemand: 1\n",
         {11505, 40401, 110002},
         u("|cffffe00a<|r|cffff7d0aBoss|r|cffffe00a>|r Raids"),
         {},
         {},
         names({"BossCore", "BossGUI"}),
         names({"BossSounds", "BossVoice"})},
        {"a library without any declaration the parser reads",
         "## Title: Lib: Frames-1.0\n"
         "## X-License: MIT\n"
         "Frames.xml\n",
         {},
         u("Lib: Frames-1.0"),
         {},
         {},
         {},
         {}},
    };
    TOCManager manager;
    for (const Case& c : cases) {
        QByteArray crlf = c.text;
        crlf.replace("\n", "\r\n");
        const QByteArray bom = "\xEF\xBB\xBF";
        // The byte order mark is put before both line-end forms, so four rows give sixteen parses.
        // A failure in a single form shows which step, decoding or line splitting, depends on the
        // bytes.
        const std::pair<const char*, QByteArray> forms[] = {
            {"LF", c.text}, {"CR LF", crlf}, {"BOM and LF", bom + c.text}, {"BOM and CR LF", bom + crlf}};
        for (const auto& [form, text] : forms) {
            // Starting with a std::string makes the plus signs join text; two plain character
            // pointers could not be added.
            SCOPED_TRACE(std::string(c.what) + ", " + form);
            const AddOnTOCPtr toc = manager.ParseTOC(text);
            EXPECT_EQ(toc->InterfaceVersions, c.versions);
            EXPECT_EQ(toc->InterfaceVersion, c.versions.value(0));
            EXPECT_EQ(toc->Title, c.title);
            EXPECT_EQ(toc->Description, c.notes);
            EXPECT_EQ(toc->Author, c.author);
            EXPECT_EQ(keysOf(toc->Requires), c.required);
            EXPECT_EQ(keysOf(toc->OptionalDeps), c.optional);
        }
    }
}

// Texts built to make a backtracking matcher work per character per position. Each must finish (the
// benchmark shows the time is linear) and still give the right values.
TEST(TocParser, PathologicalTextsFinishAndParse) {
    // 3,145,728 bytes. Work that grows with the square of the length would need about ten million
    // million steps, so such a matcher would visibly hang here.
    const qsizetype big = 3 * 1024 * 1024;
    struct Case {
        const char* what;
        QByteArray text;
    };
    // Each round adds 3 + 2000 + 1 = 2004 bytes, so the text passes the target by less than one
    // round.
    QByteArray manySpaceLines;
    while (manySpaceLines.size() < big)
        manySpaceLines += "## " + QByteArray(2000, ' ') + "\n";
    // Near misses of declarations: bare hashes, a key without a colon, and an Interface line
    // without digits. None of them may yield a version.
    QByteArray hashLines;
    while (hashLines.size() < big)
        hashLines += "##\n## \n###\n##Notes\n## Notes\n## Interface:\n";
    // On its own this is a well-formed run of numbers. The "x" added in the table spoils it at the
    // very end, after a matcher has already accepted megabytes.
    QByteArray repeatedList;
    while (repeatedList.size() < big)
        repeatedList += "110002 , 40401,";
    QByteArray crOnly(big, '\r');
    QByteArray binary(big, '\0');
    // The bytes come from a formula, so each run tests the same data. Index 1 gives 7919 & 0xFF =
    // 239 and index 2 gives 222; the shifted term changes every 128 bytes and keeps the sequence
    // from merely repeating after 256.
    for (qsizetype i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>((i * 7919 + (i >> 7)) & 0xFF);
    const Case cases[] = {
        {"lines of spaces after ##", manySpaceLines},
        {"one line of spaces without a line end", "##" + QByteArray(big, ' ')},
        {"Notes followed by spaces and a word", "## Notes:" + QByteArray(big, ' ') + "x"},
        {"Interface with a long run of digits and junk", "## Interface: " + QByteArray(big, '1') + " x"},
        {"Interface with a long list of numbers and junk", "## Interface: " + repeatedList + "x"},
        {"Interface with digits and spaces alternating",
         "## Interface: " + QByteArray(big / 2, '1') + QByteArray(big / 2, ' ') + "-"},
        {"short ## lines", hashLines},
        {"one line of #", QByteArray(big, '#')},
        {"nothing but CR", crOnly},
        {"binary junk", binary},
    };
    TOCManager manager;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The leading "\n" ends rows that have no line end of their own, so the Author line starts
        // a fresh line. Finding its value later shows that the parser got through the megabytes
        // before it.
        const AddOnTOCPtr toc = manager.ParseTOC(c.text + "\n## Author: End\n");
        ASSERT_TRUE(toc);
        // Holds for each row, because the Interface lines among them are broken by junk or lack a
        // number.
        EXPECT_EQ(toc->InterfaceVersion, 0);
        // The label decides which check runs, so renaming a row can silently change what is
        // tested. The Notes row checks its description instead of the author, and the binary row
        // gets neither check.
        if (QByteArray(c.what).startsWith("Notes")) {
            EXPECT_EQ(toc->Description, QStringLiteral("x")); // the spaces after the colon are not part of it
        } else if (!QByteArray(c.what).startsWith("binary")) {
            EXPECT_EQ(toc->Author, QStringLiteral("End"));
        }
    }
}

// The names A0 to A99999 are distinct, so the size can only be right if none is lost, cut short or
// merged with another.
TEST(TocParser, LongNameListsAreSplitInFull) {
    QByteArray list = "## Dependencies: ";
    for (int i = 0; i < 100000; ++i)
        list += "A" + QByteArray::number(i) + ", ";
    TOCManager manager;
    const AddOnTOCPtr toc = manager.ParseTOC(list);
    // The trailing ", " leaves one empty name after the last one.
    EXPECT_EQ(toc->Requires.size(), 100001);
    // The key was written "A99999", so this also shows that the look-up ignores case in a large
    // dictionary.
    EXPECT_TRUE(toc->IsRequired(QStringLiteral("a99999")));
    // A null QString finds the empty name, which was stored as an ordinary key.
    EXPECT_TRUE(toc->IsRequired(QString()));
}

} // namespace
