/*
 * Checks an upload while it is being decompressed and stores it only if all of it is well formed.
 * Call start() first, then feed() for each chunk, then finish(). Decompressed bytes come back
 * through the callback given to m_inflater, which runs them through the section parser before
 * writing them to m_file. The first error is kept and makes later chunks be ignored, and finish()
 * commits the file only when no error was recorded.
 */
#include "UploadReceiver.h"

#include <cstring>

#include <algorithm>

#include <QDateTime>
#include <QRegularExpression>

namespace {
constexpr qsizetype kMaxHeader = 256;
const QByteArray kLorekeep = "Lorekeep_Data";
const QByteArray kLorekeepStart = "lorekeep_data = {";
} // namespace

UploadReceiver::UploadReceiver(const QString& path, qint64 maxExpanded)
    : m_file(path)
    , m_inflater(maxExpanded, [this](const char* data, qsizetype size) {
        if (!checkSections(data, size))
            return false;
        if (m_file.write(data, size) != size)
            return failCheck(QStringLiteral("cannot write the upload: ") + m_file.errorString());
        return true;
    }) {}

UploadReceiver::~UploadReceiver() {
    // An upload abandoned before finish() is discarded here instead of being committed.
    if (m_file.isOpen())
        m_file.cancelWriting();
}

// Characters outside ASCII letters, digits, "-" and "_" become "_", so the user name cannot add a
// path separator: "a/b" with sequence 7 ends in "-a_b-7.upload". The sequence number tells apart
// names made in the same millisecond.
QString UploadReceiver::fileName(const QString& user, quint64 sequence) {
    QString safe;
    for (const QChar c : user) {
        const bool plain =
            (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
        safe += plain ? c : u'_';
        if (safe.size() >= 64)
            break;
    }
    if (safe.isEmpty())
        safe = QStringLiteral("_");
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) + u'-' + safe + u'-' +
           QString::number(sequence) + QStringLiteral(".upload");
}

bool UploadReceiver::start(QString* error) {
    if (!m_file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("cannot create %1: %2").arg(m_file.fileName(), m_file.errorString());
        return false;
    }
    return true;
}

bool UploadReceiver::failCheck(const QString& error) {
    if (!m_failed)
        m_error = error;
    m_failed = true;
    return false;
}

// Parser state lives in members because chunks may split the text anywhere: "x.wd" followed by "b
// 5" and a line feed still forms one header, and the next 5 bytes are its body.
bool UploadReceiver::checkSections(const char* data, qsizetype size) {
    static const QRegularExpression cacheName(QStringLiteral("^[A-Za-z0-9_]+\\.wdb$"));
    qsizetype i = 0;
    while (i < size) {
        if (m_inBody) {
            const qsizetype take = static_cast<qsizetype>(std::min<qint64>(m_bodyRemaining, size - i));
            // The first 17 body bytes are gathered, across chunks if need be, and compared once
            // complete, ignoring ASCII case.
            if (m_lorekeepBody && m_bodyStart.size() < kLorekeepStart.size()) {
                m_bodyStart += QByteArray(data + i, std::min(take, kLorekeepStart.size() - m_bodyStart.size()));
                if (m_bodyStart.size() == kLorekeepStart.size() && m_bodyStart.toLower() != kLorekeepStart)
                    return failCheck(QStringLiteral("a Lorekeep_Data section that does not begin with its block"));
            }
            m_bodyRemaining -= take;
            i += take;
            if (m_bodyRemaining == 0) {
                if (m_lorekeepBody && m_bodyStart.size() < kLorekeepStart.size())
                    return failCheck(QStringLiteral("a Lorekeep_Data section too short for its block"));
                m_inBody = false;
                ++m_sections;
            }
            continue;
        }
        const char* end = static_cast<const char*>(memchr(data + i, '\n', static_cast<size_t>(size - i)));
        const qsizetype lineEnd = end ? end - data : size;
        m_header.append(data + i, lineEnd - i);
        // Tested even before a line end arrives, so a header that never ends fails instead of
        // growing with each chunk.
        if (m_header.size() > kMaxHeader)
            return failCheck(QStringLiteral("a section header longer than %1 bytes").arg(kMaxHeader));
        i = lineEnd;
        if (end == nullptr)
            break;
        ++i; // the line end
        const qsizetype blank = m_header.lastIndexOf(' ');
        const QByteArray name = blank > 0 ? m_header.left(blank) : QByteArray();
        const QByteArray length = blank > 0 ? m_header.mid(blank + 1) : QByteArray();
        // Twelve digits give at most 999999999999, so toLongLong() cannot overflow, and the digit
        // check rules out signs.
        bool ok = !length.isEmpty() && length.size() <= 12;
        for (const char c : length)
            ok = ok && c >= '0' && c <= '9';
        if (!ok || !(name == kLorekeep || cacheName.match(QString::fromLatin1(name)).hasMatch()))
            return failCheck(
                QStringLiteral("a malformed section header \"%1\"").arg(QString::fromLatin1(m_header.left(80))));
        m_bodyRemaining = length.toLongLong();
        m_lorekeepBody = name == kLorekeep;
        m_bodyStart.clear();
        m_header.clear();
        m_inBody = true;
        // An empty section is closed at once; if the data ended right here, m_inBody would stay
        // set and finish() would report a section cut short.
        if (m_bodyRemaining == 0) {
            if (m_lorekeepBody)
                return failCheck(QStringLiteral("an empty Lorekeep_Data section"));
            m_inBody = false;
            ++m_sections;
        }
    }
    return true;
}

void UploadReceiver::feed(const char* data, qsizetype size) {
    if (m_failed)
        return;
    // When the callback itself failed, m_error already holds the precise reason, so the inflater's
    // own error is used only otherwise.
    if (!m_inflater.feed(data, size) && !m_failed)
        failCheck(m_inflater.error());
}

bool UploadReceiver::finish(QString* error) {
    if (!m_failed && !m_inflater.finished())
        failCheck(QStringLiteral("the compressed data ends early"));
    if (!m_failed && (m_inBody || !m_header.isEmpty()))
        failCheck(QStringLiteral("the last section is cut short"));
    if (!m_failed && m_sections == 0)
        failCheck(QStringLiteral("no sections"));
    // Commit comes last, after the stream has ended, no section is left open and at least one was
    // counted.
    if (!m_failed && !m_file.commit())
        failCheck(QStringLiteral("cannot store the upload: ") + m_file.errorString());
    if (m_failed) {
        if (m_file.isOpen())
            m_file.cancelWriting();
        if (error)
            *error = m_error;
        return false;
    }
    return true;
}
