// The session client assembling the server's replies from the pieces the connection delivers.
//
// Input: a mode byte (bits 0-1: 0 distribution list, 1 file list, 2 changed files, 3 changed .toc files;
// bit 2: the server closes the connection once everything is sent), a byte that chooses the cutting
// (0: each reply in one piece, else pieces of 1 to 1 + n % 32 bytes), then the server's replies to "D",
// "P" and "C", separated by the line "@@". Each reply becomes readable once its request has been sent.
//
// A session must end the same way whatever the cutting: run again with, for each step, exactly the bytes
// it read in that step delivered in one piece, it must make the same requests and end with the same
// lists, buffer, reports and error. The downloaded buffer must hold exactly the bytes read for it.

#include <cstddef>
#include <cstdint>

#include <QIODevice>

#include "FuzzEnvironment.h"
#include "core/LumoraPreferences.h"
#include "core/RelativeNames.h"
#include "net/DownloadResult.h"
#include "net/LumoraDownloaderSupport.h"
#include "net/LumoraRetrieveData.h"

namespace {

/// The connection: the replies as one stream, each released when its request has been written, and
/// handed out in pieces. What the session reads is kept per request count, that is per step.
class PieceWire : public QIODevice {
public:
    PieceWire(const QList<QByteArray>& replies, quint8 cutting)
        : m_replies(replies)
        , m_rng(0x9E3779B9u ^ cutting)
        , m_cutting(cutting) {
        open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_end - m_pos + QIODevice::bytesAvailable(); }

    /// Makes the next piece readable and says so; false when nothing more is released.
    bool deliver() {
        if (m_end >= m_released)
            return false;
        m_end =
            m_cutting == 0 ? m_released : std::min(m_released, m_end + 1 + qsizetype(next() % (1 + m_cutting % 32)));
        emit readyRead();
        return true;
    }
    /// The server closes: the next read fails.
    void hangUp() {
        m_closed = true;
        emit readyRead();
    }

    QList<QByteArray> requests;
    QList<QByteArray> readPerStep; // index: the number of requests sent when the bytes were read

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 n = std::min<qint64>(maxSize, m_end - m_pos);
        if (n <= 0)
            return m_closed ? -1 : 0;
        std::memcpy(data, m_stream.constData() + m_pos, size_t(n));
        while (readPerStep.size() <= requests.size())
            readPerStep.append(QByteArray());
        readPerStep[requests.size()].append(m_stream.constData() + m_pos, n);
        m_pos += n;
        return n;
    }
    qint64 writeData(const char* data, qint64 size) override {
        requests.append(QByteArray(data, qsizetype(size)));
        if (requests.size() <= m_replies.size()) {
            m_stream += m_replies.at(requests.size() - 1);
            m_released = m_stream.size();
        }
        return size;
    }

private:
    quint32 next() {
        m_rng ^= m_rng << 13;
        m_rng ^= m_rng >> 17;
        m_rng ^= m_rng << 5;
        return m_rng;
    }

    const QList<QByteArray> m_replies;
    QByteArray m_stream;
    qsizetype m_released = 0;
    qsizetype m_end = 0;
    qsizetype m_pos = 0;
    bool m_closed = false;
    quint32 m_rng;
    const quint8 m_cutting;
};

class Reports : public LumoraDownloaderSupport {
public:
    void LumoraDownloadDistroDone() override { endings.append(QStringLiteral("DistroDone")); }
    void LumoraDownloadFileListDone() override { endings.append(QStringLiteral("FileListDone")); }
    void LumoraDownloadChangedDone() override { endings.append(QStringLiteral("ChangedDone")); }
    void LumoraUpdateProgressBar(qint32 value, qint32 maximum) override {
        FuzzEnvironment::check(maximum == 0 || (value >= 0 && value <= maximum), "progress stays within its maximum");
    }
    void LumoraUpdateProgressText(const QString&, qint32) override {}
    void LumoraUpdateStatus(const QString&) override {}
    void LumoraDownloadError(const QString& message) override { endings.append(QStringLiteral("Error ") + message); }
    void LumoraDownloadTOCsDone() override { endings.append(QStringLiteral("TOCsDone")); }

    QStringList endings;
};

enum class Fetch { Distributions, FileList, Changed, ChangedTocs };

struct Outcome {
    QStringList endings;
    qint32 state = 0;
    QString error;
    QStringList dists;
    qint32 dbVersion = 0;
    QStringList files;
    QList<QByteArray> requests;
    QByteArray buffer; // the part filled so far
    qint64 blockPos = 0;
    qint64 total = 0;
    QList<QByteArray> readPerStep;
    bool operator==(const Outcome& o) const {
        return endings == o.endings && state == o.state && error == o.error && dists == o.dists &&
               dbVersion == o.dbVersion && files == o.files && requests == o.requests && buffer == o.buffer &&
               blockPos == o.blockPos && total == o.total;
    }
};

QStringList describe(const LumoraFileList& files) {
    QStringList lines;
    for (const LumoraFilePtr& f : files)
        lines.append(QStringLiteral("%1 %2 %3 %4 %5")
                         .arg(f->fileName)
                         .arg(f->fileSize)
                         .arg(f->CompressedSize)
                         .arg(f->md5Sum)
                         .arg(f->download));
    return lines;
}

LumoraFileList copies(const LumoraFileList& files) {
    LumoraFileList list;
    for (const LumoraFilePtr& f : files) {
        auto copy = std::make_shared<LumoraFile>(*f);
        copy->changeType = 1;
        list.append(copy);
    }
    return list;
}

