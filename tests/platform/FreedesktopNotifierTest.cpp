#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "platform/FreedesktopNotifier.h"
#include "support/NotificationService.h"
#include "support/SessionBus.h"

namespace {

// One bus for the program: the notifier reaches the session bus Qt connects to once.
SessionBus& bus() {
    static SessionBus instance;
    static const bool started = [] {
        // A failed start leaves the environment as it was; the tests then see an empty address and
        // skip.
        if (!instance.start())
            return false;
        qputenv("DBUS_SESSION_BUS_ADDRESS", instance.address().toUtf8());
        return true;
    }();
    Q_UNUSED(started);
    return instance;
}

TEST(FreedesktopNotifierTest, AClickOnTheNotificationRunsItsActionAndAClosedOneDoesNot) {
    if (bus().address().isEmpty())
        GTEST_SKIP() << "no session bus for the test: " << bus().problem().toStdString();
    NotificationService service(bus().address());
    ASSERT_TRUE(service.isRegistered());
    struct Case {
        const char* what;
        NotificationService::Answer answer;
        bool clicked;
    };
    const Case cases[] = {
        {"clicked", NotificationService::Answer::Click, true},
        {"closed", NotificationService::Answer::Close, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before notify(), since the notifier is already waiting for the answer while that
        // call runs.
        service.setAnswer(c.answer);
        FreedesktopNotifier notifier;
        bool clicked = false;
        QString why;
        QElapsedTimer clock;
        clock.start();
        // True for both answers: the return value tells that the notification was shown, and only
        // the callback tells whether it was clicked.
        ASSERT_TRUE(notifier.notify(
            QStringLiteral("Lumora was updated"), QStringLiteral("2 files updated."), [&clicked] { clicked = true; },
            60000, &why))
            << why.toStdString();
        EXPECT_EQ(clicked, c.clicked);
        // It did not wait for the time allowed once the notification was done with.
        EXPECT_LT(clock.elapsed(), 30000);
        const NotificationService::Shown shown = service.shown().last();
        EXPECT_EQ(shown.appName, QStringLiteral("Lumora Patcher"));
        EXPECT_EQ(shown.summary, QStringLiteral("Lumora was updated"));
        EXPECT_EQ(shown.body, QStringLiteral("2 files updated."));
        // Actions travel as pairs of key and label, so a single action takes two entries. The key
        // "default" stands for a click on the notification itself.
        ASSERT_GE(shown.actions.size(), 2);
        EXPECT_EQ(shown.actions.first(), QStringLiteral("default"));
    }

    // Left alone, the notifier gives up waiting at the time allowed; nothing runs.
    service.setAnswer(NotificationService::Answer::Nothing);
    FreedesktopNotifier notifier;
    bool clicked = false;
    QString why;
    // With 200 ms and no answer the call still succeeds, as the notification was shown.
    EXPECT_TRUE(notifier.notify(
        QStringLiteral("s"), QStringLiteral("b"), [&clicked] { clicked = true; }, 200, &why));
    EXPECT_FALSE(clicked);
}

TEST(FreedesktopNotifierTest, WithoutANotificationServiceItSaysWhyNothingWasShown) {
    if (bus().address().isEmpty())
        GTEST_SKIP() << "no session bus for the test: " << bus().problem().toStdString();
    FreedesktopNotifier notifier;
    QString why;
    // No service is set up here and the callback is empty, so the call has to fail through its
    // return value and the text in why.
    EXPECT_FALSE(notifier.notify(QStringLiteral("s"), QStringLiteral("b"), {}, 1000, &why));
    EXPECT_TRUE(
        why.startsWith(QStringLiteral("the notification service org.freedesktop.Notifications did not show it: ")))
        << why.toStdString();
}

} // namespace
