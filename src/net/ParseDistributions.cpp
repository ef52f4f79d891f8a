#include "net/ParseDistributions.h"

#include <QStringList>

#include "core/TextUtil.h"

LumoraDistributionList ParseDistributions(const QString& text, qint32& version) {
    const QStringList lines = text.split(u'\n');
    LumoraDistributionList result;
    for (qsizetype i = 0; i < lines.size() - 1; ++i) {
        const QString& line = lines.at(i);
        if (line.compare(QStringLiteral("D"), Qt::CaseInsensitive) == 0) {
            version = TextUtil::leadingNumber32(lines.at(i + 1));
            break;
        }
        QStringList parts = line.split(u' ', Qt::SkipEmptyParts);
        auto dist = std::make_shared<LumoraDistribution>();
        if (!parts.isEmpty()) {
            dist->DistValue = TextUtil::leadingNumber32(parts.takeFirst());
            dist->DistName = parts.join(u' ');
        }
        result.append(dist);
    }
    return result;
}
