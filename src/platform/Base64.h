#pragma once

#include <QByteArray>

/// Base64 (RFC 4648) in the two forms the preferences use.
namespace Base64 {

/// Encodes; with line breaks, a line feed follows every 76 characters (none after a last full line).
QByteArray encode(const QByteArray& data, bool lineBreaks);
/// Decodes, ignoring line breaks and other characters outside the alphabet.
QByteArray decode(const QByteArray& text);

} // namespace Base64
