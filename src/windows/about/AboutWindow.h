#pragma once

#include <QString>

#include "core/LumoraContext.h"

class AboutWindowView;

/// The about box ("Aboutbox"): the program's name and version, the credits and the icon designer's
/// address. A click on its background closes it. While it is open the program state is 7.
class AboutWindow {
public:
    static constexpr qint32 kProgramState = 7;

    explicit AboutWindow(AboutWindowView& view);
    ~AboutWindow();

    /// Shows the window modally; returns once it has closed.
    void ShowModal();

    void Open();
    void Close();
    /// A click on the window's background.
    void MouseDown();

    bool isOpen() const { return m_open; }

    /// The two lines of appname for the given version numbers: "Lumora", then " v1.2(3)".
    static QString AppNameText(int major, int minor, int bugFix);
    static QString AuthorCredit();
    static QString IconCredit();
    static QString Thanks();

private:
    /// The context the window was opened in.
    LumoraContext& m_app = LumoraContext::current();
    AboutWindowView& m_view;
    bool m_open = false;
};
