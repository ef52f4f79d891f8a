#pragma once

#include "windows/ViewFactory.h"

/// The views of the unattended run: no window is shown (the installer, the update report, the about box
/// and the distribution chooser are left out as if they were switched off), and the addon information
/// goes to standard error; the uninstall's progress texts go to standard output.
class HeadlessViewFactory : public ViewFactory {
public:
    std::unique_ptr<InstallerView> createInstallerView() override;
    std::unique_ptr<ChangeLogWinView> createChangeLogView() override;
    std::unique_ptr<AboutWindowView> createAboutView() override;
    std::unique_ptr<LumoraDistroSelectView> createDistroSelectView() override;
    std::unique_ptr<DependentsView> createDependentsView() override;
    /// Its texts go to standard output.
    std::unique_ptr<UninstallWindowView> createUninstallView() override;
    std::unique_ptr<ConfigWindowView> createConfigView() override;
    std::unique_ptr<RestoreCleanWinView> createRestoreCleanView() override;
    std::unique_ptr<RestoreReplaceWinView> createRestoreReplaceView() override;
    /// nullptr: the unattended run never opens the addon manager.
    std::unique_ptr<AddonManagerWinView> createAddonManagerView() override;
};
