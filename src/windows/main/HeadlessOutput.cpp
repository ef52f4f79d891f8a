/*
 * Prints a run's status and progress in the form its mode calls for. A status resets the progress
 * counters and, in a terminal, opens a line; the progress and download calls that follow store
 * their numbers and repaint that line or emit JSON events, both throttled by clocks. progressLine
 * composes the text from the shared counters, and redraw decides whether it is worth writing.
 * finish ends the open line or writes the closing output and sets m_finished, after which further
 * status and progress calls return at once.
 */
#include "windows/main/HeadlessOutput.h"

#include <algorithm>
#include <cstdlib>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "core/UpdateRecord.h"
#include "platform/Terminal.h"

namespace {

// Cells of the bar, each worth five percent.
constexpr int kBarWidth = 20;
// The characters of the status a narrow terminal keeps before the progress leaves out its pieces.
constexpr qsizetype kStatusKept = 12;
constexpr int kDefaultColumns = 80;
// A redraw at least this often while only the bytes or the count move; a new percentage is drawn at once.
constexpr qint64 kRedrawMs = 200;
// JSON progress events at most ten a second: a reader parses every line, and an update reports each file.
constexpr qint64 kJsonProgressMs = 100;

// Names in the JSON output are written with "/", as a reader on this system writes paths.
QString slashed(const QString& name) {
    QString text = name;
    text.replace(u'\\', u'/');
    return text;
}

QJsonArray namesOf(const QStringList& names) {
    QJsonArray array;
    for (const QString& name : names)
        array.append(slashed(name));
    return array;
}

} // namespace

// An unknown release, distribution or check result is written as null rather than left out, so a
// reader finds these keys in each summary.
void HeadlessOutput::addFacts(QJsonObject& summary, const Facts& facts) {
    summary.insert(QStringLiteral("up_to_date"), facts.upToDate ? QJsonValue(*facts.upToDate) : QJsonValue());
    summary.insert(QStringLiteral("release"), facts.release.isEmpty() ? QJsonValue() : QJsonValue(facts.release));
    if (facts.distributionNumber > 0)
        summary.insert(
            QStringLiteral("distribution"),
            QJsonObject{{QStringLiteral("number"), facts.distributionNumber},
                        {QStringLiteral("name"),
                         facts.distributionName.isEmpty() ? QJsonValue() : QJsonValue(facts.distributionName)}});
    else
        summary.insert(QStringLiteral("distribution"), QJsonValue());
    summary.insert(QStringLiteral("files"), facts.files);
    summary.insert(QStringLiteral("bytes"), facts.bytes);
}

HeadlessOutput::HeadlessOutput(Mode mode, std::FILE* out)
    : m_mode(mode)
    , m_out(out) {}

// Should several switches be set, json wins over quiet and quiet over verbose; what the output is
// counts only when none is set.
HeadlessOutput::Mode HeadlessOutput::modeFor(bool verbose, bool quiet, bool json, bool terminal) {
    if (json)
        return Mode::Json;
    if (quiet)
        return Mode::Quiet;
    if (verbose)
        return Mode::Verbose;
    return terminal ? Mode::Terminal : Mode::Plain;
}

bool HeadlessOutput::isTerminal(std::FILE* file) {
    // A dumb terminal shows escape sequences as they are.
    return Terminal::isTerminal(file) && qgetenv("TERM") != "dumb";
}

// The width the terminal reports comes first, then COLUMNS, then the default. atoi gives 0 for an
// unset or non-numeric variable, which falls through to 80.
int HeadlessOutput::columns() const {
    if (const int width = Terminal::columns(m_out); width > 0)
        return width;
    const int fromEnvironment = std::atoi(qgetenv("COLUMNS").constData());
    return fromEnvironment > 0 ? fromEnvironment : kDefaultColumns;
}

