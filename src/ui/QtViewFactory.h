#pragma once

#include "windows/ViewFactory.h"

class QWidget;

/// The views of the windowed program: each window's Qt view, in front of the main window.
class QtViewFactory : public ViewFactory {
public:
    /// The main window, which the modal windows are shown over; nullptr shows them on their own.
    explicit QtViewFactory(QWidget* mainWindow);

    std::unique_ptr<InstallerView> createInstallerView() override;
    std::unique_ptr<ChangeLogWinView> createChangeLogView() override;
    std::unique_ptr<AboutWindowView> createAboutView() override;
    /// Shown on its own: at the first start the main window is not on the screen yet.
    std::unique_ptr<LumoraDistroSelectView> createDistroSelectView() override;
    /// Over whichever window is active, the installer or the addon manager.
    std::unique_ptr<DependentsView> createDependentsView() override;
    /// Over the main window, not modal.
    std::unique_ptr<UninstallWindowView> createUninstallView() override;
    std::unique_ptr<ConfigWindowView> createConfigView() override;
    /// Over the configuration window, which opens it.
    std::unique_ptr<RestoreCleanWinView> createRestoreCleanView() override;
    /// Over the restore window, which asks.
    std::unique_ptr<RestoreReplaceWinView> createRestoreReplaceView() override;
    std::unique_ptr<AddonManagerWinView> createAddonManagerView() override;

private:
    QWidget* m_mainWindow;
};
