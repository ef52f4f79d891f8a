#include "core/TextUtil.h"

#include <limits>

namespace TextUtil {

qint64 leadingNumber(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == u' ' || text.at(i) == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    qint64 value = 0;
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 10 - 10;
    while (i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9') {
        if (value < limit)
            value = value * 10 + (text.at(i).unicode() - u'0');
        ++i;
    }
    return negative ? -value : value;
}

qint32 leadingNumber32(const QString& text) {
    const qint64 v = leadingNumber(text);
    if (v > std::numeric_limits<qint32>::max())
        return std::numeric_limits<qint32>::max();
    if (v < std::numeric_limits<qint32>::min())
        return std::numeric_limits<qint32>::min();
    return static_cast<qint32>(v);
}

QString replaceFirstIgnoringCase(const QString& text, const QString& needle, const QString& replacement) {
    const qsizetype pos = text.indexOf(needle, 0, Qt::CaseInsensitive);
    if (pos < 0 || needle.isEmpty())
        return text;
    QString result = text;
    result.replace(pos, needle.size(), replacement);
    return result;
}

} // namespace TextUtil
