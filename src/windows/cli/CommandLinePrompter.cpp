/*
 * Answers prompts without a person: dialog and folder questions go to one stream and get a fixed
 * answer, while messages go to the other. Each stream is flushed at the end of a call, so its text
 * appears in step with the caller's work.
 */
#include "windows/cli/CommandLinePrompter.h"

namespace {

void printLines(std::FILE* stream, const QString& text) {
    std::fputs(text.trimmed().toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
}

} // namespace

CommandLinePrompter::CommandLinePrompter(std::FILE* questions, std::FILE* messages)
    : m_questions(questions)
    , m_errors(messages) {}

DialogButton CommandLinePrompter::showMessageDialog(const MessageDialogRequest& request) {
    printLines(m_questions, request.message);
    if (!request.explanation.trimmed().isEmpty())
        printLines(m_questions, request.explanation);
    // Worded as the other subcommands word it.
    printLines(m_questions, QStringLiteral("Answered \"%1\", the default.").arg(request.actionCaption));
    std::fflush(m_questions);
    return DialogButton::Action;
}

void CommandLinePrompter::showMessage(const QString& text) {
    // Kept untrimmed for messages(), so that the caller can still read what was reported after
    // printing.
    m_messages.append(text);
    printLines(m_errors, text);
    std::fflush(m_errors);
}

QString CommandLinePrompter::chooseFolder(const QString& prompt) {
    printLines(m_questions, prompt + QStringLiteral(": ") + (m_folder.isEmpty() ? QStringLiteral("(none)") : m_folder));
    std::fflush(m_questions);
    return m_folder;
}
