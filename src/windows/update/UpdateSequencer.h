#pragma once

#include <QString>

#include "core/LumoraFile.h"
#include "net/DownloadResult.h"

class FileItem;
class LumoraContext;
class LumoraDownloaderSupport;
class LumoraRetrieveData;
class UpdateRun;

/// The steps of one update, in the order they run, for whoever drives them: the main window's logic (in
/// the window and in the unattended run) and the update check. Each step takes what the one before made
/// and hands on what it makes: fetch -> file list, check -> change set, choice -> change set, download ->
/// download result, install -> outcome, then the dropped files and the report of what was done.
///
/// The sessions with the server end on the event loop: their ends, status and progress go to the
/// interface given with reportTo, which calls the next step. What to ask the user, and what the window
/// shows, stay with the driver.
class UpdateSequencer {
public:
    /// The update runs in the context's installation with the session client; the run holds its values.
    UpdateSequencer(LumoraContext& context, UpdateRun& run, LumoraRetrieveData& client);

    LumoraContext& context() const { return m_context; }
    UpdateRun& run() const { return m_run; }

    /// Where the session client reports the ends of its sessions, status and progress.
    void reportTo(LumoraDownloaderSupport& reports);

    // Fetch.
    /// Asks the server for its distribution list.
    void fetchDistributions();
    /// Asks the server for the chosen distribution's file list, into the run (emptied first); the change
    /// set is emptied too when asked for. Ends in LumoraDownloadFileListDone.
    void fetchFileList(bool clearChangeSet);
    /// The file list the last fetch brought.
    const LumoraFileList& fileList() const;

    // Check.
    /// Compares the game folder with the file list: every file at its place (complete) or those the stored
    /// records do not vouch for (quick). Answers the change set.
    LumoraFileList check(bool complete) const;

    // The choice.
    /// The change set in use: what the download fetches and the installer lets the user choose from.
    const LumoraFileList& changeSet() const;
    void setChangeSet(const LumoraFileList& changes);
    /// What an update without the installer takes of the change set: neither protected nor unchanged
    /// files, those of an addon kept in Interface\DisabledAddOns written where it is.
    static LumoraFileList chooseWithoutInstaller(LumoraFileList changes, const FileItem& game);

    // Download.
    /// Fetches the changed .toc files of the change set first (for the installer); ends in
    /// LumoraDownloadTOCsDone.
    void fetchChangedTocs();
    /// Extracts the .toc files the first download brought into their records, where the installer reads
    /// them.
    void readChangedTocs();
    /// Fetches the blocks of the change set's files; ends in LumoraDownloadChangedDone.
    void download();
    /// What the last download brought.
    DownloadResult downloadResult() const;

    // Install.
    struct Outcome {
        /// Empty when the files were written; else why nothing was (the snapshot failed).
        QString error;
    };
    /// Extracts the download, snapshots the saved variables the update touches, writes the change set's
    /// files (their lines going to the report) and records them. A file that cannot be written ends it
    /// with a LumoraError, as the installation's steps do.
    Outcome install(const DownloadResult& download, QString& report);
    /// Takes what the release dropped out of the game folder and the stored list, its lines to the report.
    void removeDroppedFiles(QString& report);
    /// The end of the report: what the update found and could not install, then the cleaning's lines.
    /// Answers what in the game folder needs the user's attention (empty when nothing does). Needs no
    /// session: it also ends the report of an update whose window never talked to the server.
    static QString postUpdate(LumoraContext& context, UpdateRun& run, QString& report);
    QString postUpdate(QString& report) { return postUpdate(m_context, m_run, report); }

private:
    LumoraContext& m_context;
    UpdateRun& m_run;
    LumoraRetrieveData& m_client;
};
