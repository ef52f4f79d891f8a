#pragma once

#include <QByteArray>

/// Tells when the reply to "D" has fully arrived. The reply ends with the line "D" (any case) and the
/// version line after it; both must be there before the session goes on, or the version's bytes would be
/// taken for the start of the next reply. A list without distributions starts with "D" right away.
/// Scanning picks up where the previous call stopped, so a reply arriving byte by byte costs linear time.
class DistributionReply {
public:
    void reset() { *this = DistributionReply(); }

    /// Given every byte received so far (the same growing buffer at each call), answers the length of the
    /// complete reply, or -1 while it is incomplete.
    qsizetype completeLength(const QByteArray& received);

    /// True when a file-list reply has ended: its last three bytes are LF "D" LF, or the reply is only the
    /// line "D" (an empty list).
    static bool fileListComplete(const QByteArray& received);

private:
    qsizetype m_lineStart = 0;
    bool m_sawEndLine = false;
};
