/*
 * Asks one modal question per call and leaves the answer in the owner's fields instead of
 * returning it. ShowModal resets the answer, opens, runs the view and closes; the button handlers
 * run in between, called by the view.
 */
#include "windows/restore/RestoreReplaceWin.h"

#include "core/LumoraContext.h"
#include "windows/ProgramWindows.h"
#include "windows/restore/RestoreCleanWin.h"
#include "windows/restore/RestoreReplaceWinView.h"

RestoreReplaceWin::RestoreReplaceWin(RestoreReplaceWinView& view, RestoreCleanWin& owner)
    : m_view(view)
    , m_owner(owner) {
    m_view.attach(this);
}

RestoreReplaceWin::~RestoreReplaceWin() {
    // Takes back the callback registered in Open, which holds this object's address.
    Close();
    m_view.attach(nullptr);
}

QString RestoreReplaceWin::MessageText(const QString& name) {
    return QStringLiteral("Do you wish to restore '") + name + QStringLiteral("' over the existing one?");
}

void RestoreReplaceWin::ShowModal(const QString& name) {
    // Otherwise the previous item's answer would still stand, and Escape would repeat it instead
    // of cancelling.
    m_owner.MsgReturn = 0;
    m_view.setMessage(MessageText(name));
    m_view.setReplaceAll(m_owner.replaceall);
    Open();
    m_view.runModal();
    Close();
}

void RestoreReplaceWin::Open() {
    if (m_open)
        return;
    m_open = true;
    // A state of 3, say, is kept here while 8 is set, and Close puts the 3 back.
    m_stateBelow = m_app.programState;
    m_app.programState = kProgramState;
    ProgramWindows::add(kProgramState, this, [this] { m_view.closeWindow(); });
}

void RestoreReplaceWin::Close() {
    if (!m_open)
        return;
    m_open = false;
    // A prompt closed without a button changes nothing more: it counts as Cancel.
    if (m_owner.MsgReturn == 0)
        m_owner.MsgReturn = Cancel;
    // The restore window below is in front again, for the handler of unhandled errors too.
    m_app.programState = m_stateBelow;
    ProgramWindows::remove(kProgramState, this);
}

void RestoreReplaceWin::replaceall_Action(bool checked) {
    m_owner.replaceall = checked;
}

void RestoreReplaceWin::answer(qint32 value) {
    // Must precede closeWindow, whose Close turns an answer still at 0 into Cancel.
    m_owner.MsgReturn = value;
    m_view.closeWindow();
}

void RestoreReplaceWin::cancel_Action() {
    answer(Cancel);
}

void RestoreReplaceWin::skip_Action() {
    answer(Skip);
}

void RestoreReplaceWin::replace_Action() {
    answer(Replace);
}
