#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/// What one update did to the game folder, name by name: filled by the steps that do the work (extraction,
/// installation, cleaning) and read by whatever reports on the update (the final status, the update
/// report, the unattended run's output). It is part of one update's UpdateRun.
class UpdateRecord {
public:
    struct Failure {
        QString name;
        QString reason;
    };

    /// Files written into the game folder (relative names as installed).
    QStringList installed;
    /// Files whose replaced copy was kept as a ".PreUpdate" backup.
    QStringList backedUp;
    /// Changed files left as they are on purpose: protected from updates, or not chosen in the installer.
    QStringList skipped;
    /// Chosen files that could not be installed, each with the reason.
    QList<Failure> failed;
    /// Foreign items moved out of the addon folders, as the update report names them.
    QStringList cleaned;
    /// Files the release no longer has, moved to the trash (the names they were recorded by).
    QStringList removed;
    /// Files the release no longer has that stayed where they are, each with the reason: changed since
    /// they were installed, protected from updates, or they could not be moved.
    QList<Failure> leftInPlace;

    void clear();
    bool hasFailed(const QString& name) const;

    void noteInstalled(const QString& name);
    void noteBackedUp(const QString& name);
    /// A file noted twice (its block failed in the .toc download and again later) is listed once.
    void noteFailed(const QString& name, const QString& reason);
    void noteCleaned(const QString& name);
    void noteRemoved(const QString& name);
    void noteLeftInPlace(const QString& name, const QString& reason);
};
