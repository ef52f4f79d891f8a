// The Qt views of the main window, the menu bar and the secondary windows, offscreen, and the handler of
// unhandled errors reached through the application's real event dispatch.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

#include "core/LoggingClass.h"
#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/UsefulFunctions.h"
#include "layout/UpdateRun.h"
#include "platform/gui/HeldKeys.h"
#include "support/TestEnvironment.h"
#include "ui/LinkLabel.h"
#include "ui/Pictures.h"
#include "ui/QtApplication.h"
#include "ui/QtViewFactory.h"
#include "ui/about/QtAboutWindowView.h"
#include "ui/changelog/QtChangeLogWinView.h"
#include "ui/main/LumraMenu.h"
#include "ui/main/QtLumoraMainView.h"
#include "windows/ProgramWindows.h"
#include "windows/WebLinks.h"
#include "windows/about/AboutWindow.h"
#include "windows/changelog/ChangeLogWin.h"
#include "windows/main/LumoraMain.h"

// Lies outside the unnamed namespace so that code in another source file can link to it. It makes
// the tests run in the program's own application class, whose event dispatch the last tests depend
// on. A Qt application keeps referring to argc and argv, hence the reference: both must outlive
// it.
std::unique_ptr<QCoreApplication> lumoraCreateTestApplication(int& argc, char** argv) {
    return std::make_unique<QtApplication>(argc, argv);
}

