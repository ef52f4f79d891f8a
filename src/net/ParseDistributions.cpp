#include "net/ParseDistributions.h"

#include <utility>

#include <QStringList>

#include "core/TextUtil.h"

namespace {

// The parts between runs of blanks. A run is one separator wherever it stands, so a line that starts with
// a blank has an empty first part: " 2 Lite" is number 0 named "2 Lite", not 2 named "Lite".
QStringList splitAtBlanks(const QString& line) {
    QStringList parts;
    QString part;
    bool inRun = false;
    for (const QChar c : line) {
        if (c == u' ') {
            if (!inRun)
                parts.append(std::exchange(part, QString()));
            inRun = true;
        } else {
            part += c;
            inRun = false;
        }
    }
    parts.append(part);
    return parts;
}

} // namespace

LumoraDistributionList ParseDistributions(const QString& text, qint32& version) {
    const QStringList lines = text.split(u'\n');
    LumoraDistributionList result;
    for (qsizetype i = 0; i < lines.size() - 1; ++i) {
        const QString& line = lines.at(i);
        if (line.compare(QStringLiteral("D"), Qt::CaseInsensitive) == 0) {
            version = TextUtil::leadingNumber32(lines.at(i + 1));
            break;
        }
        const QStringList parts = splitAtBlanks(line);
        auto dist = std::make_shared<LumoraDistribution>();
        dist->DistValue = TextUtil::leadingNumber32(parts.first());
        dist->DistName = parts.mid(1).join(u' ');
        result.append(dist);
    }
    return result;
}
