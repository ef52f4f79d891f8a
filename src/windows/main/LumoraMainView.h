#pragma once

#include <optional>

#include <QChar>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

class LumoraMain;

/// The window's cursor: the standard pointer or the wait cursor.
enum class MouseCursor { Standard, Wait };

/// What the main window's logic needs of its window. Controls keep their names from the window's design.
class LumoraMainView {
public:
    enum class Control {
        LumoraProgress,
        ProgressText,
        status,
        patch,
        uninstalllumora,
        Configure,
        uploaddata,
        quitButton,
        addonmanager,
        runtest,
        runwow,
        urllink,
        StaticText2,
        StaticText1,
        autoruncancel,
        autorunkey,
        lumoraVersion,
    };

    virtual ~LumoraMainView() = default;

    /// Called once by the logic's constructor; the view reports its events there.
    virtual void attach(LumoraMain* logic) = 0;

    /// The visible flag of the control itself (a control of a hidden window still counts as visible).
    virtual void setControlVisible(Control control, bool visible) = 0;
    virtual bool isControlVisible(Control control) const = 0;
    virtual void setControlEnabled(Control control, bool enabled) = 0;
    virtual bool isControlEnabled(Control control) const = 0;
    /// The caption of a button or the text of a label.
    virtual void setControlText(Control control, const QString& text) = 0;
    virtual QString controlText(Control control) const = 0;
    /// Draws the control at once, without waiting for the event loop.
    virtual void redraw(Control control) = 0;

    /// The progress bar's range is 0 to the maximum; a maximum of 0 shows an empty bar.
    virtual void setProgressMaximum(qint32 maximum) = 0;
    virtual qint32 progressMaximum() const = 0;
    virtual void setProgressValue(qint32 value) = 0;
    virtual qint32 progressValue() const = 0;

    virtual void setWindowCursor(MouseCursor cursor) = 0;
    virtual MouseCursor windowCursor() const = 0;

    virtual void showWindow() = 0;
    virtual bool isWindowShown() const = 0;
    virtual void moveWindow(qint32 left, qint32 top) = 0;
    virtual QSize windowSize() const = 0;
    /// The geometry of every attached screen.
    virtual QList<QRect> screenGeometries() const = 0;

    /// Whether the letter's key is held down now; false where the platform cannot tell.
    virtual bool isKeyHeld(QChar letter) const = 0;

    /// Enables or disables the application's Quit menu item.
    virtual void setQuitMenuEnabled(bool enabled) = 0;
    /// Ends the program's event loop.
    virtual void quitProgram() = 0;

    /// The background colour of selected list rows (0xAARRGGBB) as the window system draws it; no value
    /// where there is no window system, and the program-wide colour then stays as it is.
    virtual std::optional<quint32> selectedRowColor() const { return std::nullopt; }

    /// Told the progress as it was reported (absolute values), before it is scaled to the bar's range.
    virtual void progressReported(qint32 value, qint32 maximum) {
        Q_UNUSED(value);
        Q_UNUSED(maximum);
    }

    /// Where things stand (the last check or update), shown beside the status while nothing is in progress;
    /// empty for nothing to say.
    virtual void setStandingText(const QString& text) { Q_UNUSED(text); }

    /// Told each time the logic has applied the control states of an activity.
    virtual void controlStatesApplied(qint32 mainState) { Q_UNUSED(mainState); }
};
