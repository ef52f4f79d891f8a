#pragma once

#include <cstdio>

#include <QString>
#include <QStringList>

#include "platform/Prompter.h"

/// The prompter of the command line: a question is printed with its explanation and answered with its
/// default button, whose caption is printed as the answer; a message goes to standard error. The folder
/// chooser answers the folder the command was given (printed after the prompt), or cancels without one.
class CommandLinePrompter : public Prompter {
public:
    explicit CommandLinePrompter(std::FILE* questions = stdout, std::FILE* messages = stderr);

    DialogButton showMessageDialog(const MessageDialogRequest& request) override;
    void showMessage(const QString& text) override;
    QString chooseFolder(const QString& prompt) override;

    void setFolder(const QString& absolutePath) { m_folder = absolutePath; }
    /// Every message shown, in order.
    const QStringList& messages() const { return m_messages; }

private:
    std::FILE* m_questions;
    std::FILE* m_errors;
    QString m_folder;
    QStringList m_messages;
};