namespace {

// The cast is unchecked. It holds because lumoraCreateTestApplication creates a QtApplication, and
// it needs that object to exist already.
QtApplication& application() {
    return *static_cast<QtApplication*>(QCoreApplication::instance());
}

// Records the addresses the program opens instead of starting a browser; with opens false, as if no
// browser could be started.
class OpenedLinks {
public:
    // The opener captures this object's address, so the object must stay where it is while
    // installed. Its return value tells the caller whether a browser was started.
    OpenedLinks() {
        WebLinks::setOpener([this](const QUrl& url) {
            urls.append(url);
            return opens;
        });
    }
    // Removes the opener before the object is gone; otherwise the next opened link would write
    // into a destroyed list.
    ~OpenedLinks() { WebLinks::setOpener({}); }
    // In the order of opening. An address is recorded even when opens is false, as the attempt was
    // still made.
    QList<QUrl> urls;
    bool opens = true;
};

// ---- The main window's controls ------------------------------------------------------------------------

TEST(QtLumoraMainView, EveryControlHasItsCaptionKindAndPlace) {
    QtLumoraMainView view;
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Lumora Patcher"));
    ASSERT_NE(view.centralWidget(), nullptr);
    EXPECT_EQ(view.centralWidget()->size(), QSize(536, 203));

    // The place is given as left, top, width and height within the central widget, so the menu bar
    // does not shift it.
    struct Row {
        const char* name;
        const char* kind;
        const char* caption;
        QRect place;
    };
    const Row rows[] = {
        {"LumoraProgress", "QProgressBar", "", {20, 100, 496, 20}},
        {"ProgressText", "QLabel", "", {20, 67, 496, 20}},
        {"status", "QLabel", "", {20, 43, 496, 20}},
        {"patch", "QPushButton", "Patch Lumora", {20, 131, 115, 20}},
        {"uninstalllumora", "QPushButton", "Uninstall Lumora", {145, 131, 126, 20}},
        {"Configure", "QPushButton", "Configure", {280, 131, 115, 20}},
        {"uploaddata", "QPushButton", "Upload Data", {403, 131, 113, 20}},
        {"quitButton", "QPushButton", "Exit", {20, 163, 115, 20}},
        {"addonmanager", "QPushButton", "Manage AddOns", {145, 163, 126, 20}},
        {"runtest", "QPushButton", "Run Test WoW", {280, 163, 115, 20}},
        {"runwow", "QPushButton", "Run WoW", {401, 163, 115, 20}},
        {"urllink", "LinkLabel", "Lumora Home", {20, 15, 70, 20}},
        {"StaticText2", "LinkLabel", "Lorekeep website", {100, 15, 83, 20}},
        {"StaticText1", "LinkLabel", "Users Guide", {195, 15, 63, 20}},
        {"autoruncancel", "QLabel", "WoW Autorun canceled", {264, 15, 127, 20}},
        {"autorunkey", "QLabel", "Hit k to cancel autorun", {265, 15, 127, 20}},
        {"lumoraVersion", "QLabel", "", {401, 15, 115, 20}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* widget = view.centralWidget()->findChild<QWidget*>(QString::fromLatin1(row.name));
        ASSERT_NE(widget, nullptr);
        // inherits() accepts derived classes too, which is why the links are listed with their own
        // class name: a plain QLabel in their place would fail.
        EXPECT_TRUE(widget->inherits(row.kind));
        QString text;
        // The links are labels as well and take the first branch. The progress bar takes neither
        // and keeps the empty text that its row expects.
        if (auto* label = qobject_cast<QLabel*>(widget))
            text = label->text();
        else if (auto* button = qobject_cast<QPushButton*>(widget))
            text = button->text().remove(u'&'); // the Alt shortcut's mark
        EXPECT_EQ(text, QString::fromLatin1(row.caption));
        const QRect geometry = widget->geometry();
        EXPECT_EQ(geometry.left(), row.place.left());
        EXPECT_EQ(geometry.width(), row.place.width());
        // A button may be taller than designed for its style's frame, around the same middle.
        if (qobject_cast<QPushButton*>(widget)) {
            EXPECT_GE(geometry.height(), row.place.height());
            // The one pixel allows for rounding. A button designed at y 131 with height 20 has its
            // centre at 140; drawn 25 high from y 129 it ends at 153, and its centre is 141.
            EXPECT_NEAR(geometry.center().y(), row.place.center().y(), 1);
        } else {
            EXPECT_EQ(geometry, row.place);
        }
    }

    // isHidden() tells whether the control itself was hidden. isVisible() would be false for every
    // control here, because the window has not been shown.
    EXPECT_TRUE(view.LumoraProgress->isHidden());
    EXPECT_EQ(view.LumoraProgress->maximum(), 100);
    EXPECT_TRUE(view.uploaddata->isHidden());
    EXPECT_FALSE(view.patch->isEnabled());
    EXPECT_TRUE(view.patch->isDefault());
    for (const LinkLabel* link : {view.urllink, view.StaticText1, view.StaticText2}) {
        EXPECT_EQ(link->textColor(), QColor(0, 0, 255));
        EXPECT_TRUE(link->font().underline());
    }
    // The window's size is known before it is shown (the stored position is tested against it then).
    EXPECT_EQ(view.windowSize().width(), 536);
    // Together with the next check this accepts 203 to 262 pixels: the fixed content height plus
    // whatever the window adds around it on this platform.
    EXPECT_GE(view.windowSize().height(), 203);
    EXPECT_LT(view.windowSize().height(), 203 + 60);
    // Buttons of the same row do not overlap.
    EXPECT_LT(view.patch->geometry().bottom(), view.quitButton->geometry().top());
}

// The status line is checked only with the platform's font: with larger text a long status needs a wider window.
void expectNoCaptionClipped(QtLumoraMainView& view, bool withStatusLine) {
    // Pairs each label with the longest text it is expected to hold. The text is measured with the
    // label's font and not set, so the view is left unchanged.
    const std::pair<QLabel*, QStringList> labels[] = {
        {view.urllink, {QStringLiteral("Lumora Home")}},
        {view.StaticText2, {QStringLiteral("Lorekeep website")}},
        {view.StaticText1, {QStringLiteral("Users Guide")}},
        {view.autoruncancel, {QStringLiteral("WoW Autorun canceled")}},
        {view.autorunkey, {QStringLiteral("Hit k to cancel autorun")}},
        {view.lumoraVersion, {QStringLiteral("Lumora Version r12345 ")}},
        {view.status, {QStringLiteral("Saving Distribution preferences this may take a moment")}},
    };
    for (const auto& [label, texts] : labels) {
        if (label == view.status && !withStatusLine)
            continue;
        for (const QString& text : texts) {
            SCOPED_TRACE(text.toStdString());
            // contentsRect leaves out a frame or margin, so this is the width really available to
            // the text.
            EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(text), label->contentsRect().width());
            EXPECT_LE(QFontMetrics(label->font()).height(), label->height());
        }
    }
    const std::pair<QPushButton*, QStringList> buttons[] = {
        {view.patch,
         {QStringLiteral("Patch Lumora"), QStringLiteral("Install Lumora"), QStringLiteral("Cancel Patch"),
          QStringLiteral("Cancel Install")}},
        {view.uninstalllumora, {QStringLiteral("Uninstall Lumora")}},
        {view.Configure, {QStringLiteral("Configure")}},
        {view.quitButton, {QStringLiteral("Exit")}},
        {view.addonmanager, {QStringLiteral("Manage AddOns")}},
        {view.runtest, {QStringLiteral("Run Test WoW")}},
        {view.runwow, {QStringLiteral("Run WoW")}},
    };
    for (const auto& [button, captions] : buttons) {
        for (const QString& caption : captions) {
            SCOPED_TRACE(caption.toStdString());
            // A separate button with the same font and style is asked for its size hint, which
            // counts the frame and padding around the caption, without touching the view's own
            // button. setStyle takes no ownership, so the borrowed style outlives the probe.
            QPushButton probe(caption);
            probe.setFont(button->font());
            probe.setStyle(button->style());
            EXPECT_LE(probe.sizeHint().width(), button->width());
            EXPECT_LE(QFontMetrics(button->font()).height() + 4, button->height());
        }
    }
}

// With this platform's fonts, and with a desktop's larger text set before the window opens or while it is
// open, every caption fits its place.
TEST(QtLumoraMainView, NoCaptionIsClippedWithThisPlatformsFontsOrLargerOnes) {
    // QApplication::setFont changes the font of the whole process. It is therefore put back at the
    // end of each round, or later rounds would scale an already enlarged font: 10 points would
    // become 15 and then 22.5.
    const QFont original = QApplication::font();
    const struct {
        const char* name;
        double scale;
        bool afterOpening;
    } cases[] = {{"this platform's font", 1.0, false},
                 {"half as large again, before", 1.5, false},
                 {"half as large again, while open", 1.5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFont larger = original;
        larger.setPointSizeF(original.pointSizeF() * c.scale);
        if (!c.afterOpening)
            QApplication::setFont(larger);
        // Each round builds a new view, since the moment of the font change is what differs:
        // either the constructor already sees the larger font, or a finished view has to react to
        // it.
        QtLumoraMainView view;
        if (c.afterOpening)
            QApplication::setFont(larger);
        expectNoCaptionClipped(view, c.scale == 1.0);
        QApplication::setFont(original);
    }
}

// Not narrower than designed, not taller: a wider window gives the text lines the width and shares it
// among the button columns, and no control is ever clipped or overlaps another.
TEST(QtLumoraMainView, AWiderWindowWidensTheLinesAndTheButtonColumnsAndNothingIsClipped) {
    QtLumoraMainView view;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Read from the shown window and not written as a number, because the part above the content
    // differs between platforms. The later checks need only that it stays the same.
    const int designHeight = view.height();
    EXPECT_EQ(view.minimumWidth(), 536);
    EXPECT_EQ(view.centralWidget()->minimumHeight(), 203);
    EXPECT_EQ(view.centralWidget()->maximumHeight(), 203);

    view.resize(300, 150); // asked for less than the controls need: the window keeps its least size
    EXPECT_EQ(view.size(), QSize(536, designHeight));

    const int extra = 264;
    view.resize(536 + extra, designHeight + 100);
    // Lets pending resize and layout events run, so the geometries read below are those for the
    // new width. The 100 extra pixels of height asked for must have been refused.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.size(), QSize(536 + extra, designHeight));
    EXPECT_EQ(view.centralWidget()->size(), QSize(536 + extra, 203));
    for (QWidget* line : {static_cast<QWidget*>(view.status), static_cast<QWidget*>(view.ProgressText),
                          static_cast<QWidget*>(view.LumoraProgress)}) {
        EXPECT_EQ(line->geometry().left(), 20);
        // right() is the last pixel inside the rectangle: 20 + 496 - 1 = 515, and with the 264
        // extra pixels 779.
        EXPECT_EQ(line->geometry().right(), 515 + extra);
    }
    EXPECT_EQ(view.lumoraVersion->geometry().right(), 515 + extra);
    // The upload button is hidden, yet it is checked with its row: it has to be given a place like
    // its neighbours, so that the columns of the two rows keep their shares.
    const QList<QList<QPushButton*>> rows = {{view.patch, view.uninstalllumora, view.Configure, view.uploaddata},
                                             {view.quitButton, view.addonmanager, view.runtest, view.runwow}};
    for (const QList<QPushButton*>& row : rows) {
        EXPECT_EQ(row.first()->geometry().left(), 20);
        // One pixel less than for the text lines, which leaves room for the rounding when the
        // width is divided among the columns.
        EXPECT_GE(row.last()->geometry().right(), 514 + extra);
        for (qsizetype i = 0; i < row.size(); ++i) {
            SCOPED_TRACE(row.at(i)->objectName().toStdString());
            // The narrowest button is designed 113 wide, and a quarter of 264 is 66, so no button
            // may be narrower than 179.
            EXPECT_GE(row.at(i)->width(), 113 + extra / 4);
            EXPECT_TRUE(view.centralWidget()->rect().contains(row.at(i)->geometry()));
            if (i > 0) {
                EXPECT_LT(row.at(i - 1)->geometry().right(), row.at(i)->geometry().left());
            }
        }
    }
    // Back at the design's width, every control is at its place again.
    view.resize(536, designHeight);
    // The left edge and width were stretched above, so exact design values here show that widening
    // leaves no lasting change behind.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.runwow->geometry().left(), 401);
    EXPECT_EQ(view.status->geometry(), QRect(20, 43, 496, 20));
}

// The links are reached with Tab, in the order of the window, and Space or Return opens them; the
// window opens with the focus on the default button, so that Return patches.
TEST(QtLumoraMainView, TabReachesTheLinksAndTheButtonsInTheirOrderAndTheKeysOpenALink) {
    TestEnvironment env;
    OpenedLinks links;
    QtLumoraMainView view;
    // The view starts with this button disabled, and a disabled button cannot take the focus
    // expected below.
    view.patch->setEnabled(true);
    view.showWindow();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    EXPECT_EQ(QApplication::focusWidget(), view.patch);
    // A busy state disables every button, the focus escapes to a link; back to idle it returns to the
    // default button, so that Return patches rather than opening a page.
    using C = LumoraMainView::Control;
    // The default button comes first, so it is the first to lose the focus and the first to be
    // enabled again. The focus must come back to it and stay there while the others follow.
    const C buttons[] = {C::patch,     C::quitButton, C::uninstalllumora, C::addonmanager,
                         C::Configure, C::runwow,     C::runtest};
    for (const C button : buttons)
        view.setControlEnabled(button, false);
    // With the seven buttons disabled and the upload button hidden, the links are what is left to
    // take the focus. The cast also fails when nothing has it.
    EXPECT_TRUE(qobject_cast<LinkLabel*>(QApplication::focusWidget()));
    for (const C button : buttons)
        view.setControlEnabled(button, true);
    EXPECT_EQ(QApplication::focusWidget(), view.patch);
    QSignalSpy patched(view.patch, &QPushButton::clicked);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(patched.count(), 1);
    EXPECT_TRUE(links.urls.isEmpty());

    // Ten stops, three links and seven buttons, form the ring, so the tenth Tab arrives at the
    // starting link again and the list has eleven entries.
    view.urllink->setFocus();
    QStringList visited{QApplication::focusWidget()->objectName()};
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(QApplication::focusWidget()->objectName());
    }
    // The hidden upload button is not reached.
    EXPECT_EQ(visited,
              QStringList({QStringLiteral("urllink"), QStringLiteral("StaticText2"), QStringLiteral("StaticText1"),
                           QStringLiteral("patch"), QStringLiteral("uninstalllumora"), QStringLiteral("Configure"),
                           QStringLiteral("quitButton"), QStringLiteral("addonmanager"), QStringLiteral("runtest"),
                           QStringLiteral("runwow"), QStringLiteral("urllink")}));

    // Pressing and releasing are sent separately so that the state in between can be seen: the
    // link is red and has not opened anything until the key comes up.
    QTest::keyPress(view.urllink, Qt::Key_Space);
    EXPECT_EQ(view.urllink->textColor(), QColor(255, 0, 0));
    EXPECT_TRUE(links.urls.isEmpty());
    QTest::keyRelease(view.urllink, Qt::Key_Space);
    EXPECT_EQ(view.urllink->textColor(), QColor(0, 0, 255));
    view.StaticText1->setFocus();
    QTest::keyClick(view.StaticText1, Qt::Key_Return);
    EXPECT_EQ(links.urls, (QList<QUrl>{QUrl(WebLinks::defaultAddress(WebLinks::Link::Home)),
                                       QUrl(WebLinks::defaultAddress(WebLinks::Link::UsersGuide))}));
}

TEST(QtLumoraMainView, TheViewReportsWhatTheLogicSets) {
    TestEnvironment env;
    QtLumoraMainView view;
    using C = LumoraMainView::Control;
    view.setControlText(C::patch, QStringLiteral("Cancel Patch"));
    // The logic passes plain captions and the view adds the mark for the Alt shortcut, so texts
    // read from the button differ from those that were set.
    EXPECT_EQ(view.patch->text(), QStringLiteral("&Cancel Patch"));
    view.setControlVisible(C::LumoraProgress, true);
    EXPECT_TRUE(view.isControlVisible(C::LumoraProgress)); // before the window is shown
    // A QProgressBar whose minimum and maximum are both 0 shows its busy animation. The view must
    // therefore not pass a maximum of 0 through, as the next checks confirm.
    view.setProgressMaximum(0);
    view.setProgressValue(0);
    EXPECT_NE(view.LumoraProgress->maximum(), 0); // an empty bar, not the busy indicator
    EXPECT_EQ(view.LumoraProgress->value(), 0);
    view.setProgressMaximum(40);
    view.setProgressValue(30);
    EXPECT_EQ(view.LumoraProgress->maximum(), 40);
    EXPECT_EQ(view.LumoraProgress->value(), 30);
    view.setWindowCursor(MouseCursor::Wait);
    EXPECT_EQ(view.cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(view.windowCursor(), MouseCursor::Wait);
    // The offscreen platform cannot tell which keys are held.
    EXPECT_FALSE(HeldKeys::isLetterHeld(u'k').has_value());
    // When the platform cannot tell, the view answers that the key is not held, so callers get a
    // plain yes or no.
    EXPECT_FALSE(view.isKeyHeld(u'p'));
}

TEST(QtLumoraMainView, TheKKeyThePointerRulesAndTheButtonsReachTheLogic) {
    TestEnvironment env;
    env.makeGameFolder();
    QtLumoraMainView view;
    QtViewFactory views(&view);
    // Holds on to the view and the factory, so it is declared last and destroyed first.
    LumoraMain main(view, views);
    view.show();
    // The state is set directly and then applied to the controls by SetButtonStates. Assigning it
    // alone would not yet change a caption or the pointer.
    main.MainState = 4;
    main.SetButtonStates();
    EXPECT_EQ(view.windowCursor(), MouseCursor::Wait);

    QTest::keyClick(&view, Qt::Key_K);
    EXPECT_TRUE(main.cancelAR);
    EXPECT_FALSE(view.autoruncancel->isHidden());
    EXPECT_TRUE(view.autorunkey->isHidden());

    // Enter and leave are sent by hand, as no real pointer moves here. Over a button that can be
    // used the pointer must be the normal one even in a busy state, and leaving it brings the
    // waiting pointer back.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(view.patch, &enter);
    EXPECT_EQ(view.windowCursor(), MouseCursor::Standard);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(view.patch, &leave);
    EXPECT_EQ(view.windowCursor(), MouseCursor::Wait);

    // In the busy state the same button cancels, so this one click has to bring the logic back to
    // its idle state and give the button its other caption.
    QTest::mouseClick(view.patch, Qt::LeftButton); // "Cancel Patch"
    EXPECT_EQ(main.MainState, 1);
    EXPECT_EQ(view.patch->text(), QStringLiteral("&Install Lumora"));
}

TEST(QtLumoraMainView, EscapeLeavesTheProgramRunning) {
    TestEnvironment env;
    env.makeGameFolder();
    QtLumoraMainView view;
    QtViewFactory views(&view);
    LumoraMain main(view, views);
    view.show();
    main.MainState = 1;
    main.SetButtonStates();
    // With a disabled button the key could not press it anyway, and the checks below would pass
    // without showing anything about Escape.
    ASSERT_TRUE(view.quitButton->isEnabled());
    QSignalSpy exitPressed(view.quitButton, &QPushButton::clicked);
    QSignalSpy quitting(QCoreApplication::instance(), &QCoreApplication::aboutToQuit);
    QTest::keyClick(&view, Qt::Key_Escape);
    // A close or quit may be posted and not carried out at once, so the queue is emptied before
    // looking.
    QCoreApplication::processEvents();
    EXPECT_EQ(exitPressed.count(), 0);
    EXPECT_EQ(quitting.count(), 0);
    EXPECT_TRUE(view.isVisible());
}

TEST(Pictures, TheInfoIconIsAnEighteenPixelPictureWithItsMask) {
    const QPixmap& info = Pictures::Info();
    EXPECT_EQ(info.size(), QSize(18, 18));
    // Compares addresses, not contents: the function returns a reference to one lasting picture,
    // which callers may keep.
    EXPECT_EQ(&info, &Pictures::Info()); // made once
    const QImage image = info.toImage();
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);    // a round icon: the corners are transparent
    EXPECT_EQ(qAlpha(image.pixel(9, 12)), 255); // the stem of the "i"
    EXPECT_EQ(Pictures::InfoMask().size(), QSize(18, 18));
}

TEST(LinkLabel, TurnsRedWhilePressedAndOpensItsAddressOnReleaseWherever) {
    TestEnvironment env;
    OpenedLinks links;
    QtLumoraMainView view;
    QTest::mousePress(view.StaticText2, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(view.StaticText2->textColor(), QColor(255, 0, 0));
    EXPECT_TRUE(links.urls.isEmpty());
    // Qt sends the release to the widget that received the press, wherever the pointer is by then,
    // so the label gets it with a position outside its own area.
    QTest::mouseRelease(view.StaticText2, Qt::LeftButton, {}, QPoint(-200, 300)); // released outside
    EXPECT_EQ(view.StaticText2->textColor(), QColor(0, 0, 255));
    ASSERT_EQ(links.urls.size(), 1);
    EXPECT_EQ(links.urls.first(), QUrl(WebLinks::defaultAddress(WebLinks::Link::Lorekeep)));

    QTest::mouseClick(view.urllink, Qt::LeftButton);
    QTest::mouseClick(view.StaticText1, Qt::LeftButton);
    // The first address comes from the press and release above and was checked already. The two
    // clicks add theirs in the order they were made.
    EXPECT_EQ(links.urls.mid(1), (QList<QUrl>{QUrl(WebLinks::defaultAddress(WebLinks::Link::Home)),
                                              QUrl(WebLinks::defaultAddress(WebLinks::Link::UsersGuide))}));
}

TEST(LinkLabel, WhenNoBrowserStartsALabelOrAHelpItemGivesTheAddressToCopy) {
    TestEnvironment env;
    OpenedLinks links;
    // The recorder now reports failure for each address, which sends both ways of opening a page
    // to the dialog.
    links.opens = false;
    QtLumoraMainView view;
    LumraMenu menu;
    QTest::mouseClick(view.urllink, Qt::LeftButton);
    menu.HelpLorekeep->trigger();
    ASSERT_EQ(env.prompter.dialogs.size(), 2);
    // The number is the dialog's position in the prompter's record: the label was clicked first,
    // the menu item triggered second.
    const std::pair<WebLinks::Link, int> shown[] = {{WebLinks::Link::Home, 0}, {WebLinks::Link::Lorekeep, 1}};
    for (const auto& [link, index] : shown) {
        const QString message = env.prompter.dialogs.at(index).message;
        EXPECT_TRUE(message.contains(WebLinks::defaultAddress(link))) << message.toStdString();
        EXPECT_TRUE(message.contains(WebLinks::pageName(link))) << message.toStdString();
    }
    // A failed opening must not leave the label in its pressed colour.
    EXPECT_EQ(view.urllink->textColor(), QColor(0, 0, 255));
}

// ---- The menu bar --------------------------------------------------------------------------------------

TEST(LumraMenu, MenusItemsCaptionsAndShortcuts) {
    LumraMenu menu;
    const QList<QAction*> menus = menu.actions();
    ASSERT_EQ(menus.size(), 3);
    EXPECT_EQ(menus.at(0)->text(), QStringLiteral("&File"));
    EXPECT_EQ(menus.at(1)->text(), QStringLiteral("&Edit"));
    EXPECT_EQ(menus.at(2)->text(), QStringLiteral("&Help"));

    struct Item {
        QAction* action;
        const char* name;
        const char* caption; // "-" for a separator
        QKeySequence shortcut;
    };
    const QList<Item> file = {{menu.FileRollBack, "FileRollBack", "Roll Back Last Update", {}},
                              {menu.UntitledMenu2, "UntitledMenu2", "-", {}},
                              {menu.FileQuit, "FileQuit", "Quit", QKeySequence(Qt::CTRL | Qt::Key_Q)}};
    const QList<Item> edit = {
        {menu.EditUndo, "EditUndo", "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {menu.UntitledMenu1, "UntitledMenu1", "-", {}},
        {menu.EditCut, "EditCut", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X)},
        {menu.EditCopy, "EditCopy", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {menu.EditPaste, "EditPaste", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V)},
        {menu.EditClear, "EditClear", "Clear", {}},
        {menu.UntitledMenu0, "UntitledMenu0", "-", {}},
        {menu.EditSelectAll, "EditSelectAll", "Select &All", QKeySequence(Qt::CTRL | Qt::Key_A)},
    };
    const QList<Item> help = {
        {menu.HelpLumoraHome, "HelpLumoraHome", "Lumora &Home", {}},
        {menu.HelpLorekeep, "HelpLorekeep", "&Lorekeep", {}},
        {menu.HelpUsersGuide, "HelpUsersGuide", "&Users Guide", QKeySequence(Qt::CTRL | Qt::Key_U)},
        {menu.AppleAboutLumora, "AppleAboutLumora", "&About Lumora", {}},
    };
    const std::pair<QMenu*, QList<Item>> expected[] = {
        {menu.FileMenu, file}, {menu.EditMenu, edit}, {menu.HelpMenu, help}};
    for (const auto& [submenu, items] : expected) {
        const QList<QAction*> actions = submenu->actions();
        // Checked before the loop, because the actions are indexed with the positions of the
        // expected items.
        ASSERT_EQ(actions.size(), items.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            const Item& item = items.at(i);
            SCOPED_TRACE(item.name);
            EXPECT_EQ(actions.at(i), item.action);
            EXPECT_EQ(item.action->objectName(), QString::fromLatin1(item.name));
            if (QString::fromLatin1(item.caption) == QStringLiteral("-")) {
                EXPECT_TRUE(item.action->isSeparator());
                // A separator has neither a caption nor a shortcut worth comparing.
                continue;
            }
            EXPECT_EQ(item.action->text(), QString::fromLatin1(item.caption));
            // An empty sequence demands that the action has no shortcut. Otherwise the expected
            // one has to be among its shortcuts, since an action may carry several for the same
            // command.
            if (item.shortcut.isEmpty())
                EXPECT_TRUE(item.action->shortcut().isEmpty());
            else
                EXPECT_TRUE(item.action->shortcuts().contains(item.shortcut));
        }
    }
    // Stricter than the loop: shortcut() returns the first of an action's shortcuts, the one that
    // is displayed in the menu.
    EXPECT_EQ(menu.FileQuit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // On macOS Qt uses these roles to move the two items into the application menu, whatever their
    // captions are.
    EXPECT_EQ(menu.FileQuit->menuRole(), QAction::QuitRole);
    EXPECT_EQ(menu.AppleAboutLumora->menuRole(), QAction::AboutRole);
}

TEST(LumraMenu, TheProgramsItemsQuitShowTheAboutBoxAndOpenTheWebPages) {
    TestEnvironment env;
    OpenedLinks links;
    LumraMenu menu;
    QSignalSpy quit(&menu, &LumraMenu::quitRequested);
    QSignalSpy about(&menu, &LumraMenu::aboutRequested);
    // Triggering a disabled action does nothing, so the enabled states have to be set before the
    // items are chosen.
    menu.EnableMenuItems();
    for (QAction* action :
         {menu.FileQuit, menu.AppleAboutLumora, menu.HelpUsersGuide, menu.HelpLumoraHome, menu.HelpLorekeep})
        EXPECT_TRUE(action->isEnabled());
    menu.FileQuit->trigger();
    menu.AppleAboutLumora->trigger();
    // Both items just emit a signal and leave the action to whoever is connected. That is why
    // quitting can be triggered here without ending the test program.
    EXPECT_EQ(quit.count(), 1);
    EXPECT_EQ(about.count(), 1);
    menu.HelpLumoraHome->trigger();
    menu.HelpLorekeep->trigger();
    menu.HelpUsersGuide->trigger();
    EXPECT_EQ(links.urls, (QList<QUrl>{QUrl(WebLinks::defaultAddress(WebLinks::Link::Home)),
                                       QUrl(WebLinks::defaultAddress(WebLinks::Link::Lorekeep)),
                                       QUrl(WebLinks::defaultAddress(WebLinks::Link::UsersGuide))}));

    // Blocked while the preferences are written, also when the menu is opened meanwhile.
    menu.setQuitAllowed(false);
    // Opening the menu computes the enabled states afresh, and this must not undo the block.
    menu.EnableMenuItems();
    EXPECT_FALSE(menu.FileQuit->isEnabled());
    menu.setQuitAllowed(true);
    EXPECT_TRUE(menu.FileQuit->isEnabled());

    // Through the main window, as the preferences store reaches it.
    QtLumoraMainView view;
    auto* installed = new LumraMenu;
    view.setLumraMenu(installed);
    QtViewFactory views(&view);
    LumoraMain main(view, views);
    // One call on the logic has to reach both ways of quitting: the menu's item and the window's
    // Exit button.
    main.SetQuitAllowed(false);
    EXPECT_FALSE(installed->FileQuit->isEnabled());
    EXPECT_FALSE(view.quitButton->isEnabled());
    main.SetQuitAllowed(true);
    EXPECT_TRUE(installed->FileQuit->isEnabled());
}

TEST(LumraMenu, TheEditItemsActOnTheFocusedTextField) {
    QWidget window;
    auto* edit = new QLineEdit(&window);
    auto* other = new QPushButton(QStringLiteral("elsewhere"), &window);
    other->move(0, 40);
    LumraMenu menu(&window);
    window.show();
    window.activateWindow();
    // The menu acts on the application's focus widget, and there is none until the window is
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    edit->setText(QStringLiteral("hello world"));
    // As the user does it: the menu opens (which sets the enabled states), then the item is chosen.
    auto choose = [&menu](QAction* action) {
        // The states are refreshed first because they depend on the focus and the selection at
        // that moment. An action left disabled from an earlier check would ignore the trigger.
        menu.EnableMenuItems();
        action->trigger();
    };
    auto enabledAfterOpening = [&menu](QAction* action) {
        menu.EnableMenuItems();
        return action->isEnabled();
    };

    EXPECT_TRUE(enabledAfterOpening(menu.EditSelectAll));
    EXPECT_FALSE(enabledAfterOpening(menu.EditCopy)); // nothing selected yet
    choose(menu.EditSelectAll);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("hello world"));
    EXPECT_TRUE(enabledAfterOpening(menu.EditCopy));
    EXPECT_TRUE(enabledAfterOpening(menu.EditCut));
    EXPECT_TRUE(enabledAfterOpening(menu.EditClear));
    choose(menu.EditCopy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("hello world"));
    choose(menu.EditClear);
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_TRUE(enabledAfterOpening(menu.EditUndo));
    choose(menu.EditUndo);
    EXPECT_EQ(edit->text(), QStringLiteral("hello world"));
    // Six characters take the space along: cutting "hello " leaves "world", and pasting at
    // position 5, the end, gives "worldhello ".
    edit->setSelection(0, 6);
    choose(menu.EditCut);
    EXPECT_EQ(edit->text(), QStringLiteral("world"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("hello "));
    edit->setCursorPosition(5);
    choose(menu.EditPaste);
    EXPECT_EQ(edit->text(), QStringLiteral("worldhello "));
    // Clear deletes the selection only, never the letter after the cursor.
    edit->deselect();
    edit->setCursorPosition(0);
    choose(menu.EditClear);
    EXPECT_EQ(edit->text(), QStringLiteral("worldhello "));

    // A read-only field can be copied from but not changed; a password field gives nothing away.
    edit->setReadOnly(true);
    // Everything is selected, so the items disabled below are disabled because the field is
    // read-only and not for want of a selection.
    edit->selectAll();
    EXPECT_TRUE(enabledAfterOpening(menu.EditCopy));
    EXPECT_FALSE(enabledAfterOpening(menu.EditCut));
    EXPECT_FALSE(enabledAfterOpening(menu.EditPaste));
    EXPECT_FALSE(enabledAfterOpening(menu.EditClear));
    choose(menu.EditCut);
    EXPECT_EQ(edit->text(), QStringLiteral("worldhello "));
    edit->setReadOnly(false);
    edit->setEchoMode(QLineEdit::Password);
    edit->selectAll();
    EXPECT_FALSE(enabledAfterOpening(menu.EditCopy));
    // Puts a known text on the clipboard, so that a copy from the password field would be noticed.
    QGuiApplication::clipboard()->setText(QStringLiteral("unchanged"));
    choose(menu.EditCopy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("unchanged"));

    // No text field in focus: the Edit items do nothing.
    other->setFocus();
    for (QAction* action :
         {menu.EditUndo, menu.EditCut, menu.EditCopy, menu.EditPaste, menu.EditClear, menu.EditSelectAll})
        EXPECT_FALSE(enabledAfterOpening(action));
}

// ---- The secondary windows -----------------------------------------------------------------------------

TEST(QtChangeLogWinView, TheUpdateReportWindowShowsTheReportModallyAndCloses) {
    TestEnvironment env;
    QtChangeLogWinView view;
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Update Report"));
    EXPECT_EQ(view.size(), QSize(409, 300));
    EXPECT_EQ(view.changetext->geometry(), QRect(20, 14, 369, 237));
    EXPECT_EQ(view.PushButton1->text(), QStringLiteral("Close"));
    EXPECT_TRUE(view.PushButton1->isDefault());
    // Centred in the 409-pixel window: (409 - 80) / 2 is 164.5, rounded up.
    EXPECT_EQ(view.PushButton1->geometry().left(), 165);
    EXPECT_EQ(view.PushButton1->width(), 80);

    ChangeLogWin window(view);
    // Starts at a value that differs from the expected 6, so a callback that did not run cannot
    // pass for one that did.
    qint32 stateWhileOpen = -1;
    QString textWhileOpen;
    // Has to be arranged before ShowModal, which blocks until the window closes. The callback runs
    // in the first pass of its event loop, and its click on the button is what lets ShowModal
    // return.
    QTimer::singleShot(0, &view, [&] {
        stateWhileOpen = LumoraContext::current().programState;
        textWhileOpen = view.changetext->toPlainText();
        QTest::mouseClick(view.PushButton1, Qt::LeftButton);
    });
    window.ShowModal(QStringLiteral("Updated A\nRelease -r5 |"));
    EXPECT_EQ(stateWhileOpen, 6);
    EXPECT_EQ(textWhileOpen, QStringLiteral("Updated A\nRelease -r5 |"));
    // The window sets the program state when it opens and has to give it back when it closes.
    EXPECT_EQ(LumoraContext::current().programState, 0);
    EXPECT_FALSE(view.isVisible());
}

// The report's text follows its window, and a long path stays on one line: it scrolls sideways instead of
// breaking in the middle of a name.
TEST(QtChangeLogWinView, TheTextGrowsWithTheWindowAndLongPathsDoNotWrap) {
    QtChangeLogWinView view;
    const QString path =
        QStringLiteral("Changed: Interface\\AddOns\\") + QString(12, u'X') +
        QStringLiteral("\\Libs\\AceConfig-3.0\\AceConfigDialog-3.0\\widgets\\AceGUIWidget-Keybinding.lua");
    view.setChangeText(path + QStringLiteral("\nNew: Lumora.txt\n"));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The first block holds the whole path, since blocks end at line breaks in the text. Its
    // layout counts the displayed lines, so 1 means that the path was not wrapped.
    const QTextBlock first = view.changetext->document()->firstBlock();
    ASSERT_NE(first.layout(), nullptr);
    EXPECT_EQ(first.layout()->lineCount(), 1);
    // A scroll range above 0 shows that the path really is wider than the text area, without which
    // the single line would prove nothing.
    EXPECT_GT(view.changetext->horizontalScrollBar()->maximum(), 0);

    // Goes wider than designed, back to the designed size and then below it, so shrinking is
    // covered as well as growing.
    for (const QSize size : {QSize(800, 600), QSize(409, 300), QSize(300, 200)}) {
        SCOPED_TRACE(size.width());
        view.resize(size);
        QCoreApplication::processEvents();
        EXPECT_EQ(view.size(), size);
        // The margins are 20 pixels on each side: at a width of 409 the text is 369 wide, as
        // designed.
        EXPECT_EQ(view.changetext->width(), size.width() - 40);
        EXPECT_EQ(view.changetext->geometry().top(), 14);
        // The button stays centred below the text, inside the window.
        EXPECT_GT(view.PushButton1->geometry().top(), view.changetext->geometry().bottom());
        EXPECT_TRUE(view.rect().contains(view.PushButton1->geometry()));
        EXPECT_NEAR(view.PushButton1->geometry().center().x(), size.width() / 2, 1);
    }
}

TEST(QtAboutWindowView, TheAboutBoxClosesOnAClickOnItsBackgroundButNotOnItsLink) {
    TestEnvironment env;
    OpenedLinks links;
    QtAboutWindowView view;
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Aboutbox"));
    {
        // Filled and shown, at least as large as designed; the labels one below the other in the design's
        // order, none running into the next, all inside the window, with the Close button below them.
        AboutWindow filled(view);
        // The labels get their texts here, before the window is shown, so the positions checked
        // below are those of the filled window.
        filled.Open();
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        EXPECT_GE(view.width(), 300);
        EXPECT_GE(view.height(), 261);
        const QList<QWidget*> column = {view.appname,     view.StaticText2, view.StaticText1,
                                        view.StaticText3, view.StaticText4, view.closeButton};
        for (qsizetype i = 0; i < column.size(); ++i) {
            SCOPED_TRACE(column.at(i)->objectName().toStdString());
            EXPECT_TRUE(view.rect().contains(column.at(i)->geometry()));
            if (i > 0) {
                // Compares with the previous entry, so the list has to stay in the order from top
                // to bottom, with the button last.
                EXPECT_GT(column.at(i)->geometry().top(), column.at(i - 1)->geometry().bottom());
            }
            if (auto* label = qobject_cast<QLabel*>(column.at(i))) {
                EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
            }
        }
        QTest::mouseClick(view.closeButton, Qt::LeftButton);
        EXPECT_FALSE(view.isVisible());
        EXPECT_EQ(LumoraContext::current().programState, 0);
    }
    EXPECT_EQ(view.StaticText3->textColor(), QColor(0, 0, 255));

    // The first logic object was confined to the block above and is gone by now, so the view is
    // driven by one at a time.
    AboutWindow window(view);
    bool stillOpenAfterLinkClick = false;
    qint32 stateWhileOpen = -1;
    QTimer::singleShot(0, &view, [&] {
        stateWhileOpen = LumoraContext::current().programState;
        QTest::mouseClick(view.StaticText3, Qt::LeftButton);
        stillOpenAfterLinkClick = view.isVisible();
        // Near the left edge and the bottom of a window at least 261 pixels high, where no label
        // or button is meant to be. This click ends the modal call, so it has to come after the
        // link has been tried.
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(10, 250));
    });
    window.ShowModal();
    EXPECT_EQ(stateWhileOpen, 7);
    EXPECT_TRUE(stillOpenAfterLinkClick);
    // Exactly one address: the click on the background must not open the page a second time.
    EXPECT_EQ(links.urls, QList<QUrl>{QUrl(WebLinks::defaultAddress(WebLinks::Link::IconDesigner))});
    EXPECT_EQ(view.appname->text(),
              AboutWindow::AppNameText(LUMORA_VERSION_MAJOR, LUMORA_VERSION_MINOR, LUMORA_VERSION_PATCH));
    EXPECT_EQ(view.StaticText3->text(), WebLinks::defaultAddress(WebLinks::Link::IconDesigner));
    EXPECT_EQ(LumoraContext::current().programState, 0);
}

// ---- Unhandled errors through the event dispatch -------------------------------------------------------

class ThrowsOnTimer : public QObject {
public:
    // The timer of 0 milliseconds fires as soon as the event loop runs, so the error is raised
    // inside Qt's event dispatch and not in the test's own call stack.
    explicit ThrowsOnTimer(std::function<void()> raise)
        : m_raise(std::move(raise)) {
        m_timer = startTimer(0);
    }

protected:
    void timerEvent(QTimerEvent*) override {
        // Must come before the throw, as nothing after it in this function would run. A timer
        // still alive would raise the error again in each pass of the event loop.
        killTimer(m_timer);
        m_raise();
    }

private:
    std::function<void()> m_raise;
    int m_timer = 0;
};

// Runs the real main window under the application's error handling. A test puts the logic into a
// busy state, lets something throw during event dispatch, and then checks that the error was
// reported and the window is idle again.
class DispatchedErrorTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.makeGameFolder();
        WindowContext context;
        // Replaces the loading of the preferences with nothing, so the tests do not depend on
        // stored settings.
        context.loadPreferences = [](LumoraPreferences&) {
        };
        main = std::make_unique<LumoraMain>(view, views, context);
        // The folder has to be known before Open, and the window registered with the application's
        // logic before an error can be traced back to it.
        main->setGameFolderOverride(env.gamePath());
        application().logic().setMainWindow(main.get());
        main->Open();
        ASSERT_TRUE(view.isVisible());
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // visible window in the idle state.
        ASSERT_EQ(main->MainState, 1);
        ASSERT_EQ(QColor::fromRgba(LumoraContext::current().selectedColor),
                  QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight));
        // The application object outlives the single test and its count goes on growing. Errors
        // are therefore counted from here: with 3 before and 4 now, reported() gives 1.
        startCount = application().logic().unhandledCount();
    }
    void TearDown() override {
        // Unregisters the window before destroying it; otherwise the application's logic would
        // keep a pointer to a window that is gone.
        application().logic().setMainWindow(nullptr);
        main.reset();
    }

    QString logText() const {
        QFile file(env.appPath() + QStringLiteral("/Lumora Run Log.txt"));
        // A log that cannot be opened gives an empty text, so the search for an expected entry
        // fails with a normal test failure.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    int reported() const { return application().logic().unhandledCount() - startCount; }

    // Covers the three places where an error shows: the dialog, the log and the main window. It
    // expects exactly one error since SetUp, so a test that raises a second one has to call it
    // before that.
    void expectReportedAndIdle(const QString& message) {
        EXPECT_EQ(reported(), 1);
        // last() needs at least one entry, so an empty record has to end the check here.
        ASSERT_FALSE(env.prompter.dialogs.isEmpty());
        EXPECT_EQ(env.prompter.dialogs.last().message, QStringLiteral("There was an unhandled exception."));
        EXPECT_TRUE(logText().contains(QStringLiteral("An excpetion occured.\n\n")));
        EXPECT_TRUE(logText().contains(QStringLiteral("Message: ") + message + QStringLiteral("\n\n")));
        EXPECT_EQ(view.status->text(), QStringLiteral("Error"));
        EXPECT_EQ(main->MainState, 1);
        EXPECT_EQ(LumoraContext::current().programState, 0);
        // The main window is usable again.
        EXPECT_TRUE(view.patch->isEnabled());
        EXPECT_TRUE(view.Configure->isEnabled());
        EXPECT_TRUE(view.quitButton->isEnabled());
        EXPECT_EQ(view.windowCursor(), MouseCursor::Standard);
    }

    TestEnvironment env;
    QtLumoraMainView view;
    // Points to the view and is used by the main window's logic, so the order of these members
    // matters: they are destroyed from the bottom up, the logic before the factory and the view.
    QtViewFactory views{&view};
    std::unique_ptr<LumoraMain> main;
    int startCount = 0;
};

