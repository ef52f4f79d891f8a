#pragma once

#include <QList>
#include <QString>

#include "core/LumoraContext.h"
#include "core/RelativeNames.h"
#include "platform/FileItem.h"

class UninstallWindowView;

/// The uninstall of the compilation. Every addon folder of the installed distribution found in
/// Interface\AddOns or Interface\DisabledAddOns, and every other file of it, is moved into the folder
/// "Uninstalled Addons" in the interface folder, which then goes to the trash: nothing is deleted, and
/// foreign addons stay where they are.
///
/// Protected addons and files stay where they are, installed and recorded, unless RemoveFileProtection is
/// on: then they go with the rest and lose their protection. Files keep their path from the game folder on
/// inside the collecting folder.
///
/// The stored file list forgets only what no longer lies in the game folder afterwards: an item whose move
/// failed stays installed and recorded, so the program still regards it as installed, and the user is told
/// which item stayed and why. The window shows the progress without being modal; while it is open the
/// program state is 5. No question is asked before it starts: everything goes to the trash, from where
/// the user can take it back.
class UninstallWindow {
public:
    static constexpr qint32 kProgramState = 5;
    /// How many failures the closing message lists one by one; the run log has them all.
    static constexpr qsizetype listedFailures = 20;
    static QString collectingFolderName() { return QStringLiteral("Uninstalled Addons"); }
    /// The message shown once the collecting folder is in the trash.
    static QString trashedMessage() {
        return QStringLiteral("Uninstalled Addons have been moved to the trash under 'Uninstalled Addons'");
    }

    /// An item that stayed where it was, named as the user knows it (its relative name), and why.
    struct Failure {
        QString item;
        QString reason;
    };
    /// What one uninstall did.
    struct Result {
        /// Addon folders and files moved into the collecting folder.
        qint32 moved = 0;
        /// Addons and files left where they are because they are protected from updates (unless
        /// RemoveFileProtection is on), by their relative names.
        QStringList keptProtected;
        QList<Failure> failures;
        /// The collecting folder reached the trash; otherwise it stays in the interface folder and
        /// trashError says why (empty when nothing was gathered at all).
        bool trashed = false;
        QString trashError;
        /// The collecting folder in the interface folder; null when there was no interface folder.
        FileItem collectingFolder;
        /// Why nothing was done at all: another instance holds the game folder, or a stopped installation
        /// could not be settled (the user was told). Empty when the uninstall ran.
        QString refused;
        bool complete() const { return failures.isEmpty() && trashed; }
    };

    explicit UninstallWindow(UninstallWindowView& view);
    ~UninstallWindow();
    UninstallWindow(const UninstallWindow&) = delete;
    UninstallWindow& operator=(const UninstallWindow&) = delete;

    /// Shows the window, not modally; its open handler runs.
    void Show();
    void Open();
    void Close();
    /// Runs the whole uninstall, saves the preferences and closes the window. A window closed meanwhile
    /// (by the handler of unhandled errors) stops the moves; what was moved by then is uninstalled. It holds
    /// the game folder's lock throughout; while another instance holds it, nothing is touched and the user
    /// is told (result().refused). An installation a stopped run left half done is settled first; when it
    /// cannot be, nothing is touched either.
    void Uninstall();
    /// Moves the items into the collecting folder and sends it to the trash.
    void UninstallLumoraAddons();

    bool isOpen() const { return m_open; }
    /// True while Uninstall runs; the window does not close at the user's request meanwhile.
    bool isRunning() const { return m_running; }
    const Result& result() const { return m_result; }

    /// The compilation item dictionary of the installed distribution's files in the addon folders, without
    /// files: its addon names have the value 1.
    LumraFunctions::LumoraItemDictionary LumoraAddOns;
    /// The addon folders found to move, in the order found.
    QList<FileItem> Uninstalled;

private:
    /// The context the window was opened in.
    LumoraContext& m_app = LumoraContext::current();
    void scanAddOnFolder(const FileItem& folder);
    void moveAddOnFolders(const FileItem& collecting);
    void moveOtherFiles(const FileItem& collecting, const FileItem& game);
    QString trashedText() const;
    void sendToTrash(const FileItem& collecting);
    void forgetWhatLeft();
    void fail(const QString& item, const QString& reason);
    void reportFailures();

    UninstallWindowView& m_view;
    bool m_open = false;
    bool m_running = false;
    Result m_result;
    // How far the run got: the stored list forgets only entries of the parts that were looked at.
    bool m_addOnFoldersScanned = false;
    bool m_otherFilesGathered = false;
};
