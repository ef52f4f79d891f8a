/*
 * Checks the text that a run without a window writes: JSON objects, one to a line, plain lines, or
 * a line redrawn in a terminal. Each test feeds status, progress and download reports into an
 * output that writes to a stream in memory, then reads the stream back as text or as parsed
 * objects. The output only borrows the stream's file, so the stream is declared first and thereby
 * outlives it. The summary comes from finish, which is called last, after the statuses and errors
 * it draws on.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include "core/UpdateRecord.h"
#include "support/QtPrinters.h"
#include "windows/main/HeadlessOutput.h"

namespace {

// What the output wrote, line by line, to a stream in memory.
class MemoryStream {
public:
    // open_memstream keeps the addresses of both members and updates them on each flush or close,
    // so they are current only after one of these. That is why the readers below flush first.
    MemoryStream() { m_file = open_memstream(&m_buffer, &m_size); }
    ~MemoryStream() {
        // The close comes before the free, because closing flushes and may still move the buffer.
        // The buffer was allocated by the C library and belongs to the caller, who has to free it.
        if (m_file)
            std::fclose(m_file);
        std::free(m_buffer);
    }
    std::FILE* file() { return m_file; }
    QString text() {
        std::fflush(m_file);
        return QString::fromLocal8Bit(m_buffer, qsizetype(m_size));
    }
    QList<QJsonObject> objects() {
        std::fflush(m_file);
        QList<QJsonObject> list;
        // The text ends with a line feed, so the split yields an empty last piece, which is
        // skipped. A line that is no JSON object would show up as an empty object.
        for (const QByteArray& line : QByteArray(m_buffer, qsizetype(m_size)).split('\n')) {
            if (!line.isEmpty())
                list.append(QJsonDocument::fromJson(line).object());
        }
        return list;
    }

private:
    char* m_buffer = nullptr;
    size_t m_size = 0;
    std::FILE* m_file = nullptr;
};

// Ten thousand reports in a tight loop must shrink to one or two events. Dropping is by time and
// not by count, so the bound does not depend on the number of files.
TEST(HeadlessOutputTest, JsonProgressComesAtMostTenTimesASecond) {
    MemoryStream stream;
    HeadlessOutput output(HeadlessOutput::Mode::Json, stream.file());
    output.status(QStringLiteral("Checking Lumora Files"));
    // A check of many files reports each of them at once: one event stands for the lot.
    for (int i = 0; i < 5000; ++i)
        output.progress(i, 4999);
    for (int i = 0; i < 5000; ++i)
        output.download(i * 10, 50000);
    const QList<QJsonObject> objects = stream.objects();
    qsizetype progress = 0;
    for (const QJsonObject& object : objects) {
        // Status lines are objects of another type in the same stream and do not count against the
        // limit.
        if (object.value(QStringLiteral("type")) != QStringLiteral("progress"))
            continue;
        ++progress;
        EXPECT_EQ(object.value(QStringLiteral("status")), QStringLiteral("Checking Lumora Files"));
        // Holds for both loops: the file counts end at 4999 of 4999, the bytes at 49990 of 50000.
        EXPECT_LE(object.value(QStringLiteral("value")).toInteger(),
                  object.value(QStringLiteral("maximum")).toInteger());
    }
    // The loops take far less than a tenth of a second; a slow machine may cross into a second tenth.
    EXPECT_GE(progress, 1);
    EXPECT_LE(progress, 2);
}

TEST(HeadlessOutputTest, TheJsonSummaryWritesNamesWithSlashesAndTheFactsOfTheRun) {
    UpdateRecord record;
    // The record holds names with backslashes, as the server's lists do; the summary has to turn
    // them into slashes, while a name without a folder stays as it is.
    record.installed = {QStringLiteral("Interface\\AddOns\\A\\A.toc"), QStringLiteral("Lumora.txt")};
    record.failed = {{QStringLiteral("Interface\\AddOns\\B\\B.lua"), QStringLiteral("disk full")}};
    HeadlessOutput::Facts facts;
    facts.upToDate = false;
    facts.release = QStringLiteral("r7");
    facts.distributionNumber = 2;
    facts.distributionName = QStringLiteral("Lumora Lite");
    facts.files = 3;
    facts.bytes = 1234;
    struct Case {
        const char* what;
        int exit;
        const char* error; // noted by the run; nullptr for none
        QJsonValue expectedError;
    };
    // QJsonObject gives Undefined for a key that is not there, so the first case demands that a
    // successful run has no error key at all, not even a null one.
    const Case cases[] = {
        {"done", 0, nullptr, QJsonValue::Undefined},
        {"failed, with the first error told", 1, "The server went away.", QStringLiteral("The server went away.")},
        {"failed, nothing told: the status", 1, nullptr, QStringLiteral("Error")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryStream stream;
        HeadlessOutput output(HeadlessOutput::Mode::Json, stream.file());
        output.status(c.exit == 0 ? QStringLiteral("Done") : QStringLiteral("Error"));
        // Two errors are noted, and the summary must tell the first, since later ones are often
        // only its consequences.
        if (c.error) {
            output.noteError(QString::fromLatin1(c.error));
            output.noteError(QStringLiteral("a later one"));
        }
        output.finish(c.exit, record, facts);
        // The status has written a line of its own before, so the summary is the last object and
        // not the only one.
        const QJsonObject summary = stream.objects().last();
        EXPECT_EQ(summary.value(QStringLiteral("installed")).toArray(),
                  (QJsonArray{QStringLiteral("Interface/AddOns/A/A.toc"), QStringLiteral("Lumora.txt")}));
        EXPECT_EQ(summary.value(QStringLiteral("failed")).toArray().at(0).toObject().value(QStringLiteral("name")),
                  QStringLiteral("Interface/AddOns/B/B.lua"));
        EXPECT_EQ(summary.value(QStringLiteral("up_to_date")), false);
        EXPECT_EQ(summary.value(QStringLiteral("release")), QStringLiteral("r7"));
        EXPECT_EQ(
            summary.value(QStringLiteral("distribution")).toObject(),
            (QJsonObject{{QStringLiteral("number"), 2}, {QStringLiteral("name"), QStringLiteral("Lumora Lite")}}));
        EXPECT_EQ(summary.value(QStringLiteral("files")), 3);
        EXPECT_EQ(summary.value(QStringLiteral("bytes")), 1234);
        EXPECT_EQ(summary.value(QStringLiteral("error")), c.expectedError);
    }

    // What is not known is null, not guessed.
    MemoryStream stream;
    HeadlessOutput output(HeadlessOutput::Mode::Json, stream.file());
    output.finish(1, UpdateRecord(), HeadlessOutput::Facts());
    const QJsonObject summary = stream.objects().last();
    // isNull is false for a missing key, so the three keys must be present with the value null. A
    // reader of the output can thus rely on finding them.
    for (const char* key : {"up_to_date", "release", "distribution"})
        EXPECT_TRUE(summary.value(QLatin1String(key)).isNull()) << key;
}

// The window's status line shows each step of every save and connection; the plain output says each once,
// and how many files a request asks for.
TEST(HeadlessOutputTest, PlainOutputSaysEachThingOnce) {
    MemoryStream stream;
    HeadlessOutput output(HeadlessOutput::Mode::Plain, stream.file());
    // One save reports five texts in a row. Only the first of them may reach the plain output; the
    // steps for options, distributions and files and the closing text are swallowed.
    const auto save = [&output] {
        for (const char* text :
             {"Saving preferences this may take a moment", "Saving Option preferences this may take a moment",
              "Saving Distribution preferences this may take a moment",
              "Saving Files preferences this may take a moment", "Preferences Saved"})
            output.status(QString::fromLatin1(text));
    };
    // Two saves directly after each other give one line, while the save near the end, with other
    // work in between, is told again.
    save();
    save();
    for (const char* text : {"Connecting to Server", "Fetching Distribution", "Fetching current distribution file list",
                             "Checking Lumora Files", "Connecting to Server", "Fetching Distribution"})
        output.status(QString::fromLatin1(text));
    // The second argument is the number of files: 13 gives "(13 files)" and 1 gives the singular
    // "(1 file)". Statuses without a number get no brackets.
    output.status(QStringLiteral("Requesting Changed TOCs Files"), 13);
    output.status(QStringLiteral("Connecting to Server"));
    output.status(QStringLiteral("Fetching Distribution"));
    output.status(QStringLiteral("Requesting Changed Files"), 1);
    output.status(QStringLiteral("Installing files"));
    output.status(QStringLiteral("Cleaning PreUpdate files"));
    output.status(QStringLiteral("Installing files"));
    save();
    output.status(QStringLiteral("Done"));
    output.finish(0, UpdateRecord());
    EXPECT_EQ(stream.text(), QStringLiteral("Saving preferences this may take a moment\n"
                                            "Connecting to Server\n"
                                            "Fetching Distribution\n"
                                            "Fetching current distribution file list\n"
                                            "Checking Lumora Files\n"
                                            "Requesting Changed TOCs Files (13 files)\n"
                                            "Requesting Changed Files (1 file)\n"
                                            "Installing files\n"
                                            "Cleaning PreUpdate files\n"
                                            "Saving preferences this may take a moment\n"
                                            "Done\n"));
}

// However narrow the terminal, the line being redrawn fits it and each number in it stands whole: what
// does not fit is left out, the rate first, then the bytes, then the bar.
TEST(HeadlessOutputTest, ANarrowTerminalLeavesPiecesOutAndCutsNoNumber) {
    MemoryStream stream;
    HeadlessOutput output(HeadlessOutput::Mode::Plain, stream.file());
    output.status(QStringLiteral("Requesting Changed Files"));
    // 178100 of 6000000 is 2.97 percent, shown as 2 because the fraction is cut off. That is less
    // than one of the bar's twenty cells, so the bar is still empty. Sizes count in thousands:
    // 178.1 kB and 6.0 MB.
    output.download(178100, 6000000);
    // The status, whole or shortened, then whole pieces only.
    const QRegularExpression whole(
        QStringLiteral("^[A-Za-z .]*(  \\[[#.]{20}\\] +\\d+%(  178\\.1 kB of 6\\.0 MB)?)?$"));
    struct Case {
        int columns;
        const char* expected;
    };
    // Bar and percentage take 29 characters. At 45 columns 44 may be used, which leaves 15 for the
    // status, "Requesting C...". At 42 there are 12 left; at 41 only 11 would remain, so the bar
    // goes and the status has room to stand whole again. At 4 there is no room for the dots
    // either.
    const Case cases[] = {
        {80, "Requesting Changed Files  [....................]   2%  178.1 kB of 6.0 MB"},
        {45, "Requesting C...  [....................]   2%"},
        {42, "Requestin...  [....................]   2%"},
        {41, "Requesting Changed Files"},
        {20, "Requesting Chang..."},
        {4, "Req"},
    };
    for (const Case& c : cases) {
        const QString line = output.progressLine(c.columns);
        // The line stays shorter than the terminal is wide, because a character in the last column
        // can make a terminal wrap, and the next redraw would then start on the wrong row.
        EXPECT_LT(line.size(), c.columns) << c.columns;
        EXPECT_TRUE(whole.match(line).hasMatch()) << c.columns << ": " << line.toStdString();
        EXPECT_EQ(line, QString::fromLatin1(c.expected)) << c.columns;
    }
    // The table picks a few widths; this sweep finds a cut number at any width from 1 to 100. At
    // width 1 the line must be empty, which the pattern allows.
    for (int columns = 1; columns <= 100; ++columns) {
        const QString line = output.progressLine(columns);
        EXPECT_LT(line.size(), std::max(columns, 1)) << columns;
        EXPECT_TRUE(whole.match(line).hasMatch()) << columns << ": " << line.toStdString();
    }
}

// A terminal narrower than the bar gets the plain lines: nothing is redrawn, so no escape sequence.
TEST(HeadlessOutputTest, ATerminalNarrowerThanTheBarGetsPlainLines) {
    // A null array means that the variable was not set, which differs from set but empty. The end
    // of the test uses this to unset it or to put the old value back for the tests that follow.
    const QByteArray saved = qgetenv("COLUMNS");
    for (const int columns : {HeadlessOutput::kMinimumColumns - 1, 80}) {
        // The width is set before the output is made, so that it is in place whenever the output
        // asks for it.
        qputenv("COLUMNS", QByteArray::number(columns));
        MemoryStream stream;
        HeadlessOutput output(HeadlessOutput::Mode::Terminal, stream.file());
        output.status(QStringLiteral("Checking Lumora Files"));
        for (int i = 0; i < 10; ++i)
            output.progress(i, 9);
        output.status(QStringLiteral("Done"));
        output.finish(0, UpdateRecord());
        const QString text = stream.text();
        // One column below the minimum, the ten progress reports leave no trace. At 80 columns
        // only the presence of an escape character is checked, since the redrawn text depends on
        // timing.
        if (columns < HeadlessOutput::kMinimumColumns)
            EXPECT_EQ(text, QStringLiteral("Checking Lumora Files\nDone\n"));
        else
            EXPECT_TRUE(text.contains(u'\x1b')) << text.toStdString();
    }
    if (saved.isNull())
        qunsetenv("COLUMNS");
    else
        qputenv("COLUMNS", saved);
}

} // namespace
