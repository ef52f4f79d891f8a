#include "windows/main/HeadlessLumoraMainView.h"

#include <QCoreApplication>

HeadlessLumoraMainView::HeadlessLumoraMainView(std::FILE* out)
    : m_out(out) {
    // As the window starts: the progress bar and the upload button hidden.
    state(Control::LumoraProgress).visible = false;
    state(Control::uploaddata).visible = false;
}

const HeadlessLumoraMainView::ControlState& HeadlessLumoraMainView::state(Control control) const {
    static const ControlState fresh;
    const auto it = m_controls.find(control);
    return it == m_controls.end() ? fresh : it->second;
}

void HeadlessLumoraMainView::setControlVisible(Control control, bool visible) {
    state(control).visible = visible;
}

bool HeadlessLumoraMainView::isControlVisible(Control control) const {
    return state(control).visible;
}

void HeadlessLumoraMainView::setControlEnabled(Control control, bool enabled) {
    state(control).enabled = enabled;
}

bool HeadlessLumoraMainView::isControlEnabled(Control control) const {
    return state(control).enabled;
}

void HeadlessLumoraMainView::setControlText(Control control, const QString& text) {
    ControlState& s = state(control);
    const bool changed = s.text != text;
    s.text = text;
    // The two lines a user follows; each new text once, as the window would show it.
    if (m_echoing && changed && !text.isEmpty() && (control == Control::status || control == Control::ProgressText)) {
        std::fprintf(m_out, "%s\n", text.toLocal8Bit().constData());
        std::fflush(m_out);
    }
}

QString HeadlessLumoraMainView::controlText(Control control) const {
    return state(control).text;
}

void HeadlessLumoraMainView::quitProgram() {
    QCoreApplication::quit();
}

void HeadlessLumoraMainView::controlStatesApplied(qint32 mainState) {
    if (stateApplied)
        stateApplied(mainState);
}
