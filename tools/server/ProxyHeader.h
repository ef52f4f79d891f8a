#pragma once

#include <QByteArray>
#include <QHostAddress>

/// The header a load balancer (nginx's proxy_protocol, HAProxy) puts before a connection's own bytes to
/// name the client it passes on: the text line of version 1 ("PROXY TCP4 SRC DST SPORT DPORT" CR LF) or
/// the binary header of version 2.
class ProxyHeader {
public:
    enum class Result { Incomplete, Done, Bad };

    /// Longest header taken: 107 bytes for version 1, 16 + 216 for version 2 (addresses of a local socket).
    static constexpr qsizetype kLongest = 16 + 216;

    /// Reads a header from the front of `data`. Done: `*length` bytes were the header, and `*client` is the
    /// client it names (null for a balancer's own check, "PROXY UNKNOWN" or a LOCAL command, which keeps the
    /// connection's own address). Incomplete: more bytes are needed. Bad: not a header.
    static Result parse(const QByteArray& data, QHostAddress* client, quint16* clientPort, qsizetype* length);
};
