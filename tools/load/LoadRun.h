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
    int nonReading = 0;             // connections that ask for every block and read nothing
    int slowReading = 0;            // connections that ask for every block and read a few bytes a second
    int oneByte = 0;                // connections that send one byte and wait
    int holdMs = 0;                 // without sessions: how long the hostile connections stay open
};

/// Many sessions at once against one address, each on its own thread. Every session connects and reads
/// both lists, then waits until all of them have, so that all of them are open at the same time; then
/// all download their blocks together. With a midway command (a re-publish) the first half reads its
/// lists, the command runs, the second half connects and must see a newer version than the first,
/// while the first half still gets the blocks of the version it began with. Hostile connections, when asked
/// for, are all open before the first session connects and stay open until the last one is done.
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
        double listSeconds = 0; // from connecting to having both lists
        QString error;
    };

    bool runMidwayCommand(QDeadlineTimer deadline, QString* error);

    LoadOptions m_options;
    ReleaseBook m_releases;
    std::atomic<int> m_open{0};
};
