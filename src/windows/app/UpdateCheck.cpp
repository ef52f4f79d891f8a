/*
 * Answers whether an update is there by going through the first steps of one and stopping before
 * anything is installed. run connects objects on its own stack to the global context, loads the
 * preferences, finds the game folder and hands over to CheckRun. There each finished download
 * calls back and starts the next: distribution list, file list and, if needed, the block of the
 * release file. The facts gathered on the way become one line or one JSON object and an exit
 * status. The context holds bare pointers to those objects, so they are taken out again before run
 * returns.
 */
#include "windows/app/UpdateCheck.h"

#include <algorithm>
#include <cstdio>

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRecursiveMutex>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"
#include "core/PreferencesReader.h"
#include "core/TextUtil.h"
#include "core/UpdateRecord.h"
#include "install/BlockInflater.h"
#include "install/FileVerification.h"
#include "layout/LumraFunctions.h"
#include "layout/UpdateRun.h"
#include "net/LumoraDownloaderSupport.h"
#include "net/LumoraRetrieveData.h"
#include "platform/Base64.h"
#include "platform/FileItem.h"
#include "platform/Platform.h"
#include "platform/StandardFolders.h"
#include "windows/app/HeadlessApplication.h"
#include "windows/app/HeadlessPrompter.h"
#include "windows/app/StartOptions.h"
#include "windows/main/DistributionChoice.h"
#include "windows/main/HeadlessOutput.h"
#include "windows/main/ReleaseTag.h"

namespace UpdateCheck {

namespace {

// A release file is a line or two; a block far larger is not fetched just for its tag.
constexpr qint32 kMostReleaseBlock = 1 << 20;

// Walks the sessions of one check on the event loop: the distribution list, the file list, and, when
// the game folder's release file is not the server's, that one file's block.
class CheckRun : public LumoraDownloaderSupport {
public:
    // Keeps references, not copies: the options, client and preferences must outlive this object.
    CheckRun(const StartOptions& options, LumoraRetrieveData& client, LumoraPreferences& prefs)
        : m_options(options)
        , m_client(client)
        , m_prefs(prefs) {}

    // Blocks until end has been called. The client must know its listener before the first fetch,
    // since the results arrive only through the callbacks. A fetch may fail at once and call end
    // before the loop runs; quit has no effect on a loop not yet started, so without the test exec
    // would wait for ever.
    void start() {
        m_client.theWindow = this;
        m_client.FetchDistro();
        if (!m_ended)
            m_loop.exec();
    }

    // Empty after a check that succeeded. Like facts, it is meant to be read once start has
    // returned.
    QString error;
    HeadlessOutput::Facts facts;

    void LumoraDownloadDistroDone() override {
        // Looked up among the distributions the server lists now; the choice lives in memory only.
        const QString choice =
            m_options.distribution.isEmpty() ? PreferenceKeys::UseDistribution.read(&m_prefs) : m_options.distribution;
        // Filled by the lookup when no distribution matches; it then becomes the error of the
        // whole check.
        QString why;
        const LumoraDistributionPtr chosen = DistributionChoice::find(choice, m_client.CurrentDists, &why);
        if (!chosen)
            return end(why);
        facts.distributionNumber = chosen->DistValue;
        facts.distributionName = chosen->DistName;
        QString stored;
        // Must be read before SetPref below replaces the stored value. With "2" stored and 5
        // chosen this is true, and the file list is later compared completely; with nothing stored
        // it stays false.
        m_otherDistribution = m_prefs.GetPref(PreferenceKeys::UseDistribution.key(), stored) &&
                              TextUtil::leadingNumber(stored) != chosen->DistValue;
        m_prefs.SetPref(PreferenceKeys::UseDistribution.key(), QString::number(chosen->DistValue));
        m_client.CurrentFiles = &UpdateRun::of(LumoraContext::current()).fileList;
        // Empties the shared list first, so that files from an earlier fetch do not mix with those
        // of this distribution.
        m_client.ClearCurrentFiles();
        m_client.FetchFileList();
    }

