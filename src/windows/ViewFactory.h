#pragma once

#include <memory>

class AboutWindowView;
class AddonManagerWinView;
class ChangeLogWinView;
class ConfigWindowView;
class DependentsView;
class InstallerView;
class LumoraDistroSelectView;
class RestoreCleanWinView;
class RestoreReplaceWinView;
class UninstallWindowView;

/// Makes the views of the windows that the main window's logic opens, one method per window. The windowed
/// program makes Qt views (QtViewFactory), the unattended run makes headless ones (HeadlessViewFactory) and
/// tests make scripted ones. A window that cannot be shown in a run answers nullptr, and its caller goes on
/// as if the window had been switched off.
///
/// A new window adds one method here and implements it in each of those factories (docs/ARCHITECTURE.md).
class ViewFactory {
public:
    virtual ~ViewFactory() = default;

    /// The installer, shown during an update before anything is downloaded.
    virtual std::unique_ptr<InstallerView> createInstallerView() = 0;
    /// The update report at the end of an update.
    virtual std::unique_ptr<ChangeLogWinView> createChangeLogView() = 0;
    /// The about box of the menu bar.
    virtual std::unique_ptr<AboutWindowView> createAboutView() = 0;
    /// The distribution chooser of the very first start.
    virtual std::unique_ptr<LumoraDistroSelectView> createDistroSelectView() = 0;
    /// The information window of one addon's .toc record.
    virtual std::unique_ptr<DependentsView> createDependentsView() = 0;
    /// The uninstall window, shown without being modal while the compilation is uninstalled.
    virtual std::unique_ptr<UninstallWindowView> createUninstallView() = 0;
    /// The configuration window, opened by the main window's "Configure".
    virtual std::unique_ptr<ConfigWindowView> createConfigView() = 0;
    /// The restore of cleaned addons, opened by the configuration window.
    virtual std::unique_ptr<RestoreCleanWinView> createRestoreCleanView() = 0;
    /// The restore's question whether a cleaned item is to replace an installed one.
    virtual std::unique_ptr<RestoreReplaceWinView> createRestoreReplaceView() = 0;
    /// The addon manager, opened by the main window's "Manage AddOns".
    virtual std::unique_ptr<AddonManagerWinView> createAddonManagerView() = 0;
};