Outcome run(Fetch fetch, const QList<QByteArray>& replies, quint8 cutting, bool hangUp, const LumoraFileList& changed) {
    PieceWire wire(replies, cutting);
    Reports reports;
    LumoraRetrieveData client{LumoraContext::current()};
    client.setWindow(&reports);
    client.setWire(&wire);
    client.setChangedFiles(copies(changed));
    switch (fetch) {
    case Fetch::Distributions:
        client.FetchDistro();
        break;
    case Fetch::FileList:
        client.FetchFileList();
        break;
    case Fetch::Changed:
        client.FetchChangedFiles();
        break;
    case Fetch::ChangedTocs:
        client.FetchChangedTOCs();
        break;
    }
    while (client.currentFetchState() != 0 && wire.deliver()) {
    }
    if (hangUp && client.currentFetchState() != 0)
        wire.hangUp();

    Outcome o;
    o.endings = reports.endings;
    o.state = client.currentFetchState();
    o.error = client.comError() ? client.errorString() : QString();
    for (const LumoraDistributionPtr& d : std::as_const(client.currentDists()))
        o.dists.append(QString::number(d->DistValue) + u'|' + d->DistName);
    o.dbVersion = client.dbVersion();
    o.files = describe(*client.currentFiles()) + describe(client.changedFiles());
    o.requests = wire.requests;
    const DownloadResult download = client.downloadResult();
    const QByteArray lent = download.block(0, std::min(client.blockPosition(), download.size())).value_or(QByteArray());
    o.buffer = QByteArray(lent.constData(), lent.size());
    o.blockPos = client.blockPosition();
    o.total = client.downloadSize();
    o.readPerStep = wire.readPerStep;

    FuzzEnvironment::check(o.endings.size() <= 1, "a session reports its end at most once", o.endings.join(u'\n'));
    FuzzEnvironment::check((o.state == 0) == (o.endings.size() == 1), "a session that is over has reported its end");
    for (const LumoraFilePtr& f : std::as_const(*client.currentFiles()))
        FuzzEnvironment::check(Core::IsSafeRelativeName(f->fileName), "a listed name is safe", f->fileName);
    if (o.state == 5 || (o.state == 0 && o.total > 0)) {
        FuzzEnvironment::check(download.size() == o.total, "the buffer has the size of the download");
        FuzzEnvironment::check(o.blockPos >= 0 && o.blockPos <= o.total, "the buffer is never filled past its end");
        // Except a refusal that took the place of a round's blocks: one that ended the session, or one the
        // session still holds until its line ends (no block begins with "r").
        const QByteArray read = o.readPerStep.value(3);
        FuzzEnvironment::check(read == o.buffer || ((!o.error.isEmpty() || o.state != 0) && read.startsWith(o.buffer) &&
                                                    read.at(o.buffer.size()) == 'r'),
                               "the buffer holds exactly the bytes read for it");
    }
    if (o.requests.size() == 3) {
        QByteArray expected;
        const LumoraFileList& asked = fetch == Fetch::ChangedTocs ? client.tocFiles() : client.changedFiles();
        for (const LumoraFilePtr& f : asked)
            expected += "c\n" + Core::EnabledName(f->fileName).toUtf8() + '\n';
        FuzzEnvironment::check(o.requests.at(2) == expected + "C\n",
                               "every downloaded file is asked for once, in order");
    }
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzEnvironment& env = FuzzEnvironment::instance();
    // Small limits, so that the fuzzer meets them and no buffer grows large.
    env.prefs().SetPref(QStringLiteral("MaxListSize"), QStringLiteral("4096"));
    env.prefs().SetPref(QStringLiteral("MaxFileSize"), QStringLiteral("65536"));
    env.prefs().SetPref(QStringLiteral("MaxDownloadSize"), QStringLiteral("262144"));
    if (size < 2)
        return 0;
    const Fetch fetch = static_cast<Fetch>(data[0] & 3);
    const bool hangUp = (data[0] & 4) != 0;
    const quint8 cutting = data[1];
    const QList<QByteArray> replies =
        FuzzEnvironment::split(QByteArray(reinterpret_cast<const char*>(data) + 2, qsizetype(size - 2)), "\n@@\n");

    // The files a changed-files session downloads are those of the file list.
    LumoraFileList changed;
    if (fetch >= Fetch::Changed) {
        LumoraRetrieveData lister{LumoraContext::current()};
        lister.ParseFiles(replies.value(1));
        changed = *lister.currentFiles();
    }

    const Outcome pieces = run(fetch, replies, cutting, hangUp, changed);
    const Outcome whole = run(fetch, pieces.readPerStep.mid(1), 0, hangUp, changed);
    FuzzEnvironment::check(whole == pieces, "a session ends the same however its replies were cut",
                           QStringLiteral("in pieces: %1, state %2, %3 files, %4 of %5 bytes\nwhole:     %6, state %7, "
                                          "%8 files, %9 of %10 bytes")
                               .arg(pieces.endings.join(u'|'))
                               .arg(pieces.state)
                               .arg(pieces.files.size())
                               .arg(pieces.blockPos)
                               .arg(pieces.total)
                               .arg(whole.endings.join(u'|'))
                               .arg(whole.state)
                               .arg(whole.files.size())
                               .arg(whole.blockPos)
                               .arg(whole.total));
    return 0;
}
