#pragma once

#include <QString>

#include "core/LumoraContext.h"

class ChangeLogWinView;

/// The update report shown at the end of an update ("Update Report"). While it is open the program
/// state is 6.
class ChangeLogWin {
public:
    static constexpr qint32 kProgramState = 6;

    explicit ChangeLogWin(ChangeLogWinView& view);
    ~ChangeLogWin();

    /// Fills changetext and shows the window modally; returns once it has closed.
    void ShowModal(const QString& report);

    void Open();
    void Close();
    void PushButton1_Action();

    bool isOpen() const { return m_open; }

private:
    /// The context the window was opened in.
    LumoraContext& m_app = LumoraContext::current();
    ChangeLogWinView& m_view;
    bool m_open = false;
};
