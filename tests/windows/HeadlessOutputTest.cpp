/*
 * Checks the JSON lines that the output of an unattended run writes, by giving it a stream in
 * memory and reading the text back as one object per line. One test floods the output with
 * progress calls and counts the events that come out. The other fills an update record and the
 * facts of a run, calls finish and examines the last object, which is the summary. A stream is
 * declared before the output that writes to it, so it is destroyed after it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "core/UpdateRecord.h"
#include "windows/main/HeadlessOutput.h"

namespace {

// What the output wrote, line by line, to a stream in memory.
class MemoryStream {
public:
    // The C library keeps the two addresses and updates the buffer and its size through them on
    // each flush and on closing, so this object has to stay where it was made.
    MemoryStream() { m_file = open_memstream(&m_buffer, &m_size); }
    ~MemoryStream() {
        if (m_file)
            std::fclose(m_file);
        // Freed after fclose, which may still write to the buffer or move it. The buffer belongs
        // to the caller of open_memstream, so closing the stream does not release it.
        std::free(m_buffer);
    }
    std::FILE* file() { return m_file; }
    QList<QJsonObject> objects() {
        // Without the flush the buffer and size may lag behind what has been written.
        std::fflush(m_file);
        QList<QJsonObject> list;
        for (const QByteArray& line : QByteArray(m_buffer, qsizetype(m_size)).split('\n')) {
            // Text that ends in a line break splits into one piece too many: two lines give three
            // pieces, the last of them empty. A line that is not a JSON object would appear in the
            // list as an empty object and fail the checks on its values.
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

TEST(HeadlessOutputTest, JsonProgressComesAtMostTenTimesASecond) {
    MemoryStream stream;
    HeadlessOutput output(HeadlessOutput::Mode::Json, stream.file());
    output.status(QStringLiteral("Checking Lumora Files"));
    // A check of many files reports each of them at once: one event stands for the lot.
    for (int i = 0; i < 5000; ++i)
        output.progress(i, 4999);
    // Progress events from both loops count towards the same limit below, so 10000 calls may yield
    // two at most.
    for (int i = 0; i < 5000; ++i)
        output.download(i * 10, 50000);
    const QList<QJsonObject> objects = stream.objects();
    qsizetype progress = 0;
    for (const QJsonObject& object : objects) {
        if (object.value(QStringLiteral("type")) != QStringLiteral("progress"))
            continue;
        ++progress;
        EXPECT_EQ(object.value(QStringLiteral("status")), QStringLiteral("Checking Lumora Files"));
        EXPECT_LE(object.value(QStringLiteral("value")).toInteger(),
                  object.value(QStringLiteral("maximum")).toInteger());
    }
    // The loops take far less than a tenth of a second; a slow machine may cross into a second tenth.
    EXPECT_GE(progress, 1);
    EXPECT_LE(progress, 2);
}

TEST(HeadlessOutputTest, TheJsonSummaryWritesNamesWithSlashesAndTheFactsOfTheRun) {
    UpdateRecord record;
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
        // Undefined is what value() returns for a missing key, so the successful case demands a
        // summary without any error entry, not one that is null.
        QJsonValue expectedError;
    };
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
        // Two errors are noted so that the expected text proves the first one is kept. With none
        // noted, the summary falls back on the last status, here Error.
        if (c.error) {
            output.noteError(QString::fromLatin1(c.error));
            output.noteError(QStringLiteral("a later one"));
        }
        output.finish(c.exit, record, facts);
        // The status call may have written an object of its own, so the summary is taken from the
        // end.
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
    // isNull is false for a missing key, which reads as undefined, so the three keys must be
    // present and hold null.
    const QJsonObject summary = stream.objects().last();
    for (const char* key : {"up_to_date", "release", "distribution"})
        EXPECT_TRUE(summary.value(QLatin1String(key)).isNull()) << key;
}

} // namespace