TEST_F(DispatchedErrorTest, AnErrorInATimerEventIsReportedAndTheProgramGoesOn) {
    main->MainState = 8;
    main->SetButtonStates();
    ThrowsOnTimer thrower([] { throw LumoraError(99, QStringLiteral("raised in a timer")); });
    // Runs the event loop until the error has been counted, for at most five seconds. The thrower
    // has to stay alive during this wait, as its timer dies with it.
    ASSERT_TRUE(QTest::qWaitFor([this] { return reported() > 0; }, 5000));
    expectReportedAndIdle(QStringLiteral("raised in a timer"));
    EXPECT_TRUE(logText().contains(QStringLiteral("ErrNum: 99\n\n")));
    EXPECT_TRUE(UpdateRun::of(LumoraContext::current()).cancelRequested); // the check was asked to stop
    // Cleared again so that the request to stop does not outlast this test.
    UpdateRun::of(LumoraContext::current()).cancelRequested = false;
}

TEST_F(DispatchedErrorTest, AnErrorInAButtonsClickHandlerIsReported) {
    QPushButton button(QStringLiteral("raise"));
    // A standard exception this time, and not the program's own error type: its what() text has to
    // arrive in the log as the message.
    QObject::connect(&button, &QPushButton::clicked, &button,
                     [] { throw std::out_of_range("index 3 is out of range"); });
    button.show();
    main->MainState = 4;
    main->SetButtonStates();
    // The click is delivered before the call returns, and the error is caught on the way, so the
    // result can be checked without waiting.
    QTest::mouseClick(&button, Qt::LeftButton);
    expectReportedAndIdle(QStringLiteral("index 3 is out of range"));
    // The button goes on working: the next click is reported again.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(reported(), 2);
}

