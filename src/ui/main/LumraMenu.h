#pragma once

#include <QList>
#include <QMenuBar>

#include "windows/main/InstallationChoice.h"

class QAction;
class QMenu;

/// The application's menu bar: File, Edit, Installation (the kept game installations, the current one
/// checked; only while there are several) and Help. The Edit items act on the focused text field; the
/// Help items open the compilation's web pages.
class LumraMenu : public QMenuBar {
    Q_OBJECT
public:
    explicit LumraMenu(QWidget* parent = nullptr);

    QMenu* FileMenu = nullptr;
    QMenu* EditMenu = nullptr;
    QMenu* HelpMenu = nullptr;
    QMenu* InstallationMenu = nullptr;

    QAction* FileRollBack = nullptr;
    QAction* UntitledMenu2 = nullptr;
    QAction* FileQuit = nullptr;
    QAction* EditUndo = nullptr;
    QAction* UntitledMenu1 = nullptr;
    QAction* EditCut = nullptr;
    QAction* EditCopy = nullptr;
    QAction* EditPaste = nullptr;
    QAction* EditClear = nullptr;
    QAction* UntitledMenu0 = nullptr;
    QAction* EditSelectAll = nullptr;
    QAction* HelpLumoraHome = nullptr;
    QAction* HelpLorekeep = nullptr;
    QAction* HelpUsersGuide = nullptr;
    QAction* AppleAboutLumora = nullptr;

    /// Blocks or allows the Quit item (blocked while the preferences file is being written).
    void setQuitAllowed(bool allowed);
    bool isQuitAllowed() const { return m_quitAllowed; }

    /// Sets every item's enabled state for the current focus: the program's items are always enabled
    /// (Quit unless blocked), the Edit items as the focused text field allows.
    void EnableMenuItems();

    /// The items of the Installation menu and, below them, the installations found to add; the menu is
    /// shown once there are two items or one to add.
    void setInstallations(const QList<InstallationChoice::Item>& items, const QStringList& addable = {});

signals:
    void quitRequested();
    void aboutRequested();
    void rollBackRequested();
    void installationChosen(const QString& name);
    /// The index'th of the installations offered to add.
    void installationAddChosen(int index);

private:
    bool m_quitAllowed = true;
};
