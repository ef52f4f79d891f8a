#pragma once

#include <functional>
#include <map>

#include "windows/main/LumoraMainView.h"

class HeadlessOutput;

/// The main window of the unattended run: it keeps the controls' state for the logic and hands every new
/// status line, progress text and progress to the run's output. The other windows' views come from
/// HeadlessViewFactory.
class HeadlessLumoraMainView : public LumoraMainView {
public:
    explicit HeadlessLumoraMainView(HeadlessOutput& output);

    /// Called with the new activity each time the logic has applied its control states.
    std::function<void(qint32 mainState)> stateApplied;

    void attach(LumoraMain* logic) override { m_logic = logic; }
    void setControlVisible(Control control, bool visible) override;
    bool isControlVisible(Control control) const override;
    void setControlEnabled(Control control, bool enabled) override;
    bool isControlEnabled(Control control) const override;
    void setControlText(Control control, const QString& text) override;
    QString controlText(Control control) const override;
    void redraw(Control) override {}
    void setProgressMaximum(qint32 maximum) override { m_progressMaximum = maximum; }
    qint32 progressMaximum() const override { return m_progressMaximum; }
    void setProgressValue(qint32 value) override { m_progressValue = value; }
    qint32 progressValue() const override { return m_progressValue; }
    void setWindowCursor(MouseCursor cursor) override { m_cursor = cursor; }
    MouseCursor windowCursor() const override { return m_cursor; }
    void showWindow() override { m_shown = true; }
    bool isWindowShown() const override { return m_shown; }
    void moveWindow(qint32, qint32) override {}
    QSize windowSize() const override { return {}; }
    QList<QRect> screenGeometries() const override { return {}; }
    bool isKeyHeld(QChar) const override { return false; }
    void setQuitMenuEnabled(bool) override {}
    void quitProgram() override;
    void controlStatesApplied(qint32 mainState) override;
    void progressReported(qint32 value, qint32 maximum) override;

private:
    struct ControlState {
        bool visible = true;
        bool enabled = true;
        QString text;
    };
    ControlState& state(Control control) { return m_controls[control]; }
    const ControlState& state(Control control) const;

    HeadlessOutput& m_output;
    LumoraMain* m_logic = nullptr;
    std::map<Control, ControlState> m_controls;
    qint32 m_progressMaximum = 100;
    qint32 m_progressValue = 0;
    MouseCursor m_cursor = MouseCursor::Standard;
    bool m_shown = false;
};
