#pragma once

#include <QtGlobal>

#include "core/PreferenceKeys.h"

/// Bounds on what an update server's reply may make the client hold. The server is outside the system:
/// a reply past one of these ends the session with an error instead of being trusted.
class DownloadLimits {
public:
    static constexpr qint64 DefaultMaxFileSize = PreferenceKeys::MaxFileSize.missingNumber();         // 1 GiB
    static constexpr qint64 DefaultMaxDownloadSize = PreferenceKeys::MaxDownloadSize.missingNumber(); // 4 GiB
    static constexpr qint64 DefaultMaxListSize = PreferenceKeys::MaxListSize.missingNumber();         // 64 MiB
    static constexpr qint64 DefaultMaxInMemory = PreferenceKeys::MaxDownloadInMemory.missingNumber(); // 32 MiB
    static_assert(DefaultMaxFileSize == qint64(1) << 30 && DefaultMaxDownloadSize == qint64(4) << 30 &&
                  DefaultMaxListSize == qint64(64) << 20 && DefaultMaxInMemory == qint64(32) << 20);

    /// Largest uncompressed or compressed size of one file (never above what a file record can hold).
    qint64 maxFileSize = DefaultMaxFileSize;
    /// Largest sum of compressed sizes of one file list, and of one download.
    qint64 maxDownloadSize = DefaultMaxDownloadSize;
    /// Largest distribution or file-list reply still without its end.
    qint64 maxListSize = DefaultMaxListSize;
    /// Largest download held in memory, and largest sum of its files' sizes whose contents are kept after
    /// they were checked: past it the blocks go to the disk and each file is inflated again as it is
    /// written, so that memory stays bounded whatever the download's size.
    qint64 maxInMemory = DefaultMaxInMemory;

    /// The limits from the preferences MaxFileSize, MaxDownloadSize, MaxListSize and MaxDownloadInMemory
    /// (decimal byte counts);
    /// a missing, malformed or non-positive value keeps the default.
    static DownloadLimits fromPreferences(LumoraPreferences* prefs);
};
