#pragma once

#include <cstdio>
#include <functional>
#include <optional>

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

class QJsonObject;
class UpdateRecord;

/// What the unattended run writes to standard output of what the main window would show. A run of many
/// thousand files sets as many progress texts; only a terminal, where one line can be redrawn, or a
/// reader who asked for them gets those.
class HeadlessOutput {
public:
    enum class Mode {
        /// Every status line on its own line; the current one stays open and carries a progress bar with
        /// the percentage and the count, or for a download the bytes and the rate, redrawn in place.
        Terminal,
        /// Only the status lines, one per change (standard output is not a terminal).
        Plain,
        /// Every status line and progress text, one per change.
        Verbose,
        /// Nothing until the end, then the last status line.
        Quiet,
        /// One JSON object per status line, then a summary of what the update did.
        Json,
    };

    /// What the run learned of the release beside what it did, for the JSON summary.
    struct Facts {
        /// Whether the check found nothing to install; unknown when the run ended before it.
        std::optional<bool> upToDate;
        /// The release tag of the server's distribution ("r1234"); empty when not known.
        QString release;
        /// The distribution asked for; a number below 1 when not known.
        qint32 distributionNumber = 0;
        QString distributionName;
        /// The files to update and the bytes to download for them.
        qint64 files = 0;
        qint64 bytes = 0;
    };

    /// Writes to out; the width of a terminal is asked for at each redraw.
    HeadlessOutput(Mode mode, std::FILE* out);

    /// The mode for the switches (at most one of them set) and for what the output is.
    static Mode modeFor(bool verbose, bool quiet, bool json, bool terminal);
    /// A terminal that can redraw a line in place: not one whose TERM is "dumb".
    static bool isTerminal(std::FILE* file);
    /// The narrowest terminal the progress bar is drawn on; a narrower one gets the plain lines.
    static constexpr int kMinimumColumns = 30;

    Mode mode() const { return m_mode; }

    void status(const QString& text);
    /// A status that asks the server for files: the plain output says how many.
    void status(const QString& text, qint64 files);
    void progressText(const QString& text);
    /// The progress of an item loop as reported (item value of maximum, the index of the last item).
    void progress(qint64 value, qint64 maximum);
    /// The progress of a download: the bytes received of the total.
    void download(qint64 received, qint64 total);
    /// Writes something else (a message on standard error) without mixing it into the line being redrawn.
    void aside(const std::function<void()>& write);
    /// The end of the run: the open line ends, the quiet run writes its last line, the JSON run its
    /// summary. Nothing is written after it.
    void finish(int exitStatus, const UpdateRecord& record, const Facts& facts);
    void finish(int exitStatus, const UpdateRecord& record);
    /// Notes an error the run told the user of; the first one is the summary's "error" of a failed run.
    void noteError(const QString& message);
    const QString& firstError() const { return m_firstError; }

    /// The line redrawn in place, as it would be drawn now (for the terminal and for tests).
    QString progressLine(int columns) const;
    /// A byte count as a person reads it: "512 B", "1.5 kB", "12.3 MB", "1.24 GB".
    static QString readableSize(qint64 bytes);
    /// Enters the facts into a JSON summary: up_to_date, release, distribution, files and bytes.
    static void addFacts(QJsonObject& summary, const Facts& facts);

private:
    void writeLine(const QString& text);
    /// The line the plain output shows for a status, or nothing when it would say again what was said:
    /// the steps of every new connection are told once, and a save of the preferences is one line.
    std::optional<QString> plainLine(const QString& text);
    void writePlain(const QString& text);
    void writeJson(const QByteArray& object);
    void writeJsonProgress();
    void redraw(bool force);
    void clearLine();
    int columns() const;

    const Mode m_mode;
    std::FILE* const m_out;
    bool m_finished = false;

    QString m_status;
    bool m_lineOpen = false; // the terminal's current line holds the status, not yet ended
    // The progress of the current status.
    qint64 m_value = 0;
    qint64 m_maximum = 0;
    bool m_perItem = false;
    bool m_downloading = false;
    qint64 m_received = 0;
    qint64 m_total = 0;
    QElapsedTimer m_downloadClock;
    QElapsedTimer m_drawClock;
    QString m_drawn;
    int m_drawnPercent = -1;
    QElapsedTimer m_jsonProgressClock;
    QString m_firstError;
    QString m_lastPlain;
    qint64 m_fileCount = -1; // the files the status being written asks for, or -1
    QStringList m_toldOnce;
};
