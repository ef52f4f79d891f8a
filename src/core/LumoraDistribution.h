#pragma once

#include <memory>

#include <QList>
#include <QString>

/// One distribution the update server offers, shared by reference like LumoraFile.
class LumoraDistribution {
public:
    QString DistName;
    qint32 DistValue = 0;
};

using LumoraDistributionPtr = std::shared_ptr<LumoraDistribution>;
using LumoraDistributionList = QList<LumoraDistributionPtr>;

inline LumoraDistributionPtr makeLumoraDistribution(qint32 value, const QString& name) {
    auto dist = std::make_shared<LumoraDistribution>();
    dist->DistValue = value;
    dist->DistName = name;
    return dist;
}
