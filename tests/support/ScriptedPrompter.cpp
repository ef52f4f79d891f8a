/*
 * Records each request before answering it, and takes prepared answers in the order they were
 * queued, one per call, with dialogs and folders queued separately.
 */
#include "support/ScriptedPrompter.h"

DialogButton ScriptedPrompter::showMessageDialog(const MessageDialogRequest& request) {
    dialogs.append(request);
    return m_answers.isEmpty() ? DialogButton::Action : m_answers.dequeue();
}

void ScriptedPrompter::showMessage(const QString& text) {
    messages.append(text);
}

QString ScriptedPrompter::chooseFolder(const QString& prompt) {
    folderPrompts.append(prompt);
    return m_folders.isEmpty() ? QString() : m_folders.dequeue();
}