    void LumoraDownloadFileListDone() override {
        UpdateRun::of(LumoraContext::current()).cancelRequested = false;
        // The results are appended below, so files left over from before would be counted as well.
        m_client.ClearChangedFiles();
        // As the update would: without a stored list for this distribution, every file is looked at.
        const bool complete = m_options.completeCheck || m_otherDistribution || m_prefs.GetFileCount() == -1 ||
                              PreferenceKeys::AlwaysCompleteCheck.read(&m_prefs) != QStringLiteral("0");
        LumoraContext& context = LumoraContext::current();
        m_client.ChangedFiles +=
            complete ? FileCheckingAndInstallFunctions::PerformCompleteCheck(context, *m_client.CurrentFiles)
                     : FileCheckingAndInstallFunctions::PerformQuickCheck(context, *m_client.CurrentFiles);
        // What an update without the installer downloads: neither protected nor unchanged files.
        LumoraFileList changed = m_client.ChangedFiles;
        // Works on a copy and leaves the client's own list as the check returned it. Of five
        // candidates with one protected and one whose changeType is 0, three remain to be counted.
        changed.removeIf(
            [](const LumoraFilePtr& file) { return !file || file->ProtectedFile || file->changeType == 0; });
        // Has no value until this point, which keeps "not yet known" apart from "no".
        facts.upToDate = changed.isEmpty();
        for (const LumoraFilePtr& file : std::as_const(changed)) {
            ++facts.files;
            // Adds up the compressed sizes, as these are what a download transfers.
            facts.bytes += file->CompressedSize;
        }
        // A list without a release file is no error: the check ends with an empty release, and the
        // result line leaves that part out.
        const LumoraFilePtr record = ReleaseTag::recordIn(*m_client.CurrentFiles);
        if (!record)
            return end();
        facts.release =
            ReleaseTag::installedIfCurrent(*record, FileItem::fromPath(LumoraContext::current().installation.wowPath));
        // Ends here when the tag is already known from the game folder, or when the block is over
        // 1048576 bytes. In the second case the release stays empty.
        if (!facts.release.isEmpty() || record->CompressedSize > kMostReleaseBlock)
            return end();
        // The game folder's copy is another release's: the server's own copy tells which one is there.
        m_release = std::make_shared<LumoraFile>(*record);
        // Changed on the copy, so the entry in the file list keeps its own value. A changeType of
        // 0 would mark the file as unchanged.
        m_release->changeType = 1;
        // Narrows the fetch to this single file. The number of files and bytes was taken before,
        // so replacing the list does not alter the result.
        m_client.ChangedFiles = LumoraFileList{m_release};
        m_client.FetchChangedFiles();
    }

    void LumoraDownloadChangedDone() override {
        if (m_release) {
            // The offset is 0 because this block was the only one asked for. The expected sizes
            // and MD5 go along with it. If nothing usable comes back, the release stays empty and
            // the check still succeeds, since the tag only adds to the answer.
            const std::optional<QByteArray> text = BlockInflater::inflate(
                m_client.downloadResult(),
                BlockInflater::Block{0, m_release->CompressedSize, m_release->fileSize, m_release->md5Sum});
            if (text)
                facts.release = ReleaseTag::of(*text);
        }
        // Comes after the inflating, which still reads the downloaded bytes.
        m_client.ClearDownload();
        end();
    }

    // No step here asks for this download; ending the run keeps the loop from waiting on if the
    // call should come.
    void LumoraDownloadTOCsDone() override { end(); }
    void LumoraUpdateProgressBar(qint32, qint32) override {}
    void LumoraUpdateProgressText(const QString&, qint32) override {}
    void LumoraUpdateStatus(const QString&) override {}

    // Ends the check at whichever step it had reached. Facts gathered earlier stay, but run lets
    // the error decide the exit status.
    void LumoraDownloadError(const QString& message) override {
        end(m_client.ErrorDetail.isEmpty() ? message : message + u' ' + m_client.ErrorDetail);
    }

private:
    // The first call decides: a later one, such as an error after the result, changes nothing. An
    // empty reason means success.
    void end(const QString& why = {}) {
        if (m_ended)
            return;
        m_ended = true;
        error = why;
        m_loop.quit();
    }

