/*
 * Builds a new Qt view on each call and hands its ownership to the caller. The parent passed to
 * the view decides which window it belongs to: the stored main window in some methods, the window
 * active at the time of the call in others, and none for the distro select view.
 */
#include "ui/QtViewFactory.h"

#include <QApplication>

#include "ui/about/QtAboutWindowView.h"
#include "ui/addonmanager/QtAddonManagerWinView.h"
#include "ui/changelog/QtChangeLogWinView.h"
#include "ui/config/QtConfigWindowView.h"
#include "ui/dependents/QtDependentsView.h"
#include "ui/distroselect/QtLumoraDistroSelectView.h"
#include "ui/installer/QtInstallerView.h"
#include "ui/restore/QtRestoreCleanWinView.h"
#include "ui/restore/QtRestoreReplaceWinView.h"
#include "ui/uninstall/QtUninstallWindowView.h"

// The pointer is only stored, so the main window must still exist whenever a method that passes it
// on is called.
QtViewFactory::QtViewFactory(QWidget* mainWindow)
    : m_mainWindow(mainWindow) {}

std::unique_ptr<InstallerView> QtViewFactory::createInstallerView() {
    return std::make_unique<QtInstallerView>(m_mainWindow);
}

std::unique_ptr<ChangeLogWinView> QtViewFactory::createChangeLogView() {
    return std::make_unique<QtChangeLogWinView>(m_mainWindow);
}

// The view is a child of the main window and is also owned by the returned pointer. It must be
// destroyed before the main window, which would otherwise delete it as well.
std::unique_ptr<AboutWindowView> QtViewFactory::createAboutView() {
    return std::make_unique<QtAboutWindowView>(m_mainWindow);
}

std::unique_ptr<LumoraDistroSelectView> QtViewFactory::createDistroSelectView() {
    return std::make_unique<QtLumoraDistroSelectView>();
}

std::unique_ptr<DependentsView> QtViewFactory::createDependentsView() {
    // The active window is looked up now, not when the view is shown. It is null when no window of
    // the program is active, and the view then gets no parent.
    return std::make_unique<QtDependentsView>(QApplication::activeWindow());
}

std::unique_ptr<UninstallWindowView> QtViewFactory::createUninstallView() {
    return std::make_unique<QtUninstallWindowView>(m_mainWindow);
}

std::unique_ptr<ConfigWindowView> QtViewFactory::createConfigView() {
    return std::make_unique<QtConfigWindowView>(m_mainWindow);
}

std::unique_ptr<RestoreCleanWinView> QtViewFactory::createRestoreCleanView() {
    return std::make_unique<QtRestoreCleanWinView>(QApplication::activeWindow());
}

std::unique_ptr<RestoreReplaceWinView> QtViewFactory::createRestoreReplaceView() {
    return std::make_unique<QtRestoreReplaceWinView>(QApplication::activeWindow());
}

std::unique_ptr<AddonManagerWinView> QtViewFactory::createAddonManagerView() {
    return std::make_unique<QtAddonManagerWinView>(m_mainWindow);
}
