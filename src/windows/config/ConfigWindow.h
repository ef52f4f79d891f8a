#pragma once

#include <functional>

#include <QList>
#include <QString>

#include "core/LumoraContext.h"
#include "platform/FileItem.h"
#include "windows/config/ConfigAdvancedPage.h"
#include "windows/config/ConfigLorekeepPage.h"
#include "windows/config/ConfigLumora2Page.h"
#include "windows/config/ConfigLumoraPage.h"
#include "windows/config/ConfigWindowView.h"
#include "windows/config/ConfigWoWPage.h"

class LumoraPreferences;
class ViewFactory;

/// The configuration window ("Lumora Configuration"): every setting of the preferences store on five
/// tabs, read when the window opens and written back only by "Ok" and "Complete File Check" ("Cancel"
/// and the close box discard the changes). Saving also sets the program-wide flags that mirror settings,
/// so they take effect at once. Four actions act at once: the complete check (carried out by the main
/// window after this window has closed), the restore of cleaned addons, moving the cleaned addons to the
/// trash, and restoring the default settings.
///
///     std::unique_ptr<ConfigWindowView> view = views.createConfigView();
///     ConfigWindow window(*view, views, *the installation's preferences, [this] { DoCompleteCheck(); });
///     window.ShowModal();
class ConfigWindow {
public:
    using Control = ConfigWindowView::Control;
    static constexpr qint32 kProgramState = 2;

    static QString keepCleanWarning();

    ConfigWindow(ConfigWindowView& view, ViewFactory& views, LumoraPreferences& prefs,
                 std::function<void()> doCompleteCheck = {});
    ~ConfigWindow();
    ConfigWindow(const ConfigWindow&) = delete;
    ConfigWindow& operator=(const ConfigWindow&) = delete;

    /// Opens the window, shows it modally and returns when it has been closed.
    void ShowModal();
    /// Closes the window as its close box does (nothing is saved); for the handler of unhandled errors.
    void closeWindow();

    void Open();
    void Close();

    void LoadValues();
    void SaveValues();
    void CheckForRestore();
    void CheckForCleaned();
    /// Makes every enabling rule true for what the controls show now.
    void ApplyEnablingRules();

    /// The user clicked a check box or radio button (its new state is in the view).
    void controlChanged(Control control);
    void ok_Action();
    void Cancel_Action();
    void filecheck_Action();
    /// "Locate".
    void PushButton1_Action();
    void RestoreClean_Action();
    void deletecleannow_Action();
    /// "Restore Defaults".
    void PushButton2_Action();

    /// Whether every control holds something a save can store; otherwise tells the user what to mend,
    /// shows it and answers false.
    bool checkValues();

    const QString& WoWSavePath() const { return m_wow.WoWSavePath; }
    bool isOpen() const { return m_open; }

private:
    /// The context the window was opened in.
    LumoraContext& m_app = LumoraContext::current();
    /// checkValues, then SaveValues; a preferences file that cannot be written is told to the user, and
    /// the answer is false.
    bool save();
    const ConfigPage::CheckBox* checkBox(Control control) const;
    FileItem interfaceFolder() const;

    ConfigWindowView& m_view;
    ViewFactory& m_views;
    LumoraPreferences& m_prefs;
    std::function<void()> m_doCompleteCheck;
    ConfigLumoraPage m_lumora;
    ConfigLumora2Page m_lumora2;
    ConfigWoWPage m_wow;
    ConfigLorekeepPage m_lorekeep;
    ConfigAdvancedPage m_advanced;
    QList<ConfigPage::CheckBox> m_checkBoxes;
    bool m_open = false;
    bool m_loading = false;
    qint32 m_stateBelow = 0;
};
