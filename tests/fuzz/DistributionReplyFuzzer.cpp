// The distribution-list reply (the answer to "D"): "number name" lines, "D", the version line.
//
// Input: the bytes the server sent. The completion scan fed the bytes one at a time and in two pieces
// must find the same end as a plain search for the line "D" and the line after it; the distributions
// parsed, written out again, must parse the same.

#include <cstddef>
#include <cstdint>

#include "FuzzEnvironment.h"
#include "net/DistributionReply.h"
#include "net/ParseDistributions.h"

namespace {

// The end of a complete reply: just past the line that follows the first line "D" (any case); -1 when
// that line has not ended yet.
qsizetype expectedLength(const QByteArray& bytes) {
    qsizetype start = 0;
    bool sawEnd = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) != '\n')
            continue;
        if (sawEnd)
            return i + 1;
        const QByteArray line = bytes.mid(start, i - start);
        sawEnd = line == "D" || line == "d";
        start = i + 1;
    }
    return -1;
}

// Feeds the reply in pieces cut at the given positions, as the session does; the length found when
// the reply first counts as complete.
qsizetype lengthInPieces(const QByteArray& bytes, const QList<qsizetype>& cuts) {
    DistributionReply scan;
    QByteArray received;
    qsizetype from = 0;
    for (qsizetype cut : cuts) {
        received += bytes.mid(from, cut - from);
        from = cut;
        const qsizetype length = scan.completeLength(received);
        if (length >= 0)
            return length;
    }
    return -1;
}

QStringList describe(const LumoraDistributionList& dists, qint32 version) {
    QStringList lines;
    for (const LumoraDistributionPtr& d : dists)
        lines.append(QString::number(d->DistValue) + u'|' + d->DistName);
    lines.append(QStringLiteral("version ") + QString::number(version));
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const qsizetype expected = expectedLength(bytes);
    QList<qsizetype> byteByByte;
    for (qsizetype i = 1; i <= bytes.size(); ++i)
        byteByByte.append(i);
    const qsizetype half = bytes.size() / 2;
    const qsizetype whole = lengthInPieces(bytes, {bytes.size()});
    FuzzEnvironment::check(whole == expected, "a reply in one piece ends where its version line ends");
    FuzzEnvironment::check(lengthInPieces(bytes, byteByByte) == expected, "a reply byte by byte ends there too");
    FuzzEnvironment::check(lengthInPieces(bytes, {half, bytes.size()}) == expected, "so does one in two pieces");

    // The session parses the complete reply; an incomplete one is parsed only by the first-start fetch.
    const QString text = QString::fromUtf8(bytes.constData(), whole >= 0 ? whole : bytes.size());
    qint32 version = -1;
    const LumoraDistributionList dists = ParseDistributions(text, version);
    for (const LumoraDistributionPtr& d : dists) {
        FuzzEnvironment::check(!d->DistName.contains(u'\n'), "a name is one line");
        // Each run of blanks is one separator, so a name never starts with a blank or holds two in a row;
        // a line that ends in blanks keeps one after the name, as the last (empty) part follows it.
        FuzzEnvironment::check(!d->DistName.startsWith(u' ') && !d->DistName.contains(QStringLiteral("  ")),
                               "runs of blanks in a name become one blank");
    }

    QByteArray again;
    for (const LumoraDistributionPtr& d : dists)
        again += QByteArray::number(d->DistValue) + ' ' + d->DistName.toUtf8() + '\n';
    again += "D\n" + QByteArray::number(version) + '\n';
    qint32 versionAgain = -1;
    const LumoraDistributionList distsAgain = ParseDistributions(QString::fromUtf8(again), versionAgain);
    FuzzEnvironment::check(describe(distsAgain, versionAgain) == describe(dists, version),
                           "the parsed list written out again parses the same",
                           describe(distsAgain, versionAgain).join(u'\n') + QStringLiteral("\n--\n") +
                               describe(dists, version).join(u'\n'));
    return 0;
}