TEST_F(DispatchedErrorTest, AnErrorWhileTheInstallerIsInFrontClosesItAndLeavesTheMainWindowUsable) {
    // A stand-in for the installer window: it registers and sets the program state as a window does.
    QDialog installer(&view);
    bool closedByHandler = false;
    qint32 mainStateWhenClosed = -1;
    // Runs on whichever way the dialog closes. It notes the main window's state at that moment,
    // which shows the order of the handler's steps, and then signs the dialog off as a real window
    // would.
    QObject::connect(&installer, &QDialog::finished, &installer, [&] {
        mainStateWhenClosed = main->MainState;
        LumoraContext::current().programState = 0;
        ProgramWindows::remove(1, &installer);
    });
    // The callback is the handler's means of closing this window. The flag in it tells such a
    // closing apart from the one by the time limit below.
    ProgramWindows::add(1, &installer, [&] {
        closedByHandler = true;
        installer.reject();
    });
    main->MainState = 7;
    main->SetButtonStates();
    main->LumoraUpdateStatus(QStringLiteral("Launching installer"));
    LumoraContext::current().programState = 1;
    // Thrown while the dialog's own event loop is running, so the error arises one loop deeper
    // than in the tests above.
    QTimer::singleShot(0, &installer, [] { throw LumoraError(5, QStringLiteral("raised in the installer")); });
    // Should the handler not close it, the test must still end.
    QTimer::singleShot(5000, &installer, [&installer] { installer.reject(); });
    installer.exec();

    EXPECT_TRUE(closedByHandler);
    EXPECT_EQ(mainStateWhenClosed, 1); // the activity was cancelled before the installer closed
    expectReportedAndIdle(QStringLiteral("raised in the installer"));
    // And it works: a button of the main window runs its action, here the modal addon manager.
    qint32 stateWhileOpen = -1;
    QTimer closer;
    // The addon manager blocks inside the click below, so it has to be closed from here. The timer
    // repeats because the dialog does not exist until that click has been made.
    QObject::connect(&closer, &QTimer::timeout, &view, [&] {
        if (auto* manager = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            stateWhileOpen = LumoraContext::current().programState;
            manager->reject();
        }
    });
    closer.start(10);
    QTest::mouseClick(view.addonmanager, Qt::LeftButton);
    closer.stop();
    EXPECT_EQ(stateWhileOpen, 4);
    EXPECT_EQ(main->MainState, 1);
    EXPECT_EQ(LumoraContext::current().programState, 0);
    // Still the one error from before: opening and closing the addon manager raised no other.
    EXPECT_EQ(reported(), 1);
}

} // namespace
