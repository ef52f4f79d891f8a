// The pure parts of the session client: the distribution and file lists, when a reply is complete, the
// progress numbers, the names accepted from the server and the server's address.
#include <gtest/gtest.h>

#include "core/LumoraPreferences.h"
#include "core/RelativeNames.h"
#include "net/DistributionReply.h"
#include "net/DownloadLimits.h"
#include "net/LumoraRetrieveData.h"
#include "net/ParseDistributions.h"
#include "net/ServerAddress.h"
#include "support/TestEnvironment.h"

// Calls the parsers, number formatting, name check and address rules directly on short texts, with
// no server running. Most tests walk a table of cases, and SCOPED_TRACE puts the case's text into
// a failure message, since the line number alone would not tell which row failed. Tests that
// depend on preferences build a TestEnvironment first and change settings through its prefs; the
// code under test then reads them through the current LumoraContext. ASSERT guards the sizes
// before a list is indexed, because EXPECT would go on into a missing element.
TEST(ParseDistributions, ReadsNumbersNamesAndVersion) {
    // Starts at a value the text does not contain, so 17 afterwards must come from the line after
    // the end mark. That mark is a lower-case "d" here: either case ends the list.
    qint32 version = -1;
    const LumoraDistributionList dists =
        ParseDistributions(QStringLiteral("1 Full Set\n2   Lite   Pack\n7\nd\n17\n"), version);
    ASSERT_EQ(dists.size(), 3);
    EXPECT_EQ(dists[0]->DistValue, 1);
    EXPECT_EQ(dists[0]->DistName, QStringLiteral("Full Set"));
    EXPECT_EQ(dists[1]->DistValue, 2);
    EXPECT_EQ(dists[1]->DistName, QStringLiteral("Lite Pack")); // runs of blanks become one
    EXPECT_EQ(dists[2]->DistValue, 7);
    EXPECT_EQ(dists[2]->DistName, QString()); // no blank, no name
    EXPECT_EQ(version, 17);
}

