#include "windows/app/HeadlessPrompter.h"

#include <cstdio>

#include "windows/main/HeadlessOutput.h"

namespace {

// Flushes at once, so the text is out before aside returns to the run's output.
void writeError(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// A message begins with the program's name, as a shell user expects of what comes on standard error; its
// explanation follows on lines of its own.
void writeMessage(const QString& text) {
    writeError(QStringLiteral("lumora-patcher: ") + text);
}

} // namespace

DialogButton HeadlessPrompter::showMessageDialog(const MessageDialogRequest& request) {
    if (request.icon == DialogIcon::Stop)
        m_output.noteError(request.explanation.isEmpty() ? request.message
                                                         : request.message + u' ' + request.explanation);
    m_output.aside([&request] {
        writeMessage(request.message);
        if (!request.explanation.isEmpty())
            writeError(request.explanation);
    });
    return DialogButton::Action;
}

void HeadlessPrompter::showMessage(const QString& text) {
    m_output.noteError(QString(text).replace(u'\n', u' '));
    m_output.aside([&text] { writeMessage(text); });
}

QString HeadlessPrompter::chooseFolder(const QString& prompt) {
    m_output.aside([&prompt] { writeMessage(prompt); });
    return {};
}
