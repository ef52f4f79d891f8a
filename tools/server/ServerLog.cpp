/*
 * Formats log lines with a UTC time and writes them to stderr, one mutex keeping the lines of
 * different threads apart.
 */
#include "ServerLog.h"

#include <cstdio>

#include <algorithm>

#include <QDateTime>
#include <QMutex>

namespace {
QMutex logMutex;
}

void ServerLog::line(const QString& text) {
    const QByteArray out =
        QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() + ' ' + text.toUtf8() + '\n';
    QMutexLocker locker(&logMutex);
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stderr);
    std::fflush(stderr);
}

QString ServerLog::printable(const QByteArray& text, qsizetype max) {
    QByteArray out;
    // The limit counts input bytes, not output: a line feed becomes the four characters \x0a, so
    // the result can be longer than max.
    const qsizetype n = std::min(text.size(), max);
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f)
            out += "\\x" + QByteArray::number(c, 16).rightJustified(2, '0');
        else
            out += static_cast<char>(c);
    }
    if (text.size() > max)
        out += "...";
    return QString::fromUtf8(out);
}
