/*
 * Carries the program's dialogs to a terminal by printing them. Dialog questions are not read from
 * standard input: a preset caption or else the default button decides, and the choice is printed.
 * Only the static askYesOrNo reads a line, and it uses none of the object's state.
 */
#include "cli/TerminalPrompter.h"

#include <cstdio>
#include <utility>

#include "windows/app/CommandLine.h"

TerminalPrompter::TerminalPrompter(std::FILE* messages)
    : m_messages(messages) {}

DialogButton TerminalPrompter::showMessageDialog(const MessageDialogRequest& request) {
    std::FILE* stream = request.icon == DialogIcon::Note ? stdout : stderr;
    CommandLine::printLine(stream, request.message);
    if (!request.explanation.isEmpty())
        CommandLine::printLine(stream, request.explanation);
    // Only a real question gets an answer line; a message with its one button has nothing to answer.
    if (request.cancelCaption.isEmpty() && request.alternateCaption.isEmpty())
        return DialogButton::Action;
    // An absent button has an empty caption, which an empty preference would match, hence this
    // check. Captions are compared exactly, in the order action, cancel, alternate; without a
    // match the default below answers.
    if (!m_preferredCaption.isEmpty()) {
        const std::pair<const QString*, DialogButton> buttons[] = {
            {&request.actionCaption, DialogButton::Action},
            {&request.cancelCaption, DialogButton::Cancel},
            {&request.alternateCaption, DialogButton::Alternate}};
        for (const auto& [caption, button] : buttons) {
            if (*caption == m_preferredCaption) {
                CommandLine::printLine(
                    stream, QStringLiteral("Answered \"%1\", as %2 asks.").arg(*caption, m_preferredBecause));
                return button;
            }
        }
    }
    CommandLine::printLine(stream, QStringLiteral("Answered \"%1\", the default.").arg(request.actionCaption));
    return DialogButton::Action;
}

void TerminalPrompter::showMessage(const QString& text) {
    CommandLine::printLine(m_messages, text);
}

QString TerminalPrompter::chooseFolder(const QString& prompt) {
    if (m_chosenFolder.isEmpty()) {
        CommandLine::printLine(stderr, prompt + QStringLiteral(" (no folder can be chosen on the command line)"));
        return {};
    }
    CommandLine::printLine(stdout, prompt + QStringLiteral(": ") + m_chosenFolder);
    return m_chosenFolder;
}

bool TerminalPrompter::askYesOrNo(const QString& question) {
    std::fputs(question.toLocal8Bit().constData(), stdout);
    // The question ends without a newline, so it could stay in the buffer while fgets waits.
    std::fflush(stdout);
    char answer[64] = {};
    if (!std::fgets(answer, sizeof answer, stdin)) {
        std::fputs("\n", stdout);
        return false;
    }
    // Trimming drops the newline that fgets keeps: "Yes" with its newline counts as yes, a bare
    // Enter as no.
    const QString text = QString::fromLocal8Bit(answer).trimmed();
    return text.compare(QStringLiteral("y"), Qt::CaseInsensitive) == 0 ||
           text.compare(QStringLiteral("yes"), Qt::CaseInsensitive) == 0;
}
