/*
 * Answers eight of the ten view requests with nullptr and makes an object for the other two, the
 * addon information and the uninstall. The factory keeps no state, so each of those two calls
 * makes a new view that belongs to the caller.
 */
#include "windows/HeadlessViewFactory.h"

#include "windows/about/AboutWindowView.h"
#include "windows/addonmanager/AddonManagerWinView.h"
#include "windows/changelog/ChangeLogWinView.h"
#include "windows/config/ConfigWindowView.h"
#include "windows/dependents/HeadlessDependentsView.h"
#include "windows/distroselect/LumoraDistroSelectView.h"
#include "windows/installer/InstallerView.h"
#include "windows/restore/RestoreCleanWinView.h"
#include "windows/restore/RestoreReplaceWinView.h"
#include "windows/uninstall/HeadlessUninstallView.h"

std::unique_ptr<InstallerView> HeadlessViewFactory::createInstallerView() {
    // A caller has to test the answer before using it; the same holds for the other methods here
    // that return nullptr.
    return nullptr;
}

std::unique_ptr<ChangeLogWinView> HeadlessViewFactory::createChangeLogView() {
    return nullptr;
}

std::unique_ptr<AboutWindowView> HeadlessViewFactory::createAboutView() {
    return nullptr;
}

std::unique_ptr<LumoraDistroSelectView> HeadlessViewFactory::createDistroSelectView() {
    return nullptr;
}

std::unique_ptr<DependentsView> HeadlessViewFactory::createDependentsView() {
    return std::make_unique<HeadlessDependentsView>();
}

std::unique_ptr<UninstallWindowView> HeadlessViewFactory::createUninstallView() {
    // Unlike the windows left out, the uninstall gets a view to work with, so its logic can run
    // against the same interface as in the windowed program.
    return std::make_unique<HeadlessUninstallView>();
}

std::unique_ptr<ConfigWindowView> HeadlessViewFactory::createConfigView() {
    return nullptr;
}

std::unique_ptr<RestoreCleanWinView> HeadlessViewFactory::createRestoreCleanView() {
    return nullptr;
}

std::unique_ptr<RestoreReplaceWinView> HeadlessViewFactory::createRestoreReplaceView() {
    return nullptr;
}

std::unique_ptr<AddonManagerWinView> HeadlessViewFactory::createAddonManagerView() {
    return nullptr;
}
