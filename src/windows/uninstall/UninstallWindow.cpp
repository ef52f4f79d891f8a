#include "windows/uninstall/UninstallWindow.h"

#include <cerrno>
#include <cstring>

#include "addons/UnifiedNoPatch.h"
#include "core/LoggingClass.h"
#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "layout/GameFolderGuard.h"
#include "layout/LumraFunctions.h"
#include "platform/FolderListingCache.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"
#include "platform/Trash.h"
#include "windows/ProgramWindows.h"
#include "windows/StoppedInstallation.h"
#include "windows/uninstall/UninstallWindowView.h"

using namespace Core;
using namespace Layout;

namespace {

void warn(const QString& text) {
    if (LoggingClass* log = LumoraContext::current().log)
        log->WarnString(text);
}

bool sameText(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The addon folder a stored name lies in (Interface\AddOns\X\… or Interface\DisabledAddOns\X\…), or an
// empty text for a name outside every addon folder.
QString addOnFolderOf(const QString& name) {
    const QStringList parts = name.split(u'\\');
    if (parts.size() < 4 || !sameText(parts.at(0), QStringLiteral("Interface")))
        return {};
    if (!sameText(parts.at(1), QStringLiteral("AddOns")) && !sameText(parts.at(1), QStringLiteral("DisabledAddOns")))
        return {};
    return parts.at(2);
}

QString systemReason(int error) {
    return error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : QStringLiteral("the system gave no reason");
}

} // namespace

UninstallWindow::UninstallWindow(UninstallWindowView& view)
    : m_view(view) {
    m_view.attach(this);
}

UninstallWindow::~UninstallWindow() {
    Close();
    m_view.attach(nullptr);
}

void UninstallWindow::Show() {
    m_view.showWindow();
    Open();
}

void UninstallWindow::Open() {
    if (m_open)
        return;
    m_open = true;
    m_app.programState = kProgramState;
    Uninstalled.clear();
    ProgramWindows::add(kProgramState, this, [this] { m_view.closeWindow(); });
}

void UninstallWindow::Close() {
    if (!m_open)
        return;
    m_open = false;
    m_app.programState = 0;
    ProgramWindows::remove(kProgramState, this);
}

void UninstallWindow::Uninstall() {
    // However the run ends (a failed save raises), the window stops counting as busy.
    struct Running {
        UninstallWindow& window;
        explicit Running(UninstallWindow& w)
            : window(w) {
            window.m_running = true;
            window.m_view.setWaitCursor(true);
        }
        ~Running() {
            window.m_view.setWaitCursor(false);
            window.m_running = false;
        }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
    };

    Open();
    m_result = Result();
    m_addOnFoldersScanned = false;
    m_otherFilesGathered = false;
    // An update or another uninstall in the same game folder would find its files moving under it.
    const GameFolderGuard guard(m_app, QStringLiteral("uninstalling"), QStringLiteral("Nothing was uninstalled."));
    if (!guard.mayWrite()) {
        m_result.refused = guard.refusal();
        m_view.closeWindow();
        return;
    }
    // The files a stopped installation left half in place would be moved while its journal still names
    // them: it is finished or put back first.
    QString unsettled;
    if (!StoppedInstallation::settleBefore(QStringLiteral("Nothing was uninstalled."), &unsettled)) {
        m_result.refused = unsettled;
        m_view.closeWindow();
        return;
    }
    LumoraPreferences* prefs = m_app.installation.preferences;
    {
        const Running running(*this);
        // Drawn before the first folder is listed, which takes a moment in a full addon folder.
        Platform::yieldToEventLoop();
        // Addons are named by the files in the addon folders only: the third part of another four-part name
        // (Interface\FrameXML\Skin\Skin.xml) names no addon, and a foreign addon "Skin" must stay.
        QStringList inAddOnFolders;
        if (prefs) {
            for (const QString& name : prefs->BuildFileList()) {
                if (!addOnFolderOf(name).isEmpty())
                    inAddOnFolders.append(name);
            }
        }
        LumoraAddOns = BuildLumoraFileList(inAddOnFolders, false);
        UninstallLumoraAddons();
        forgetWhatLeft();
        if (prefs)
            prefs->SavePrefs();
    }
    // What really remains decides, not what was meant to go.
    DetermineInstallationStatus(m_app);
    m_view.closeWindow();
}

void UninstallWindow::UninstallLumoraAddons() {
    const FileItem interface = GetWowInterfaceFolder(m_app.installation);
    if (!interface)
        return;
    const FileItem collecting = interface.child(collectingFolderName());
    m_result.collectingFolder = collecting;
    if (!collecting.isFolder()) {
        const bool inTheWay = collecting.exists();
        errno = 0;
        if (!collecting.createAsFolder()) {
            const QString reason = inTheWay ? QStringLiteral("a file of that name is in the way") : systemReason(errno);
            warn(QStringLiteral("Could not make the folder ") + collecting.absolutePath() + QStringLiteral(": ") +
                 reason);
            m_result.failures.append({QStringLiteral("Interface\\") + collectingFolderName(), reason});
            MessageDialogRequest request;
            request.icon = DialogIcon::Stop;
            request.message = QStringLiteral("Nothing was uninstalled: the folder %1 could not be made: %2.")
                                  .arg(collecting.absolutePath(), reason);
            m_app.platform.prompter().showMessageDialog(request);
            return;
        }
    }

    {
        FolderListingCache::Scope listings;
        scanAddOnFolder(GetWowAddOnFolder(m_app.installation));
        scanAddOnFolder(GetWowDisabledAddonFolder(m_app.installation));
    }
    m_addOnFoldersScanned = true;
    moveAddOnFolders(collecting);

    const FileItem game = m_app.installation.GetWoWFolder();
    if (!game)
        return;
    if (m_open)
        moveOtherFiles(collecting, game);
    sendToTrash(collecting);
    reportFailures();
}

void UninstallWindow::scanAddOnFolder(const FileItem& folder) {
    if (!folder || !folder.isFolder())
        return;
    const QList<FileItem> entries = folder.entries();
    m_view.setProgressMaximum(static_cast<qint32>(entries.size()));
    m_view.setProgressValue(0);
    for (qint32 i = 1; i <= entries.size(); ++i) {
        const FileItem& item = entries.at(i - 1);
        m_view.setProgressValue(i);
        Platform::yieldToEventLoop();
        const QString name = item.isFolder() ? item.displayName() : item.name();
        // Only addon names count: the dictionary's other keys are folder paths and the names of files
        // outside the addon folders, which a foreign item could share.
        if (LumoraAddOns.value(name, 0) != 1)
            continue;
        m_view.setUninstallText(QStringLiteral("Deleting AddOn ") + name);
        Uninstalled.append(item);
    }
}

void UninstallWindow::moveAddOnFolders(const FileItem& collecting) {
    UnifiedNoPatch registry(m_app);
    registry.OpenFile();
    QList<FileItem> moved;
    for (const FileItem& item : std::as_const(Uninstalled)) {
        if (!m_open)
            break;
        Platform::yieldToEventLoop();
        // A protected addon is the player's to keep: gone from the game while its entry stays, every later
        // update would leave its files out.
        if (!m_app.removeFileProtection && registry.IsProtected(item.name(), item)) {
            const QString name = BuildAddOnFileNameFromAbs(item.absolutePath());
            if (!m_result.keptProtected.contains(name, Qt::CaseInsensitive))
                m_result.keptProtected.append(name);
            continue;
        }
        QString error;
        if (item.moveInto(collecting, &error)) {
            moved.append(item);
            ++m_result.moved;
        } else {
            fail(BuildAddOnFileNameFromAbs(item.absolutePath()), error);
        }
    }
    if (!m_app.removeFileProtection)
        return;
    // Only an addon that is gone from both addon folders loses its protection, with that of everything
    // inside it: a copy that stays is still installed, and updates must go on leaving it alone.
    const FileItem addOns = GetWowAddOnFolder(m_app.installation);
    const FileItem disabled = GetWowDisabledAddonFolder(m_app.installation);
    for (const FileItem& item : std::as_const(moved)) {
        const QString name = item.name();
        if ((addOns && addOns.child(name).exists()) || (disabled && disabled.child(name).exists()))
            continue;
        registry.RemoveAddOnEntirely(name);
    }
    registry.SaveAddOns();
}

void UninstallWindow::moveOtherFiles(const FileItem& collecting, const FileItem& game) {
    LumoraPreferences* prefs = m_app.installation.preferences;
    if (!prefs)
        return;
    FolderListingCache::Scope listings;
    UnifiedNoPatch registry(m_app);
    registry.OpenFile();
    // Below the collecting folder a file keeps its path from the game folder on (Interface\FrameXML\…,
    // Lumora.txt), where it can be put back from.
    const QString fromGameFolder = game.convertedPath() + u'\\';
    bool unprotected = false;
    const qint32 last = prefs->GetFileCount();
    for (qint32 i = 0; i <= last && m_open; ++i) {
        const LumoraFilePtr file = prefs->GetFile(i);
        if (!file || !addOnFolderOf(file->fileName).isEmpty())
            continue;
        bool exists = false;
        const FileItem item = GetFileFolderItem(file->fileName, game, false, &exists);
        if (!item || !exists)
            continue;
        // The list names files: a name of a folder (Interface\AddOns, WTF) would take foreign addons or the
        // player's settings with it.
        if (item.isFolder()) {
            fail(file->fileName, QStringLiteral("it is a folder, and only files of Lumora are moved"));
            continue;
        }
        if (registry.IsProtected(file->fileName, item)) {
            if (!m_app.removeFileProtection) {
                m_result.keptProtected.append(file->fileName);
                continue;
            }
            registry.RemoveAddOn(file->fileName, item);
            unprotected = true;
        }
        QString error;
        if (MoveFileWithDirPath(collecting, item, fromGameFolder, &error))
            ++m_result.moved;
        else
            fail(file->fileName, error);
    }
    if (unprotected)
        registry.SaveAddOns();
    m_otherFilesGathered = true;
}

void UninstallWindow::sendToTrash(const FileItem& collecting) {
    PrepareTrashForMove(m_app, collectingFolderName());
    Trash& trash = m_app.platform.trash();
    if (trash.moveToTrash(collecting)) {
        m_result.trashed = true;
        m_app.platform.prompter().showMessage(trashedText());
        return;
    }
    m_result.trashError = trash.lastError();
    if (m_result.trashError.isEmpty())
        m_result.trashError = QStringLiteral("the trash gave no reason");
    warn(QStringLiteral("Could not move ") + collecting.absolutePath() + QStringLiteral(" to the trash: ") +
         m_result.trashError);
    MessageDialogRequest request;
    request.icon = DialogIcon::Caution;
    request.message = QStringLiteral("'%1' could not be moved to the trash: %2.\n\nWhat was uninstalled is in %3.")
                          .arg(collectingFolderName(), m_result.trashError, collecting.absolutePath());
    m_app.platform.prompter().showMessageDialog(request);
}

QString UninstallWindow::trashedText() const {
    const QStringList& kept = m_result.keptProtected;
    if (kept.isEmpty())
        return trashedMessage();
    QStringList shown = kept.mid(0, listedFailures);
    if (kept.size() > listedFailures)
        shown.append(QStringLiteral("and %1 more").arg(kept.size() - listedFailures));
    return trashedMessage() +
           QStringLiteral("\n\nProtected from updates, so left where they are (unprotect them in the addon manager "
                          "to uninstall them):\n") +
           shown.join(u'\n');
}

void UninstallWindow::fail(const QString& item, const QString& reason) {
    m_result.failures.append({item, reason});
    warn(QStringLiteral("Could not move ") + item + QStringLiteral(" into ") + collectingFolderName() +
         QStringLiteral(": ") + reason + QStringLiteral("; it stays installed"));
}

void UninstallWindow::reportFailures() {
    const QList<Failure>& failures = m_result.failures;
    if (failures.isEmpty())
        return;
    QStringList lines;
    for (qsizetype i = 0; i < failures.size() && i < listedFailures; ++i)
        lines.append(failures.at(i).item + QStringLiteral(": ") + failures.at(i).reason);
    if (failures.size() > listedFailures)
        lines.append(QStringLiteral("and %1 more (the run log names them all)").arg(failures.size() - listedFailures));
    MessageDialogRequest request;
    request.icon = DialogIcon::Caution;
    request.message = failures.size() == 1
                          ? QStringLiteral("1 item of Lumora could not be moved to '%1' and is still installed:")
                                .arg(collectingFolderName())
                          : QStringLiteral("%1 items of Lumora could not be moved to '%2' and are still installed:")
                                .arg(failures.size())
                                .arg(collectingFolderName());
    request.message += QStringLiteral("\n\n") + lines.join(u'\n');
    m_app.platform.prompter().showMessageDialog(request);
}

void UninstallWindow::forgetWhatLeft() {
    LumoraPreferences* prefs = m_app.installation.preferences;
    if (!prefs || !m_addOnFoldersScanned)
        return;
    // An entry stays exactly while its item is still in the game folder: an addon folder of that name in
    // either addon folder, or the file at its place. Entries of a part the run never reached stay too.
    FolderListingCache::Scope listings;
    const FileItem addOns = GetWowAddOnFolder(m_app.installation);
    const FileItem disabled = GetWowDisabledAddonFolder(m_app.installation);
    const FileItem game = m_app.installation.GetWoWFolder();
    LumoraFileList kept;
    const qint32 last = prefs->GetFileCount();
    for (qint32 i = 0; i <= last; ++i) {
        const LumoraFilePtr file = prefs->GetFile(i);
        if (!file)
            continue;
        const QString addOn = addOnFolderOf(file->fileName);
        bool stays = false;
        if (!addOn.isEmpty()) {
            bool enabledThere = false;
            bool disabledThere = false;
            if (addOns)
                addOns.child(addOn, &enabledThere);
            if (disabled)
                disabled.child(addOn, &disabledThere);
            stays = enabledThere || disabledThere;
        } else if (!m_otherFilesGathered) {
            stays = true;
        } else {
            GetFileFolderItem(file->fileName, game, false, &stays);
        }
        if (stays)
            kept.append(file);
    }
    prefs->ClearFiles();
    for (const LumoraFilePtr& file : std::as_const(kept))
        prefs->SetFile(-1, file);
}
