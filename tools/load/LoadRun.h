#pragma once

#include <atomic>

#include <QDeadlineTimer>
#include <QList>
#include <QString>

#include "ReleaseBook.h"

struct LoadOptions {
    QString host;
    quint16 port = 0;
    QString store;
    int sessions = 100;
    QList<qint32> distributions{1}; // taken in turn by the sessions
    int timeoutMs = 300 * 1000;     // the whole run
    QString midwayCommand;          // run between the two halves of the sessions
};

/// Many sessions at once against one address, each on its own thread. Every session connects and reads
/// both lists, then waits until all of them have, so that all of them are open at the same time; then
/// all download their blocks together. With a midway command (a re-publish) the first half reads its
/// lists, the command runs, the second half connects and must see a newer version than the first,
/// while the first half still gets the blocks of the version it began with.
class LoadRun {
public:
    explicit LoadRun(LoadOptions options);

    /// Runs the sessions, prints the failures (at most ten) to stderr and one summary line to stdout.
    /// True when every session got every byte right.
    bool exec();

private:
    struct Result {
        bool ok = false;
        qint64 version = -1;
        qint64 bytes = 0;
        QString error;
    };

    bool runMidwayCommand(QDeadlineTimer deadline, QString* error);

    LoadOptions m_options;
    ReleaseBook m_releases;
    std::atomic<int> m_open{0};
};
