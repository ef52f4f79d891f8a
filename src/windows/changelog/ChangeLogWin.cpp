/*
 * Keeps the report window's open flag, the context's program state and the list of open windows in
 * step. Open sets all three and Close undoes them, and the flag turns a repeated call of either
 * into a no-op, so ShowModal and the destructor can both close.
 */
#include "windows/changelog/ChangeLogWin.h"

#include "core/LumoraContext.h"
#include "windows/ProgramWindows.h"
#include "windows/changelog/ChangeLogWinView.h"

ChangeLogWin::ChangeLogWin(ChangeLogWinView& view)
    : m_view(view) {
    m_view.attach(this);
}

ChangeLogWin::~ChangeLogWin() {
    // Close comes before the detach, while the view still has its logic attached.
    Close();
    m_view.attach(nullptr);
}

void ChangeLogWin::ShowModal(const QString& report) {
    m_view.setChangeText(report);
    Open();
    m_view.runModal();
    // However the window went away, the program state must not keep naming it.
    Close();
}

void ChangeLogWin::Open() {
    if (m_open)
        return;
    m_open = true;
    m_app.programState = kProgramState;
    ProgramWindows::add(kProgramState, this, [this] { m_view.closeWindow(); });
}

void ChangeLogWin::Close() {
    if (!m_open)
        return;
    m_open = false;
    m_app.programState = 0;
    ProgramWindows::remove(kProgramState, this);
}

void ChangeLogWin::PushButton1_Action() {
    m_view.closeWindow();
}