// Units step by 1000, not 1024: 2,048 bytes read as "2.0 kB".
QString HeadlessOutput::readableSize(qint64 bytes) {
    if (bytes < 1000)
        return QStringLiteral("%1 B").arg(bytes);
    const double value = static_cast<double>(bytes);
    if (bytes < 1'000'000)
        return QStringLiteral("%1 kB").arg(value / 1e3, 0, 'f', 1);
    if (bytes < 1'000'000'000)
        return QStringLiteral("%1 MB").arg(value / 1e6, 0, 'f', 1);
    return QStringLiteral("%1 GB").arg(value / 1e9, 0, 'f', 2);
}

void HeadlessOutput::writeLine(const QString& text) {
    std::fprintf(m_out, "%s\n", text.toLocal8Bit().constData());
    // Output to a pipe or file is usually block-buffered; without the flush a reader would see
    // each status late.
    std::fflush(m_out);
}

void HeadlessOutput::writeJson(const QByteArray& object) {
    // The compact form has no line breaks, so one object is one line. Its bytes are already UTF-8
    // and skip the local encoding that writeLine applies.
    std::fprintf(m_out, "%s\n", object.constData());
    std::fflush(m_out);
}

std::optional<QString> HeadlessOutput::plainLine(const QString& text) {
    // The window's status line shows every step of every save and connection; told as lines, each is
    // one line.
    static const QRegularExpression saving(
        QStringLiteral("^(Saving (\\w+ )?preferences this may take a moment|Preferences Saved)$"));
    static const QStringList once = {QStringLiteral("Connecting to Server"), QStringLiteral("Fetching Distribution"),
                                     QStringLiteral("Installing files")};
    if (saving.match(text).hasMatch()) {
        // A save text that follows another is dropped: "Saving preferences this may take a moment"
        // and then "Preferences Saved" print only the first. Dropped texts leave m_lastPlain
        // alone, so it stays the line last shown.
        if (saving.match(m_lastPlain).hasMatch())
            return std::nullopt;
    } else if (once.contains(text)) {
        // The list is not cleared between statuses, so a later connection repeats none of these
        // lines, even when others were printed in between.
        if (m_toldOnce.contains(text))
            return std::nullopt;
        m_toldOnce.append(text);
    }
    if (text == m_lastPlain)
        return std::nullopt;
    m_lastPlain = text;
    return text;
}

// The count reaches writePlain through m_fileCount and is set back to -1 afterwards, or the next
// status would carry it too. Modes that do not go through writePlain ignore it.
void HeadlessOutput::status(const QString& text, qint64 files) {
    m_fileCount = files;
    status(text);
    m_fileCount = -1;
}

void HeadlessOutput::writePlain(const QString& text) {
    const std::optional<QString> line = plainLine(text);
    if (!line)
        return;
    // Zero is a real count and prints as " (0 files)"; only a negative one leaves the suffix off.
    if (m_fileCount < 0)
        writeLine(*line);
    else
        writeLine(*line +
                  (m_fileCount == 1 ? QStringLiteral(" (1 file)") : QStringLiteral(" (%1 files)").arg(m_fileCount)));
}

void HeadlessOutput::status(const QString& text) {
    if (m_finished)
        return;
    // These numbers belong to the status being replaced; kept, they would draw its bar beside the
    // new text.
    m_value = m_maximum = m_received = m_total = 0;
    m_perItem = m_downloading = false;
    // A terminal too narrow for the bar gets the plain lines, with no escape sequences.
    const bool narrow = m_mode == Mode::Terminal && columns() < kMinimumColumns;
    // The terminal may have been narrowed while a line was open, so that line is ended with its
    // bare status first. With m_lineOpen false, redraw returns at once and progress draws nothing
    // until a status finds enough columns again.
    if (narrow) {
        if (m_lineOpen) {
            clearLine();
            writeLine(m_status);
            m_lineOpen = false;
        }
        writePlain(text);
        m_status = text;
        return;
    }
    switch (m_mode) {
    case Mode::Plain:
        writePlain(text);
        break;
    case Mode::Verbose:
        writeLine(text);
        break;
    case Mode::Json:
        writeJson(QJsonDocument(
                      QJsonObject{{QStringLiteral("type"), QStringLiteral("status")}, {QStringLiteral("text"), text}})
                      .toJson(QJsonDocument::Compact));
        break;
    case Mode::Quiet:
        break;
    case Mode::Terminal:
        // The status it replaces stays, on a line of its own and without its progress.
        if (m_lineOpen) {
            clearLine();
            std::fprintf(m_out, "%s\n", m_status.toLocal8Bit().constData());
        }
        // Both members are set before the redraw, which does nothing without an open line and
        // builds its text from m_status.
        m_status = text;
        m_lineOpen = true;
        redraw(true);
        break;
    }
    // Kept in the silent mode as well: finish writes it as the last line, and the JSON progress
    // events and summary carry it.
    m_status = text;
}

void HeadlessOutput::progressText(const QString& text) {
    if (m_finished)
        return;
    if (m_mode == Mode::Verbose)
        writeLine(text);
    // Texts that name one item after the other: the bar's value is then the item's index.
    m_perItem = !m_downloading;
}

void HeadlessOutput::progress(qint64 value, qint64 maximum) {
    if (m_finished)
        return;
    m_downloading = false;
    m_value = value;
    m_maximum = maximum;
    if (m_mode == Mode::Terminal)
        redraw(false);
    else if (m_mode == Mode::Json)
        writeJsonProgress();
}

void HeadlessOutput::writeJsonProgress() {
    // An event within 100 ms of the last one written is dropped, not delayed, so a reader cannot
    // count on seeing value reach maximum. A maximum of 0 or less writes nothing.
    if (m_maximum <= 0 || (m_jsonProgressClock.isValid() && m_jsonProgressClock.elapsed() < kJsonProgressMs))
        return;
    m_jsonProgressClock.start();
    QJsonObject event{{QStringLiteral("type"), QStringLiteral("progress")},
                      {QStringLiteral("status"), m_status},
                      {QStringLiteral("value"), std::clamp<qint64>(m_value, 0, m_maximum)},
                      {QStringLiteral("maximum"), m_maximum}};
    if (m_downloading)
        event.insert(QStringLiteral("unit"), QStringLiteral("bytes"));
    writeJson(QJsonDocument(event).toJson(QJsonDocument::Compact));
}

void HeadlessOutput::download(qint64 received, qint64 total) {
    if (m_finished)
        return;
    // A changed total or a count that fell back is taken as another download, and its rate is
    // timed afresh. The test compares with the previous call's numbers, so it must come before
    // they are overwritten.
    if (!m_downloading || total != m_total || received < m_received)
        m_downloadClock.start();
    m_downloading = true;
    m_perItem = false;
    m_received = received;
    m_total = total;
    m_value = received;
    m_maximum = total;
    if (m_mode == Mode::Terminal)
        redraw(false);
    else if (m_mode == Mode::Json)
        writeJsonProgress();
}

QString HeadlessOutput::progressLine(int width) const {
    // The pieces of the progress, the most wanted first; a piece that does not fit is left out whole, so
    // that no number is ever cut.
    QStringList pieces;
    if (m_maximum > 0) {
        // The clamp keeps the percentage within 0 to 100 and the filled cells within the bar. The
        // divisions round down, so 999 of 1000 shows 99% and 19 cells, and 100% appears only at
        // the maximum.
        const qint64 value = std::clamp<qint64>(m_value, 0, m_maximum);
        const int percent = static_cast<int>(value * 100 / m_maximum);
        const int filled = static_cast<int>(value * kBarWidth / m_maximum);
        pieces.append(QStringLiteral("  [") + QString(filled, u'#') + QString(kBarWidth - filled, u'.') +
                      QStringLiteral("] ") + QStringLiteral("%1%").arg(percent, 3));
        if (m_downloading) {
            pieces.append(QStringLiteral("  ") + readableSize(m_received) + QStringLiteral(" of ") +
                          readableSize(m_total));
            const qint64 ms = m_downloadClock.isValid() ? m_downloadClock.elapsed() : 0;
            // The rate is the average since the clock started: 3,000,000 bytes in 1,500 ms give ",
            // 2.0 MB/s". The lower limit avoids a wild figure from a very short span and a
            // division by zero.
            if (ms >= 200 && m_received > 0)
                pieces.append(QStringLiteral(", ") + readableSize(m_received * 1000 / ms) + QStringLiteral("/s"));
        } else if (m_perItem) {
            // The item being worked on, of all of them (the loops report indices from 0).
            pieces.append(QStringLiteral("  %1/%2").arg(value + 1).arg(m_maximum + 1));
        }
    }
    // The last column stays free, or the terminal wraps the line. The status keeps a few characters
    // before the progress gives up its pieces.
    const qsizetype usable = std::max(width - 1, 0);
    const qsizetype statusWanted = std::min<qsizetype>(m_status.size(), kStatusKept);
    // At 42 columns 41 are usable. With the status "Installing files", a count "  5/10" needs 35 +
    // 12 and is dropped; the bar alone, 29 + 12, just fits, and the status becomes "Installin...".
    while (!pieces.isEmpty() && pieces.join(QString()).size() + statusWanted > usable)
        pieces.removeLast();
    const QString progress = pieces.join(QString());
    QString line = m_status;
    const qsizetype room = usable - progress.size();
    // With three columns or fewer the dots would take all the room, so the text is cut without
    // them.
    if (line.size() > room)
        line = room > 3 ? line.left(room - 3) + QStringLiteral("...") : line.left(room);
    return line + progress;
}

// Returns to the first column and erases to the end of the line. It does not flush, so the erase
// normally goes out together with the text written next.
void HeadlessOutput::clearLine() {
    std::fputs("\r\033[K", m_out);
}

void HeadlessOutput::redraw(bool force) {
    if (!m_lineOpen)
        return;
    // -1 stands for no known maximum. A new status leaves m_drawnPercent at -1, so its first
    // progress with a positive maximum differs and is drawn without waiting.
    const int percent =
        m_maximum > 0 ? static_cast<int>(std::clamp<qint64>(m_value, 0, m_maximum) * 100 / m_maximum) : -1;
    if (!force && percent == m_drawnPercent && m_drawClock.isValid() && m_drawClock.elapsed() < kRedrawMs)
        return;
    // The width is asked for again here, so a resized terminal gets a fitting line at the next
    // draw.
    const QString line = progressLine(columns());
    if (!force && line == m_drawn)
        return;
    clearLine();
    std::fputs(line.toLocal8Bit().constData(), m_out);
    std::fflush(m_out);
    m_drawn = line;
    m_drawnPercent = percent;
    m_drawClock.start();
}

void HeadlessOutput::aside(const std::function<void()>& write) {
    const bool reopen = m_mode == Mode::Terminal && m_lineOpen && !m_finished;
    if (reopen) {
        clearLine();
        // The other text may go to a different stream with its own buffer, so the erase has to
        // reach the terminal before it.
        std::fflush(m_out);
    }
    write();
    // Forced, because the percentage and the text are usually unchanged and redraw would otherwise
    // skip the line just erased.
    if (reopen)
        redraw(true);
}

void HeadlessOutput::noteError(const QString& message) {
    if (m_firstError.isEmpty())
        m_firstError = message;
}

void HeadlessOutput::finish(int exitStatus, const UpdateRecord& record) {
    finish(exitStatus, record, Facts());
}

void HeadlessOutput::finish(int exitStatus, const UpdateRecord& record, const Facts& facts) {
    if (m_finished)
        return;
    switch (m_mode) {
    case Mode::Terminal:
        if (m_lineOpen) {
            clearLine();
            writeLine(m_status);
            m_lineOpen = false;
        }
        break;
    case Mode::Quiet:
        if (!m_status.isEmpty())
            writeLine(m_status);
        break;
    case Mode::Json: {
        const auto withReasons = [](const QList<UpdateRecord::Failure>& list) {
            QJsonArray array;
            for (const UpdateRecord::Failure& failure : list)
                array.append(QJsonObject{{QStringLiteral("name"), slashed(failure.name)},
                                         {QStringLiteral("reason"), failure.reason}});
            return array;
        };
        QJsonObject summary{
            {QStringLiteral("type"), QStringLiteral("summary")},
            {QStringLiteral("status"), m_status},
            {QStringLiteral("exit"), exitStatus},
            {QStringLiteral("installed"), namesOf(record.installed)},
            {QStringLiteral("backed_up"), namesOf(record.backedUp)},
            {QStringLiteral("skipped"), namesOf(record.skipped)},
            {QStringLiteral("failed"), withReasons(record.failed)},
            {QStringLiteral("cleaned"), namesOf(record.cleaned)},
            {QStringLiteral("removed"), namesOf(record.removed)},
            {QStringLiteral("no_longer_in_release"), withReasons(record.leftInPlace)},
        };
        addFacts(summary, facts);
        // Exit status 10 is reported without an "error", as 0 is. For other values the first noted
        // error is given or, when none was noted, the last status.
        if (exitStatus != 0 && exitStatus != 10)
            summary.insert(QStringLiteral("error"), m_firstError.isEmpty() ? m_status : m_firstError);
        writeJson(QJsonDocument(summary).toJson(QJsonDocument::Compact));
        break;
    }
    // These modes wrote their lines as they came and have nothing to close.
    case Mode::Plain:
    case Mode::Verbose:
        break;
    }
    m_finished = true;
}
