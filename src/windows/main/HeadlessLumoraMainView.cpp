#include "windows/main/HeadlessLumoraMainView.h"

#include <QCoreApplication>

#include "core/LumoraContext.h"
#include "net/LumoraRetrieveData.h"
#include "windows/main/HeadlessOutput.h"

HeadlessLumoraMainView::HeadlessLumoraMainView(HeadlessOutput& output)
    : m_output(output) {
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
    if (!changed || text.isEmpty())
        return;
    if (control == Control::status) {
        const LumoraRetrieveData* client = LumoraContext::current().dataFetcher;
        const bool asksForFiles = text == QStringLiteral("Requesting Changed Files") ||
                                  text == QStringLiteral("Requesting Changed TOCs Files");
        if (!client || !asksForFiles) {
            m_output.status(text);
        } else if (client->tocs && text == QStringLiteral("Requesting Changed Files")) {
            // The client names the download of the .toc files right after it: no files are asked for yet.
        } else {
            m_output.status(text, (client->tocs ? client->TocFiles : client->ChangedFiles).size());
        }
    } else if (control == Control::ProgressText)
        m_output.progressText(text);
}

void HeadlessLumoraMainView::progressReported(qint32 value, qint32 maximum) {
    // A download's progress comes in bytes, scaled down above 2 GiB to fit the bar: the client's own
    // counts are exact.
    const LumoraRetrieveData* client = LumoraContext::current().dataFetcher;
    if (client && client->FetchTo == 2 && client->CurrentFetchState != 0 && client->totalFileSize > 0)
        m_output.download(client->blockPos, client->totalFileSize);
    else
        m_output.progress(value, maximum);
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
