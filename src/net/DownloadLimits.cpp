#include "net/DownloadLimits.h"

#include <limits>

#include <QString>

#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"

namespace {

qint64 readLimit(LumoraPreferences* prefs, const PreferenceKey& key) {
    bool ok = false;
    const qint64 value = key.read(prefs).trimmed().toLongLong(&ok);
    return ok && value > 0 ? value : key.missingNumber();
}

} // namespace

DownloadLimits DownloadLimits::fromPreferences(LumoraPreferences* prefs) {
    DownloadLimits limits;
    limits.maxFileSize =
        std::min<qint64>(readLimit(prefs, PreferenceKeys::MaxFileSize), std::numeric_limits<qint32>::max());
    limits.maxDownloadSize = readLimit(prefs, PreferenceKeys::MaxDownloadSize);
    limits.maxListSize = readLimit(prefs, PreferenceKeys::MaxListSize);
    limits.maxInMemory = readLimit(prefs, PreferenceKeys::MaxDownloadInMemory);
    return limits;
}
