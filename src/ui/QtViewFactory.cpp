#include "ui/QtViewFactory.h"

#include <QApplication>

#include "ui/about/QtAboutWindowView.h"
#include "ui/changelog/QtChangeLogWinView.h"
#include "ui/dependents/QtDependentsView.h"
#include "ui/distroselect/QtLumoraDistroSelectView.h"
#include "ui/installer/QtInstallerView.h"
#include "ui/uninstall/QtUninstallWindowView.h"

QtViewFactory::QtViewFactory(QWidget* mainWindow)
    : m_mainWindow(mainWindow) {}

std::unique_ptr<InstallerView> QtViewFactory::createInstallerView() {
    return std::make_unique<QtInstallerView>(m_mainWindow);
}

std::unique_ptr<ChangeLogWinView> QtViewFactory::createChangeLogView() {
    return std::make_unique<QtChangeLogWinView>(m_mainWindow);
}

std::unique_ptr<AboutWindowView> QtViewFactory::createAboutView() {
    return std::make_unique<QtAboutWindowView>(m_mainWindow);
}

std::unique_ptr<LumoraDistroSelectView> QtViewFactory::createDistroSelectView() {
    return std::make_unique<QtLumoraDistroSelectView>();
}

std::unique_ptr<DependentsView> QtViewFactory::createDependentsView() {
    return std::make_unique<QtDependentsView>(QApplication::activeWindow());
}

std::unique_ptr<UninstallWindowView> QtViewFactory::createUninstallView() {
    return std::make_unique<QtUninstallWindowView>(m_mainWindow);
}