    const StartOptions& m_options;
    LumoraRetrieveData& m_client;
    LumoraPreferences& m_prefs;
    QEventLoop m_loop;
    bool m_ended = false;
    bool m_otherDistribution = false;
    // Null until the release file's block is asked for, which is how the download callback knows
    // that there is a block to read.
    LumoraFilePtr m_release;
};

// The stored preferences as they are, without the defaults a missing file would get written, and without
// the password (which loading would move into the credential store).
bool readPreferences(LumoraPreferences& prefs, QString* why) {
    // A missing file counts as success and leaves prefs empty, so the reads that follow get what
    // each key gives for a missing value.
    const FileItem file = FileItem::fromPath(StandardFolders::preferences() + u'/' + LumoraPreferences::fileName());
    if (!file.exists())
        return true;
    // Tells a failed read from an empty file, as both could give empty data.
    bool ok = false;
    const QByteArray data = file.readAll(-1, &ok);
    if (!ok) {
        *why = QStringLiteral("The preferences file %1 could not be read.").arg(file.absolutePath());
        return false;
    }
    // The file is read completely into this list before prefs is touched, so an unreadable one
    // does not leave half of its entries behind.
    QList<PreferencesReader::Entry> entries;
    QString reason;
    if (PreferencesReader::read(data, entries, &reason) != PreferencesReader::Result::Read) {
        *why = QStringLiteral("The preferences file %1 cannot be read: %2").arg(file.absolutePath(), reason);
        return false;
    }
    for (const PreferencesReader::Entry& entry : std::as_const(entries)) {
        switch (entry.kind) {
        case PreferencesReader::Entry::Kind::Distribution:
            prefs.SetDist(-1, makeLumoraDistribution(TextUtil::leadingNumber32(entry.text), entry.name));
            break;
        case PreferencesReader::Entry::Kind::File:
            prefs.SetFile(-1, makeLumoraFile(entry.name, entry.text));
            break;
        case PreferencesReader::Entry::Kind::Option:
            // Compared without regard to case, so that another spelling of the key in the file is
            // left out too.
            if (entry.name.compare(PreferenceKeys::Password.key(), Qt::CaseInsensitive) != 0)
                prefs.SetPref(entry.name, entry.text, entry.message);
            break;
        }
    }
    prefs.markUnmarkedRecords();
    return true;
}

// Serves both the plain line and the status in the JSON summary. A single file in release r1234
// gives "1 file to update (SIZE), release r1234"; without a known release the last part is
// dropped.
QString resultLine(const HeadlessOutput::Facts& facts) {
    if (facts.upToDate.value_or(false))
        return facts.release.isEmpty() ? QStringLiteral("Up to date")
                                       : QStringLiteral("Up to date (release %1)").arg(facts.release);
    const QString count = facts.files == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(facts.files);
    QString line = QStringLiteral("%1 to update (%2)").arg(count, HeadlessOutput::readableSize(facts.bytes));
    if (!facts.release.isEmpty())
        line += QStringLiteral(", release ") + facts.release;
    return line;
}

} // namespace

// Every failure ends up in the one error string, and a later stage runs only while it is empty;
// reporting and clean-up happen in either case. The application object is not called here, but the
// event loop in CheckRun needs one to exist.
int run(HeadlessApplication& app, const StartOptions& options) {
    Q_UNUSED(app);
    // Set before any other work, so that whatever asks the context during the check already finds
    // it.
    LumoraContext::current().lookOnly = true;
    HeadlessOutput output(HeadlessOutput::Mode::Quiet, stdout);
    HeadlessPrompter prompter(output);
    LumoraContext::current().platform.setPrompter(&prompter);
    // Declared in this scope because the context takes only its address; it has to live until the
    // pointer is cleared at the end.
    QRecursiveMutex rollBackCritical;
    LumoraContext::current().rollBackCritical = &rollBackCritical;
    LumoraPreferences prefs;
    LumoraContext::current().installation.preferences = &prefs;
    LumoraRetrieveData client;
    LumoraContext::current().dataFetcher = &client;
    client.CurrentFiles = &UpdateRun::of(LumoraContext::current()).fileList;

    HeadlessOutput::Facts facts;
    QString error;
    if (readPreferences(prefs, &error)) {
        LumoraContext::current().dontAutoUpdate = PreferenceKeys::DontAutoUpdate.read(&prefs) != QStringLiteral("0");
        LumoraContext::current().skipMissingCheck = PreferenceKeys::SkipMissing.read(&prefs) != QStringLiteral("0");
        // The folder is stored as Base64 of its UTF-8 form. The encoded text is pure ASCII, so
        // toLatin1 loses nothing.
        const QString stored = QString::fromUtf8(Base64::decode(PreferenceKeys::WoWPath.read(&prefs).toLatin1()));
        // A folder given on the command line wins over the stored one, and only that one is passed
        // through ClimbOutOfInterface. With neither, the item is empty and the first message below
        // applies.
        const FileItem game = !options.wowFolder.isEmpty()
                                  ? LumraFunctions::ClimbOutOfInterface(FileItem::fromPath(options.wowFolder))
                                  : (stored.isEmpty() ? FileItem() : FileItem::fromPath(stored));
        if (!game)
            error = QStringLiteral("The World of Warcraft folder is not known; give it with --wow-folder DIR.");
        else if (!game.exists() || !game.isFolder())
            error = QStringLiteral("The World of Warcraft folder %1 is not there; give it with --wow-folder DIR.")
                        .arg(game.absolutePath());
        LumoraContext::current().installation.wowPath = game ? game.absolutePath() : QString();
    }
    if (error.isEmpty()) {
        bool isNumber = false;
        // A stored value that is no number, or is negative, gives way to the key's default. The
        // option is applied afterwards and wins from 0 upwards, as -1 means it was not given.
        qint64 seconds = PreferenceKeys::IdleTimeout.read(&prefs).trimmed().toLongLong(&isNumber);
        if (!isNumber || seconds < 0)
            seconds = PreferenceKeys::IdleTimeout.missingNumber();
        if (options.idleTimeout >= 0)
            seconds = options.idleTimeout;
        // Limits the wait to one day: a stored 100000 becomes 86400. This also makes the narrowing
        // to 32 bits lossless, and 0 passes unchanged.
        client.setIdleTimeout(static_cast<qint32>(std::min<qint64>(seconds, 24 * 3600)));
        CheckRun check(options, client, prefs);
        check.start();
        // Copied out because the check object ends with this block.
        error = check.error;
        facts = check.facts;
    }
    // An error that output already holds stays the first one, and it is the one the JSON summary
    // names.
    if (!error.isEmpty() && output.firstError().isEmpty())
        output.noteError(error);

    // An error outweighs the facts, which may be half filled by then. Only a definite yes counts
    // as up to date.
    const int status = !error.isEmpty() ? Failed : facts.upToDate.value_or(false) ? UpToDate : UpdateAvailable;
    // The summary is written on an error too, so a reading program gets an object in either case.
    // Without --json, standard output stays empty on an error and the message goes to standard
    // error alone.
    if (options.json) {
        QJsonObject summary{{QStringLiteral("type"), QStringLiteral("summary")},
                            {QStringLiteral("status"), error.isEmpty() ? resultLine(facts) : QStringLiteral("Error")},
                            {QStringLiteral("exit"), status}};
        HeadlessOutput::addFacts(summary, facts);
        if (!error.isEmpty())
            summary.insert(QStringLiteral("error"), output.firstError());
        // The compact form has no line breaks, which keeps the object on one line. The temporary
        // byte array lives until the call has returned, so its pointer is valid throughout.
        std::fprintf(stdout, "%s\n", QJsonDocument(summary).toJson(QJsonDocument::Compact).constData());
    } else if (error.isEmpty()) {
        std::fprintf(stdout, "%s\n", qPrintable(resultLine(facts)));
    }
    if (!error.isEmpty())
        std::fprintf(stderr, "lumora-patcher: %s\n", qPrintable(error));
    // A null argument flushes every open output stream, so both the result and the message are out
    // before the status is returned.
    std::fflush(nullptr);

    // The objects behind these pointers are destroyed when the function returns; leaving them set
    // would let later code reach dead objects.
    LumoraContext::current().dataFetcher = nullptr;
    LumoraContext::current().installation.preferences = nullptr;
    LumoraContext::current().rollBackCritical = nullptr;
    LumoraContext::current().platform.setPrompter(nullptr);
    return status;
}

} // namespace UpdateCheck
