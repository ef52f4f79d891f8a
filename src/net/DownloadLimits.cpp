#include "net/DownloadLimits.h"

#include <limits>

#include <QString>

#include "core/LumoraConstants.h"
#include "core/LumoraPreferences.h"

namespace {

qint64 readLimit(const char* key, qint64 fallback) {
    LumoraPreferences* prefs = LumoraConstants::gPreferences;
    if (!prefs)
        return fallback;
    QString text;
    if (!prefs->GetPref(QString::fromLatin1(key), text))
        return fallback;
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok && value > 0 ? value : fallback;
}

} // namespace

DownloadLimits DownloadLimits::fromPreferences() {
    DownloadLimits limits;
    limits.maxFileSize =
        std::min<qint64>(readLimit("MaxFileSize", DefaultMaxFileSize), std::numeric_limits<qint32>::max());
    limits.maxDownloadSize = readLimit("MaxDownloadSize", DefaultMaxDownloadSize);
    limits.maxListSize = readLimit("MaxListSize", DefaultMaxListSize);
    return limits;
}
