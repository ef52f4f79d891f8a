#pragma once

#include <QString>

#include "core/LumoraContext.h"

class RestoreCleanWin;
class RestoreReplaceWinView;

/// The replace prompt of the restore: asks whether a cleaned item is to replace the one already installed
/// under its name. Its buttons set the restore window's MsgReturn (1 Cancel, 2 Skip, 3 Replace) and its
/// "Replace All" box the restore window's replaceall. Closed without a button (Escape, the close box) it
/// answers Cancel, which changes nothing more. While it is open the program state is 8.
class RestoreReplaceWin {
public:
    static constexpr qint32 kProgramState = 8;
    static constexpr qint32 Cancel = 1;
    static constexpr qint32 Skip = 2;
    static constexpr qint32 Replace = 3;

    RestoreReplaceWin(RestoreReplaceWinView& view, RestoreCleanWin& owner);
    ~RestoreReplaceWin();
    RestoreReplaceWin(const RestoreReplaceWin&) = delete;
    RestoreReplaceWin& operator=(const RestoreReplaceWin&) = delete;

    static QString MessageText(const QString& name);

    /// Asks about the item of that name; returns once the prompt has closed, the answer in the owner's
    /// MsgReturn.
    void ShowModal(const QString& name);

    void Open();
    void Close();
    void replaceall_Action(bool checked);
    void cancel_Action();
    void skip_Action();
    void replace_Action();

private:
    /// The context the window was opened in.
    LumoraContext& m_app = LumoraContext::current();
    void answer(qint32 value);

    RestoreReplaceWinView& m_view;
    RestoreCleanWin& m_owner;
    bool m_open = false;
    qint32 m_stateBelow = 0;
};
