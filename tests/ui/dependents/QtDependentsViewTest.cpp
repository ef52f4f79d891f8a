/*
 * Checks that the text made from an AddOnTOC record reaches the dependents window and that its
 * button ends the modal run. Open fills the view first; ShowModal then blocks until the window
 * closes, so the user's part is played by timers queued beforehand.
 */
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "addons/AddOnTOC.h"
#include "ui/dependents/QtDependentsView.h"
#include "windows/dependents/Dependents.h"

namespace {

TEST(QtDependentsViewTest, ShowsTheTextAndClosesOnTheButton) {
    QtDependentsView view;
    Dependents window(view);
    AddOnTOC record;
    record.InterfaceVersion = 11200;
    record.Author = QStringLiteral("X");
    record.SetRequired(QStringLiteral("Y"), nullptr);
    window.Open(QStringLiteral("Main"), record);

    EXPECT_EQ(view.windowTitle(), QStringLiteral("Main AddOn Information"));
    EXPECT_EQ(view.size(), QSize(500, 400));
    EXPECT_TRUE(view.DependText->isReadOnly());
    EXPECT_EQ(view.PushButton1->text(), QStringLiteral("Close"));

    bool shown = false;
    QString text;
    bool timedOut = false;
    QTimer::singleShot(0, &view, [&] {
        shown = view.isVisible() && view.isModal();
        text = view.DependText->toPlainText();
        QTest::mouseClick(view.PushButton1, Qt::LeftButton);
    });
    // A button that does nothing then fails the test after five seconds instead of hanging it.
    QTimer::singleShot(5000, &view, [&] {
        timedOut = true;
        view.reject();
    });
    window.ShowModal();
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(shown);
    // 11200 reads as 1.12.0, and the empty description still gets its line.
    EXPECT_EQ(text,
              QStringLiteral("Interface version: 1.12.0\nAuthor: X\nDescription: \nRequired Addons:\n     Y\n\n"));
    EXPECT_FALSE(view.isVisible());
}

} // namespace
