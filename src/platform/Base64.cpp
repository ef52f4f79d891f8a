/*
 * Wraps Qt's Base64 conversion and, on request, cuts the encoded text into lines.
 */
#include "platform/Base64.h"

namespace Base64 {

QByteArray encode(const QByteArray& data, bool lineBreaks) {
    const QByteArray plain = data.toBase64();
    if (!lineBreaks)
        return plain;
    constexpr qsizetype lineLength = 76;
    QByteArray broken;
    broken.reserve(plain.size() + plain.size() / lineLength);
    for (qsizetype i = 0; i < plain.size(); i += lineLength) {
        // The break goes before each line but the first: 152 characters give two lines and one
        // break.
        if (i > 0)
            broken.append('\n');
        broken.append(plain.mid(i, lineLength));
    }
    return broken;
}

QByteArray decode(const QByteArray& text) {
    return QByteArray::fromBase64(text);
}

} // namespace Base64
