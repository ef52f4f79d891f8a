/*
 * Resolves a typed choice against the listed distributions in two passes, by number and then by
 * name, and composes the message that names what the list holds when neither pass matches.
 */
#include "windows/main/DistributionChoice.h"

#include <QStringList>

namespace DistributionChoice {

QString describe(const LumoraDistributionList& listed) {
    QStringList parts;
    for (const LumoraDistributionPtr& dist : listed) {
        if (dist)
            parts.append(QStringLiteral("%1 \"%2\"").arg(dist->DistValue).arg(dist->DistName));
    }
    return parts.join(QStringLiteral(", "));
}

LumoraDistributionPtr find(const QString& choice, const LumoraDistributionList& listed, QString* why) {
    const QString wanted = choice.trimmed();
    bool isNumber = false;
    const qint32 number = wanted.toInt(&isNumber);
    // A number match anywhere in the list wins over a name match: with one distribution numbered 2
    // and an earlier one named "2", the text "2" picks the one numbered 2.
    for (const LumoraDistributionPtr& dist : listed) {
        if (dist && isNumber && dist->DistValue == number)
            return dist;
    }
    for (const LumoraDistributionPtr& dist : listed) {
        if (dist && !wanted.isEmpty() && dist->DistName.compare(wanted, Qt::CaseInsensitive) == 0)
            return dist;
    }
    if (why) {
        *why = listed.isEmpty()
                   ? QStringLiteral("The update server lists no distributions, so there is no distribution \"%1\".")
                         .arg(wanted)
                   : QStringLiteral("The update server has no distribution \"%1\"; it has %2.")
                         .arg(wanted, describe(listed));
    }
    return nullptr;
}

} // namespace DistributionChoice
