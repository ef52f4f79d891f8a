/*
 * Recognises and decodes the proxy header at the front of a connection's bytes. parse compares as
 * much as has arrived with the opening of each version, then hands over to parseV2 or parseV1.
 * Nothing is remembered between calls: after Incomplete the caller comes again with more data from
 * the same start. The output values count only after Done, as some are written before a later
 * check fails.
 */
#include "ProxyHeader.h"

#include <algorithm>
#include <cstring>

#include <QList>
#include <QtEndian>

namespace {

constexpr char kV2Signature[12] = {'\r', '\n', '\r', '\n', '\0', '\r', '\n', 'Q', 'U', 'I', 'T', '\n'};
constexpr qsizetype kV1Longest = 107;

bool decimalPort(const QByteArray& text, quint16* port) {
    // Five digits at most keep toInt from overflowing: 99999 still converts, and the range check
    // below refuses it.
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    const int value = text.toInt();
    if (value > 65535)
        return false;
    *port = static_cast<quint16>(value);
    return true;
}

ProxyHeader::Result parseV1(const QByteArray& data, QHostAddress* client, quint16* clientPort, qsizetype* length) {
    const qsizetype end = data.indexOf("\r\n");
    // A line that has reached 107 bytes without its end can no longer become valid, so waiting for
    // more is pointless.
    if (end < 0)
        return data.size() >= kV1Longest ? ProxyHeader::Result::Bad : ProxyHeader::Result::Incomplete;
    if (end + 2 > kV1Longest)
        return ProxyHeader::Result::Bad;
    const QList<QByteArray> parts = data.left(end).split(' ');
    *length = end + 2;
    if (parts.size() >= 2 && parts.at(1) == "UNKNOWN") {
        *client = QHostAddress();
        *clientPort = 0;
        return ProxyHeader::Result::Done;
    }
    // Splitting at single spaces turns a double space into an empty part, which makes seven parts,
    // so such a line is refused.
    if (parts.size() != 6 || (parts.at(1) != "TCP4" && parts.at(1) != "TCP6"))
        return ProxyHeader::Result::Bad;
    QHostAddress source;
    QHostAddress destination;
    quint16 sourcePort = 0;
    quint16 destinationPort = 0;
    if (!source.setAddress(QString::fromLatin1(parts.at(2))) ||
        !destination.setAddress(QString::fromLatin1(parts.at(3))) || !decimalPort(parts.at(4), &sourcePort) ||
        !decimalPort(parts.at(5), &destinationPort))
        return ProxyHeader::Result::Bad;
    const auto family = parts.at(1) == "TCP4" ? QAbstractSocket::IPv4Protocol : QAbstractSocket::IPv6Protocol;
    // setAddress takes either family, so an IPv6 address behind TCP4 is caught only here.
    if (source.protocol() != family || destination.protocol() != family)
        return ProxyHeader::Result::Bad;
    *client = source;
    *clientPort = sourcePort;
    return ProxyHeader::Result::Done;
}

ProxyHeader::Result parseV2(const QByteArray& data, QHostAddress* client, quint16* clientPort, qsizetype* length) {
    if (data.size() < 16)
        return ProxyHeader::Result::Incomplete;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    const unsigned char versionCommand = bytes[12];
    if ((versionCommand >> 4) != 2)
        return ProxyHeader::Result::Bad;
    // The body length is big-endian: bytes 0x00 0x0C give 12, and the whole header is then 28
    // bytes.
    const qsizetype body = (qsizetype(bytes[14]) << 8) | bytes[15];
    if (16 + body > ProxyHeader::kLongest)
        return ProxyHeader::Result::Bad;
    if (data.size() < 16 + body)
        return ProxyHeader::Result::Incomplete;
    *length = 16 + body;
    const unsigned char command = versionCommand & 0x0f;
    const unsigned char family = bytes[13];
    *client = QHostAddress();
    *clientPort = 0;
    if (command == 0) // LOCAL: the balancer's own connection
        return ProxyHeader::Result::Done;
    if (command != 1)
        return ProxyHeader::Result::Bad;
    const unsigned char* address = bytes + 16;
    if (family == 0x11) { // TCP over IPv4
        // Two addresses of 4 bytes and two ports of 2 make 12, with the source port at offset 8. A
        // longer body is accepted, and length already covers the surplus.
        if (body < 12)
            return ProxyHeader::Result::Bad;
        quint32 v4 = 0;
        std::memcpy(&v4, address, 4);
        *client = QHostAddress(qFromBigEndian(v4));
        *clientPort = static_cast<quint16>((address[8] << 8) | address[9]);
    } else if (family == 0x21) { // TCP over IPv6
        if (body < 36)
            return ProxyHeader::Result::Bad;
        *client = QHostAddress(address);
        *clientPort = static_cast<quint16>((address[32] << 8) | address[33]);
    }
    // Other families (UDP, local sockets) name no client address to count: the connection's own is kept.
    return ProxyHeader::Result::Done;
}

} // namespace

ProxyHeader::Result ProxyHeader::parse(const QByteArray& data, QHostAddress* client, quint16* clientPort,
                                       qsizetype* length) {
    // Empty data compares equal over zero bytes and so ends as Incomplete, as does a lone CR.
    const qsizetype sure = std::min<qsizetype>(data.size(), sizeof kV2Signature);
    if (std::memcmp(data.constData(), kV2Signature, size_t(sure)) == 0) {
        if (data.size() < qsizetype(sizeof kV2Signature))
            return Result::Incomplete;
        return parseV2(data, client, clientPort, length);
    }
    const qsizetype prefix = std::min<qsizetype>(data.size(), 6);
    if (std::memcmp(data.constData(), "PROXY ", size_t(prefix)) != 0)
        return Result::Bad;
    return parseV1(data, client, clientPort, length);
}
