/*
 * Runs the configuration window: moves the settings between the store and the controls through the
 * five pages, checks them, and carries out the immediate actions. Open registers the window, sets
 * the program state and loads; Close takes the first two back and may be called repeatedly. Ok and
 * the complete check both go through save, which runs checkValues before SaveValues, so a refused
 * value stops the save before anything is stored. The pages share one view and one store, and the
 * order of their steps matters where one reads what another has set.
 */
#include "windows/config/ConfigWindow.h"

#include "addons/TocFlavor.h"
#include "core/LumoraContext.h"
#include "core/LumoraError.h"
#include "core/LumoraPreferences.h"
#include "core/MainWindowHooks.h"
#include "layout/LumraFunctions.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"
#include "platform/Trash.h"
#include "windows/ProgramWindows.h"
#include "windows/ViewFactory.h"
#include "windows/restore/RestoreCleanWin.h"
#include "windows/restore/RestoreCleanWinView.h"

using C = ConfigWindowView::Control;

namespace {

// LoadValues fills the plain check boxes in this order, SaveValues stores them in the second.
constexpr C kLoadOrder[] = {
    C::keepclean,      C::wowLauncher,       C::autopatch,        C::windowed,      C::muted,         C::opengl,
    C::autorun,        C::nopatchfile,       C::usepre,           C::showinstaller, C::cleanblizzard, C::showchange,
    C::alwayscomplete, C::hideprogresstext,  C::advancedfeatures, C::supresschange, C::dontupdate,    C::skipmissing,
    C::clearaddonsel,  C::removefileprotect, C::wowtestserver,    C::installsetsnu, C::snapshots};
// keepclean, cleanblizzard, nopatchfile and hideprogresstext are missing here on purpose:
// saveCleaning, saveProtectionForm and saveProgressStep store them with their side effects. A new
// plain box has to be entered in both lists, or it is not loaded or not stored.
constexpr C kSaveOrder[] = {C::wowLauncher,
                            C::autopatch,
                            C::windowed,
                            C::autorun,
                            C::usepre,
                            C::muted,
                            C::opengl,
                            C::showinstaller,
                            C::showchange,
                            C::alwayscomplete,
                            C::advancedfeatures,
                            C::supresschange,
                            C::skipmissing,
                            C::installsetsnu,
                            C::dontupdate,
                            C::clearaddonsel,
                            C::removefileprotect,
                            C::wowtestserver,
                            C::snapshots};

// The wait cursor for as long as a long action runs, also when it ends in an error.
class WaitCursor {
public:
    explicit WaitCursor(ConfigWindowView& view)
        : m_view(view) {
        m_view.setWaitCursor(true);
    }
    ~WaitCursor() { m_view.setWaitCursor(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    ConfigWindowView& m_view;
};

} // namespace

QString ConfigWindow::keepCleanWarning() {
    return QStringLiteral("Make Sure you go to the Addon Manager and protect any non Lumora AddOns you do not want to "
                          "be cleaned.");
}

ConfigWindow::ConfigWindow(ConfigWindowView& view, ViewFactory& views, LumoraPreferences& prefs,
                           std::function<void()> doCompleteCheck)
    : m_view(view)
    , m_views(views)
    , m_prefs(prefs)
    , m_doCompleteCheck(std::move(doCompleteCheck))
    , m_lumora(view, prefs)
    , m_lumora2(view, prefs)
    , m_wow(view, prefs)
    , m_lorekeep(view, prefs)
    , m_advanced(view, prefs) {
    // Gathers the boxes of all pages once, so that the two orders can mix boxes of different tabs.
    // checkBox returns the first match, so a control may be listed by one page only.
    for (const ConfigPage* page :
         std::initializer_list<const ConfigPage*>{&m_lumora, &m_lumora2, &m_wow, &m_lorekeep, &m_advanced})
        m_checkBoxes += page->checkBoxes();
    // Attached last, when the pages and m_checkBoxes are complete, because from here on the view
    // can call back.
    m_view.attach(this);
}

ConfigWindow::~ConfigWindow() {
    // Covers a window destroyed while still open, whose program state would otherwise stay set.
    // The view is only referenced and can outlive this object, so it is detached afterwards.
    Close();
    m_view.attach(nullptr);
}

const ConfigPage::CheckBox* ConfigWindow::checkBox(Control control) const {
    for (const ConfigPage::CheckBox& setting : m_checkBoxes) {
        if (setting.box == control)
            return &setting;
    }
    // Callers skip a null. A pointer that is returned stays valid, as m_checkBoxes does not change
    // after the constructor.
    return nullptr;
}

void ConfigWindow::ShowModal() {
    Open();
    m_view.showModal();
    Close();
}

void ConfigWindow::closeWindow() {
    m_view.closeWindow();
}

void ConfigWindow::Open() {
    // Without this check a second call would save the window's own state as the one below: opened
    // from state 0, m_stateBelow would become 2, and Close would leave the program in state 2.
    if (m_open)
        return;
    m_open = true;
    m_stateBelow = m_app.programState;
    m_app.programState = kProgramState;
    // The callback holds this, so Close has to remove the entry before the object goes away.
    ProgramWindows::add(kProgramState, this, [this] { m_view.closeWindow(); });
    m_advanced.setUp();
    CheckForRestore();
    CheckForCleaned();
    LoadValues();
    m_wow.enableTestServer();
}

void ConfigWindow::Close() {
    if (!m_open)
        return;
    m_open = false;
    m_app.programState = m_stateBelow;
    ProgramWindows::remove(kProgramState, this);
}

void ConfigWindow::LoadValues() {
    // While this is set, controlChanged still applies the enabling rules but does not show the
    // keep-clean warning, which is meant for the user's own click.
    m_loading = true;
    m_lumora.loadDistributions();
    for (const C box : kLoadOrder) {
        // Any page could do this: they share the view and the store, and the setting carries its
        // control and key. SaveValues uses m_lumora in the same way.
        if (const ConfigPage::CheckBox* setting = checkBox(box))
            m_lumora.SetCheckBox(*setting);
    }
    m_advanced.loadProgressStep();
    m_wow.loadGameFolder();
    m_lorekeep.loadAccount();
    m_lorekeep.loadUploadSchedule();
    m_lumora.loadCleaning();
    m_lumora.loadUpdateServer();
    m_wow.loadFlavor();
    m_lumora2.loadSnapshotLimits();
    // Has to follow the loading, since the rules read the controls: the cleaning options follow
    // keepclean, and the limit fields follow snapshots.
    ApplyEnablingRules();
    m_loading = false;
}

void ConfigWindow::SaveValues() {
    const WaitCursor wait(m_view);
    m_app.progress().LumoraUpdateStatus(QStringLiteral("Saving Options to Prefs"));
    m_lumora.saveCleaning();
    for (const C box : kSaveOrder) {
        if (const ConfigPage::CheckBox* setting = checkBox(box))
            m_lumora.SaveCheckBox(*setting);
    }
    m_lumora.saveMirroredFlags();
    m_lumora2.saveMirroredFlags();
    m_wow.saveMirroredFlags();
    m_advanced.saveProgressStep();
    // Works with the UnifiedNoPatch text still stored from before this save, so nopatchfile must
    // not be stored by the loop above. If the guard refuses, only this step is skipped and the
    // rest of the save goes on.
    m_lumora2.saveProtectionForm();
    m_wow.saveGameFolder();
    m_lumora.saveDistribution();
    m_lorekeep.saveAccount();
    m_lorekeep.saveUploadSchedule();
    m_lumora.saveUpdateServer();
    m_wow.saveFlavor();
    m_lumora2.saveSnapshotLimits();
    // Comes last so that the file receives the changes of all the steps above. A LumoraError
    // thrown here or earlier ends up in save.
    m_prefs.SavePrefs();
}

void ConfigWindow::ApplyEnablingRules() {
    for (ConfigPage* page : std::initializer_list<ConfigPage*>{&m_lumora, &m_lumora2, &m_wow, &m_lorekeep, &m_advanced})
        page->applyEnabling();
}

bool ConfigWindow::checkValues() {
    // Brings the field into view before the dialog appears. It returns false in every case, so
    // that a check can return its result directly; only the first problem found is reported.
    auto refuse = [this](ConfigWindowView::Tab tab, Control field, const QString& problem, const QString& mend) {
        m_view.showControl(tab, field);
        MessageDialogRequest request;
        request.icon = DialogIcon::Caution;
        request.message = problem;
        request.explanation = QStringLiteral("Nothing has been saved. ") + mend;
        m_app.platform.prompter().showMessageDialog(request);
        return false;
    };
    const QString server = ConfigLumoraPage::updateServerProblem(m_view.text(C::updateserver));
    if (!server.isEmpty())
        return refuse(ConfigWindowView::Tab::Lumora, C::updateserver, server,
                      QStringLiteral("Mend the update server, or empty the field to use the built-in one."));
    // Which .toc the game reads depends on the flavour: one it does not know answers nothing.
    const QStringList flavors = m_view.items(C::tocflavor);
    const qint32 flavor = m_view.selectedIndex(C::tocflavor);
    // With no flavour selected (index -1) there is nothing to refuse, and the check passes.
    if (flavor >= 0 && flavor < flavors.size()) {
        const QString problem = TocFlavor::refusalOf(flavors.at(flavor));
        if (!problem.isEmpty())
            return refuse(ConfigWindowView::Tab::WoW, C::tocflavor, problem,
                          QStringLiteral("Choose one of the game's flavours."));
    }
    // The preset only gives the variable a value; whenever a problem is returned,
    // snapshotLimitsProblem has set the field it belongs to.
    Control limit = C::snapshotcount;
    const QString limits = m_lumora2.snapshotLimitsProblem(&limit);
    if (!limits.isEmpty())
        return refuse(ConfigWindowView::Tab::Lumora2, limit, limits,
                      QStringLiteral("Mend the number, or turn the snapshots off."));
    return true;
}

FileItem ConfigWindow::interfaceFolder() const {
    const FileItem game = m_app.installation.GetWoWFolder();
    const FileItem interface = game ? game.child(QStringLiteral("Interface")) : FileItem();
    // A missing game folder and a missing "Interface" both end in an empty FileItem, so callers
    // need a single test.
    return interface.isFolder() ? interface : FileItem();
}

void ConfigWindow::CheckForRestore() {
    // Enabled exactly when the restore window would list something: an entry inside one of the folders of
    // "Cleaned Addons" (normally AddOns and DisabledAddOns), hidden ones left out as it leaves them out.
    bool anything = false;
    const FileItem interface = interfaceFolder();
    const FileItem cleaned = interface ? interface.child(RestoreCleanWin::cleanedFolderName()) : FileItem();
    if (cleaned.isFolder()) {
        for (const FileItem& folder : cleaned.entries()) {
            if (folder.name().startsWith(u'.'))
                continue;
            // Once true, it stays true. A folder that is empty or holds only names starting with a
            // dot does not count: with "AddOns/.hidden" alone the button stays off.
            for (const FileItem& entry : folder.entries())
                anything = anything || !entry.name().startsWith(u'.');
            if (anything)
                break;
        }
    }
    m_view.setEnabled(C::RestoreClean, anything);
}

void ConfigWindow::CheckForCleaned() {
    const FileItem interface = interfaceFolder();
    // Asks less than CheckForRestore: the folder only has to exist. An empty one can still go to
    // the trash, although there is nothing in it to restore.
    m_view.setEnabled(C::deletecleannow, interface && interface.child(RestoreCleanWin::cleanedFolderName()).exists());
}

void ConfigWindow::controlChanged(Control control) {
    // The rules first, so that the cleaning options behind the warning already show as usable.
    ApplyEnablingRules();
    // Warns only when the box has just been ticked in a visible window, not when it is unticked or
    // filled by LoadValues.
    if (control == C::keepclean && !m_loading && m_view.isWindowVisible() && m_view.isChecked(C::keepclean))
        m_app.platform.prompter().showMessage(keepCleanWarning());
}

bool ConfigWindow::save() {
    // Stays outside the try block because checkValues has already told the user what is wrong; a
    // second message would only repeat it.
    if (!checkValues())
        return false;
    try {
        SaveValues();
    } catch (const LumoraError& error) {
        // The window stays open with everything the user set, so that Ok can be pressed again once the
        // cause is mended; the store keeps the changes for its next save that succeeds.
        MessageDialogRequest request;
        request.icon = DialogIcon::Caution;
        request.message = QStringLiteral("The settings could not be saved.");
        request.explanation = error.message() + QStringLiteral("\nThe window stays open: mend the cause and press "
                                                               "Ok again, or Cancel.");
        m_app.platform.prompter().showMessageDialog(request);
        return false;
    }
    return true;
}

void ConfigWindow::ok_Action() {
    if (save())
        m_view.closeWindow();
}

void ConfigWindow::Cancel_Action() {
    m_view.closeWindow();
}

void ConfigWindow::filecheck_Action() {
    if (!save())
        return;
    // Runs after the settings are stored, while this window is still open. The constructor's
    // default is an empty function, and calling that would throw.
    if (m_doCompleteCheck)
        m_doCompleteCheck();
    m_view.closeWindow();
}

void ConfigWindow::PushButton1_Action() {
    m_wow.Locate();
}

void ConfigWindow::RestoreClean_Action() {
    // The view is declared before the RestoreCleanWin that refers to it, so it is destroyed after
    // it. Without a view, only the check below runs.
    if (const std::unique_ptr<RestoreCleanWinView> view = m_views.createRestoreCleanView()) {
        RestoreCleanWin restore(*view, m_views);
        restore.ShowModal();
    }
    // The restore may have taken out the last entry, so the button's state is worked out again
    // from the disk.
    CheckForRestore();
}

void ConfigWindow::deletecleannow_Action() {
    const FileItem interface = interfaceFolder();
    if (!interface)
        return;
    const FileItem cleaned = interface.child(RestoreCleanWin::cleanedFolderName());
    // The folder is looked up afresh at the click, since it can have vanished after the button was
    // enabled. In that case the button is just turned off, with no message.
    if (!cleaned.exists()) {
        m_view.setEnabled(C::deletecleannow, false);
        return;
    }
    LumraFunctions::PrepareTrashForMove(RestoreCleanWin::cleanedFolderName());
    // On failure both buttons keep their state, so the user can try again once the cause is gone.
    if (!m_app.platform.trash().moveToTrash(cleaned)) {
        MessageDialogRequest request;
        request.icon = DialogIcon::Caution;
        request.message = QStringLiteral("The cleaned addons could not be moved to the trash.");
        const QString reason = m_app.platform.trash().lastError();
        // The two-argument arg replaces both markers in one pass, so a "%2" within the path stays
        // as it is. Without a reason the second one becomes empty and no stray colon is left.
        request.explanation =
            QStringLiteral("The trash did not take the folder %1%2; it is still there, with "
                           "everything in it.")
                .arg(cleaned.absolutePath(), reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
        m_app.platform.prompter().showMessageDialog(request);
        return;
    }
    // With the whole folder gone there is nothing left to delete or restore, so both buttons go
    // off without another look at the disk.
    m_view.setEnabled(C::deletecleannow, false);
    m_view.setEnabled(C::RestoreClean, false);
}

void ConfigWindow::PushButton2_Action() {
    MessageDialogRequest request;
    request.icon = DialogIcon::Caution;
    request.message = QStringLiteral("Are you sure you want to restore the default settings?");
    request.explanation = QStringLiteral("If you restore to defaults, you'll have to reconfigure the updater. ");
    request.actionCaption = QStringLiteral("Restore");
    request.cancelCaption = QStringLiteral("Cancel");
    // Only the action button restores; Cancel, Escape and the close box leave every setting as it is.
    if (LumoraContext::current().platform.prompter().showMessageDialog(request) != DialogButton::Action)
        return;
    {
        // The inner block ends the wait cursor before the closing message waits for the user.
        // Preferences and distributions are emptied first, so GenerateDefaults starts without
        // leftovers of the old settings.
        const WaitCursor wait(m_view);
        m_prefs.ClearPrefs();
        m_prefs.ClearDists();
        m_prefs.GenerateDefaults();
    }
    LumoraContext::current().platform.prompter().showMessage(
        QStringLiteral("You should now go to the WoW options and relocate the WoW folder."));
}
