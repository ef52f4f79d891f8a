// The uninstall window on screen, offscreen: its controls, that it is not modal, and that it stays up
// until the uninstall is done.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "support/FolderTrash.h"
#include "support/TestEnvironment.h"
#include "ui/uninstall/QtUninstallWindowView.h"
#include "windows/uninstall/UninstallWindow.h"

namespace {

TEST(QtUninstallWindowView, HasItsControlsAtTheirPlacesInASmallFixedWindow) {
    QtUninstallWindowView view;
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Uninstall Lumora"));
    EXPECT_EQ(view.minimumSize(), QSize(300, 95));
    EXPECT_EQ(view.maximumSize(), QSize(300, 95));
    ASSERT_EQ(view.findChild<QLabel*>(QStringLiteral("UninstallText")), view.UninstallText);
    ASSERT_EQ(view.findChild<QProgressBar*>(QStringLiteral("UninstalProgress")), view.UninstalProgress);
    EXPECT_EQ(view.UninstallText->geometry(), QRect(20, 14, 260, 20));
    EXPECT_EQ(view.UninstalProgress->geometry(), QRect(20, 55, 260, 20));

    view.setProgressMaximum(4);
    view.setProgressValue(3);
    EXPECT_EQ(view.UninstalProgress->maximum(), 4);
    EXPECT_EQ(view.UninstalProgress->value(), 3);
    // An empty folder shows an empty bar, not the busy indicator.
    view.setProgressMaximum(0);
    EXPECT_GT(view.UninstalProgress->maximum(), 0);
    // A long addon name is cut to the label rather than running out of the window.
    view.setUninstallText(QStringLiteral("Deleting AddOn ") + QString(200, u'W'));
    EXPECT_LE(view.UninstallText->fontMetrics().horizontalAdvance(view.UninstallText->text()),
              view.UninstallText->width());
}

TEST(QtUninstallWindowView, IsShownWithoutBeingModalAndClosesOnlyWhenTheUninstallIsDone) {
    TestEnvironment env;
    FolderTrash trash(env.root() + QStringLiteral("/trash"));
    env.makeGameFolder();
    env.writeGameFile(QStringLiteral("Interface\\AddOns\\A\\A.toc"), "x");
    env.prefs->SetFile(-1, makeLumoraFile(QStringLiteral("Interface\\AddOns\\A\\A.toc"), QStringLiteral("00")));

    QtUninstallWindowView view;
    UninstallWindow window(view);
    bool modal = true;
    bool visibleAfterCloseRequest = false;
    // Runs in the first yield of the uninstall, while the window is busy.
    QTimer::singleShot(0, &view, [&] {
        modal = view.isModal() || view.windowModality() != Qt::NonModal;
        view.close();
        visibleAfterCloseRequest = view.isVisible();
    });
    window.Show();
    EXPECT_TRUE(view.isVisible());
    window.Uninstall();

    EXPECT_FALSE(modal);
    EXPECT_TRUE(visibleAfterCloseRequest);
    EXPECT_FALSE(view.isVisible());
    EXPECT_EQ(view.UninstallText->text(), QStringLiteral("Deleting AddOn A"));
    EXPECT_EQ(LumoraContext::current().programState, 0);
    EXPECT_FALSE(env.gameFileExists(QStringLiteral("Interface\\AddOns\\A")));
}

} // namespace
