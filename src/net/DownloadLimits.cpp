/*
 * Builds the limits for a session from the current context's preferences.
 */
#include "net/DownloadLimits.h"

#include <limits>

#include <QString>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"

namespace {

qint64 readLimit(const PreferenceKey& key) {
    bool ok = false;
    const qint64 value = key.read(LumoraContext::current().installation.preferences).trimmed().toLongLong(&ok);
    return ok && value > 0 ? value : key.missingNumber();
}

} // namespace

DownloadLimits DownloadLimits::fromPreferences() {
    DownloadLimits limits;
    // A list record keeps each size in a qint32, so a larger preference is cut to what fits:
    // 4294967296 becomes 2147483647. The other limits stay 64-bit.
    limits.maxFileSize = std::min<qint64>(readLimit(PreferenceKeys::MaxFileSize), std::numeric_limits<qint32>::max());
    limits.maxDownloadSize = readLimit(PreferenceKeys::MaxDownloadSize);
    limits.maxListSize = readLimit(PreferenceKeys::MaxListSize);
    limits.maxInMemory = readLimit(PreferenceKeys::MaxDownloadInMemory);
    return limits;
}
