#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>

#include "addons/TOCManager.h"

namespace {

QStringList keysOf(const CaseInsensitiveDictionary<AddOnItemPtr>& names) {
    return names.keys();
}

struct ParseCase {
    const char* what;
    QByteArray text;
    qint32 interfaceVersion;
    QString description;
    QString author;
    QStringList required;
    QStringList optional;
};

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QStringList names(std::initializer_list<const char*> list) {
    QStringList result;
    for (const char* n : list)
        result.append(QString::fromUtf8(n));
    return result;
}

TEST(TocParser, ReadsTheDeclarationsOfTheTable) {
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
        SCOPED_TRACE(c.what);
        const AddOnTOCPtr toc = manager.ParseTOC(c.text);
        ASSERT_TRUE(toc);
        EXPECT_EQ(toc->InterfaceVersion, c.interfaceVersion);
        EXPECT_EQ(toc->Description, c.description);
        EXPECT_EQ(toc->Author, c.author);
        EXPECT_EQ(keysOf(toc->Requires), c.required);
        EXPECT_EQ(keysOf(toc->OptionalDeps), c.optional);
        EXPECT_TRUE(toc->UtilizedBy.isEmpty());
        EXPECT_TRUE(toc->addonRoot.expired());
        for (const auto& e : toc->Requires.entries())
            EXPECT_EQ(e.value, nullptr);
    }
}

TEST(TocParser, LineEndsDoNotChangeTheValues) {
    const QByteArray lf = "## Interface: 20400\n## Title: X\n## Notes: A note  \n## Author: Me\n"
                          "## OptionalDeps: O1, O2\n## Dependencies: D1, D2\nX.lua\n";
    QByteArray crlf = lf;
    crlf.replace("\n", "\r\n");
    QByteArray cr = lf;
    cr.replace('\n', '\r');
    TOCManager manager;
    const AddOnTOCPtr expected = manager.ParseTOC(lf);
    for (const QByteArray& text : {crlf, cr}) {
        const AddOnTOCPtr toc = manager.ParseTOC(text);
        EXPECT_EQ(toc->InterfaceVersion, 20400);
        EXPECT_EQ(toc->Description, expected->Description);
        EXPECT_EQ(toc->Author, expected->Author);
        EXPECT_EQ(keysOf(toc->Requires), keysOf(expected->Requires));
        EXPECT_EQ(keysOf(toc->OptionalDeps), keysOf(expected->OptionalDeps));
    }
    EXPECT_EQ(expected->Description, QStringLiteral("A note  "));
}

TEST(TocParser, TextOverloadReadsTheSameAsItsUtf8Bytes) {
    TOCManager manager;
    const AddOnTOCPtr toc = manager.ParseTOC(u("## Author: Ren\xC3\xA9\n## Interface: 11200"));
    EXPECT_EQ(toc->Author, u("Ren\xC3\xA9"));
    EXPECT_EQ(toc->InterfaceVersion, 11200);
}

// Texts built to make a backtracking matcher work per character per position. Each must finish (the
// benchmark shows the time is linear) and still give the right values.
TEST(TocParser, PathologicalTextsFinishAndParse) {
    const qsizetype big = 3 * 1024 * 1024;
    struct Case {
        const char* what;
        QByteArray text;
    };
    QByteArray manySpaceLines;
    while (manySpaceLines.size() < big)
        manySpaceLines += "## " + QByteArray(2000, ' ') + "\n";
    QByteArray hashLines;
    while (hashLines.size() < big)
        hashLines += "##\n## \n###\n##Notes\n## Notes\n## Interface:\n";
    QByteArray crOnly(big, '\r');
    QByteArray binary(big, '\0');
    for (qsizetype i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>((i * 7919 + (i >> 7)) & 0xFF);
    const Case cases[] = {
        {"lines of spaces after ##", manySpaceLines},
        {"one line of spaces without a line end", "##" + QByteArray(big, ' ')},
        {"Notes followed by spaces and a word", "## Notes:" + QByteArray(big, ' ') + "x"},
        {"Interface with a long run of digits and junk", "## Interface: " + QByteArray(big, '1') + " x"},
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
        const AddOnTOCPtr toc = manager.ParseTOC(c.text + "\n## Author: End\n");
        ASSERT_TRUE(toc);
        EXPECT_EQ(toc->InterfaceVersion, 0);
        if (QByteArray(c.what).startsWith("Notes")) {
            EXPECT_EQ(toc->Description, QStringLiteral("x")); // the spaces after the colon are not part of it
        } else if (!QByteArray(c.what).startsWith("binary")) {
            EXPECT_EQ(toc->Author, QStringLiteral("End"));
        }
    }
}

TEST(TocParser, LongNameListsAreSplitInFull) {
    QByteArray list = "## Dependencies: ";
    for (int i = 0; i < 100000; ++i)
        list += "A" + QByteArray::number(i) + ", ";
    TOCManager manager;
    const AddOnTOCPtr toc = manager.ParseTOC(list);
    // The trailing ", " leaves one empty name after the last one.
    EXPECT_EQ(toc->Requires.size(), 100001);
    EXPECT_TRUE(toc->IsRequired(QStringLiteral("a99999")));
    EXPECT_TRUE(toc->IsRequired(QString()));
}

} // namespace