// The first part of a line gives the number and the remaining parts, joined by single blanks, give
// the name. "   2   Lite" splits into an empty part, "2" and "Lite", so the number is 0 and the
// name "2 Lite".
TEST(ParseDistributions, SplitsEachLineAtRunsOfBlanks) {
    struct Case {
        const char* line;
        qint32 value;
        const char* name;
    } cases[] = {
        {"2 Lite", 2, "Lite"},
        {" 2 Lite", 0, "2 Lite"}, // the part before a leading blank is the number: none
        {"   2   Lite", 0, "2 Lite"},
        {"2 Lite ", 2, "Lite "}, // a trailing run separates an empty last part
        {"2", 2, ""},
        {"", 0, ""},
        {"  ", 0, ""},
        {"12abc Odd", 12, "Odd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        qint32 version = 0;
        // The added end mark and version make a whole reply of the one line under test. An empty
        // line therefore still counts as a distribution, with number 0 and no name.
        const LumoraDistributionList dists =
            ParseDistributions(QString::fromLatin1(c.line) + QStringLiteral("\nD\n1\n"), version);
        ASSERT_EQ(dists.size(), 1);
        EXPECT_EQ(dists[0]->DistValue, c.value);
        EXPECT_EQ(dists[0]->DistName, QString::fromLatin1(c.name));
    }
}

// The version is taken from the line after "D", and lines after that are ignored: in the last case
// "2 B" follows version 8 and the count stays 1.
TEST(ParseDistributions, VersionCases) {
    struct Case {
        const char* text;
        qint32 version;
        qsizetype count;
    } cases[] = {
        {"1 A\n", 99, 1},        // no "D" line: version unchanged
        {"1 A\nD\n", 0, 1},      // "D" with an empty line after it: no number, 0
        {"1 A\nD\nxyz\n", 0, 1}, // a version without a number counts as 0
        {"D\n5\n", 5, 0},        // no distributions at all
        {"1 A\nD\n8\n2 B\n", 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Set anew for each case. No text below contains 99, so finding it afterwards means the
        // parser left the caller's variable alone.
        qint32 version = 99;
        const LumoraDistributionList dists = ParseDistributions(QString::fromLatin1(c.text), version);
        EXPECT_EQ(version, c.version);
        EXPECT_EQ(dists.size(), c.count);
    }
}

// completeLength gives the number of bytes up to and including the end of the version line, or -1
// while the reply is unfinished. For "1 A\nD\n17\n" that is 4 + 2 + 3 = 9. In the last case the
// carriage return makes the line "D\r", which is not the end mark.
TEST(DistributionReply, CompleteOnlyWithTheVersionLine) {
    struct Case {
        const char* text;
        qsizetype length;
    } cases[] = {
        {"1 A\n", -1},         {"1 A\nD", -1},           {"1 A\nD\n", -1}, // the version line has not arrived yet
        {"1 A\nD\n1", -1},                                                 // nor its line end
        {"1 A\nD\n17\n", 9},   {"1 A\nd\n17\nextra", 9}, // bytes after the version line are not part of the reply
        {"D\n3\n", 4},                                   // an empty list starts with "D"
        {"1 DD\nD x\n", -1},                             // "D" only as a whole line
        {"2 B\nD\r\n1\n", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DistributionReply whole;
        EXPECT_EQ(whole.completeLength(QByteArray(c.text)), c.length);
        // The same bytes arriving one at a time give the same answer at the end.
        DistributionReply piecewise;
        // Holds everything received so far, not just the newest byte: completeLength is handed the
        // whole prefix on every call, and the same object sees them all in order.
        QByteArray received;
        qsizetype answer = -1;
        for (const char ch : QByteArray(c.text)) {
            received += ch;
            // Stops at the first complete answer, as a receiver would. With "1 A\nd\n17\nextra"
            // that is after 9 bytes, before the "e" arrives.
            answer = piecewise.completeLength(received);
            if (answer >= 0)
                break;
        }
        EXPECT_EQ(answer, c.length);
    }
}

// A file list has no version line after its "D", so it is complete when the received bytes end
// with a whole "D" line. A single byte after that line makes the answer false again, unlike the
// distribution list, where trailing bytes are tolerated.
TEST(DistributionReply, FileListEnd) {
    EXPECT_TRUE(DistributionReply::fileListComplete("a\n1 2\nm\nD\n"));
    EXPECT_TRUE(DistributionReply::fileListComplete("a\n1 2\nm\nd\n"));
    EXPECT_TRUE(DistributionReply::fileListComplete("D\n")); // an empty list
    EXPECT_FALSE(DistributionReply::fileListComplete("a\n1 2\nm\nD"));
    EXPECT_FALSE(DistributionReply::fileListComplete("a\n1 2\nm\nD\nx"));
    EXPECT_FALSE(DistributionReply::fileListComplete("\n"));
    EXPECT_FALSE(DistributionReply::fileListComplete(""));
    EXPECT_FALSE(DistributionReply::fileListComplete("XD\n"));
}

// Kb divides by 1000, not 1024, and the default form keeps six significant digits: 104857600
// becomes 104857.6 and is shown as 104858.
TEST(LumoraRetrieveData, KbInTheDefaultNumberForm) {
    EXPECT_EQ(LumoraRetrieveData::Kb(1500), QStringLiteral("1.5"));
    EXPECT_EQ(LumoraRetrieveData::Kb(2000), QStringLiteral("2"));
    EXPECT_EQ(LumoraRetrieveData::Kb(0), QStringLiteral("0"));
    EXPECT_EQ(LumoraRetrieveData::Kb(123), QStringLiteral("0.123"));
    EXPECT_EQ(LumoraRetrieveData::Kb(104857600), QStringLiteral("104858"));
    // Where the default form would write an exponent, the whole thousands with grouped digits.
    EXPECT_EQ(LumoraRetrieveData::Kb(999'999'400), QStringLiteral("999999"));
    // 999999.6 would round up to seven digits, which the default form writes as an exponent. The
    // switch to grouped digits therefore depends on the rounded value, not on whether the number
    // itself reaches a million.
    EXPECT_EQ(LumoraRetrieveData::Kb(999'999'600), QStringLiteral("1,000,000"));
    EXPECT_EQ(LumoraRetrieveData::Kb(1'000'000'000), QStringLiteral("1,000,000"));
    EXPECT_EQ(LumoraRetrieveData::Kb(4'294'967'296), QStringLiteral("4,294,967"));
    EXPECT_EQ(LumoraRetrieveData::Kb(123'456'789'012), QStringLiteral("123,456,789"));
}

// An accepted name consists of non-empty components separated by backslashes, none of them "." or
// "..", with no forward slash. A trailing separator may stand once; a leading one is refused.
TEST(LumoraRetrieveData, SafeRelativeNames) {
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"Interface\\AddOns\\X\\X.toc", true},
        {"Lumora.txt", true},
        {"Interface\\AddOns\\X\\", true}, // one trailing separator
        {"", false},
        {"\\", false},
        {"Interface\\AddOns\\X\\\\", false},
        {"\\Interface\\AddOns", false},
        {"Interface\\\\AddOns", false},
        {"Interface\\AddOns\\..\\..\\..\\etc", false},
        {"Interface\\.\\AddOns", false},
        {"..", false},
        {"Interface/AddOns/X.lua", false},
        {"Interface\\AddOns\\..", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Core::IsSafeRelativeName(QString::fromLatin1(c.name)), c.safe);
    }
    // The table holds plain C strings, which would end at a NUL, so this name is put together from
    // characters to get one into its middle.
    EXPECT_FALSE(Core::IsSafeRelativeName(QStringLiteral("Interface\\A") + QChar(0) + u'B'));
}

// Feeds file lists straight into ParseFiles. Members are built in the order they are declared and
// destroyed in reverse, so env exists before the client takes the current context and outlives it;
// keep that order.
class ParseFilesTest : public ::testing::Test {
protected:
    TestEnvironment env;
    LumoraRetrieveData client{LumoraContext::current()};
};

// A record is three lines: the name, the size and compressed size separated by one blank, and the
// MD5 sum. Both sizes may be 0, as in the second record.
TEST_F(ParseFilesTest, ReadsRecordsUntilD) {
    client.ParseFiles("Interface\\AddOns\\X\\X.toc\n120 80\n0123456789abcdef0123456789abcdef\n"
                      "Interface\\AddOns\\X\\X.lua\n0 0\nd41d8cd98f00b204e9800998ecf8427e\n"
                      "D\n");
    EXPECT_FALSE(client.comError());
    ASSERT_EQ(client.currentFiles()->size(), 2);
    const LumoraFilePtr& first = client.currentFiles()->at(0);
    EXPECT_EQ(first->fileName, QStringLiteral("Interface\\AddOns\\X\\X.toc"));
    EXPECT_EQ(first->fileSize, 120);
    EXPECT_EQ(first->CompressedSize, 80);
    EXPECT_EQ(first->md5Sum, QStringLiteral("0123456789abcdef0123456789abcdef"));
    // Parsing decides nothing about a file: the change type and both flags keep their initial
    // values for a later step to set.
    EXPECT_EQ(first->changeType, 0);
    EXPECT_FALSE(first->install);
    EXPECT_FALSE(first->download);
}

// What follows the first "D" in the place of a name is dropped without an error, even when it is a
// well-formed record like c\d here.
TEST_F(ParseFilesTest, ADLineInTheMiddleEndsTheList) {
    client.ParseFiles("a\\b\n1 1\nm1\nD\nc\\d\n2 2\nm2\nD\n");
    EXPECT_FALSE(client.comError());
    EXPECT_EQ(client.currentFiles()->size(), 1);
}

TEST_F(ParseFilesTest, EmptyList) {
    client.ParseFiles("D\n");
    EXPECT_FALSE(client.comError());
    EXPECT_TRUE(client.currentFiles()->isEmpty());
}

// The limits are lowered to small numbers so that short records can pass them. In the sum case the
// compressed sizes are 1 + 800 + 800 = 1601, over 1500, while each stays under 1000; the plain
// sizes add up to just 21, so it is the compressed ones that are summed.
TEST_F(ParseFilesTest, BadRecordsAreFormatErrors) {
    env.prefs->SetPref(QStringLiteral("MaxFileSize"), QStringLiteral("1000"));
    env.prefs->SetPref(QStringLiteral("MaxDownloadSize"), QStringLiteral("1500"));
    struct Case {
        const char* why;
        QByteArray record;
    } cases[] = {
        {"one number", "x\\y\n1234\nm\n"},
        {"three numbers", "x\\y\n1 2 3\nm\n"},
        {"two blanks", "x\\y\n1  2\nm\n"},
        {"not decimal", "x\\y\n1 0x20\nm\n"},
        {"fraction", "x\\y\n1.5 2\nm\n"},
        {"negative compressed", "x\\y\n10 -5\nm\n"},
        {"negative size", "x\\y\n-10 5\nm\n"},
        {"size over the file limit", "x\\y\n1001 5\nm\n"},
        {"compressed over the file limit", "x\\y\n5 1001\nm\n"},
        {"beyond 64 bits", "x\\y\n5 99999999999999999999999\nm\n"},
        {"sum over the total limit", "x\\y\n10 800\nm\nx\\z\n10 800\nm\n"},
        {"escaping name", "Interface\\..\\..\\evil\n1 1\nm\n"},
        {"name with slash", "Interface\\AddOns/../x\n1 1\nm\n"},
        {"empty name", "\n1 1\nm\n"},
        {"cut short after the name", "x\\y\n"},
        {"cut short after the sizes", "x\\y\n1 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new client for each case, since an error or a file left by the previous case would let
        // this one pass wrongly.
        LumoraRetrieveData fresh{LumoraContext::current()};
        // The good record comes first to show that reading got past it. In the two cut-short cases
        // the appended "D" lands where the sizes or the sum are expected, and there it does not
        // count as a proper end of the list.
        fresh.ParseFiles(QByteArray("good\\one\n1 1\nm\n") + c.record + "D\n");
        EXPECT_TRUE(fresh.comError());
        EXPECT_EQ(fresh.errorString(), QStringLiteral("There was a format ComError in the file list."));
        // Records read before the bad one stay.
        ASSERT_GE(fresh.currentFiles()->size(), 1);
        EXPECT_EQ(fresh.currentFiles()->at(0)->fileName, QStringLiteral("good\\one"));
    }
}

// Without preferences the limits are 1 GiB for a file, 4 GiB for a download and 64 MiB for a list.
TEST(DownloadLimits, PreferencesOrDefaults) {
    TestEnvironment env;
    DownloadLimits limits = DownloadLimits::fromPreferences(LumoraContext::current().installation.preferences);
    EXPECT_EQ(limits.maxFileSize, qint64(1) << 30);
    EXPECT_EQ(limits.maxDownloadSize, qint64(4) << 30);
    EXPECT_EQ(limits.maxListSize, qint64(64) << 20);
    env.prefs->SetPref(QStringLiteral("MaxFileSize"), QStringLiteral("99999999999"));
    // A negative value is not a limit of its own: the default is used, as if nothing were set. A
    // value that is too large is instead lowered to the highest possible one, as the file size
    // shows.
    env.prefs->SetPref(QStringLiteral("MaxDownloadSize"), QStringLiteral("-3"));
    env.prefs->SetPref(QStringLiteral("MaxListSize"), QStringLiteral("4096"));
    // Has to be read again, because the limits returned earlier are plain values that do not
    // follow later changes of the preferences.
    limits = DownloadLimits::fromPreferences(LumoraContext::current().installation.preferences);
    EXPECT_EQ(limits.maxFileSize, 2147483647); // a file record holds no more
    EXPECT_EQ(limits.maxDownloadSize, qint64(4) << 30);
    EXPECT_EQ(limits.maxListSize, 4096);
}

// Port 8087 stands in where the text names none, and a given port must be a whole number from 1 to
// 65535. An IPv6 address needs brackets to carry a port; without them "::1" is a host in full, not
// a host followed by port 1.
TEST(ServerAddress, Parse) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        quint16 port;
    } cases[] = {
        {"updates.example.org", true, "updates.example.org", 8087},
        {"10.0.0.2:9000", true, "10.0.0.2", 9000},
        {"  host:1  ", true, "host", 1},
        {"[::1]:8100", true, "::1", 8100},
        {"[::1]", true, "::1", 8087},
        {"::1", true, "::1", 8087},
        {"", false, "", 0},
        {"host:", false, "", 0},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:12ab", false, "", 0},
        {":8087", false, "", 0},
        {"two words", false, "", 0},
        {"[::1]x", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ServerAddress address;
        ASSERT_EQ(ServerAddress::parse(QString::fromLatin1(c.text), &address), c.ok);
        // For a refused text just the answer is checked, so the host and port in those rows are
        // never compared.
        if (c.ok) {
            EXPECT_EQ(address.host, QString::fromLatin1(c.host));
            EXPECT_EQ(address.port, c.port);
        }
    }
}

// The command line wins over the preference, and the preference over the built-in address. Each
// step adds the stronger source while the weaker one stays set, so the order of the calls matters.
TEST(ServerAddress, OverrideThenPreferenceThenDefault) {
    TestEnvironment env;
    // An override kept from earlier would hide both the default and the preference checked below.
    ServerAddress::clearOverride(LumoraContext::current());
    EXPECT_EQ(ServerAddress::current(LumoraContext::current()).toString(), QStringLiteral("127.0.0.1:8087"));
    env.prefs->SetPref(QStringLiteral("UpdateServer"), QStringLiteral("prefs.example:9001"));
    EXPECT_EQ(ServerAddress::current(LumoraContext::current()).toString(), QStringLiteral("prefs.example:9001"));
    EXPECT_TRUE(ServerAddress::applyCommandLine(
        LumoraContext::current(), {QStringLiteral("prog"), QStringLiteral("--server"), QStringLiteral("cli.example")}));
    EXPECT_EQ(ServerAddress::current(LumoraContext::current()).toString(), QStringLiteral("cli.example:8087"));
    // A bad address and a missing value are both reported as false and leave the previous override
    // in force.
    EXPECT_FALSE(ServerAddress::applyCommandLine(LumoraContext::current(),
                                                 {QStringLiteral("prog"), QStringLiteral("--server=bad:port")}));
    EXPECT_EQ(ServerAddress::current(LumoraContext::current()).toString(),
              QStringLiteral("cli.example:8087")); // unchanged
    EXPECT_FALSE(ServerAddress::applyCommandLine(LumoraContext::current(),
                                                 {QStringLiteral("prog"), QStringLiteral("--server")}));
    // A command line without --server is no failure: there is simply nothing to apply.
    EXPECT_TRUE(ServerAddress::applyCommandLine(LumoraContext::current(), {QStringLiteral("prog")}));
    // Without this, cli.example would still win and the broken preference below would not be
    // consulted.
    ServerAddress::clearOverride(LumoraContext::current());
    env.prefs->SetPref(QStringLiteral("UpdateServer"), QStringLiteral("bad host:x"));
    EXPECT_FALSE(ServerAddress::current(LumoraContext::current()).isValid()); // a broken setting goes nowhere
}
