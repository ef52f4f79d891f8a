#include "windows/app/HeadlessPrompter.h"

#include <cstdio>

#include "windows/main/HeadlessOutput.h"

namespace {

void writeError(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

DialogButton HeadlessPrompter::showMessageDialog(const MessageDialogRequest& request) {
    if (request.icon == DialogIcon::Stop)
        m_output.noteError(request.explanation.isEmpty() ? request.message
                                                         : request.message + u' ' + request.explanation);
    m_output.aside([&request] {
        writeError(request.message);
        if (!request.explanation.isEmpty())
            writeError(request.explanation);
    });
    return DialogButton::Action;
}

void HeadlessPrompter::showMessage(const QString& text) {
    m_output.noteError(QString(text).replace(u'\n', u' '));
    m_output.aside([&text] { writeError(text); });
}

QString HeadlessPrompter::chooseFolder(const QString& prompt) {
    m_output.aside([&prompt] { writeError(prompt); });
    return {};
}
