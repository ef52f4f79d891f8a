#pragma once

#include "platform/Prompter.h"

/// The prompter of the command-line subcommands: a message goes to standard output (a caution or a stop
/// to standard error), a question is answered with its default button and the answer is printed, and no
/// folder can be chosen.
class TerminalPrompter : public Prompter {
public:
    DialogButton showMessageDialog(const MessageDialogRequest& request) override;
    void showMessage(const QString& text) override;
    QString chooseFolder(const QString& prompt) override;
};
