#pragma once

#include <optional>

#include <QString>

class UpdateRecord;

/// What the desktop notification after a background run says: something when the run changed the game
/// folder or failed, nothing when it found the compilation up to date.
struct BackgroundRunNotice {
    QString summary;
    QString body;

    /// For an unattended run that ended with the exit status (HeadlessRun's), what it did, the release it
    /// brought (may be empty) and the error it told of (may be empty).
    static std::optional<BackgroundRunNotice> forRun(int exitStatus, const UpdateRecord& record, const QString& release,
                                                     const QString& error);
};
