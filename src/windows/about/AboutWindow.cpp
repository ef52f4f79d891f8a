/*
 * Fills the about box, shows it and keeps the program state and the window registry in step with
 * it. ShowModal calls Open, waits in the view's runModal and then calls Close. m_open pairs Open
 * with Close, so a repeated call to either has no effect.
 */
#include "windows/about/AboutWindow.h"

#include "core/LumoraContext.h"
#include "windows/ProgramWindows.h"
#include "windows/WebLinks.h"
#include "windows/about/AboutWindowView.h"

AboutWindow::AboutWindow(AboutWindowView& view)
    : m_view(view) {
    m_view.attach(this);
}

AboutWindow::~AboutWindow() {
    // Must come before the window goes away: the registered closer captures this and would
    // otherwise be left pointing at a destroyed object.
    Close();
    m_view.attach(nullptr);
}

QString AboutWindow::AppNameText(int major, int minor, int bugFix) {
    return QStringLiteral("Lumora\n v%1.%2(%3)").arg(major).arg(minor).arg(bugFix);
}

QString AboutWindow::AuthorCredit() {
    return QStringLiteral("Written by the Lumora team");
}

QString AboutWindow::IconCredit() {
    return QStringLiteral("Icons by the Lumora art guild");
}

QString AboutWindow::Thanks() {
    return QStringLiteral("Thanks to every\nbeta tester\nof the patcher!");
}

void AboutWindow::ShowModal() {
    Open();
    m_view.runModal();
    Close();
}

void AboutWindow::Open() {
    if (m_open)
        return;
    m_open = true;
    m_view.setControlText(AboutWindowView::Control::appname,
                          AppNameText(LUMORA_VERSION_MAJOR, LUMORA_VERSION_MINOR, LUMORA_VERSION_PATCH));
    m_view.setControlText(AboutWindowView::Control::StaticText2, AuthorCredit());
    m_view.setControlText(AboutWindowView::Control::StaticText1, IconCredit());
    m_view.setControlText(AboutWindowView::Control::StaticText3,
                          WebLinks::address(WebLinks::Link::IconDesigner).toString());
    m_view.setControlText(AboutWindowView::Control::StaticText4, Thanks());
    m_app.programState = kProgramState;
    // The closer goes through the view instead of calling Close, because only closing the window
    // itself lets runModal return.
    ProgramWindows::add(kProgramState, this, [this] { m_view.closeWindow(); });
}

void AboutWindow::Close() {
    if (!m_open)
        return;
    m_open = false;
    m_app.programState = 0;
    ProgramWindows::remove(kProgramState, this);
}

void AboutWindow::MouseDown() {
    m_view.closeWindow();
}
