#include "windows/update/UpdateSequencer.h"

#include <QSet>

#include "addons/Cleaning.h"
#include "core/LumoraContext.h"
#include "core/LumoraError.h"
#include "core/LumoraPreferences.h"
#include "core/RelativeNames.h"
#include "install/DroppedFiles.h"
#include "install/Extraction.h"
#include "install/FileVerification.h"
#include "install/SavedVariablesSnapshots.h"
#include "layout/AddOnPlaces.h"
#include "layout/LumraFunctions.h"
#include "layout/UpdateFindings.h"
#include "layout/UpdateRun.h"
#include "net/LumoraDownloaderSupport.h"
#include "net/LumoraRetrieveData.h"
#include "platform/FileItem.h"

UpdateSequencer::UpdateSequencer(LumoraContext& context, UpdateRun& run, LumoraRetrieveData& client)
    : m_context(context)
    , m_run(run)
    , m_client(client) {
    m_client.setCurrentFiles(&m_run.fileList);
}

void UpdateSequencer::reportTo(LumoraDownloaderSupport& reports) {
    m_client.setWindow(&reports);
}

void UpdateSequencer::fetchDistributions() {
    m_client.FetchDistro();
}

void UpdateSequencer::fetchFileList(bool clearChangeSet) {
    // Handed over first, so that the emptying reaches the run's list on the first fetch too.
    m_client.setCurrentFiles(&m_run.fileList);
    m_client.ClearCurrentFiles();
    if (clearChangeSet)
        m_client.ClearChangedFiles();
    m_client.FetchFileList();
}

const LumoraFileList& UpdateSequencer::fileList() const {
    return m_run.fileList;
}

LumoraFileList UpdateSequencer::check(bool complete) const {
    return complete ? FileCheckingAndInstallFunctions::PerformCompleteCheck(m_context, m_run.fileList)
                    : FileCheckingAndInstallFunctions::PerformQuickCheck(m_context, m_run.fileList);
}

const LumoraFileList& UpdateSequencer::changeSet() const {
    return m_client.changedFiles();
}

void UpdateSequencer::setChangeSet(const LumoraFileList& changes) {
    m_client.setChangedFiles(changes);
}

LumoraFileList UpdateSequencer::chooseWithoutInstaller(LumoraFileList changes, const FileItem& game) {
    changes.removeIf([](const LumoraFilePtr& file) { return !file || file->ProtectedFile || file->changeType == 0; });
    // Without the installer to ask where an addon goes, the changed files of one kept in
    // Interface\DisabledAddOns are written there, as the installer would by default.
    Layout::KeepDisabledAddOnsInPlace(changes, game);
    return changes;
}

void UpdateSequencer::fetchChangedTocs() {
    m_client.FetchChangedTOCs();
}

void UpdateSequencer::readChangedTocs() {
    FileCheckingAndInstallFunctions::ExtractFiles(m_context, m_client.downloadResult(),
                                                  FileCheckingAndInstallFunctions::KeepContents::Always);
}

void UpdateSequencer::download() {
    m_client.FetchChangedFiles();
}

DownloadResult UpdateSequencer::downloadResult() const {
    return m_client.downloadResult();
}

UpdateSequencer::Outcome UpdateSequencer::install(const DownloadResult& download, QString& report) {
    FileCheckingAndInstallFunctions::ExtractFiles(m_context, download);
    // A snapshot that fails stops the update before it writes anything, and says why.
    try {
        SavedVariablesSnapshots::takeBeforeInstall(m_client.changedFiles());
    } catch (const LumoraError& error) {
        return Outcome{error.message()};
    }
    FileCheckingAndInstallFunctions::SaveExtractedFiles(m_context, m_client.changedFiles(), report, &download);
    FileCheckingAndInstallFunctions::SaveFiles(m_context, m_client.changedFiles());
    m_client.ClearDownload();
    return {};
}

void UpdateSequencer::removeDroppedFiles(QString& report) {
    // The release's whole list is the session's; once the update is in place, the stored list follows it.
    if (!m_context.installation.preferences)
        return;
    if (const FileItem game = m_context.installation.GetWoWFolder())
        DroppedFiles::removeDropped(m_context, m_run.fileList, *m_context.installation.preferences, game,
                                    !m_run.record.installed.isEmpty(), report);
}

QString UpdateSequencer::postUpdate(LumoraContext& context, UpdateRun& run, QString& report) {
    // What the update found in the game folder and left alone or could not install is read in the report,
    // before the cleaning's lines: its last line, about the trash, has no line end. A file kept out by an
    // entry in its place is named once, with what the user must move.
    UpdateFindings& findings = run.findings;
    findings.forgetProtectedMissingIn(run.record.installed);
    report += findings.reportText();
    QSet<QString> described;
    for (const UpdateFindings::NotInstalled& blocked : findings.notInstalled())
        described.insert(blocked.fileName);
    for (const UpdateRecord::Failure& failure : std::as_const(run.record.failed)) {
        if (!described.contains(failure.name))
            report += QStringLiteral("Not installed: ") + failure.name + QStringLiteral(" (") + failure.reason +
                      QStringLiteral(")\n");
    }
    // A dropped file the user changed stays this time, though no record claims it any more.
    QStringList leftInPlace;
    for (const UpdateRecord::Failure& left : std::as_const(run.record.leftInPlace))
        leftInPlace.append(Core::EnabledName(left.name));
    Addons::PerformCleaning(context, report, leftInPlace);
    return findings.attentionText();
}
