/*
 * Finds where the two list replies end from their line feeds alone, one by a scan that resumes
 * between calls, the other by a look at the tail.
 */
#include "net/DistributionReply.h"

namespace {

bool isD(char c) {
    return c == 'D' || c == 'd';
}

} // namespace

qsizetype DistributionReply::completeLength(const QByteArray& received) {
    for (;;) {
        // With "D\n17\n" the first pass marks the end line at index 1 and the second answers 5.
        const qsizetype lf = received.indexOf('\n', m_lineStart);
        if (lf < 0)
            return -1;
        if (m_sawEndLine)
            return lf + 1;
        if (lf - m_lineStart == 1 && isD(received.at(m_lineStart)))
            m_sawEndLine = true;
        m_lineStart = lf + 1;
    }
}

bool DistributionReply::fileListComplete(const QByteArray& received) {
    const qsizetype n = received.size();
    if (n == 2)
        return isD(received.at(0)) && received.at(1) == '\n';
    return n >= 3 && received.at(n - 3) == '\n' && isD(received.at(n - 2)) && received.at(n - 1) == '\n';
}
