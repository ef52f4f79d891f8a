#pragma once

#include <cstdio>

#include <QString>

#include "platform/Prompter.h"

/// The prompter of the command-line subcommands: a message goes to standard output (a caution or a stop
/// to standard error), a question is answered with its default button and the answer is printed, and the
/// folder chooser answers only a folder the command line gave beforehand.
class TerminalPrompter : public Prompter {
public:
    /// messages: where plain messages go; a subcommand whose messages all tell of failures sends them to
    /// standard error.
    explicit TerminalPrompter(std::FILE* messages = stdout);

    DialogButton showMessageDialog(const MessageDialogRequest& request) override;
    void showMessage(const QString& text) override;
    QString chooseFolder(const QString& prompt) override;

    /// Asks the person at the terminal: the question on standard output, then a line from standard input;
    /// true only for "y" or "yes" (any case). An ended input answers no.
    static bool askYesOrNo(const QString& question);

    /// The folder the chooser answers (printed after its prompt); empty: it answers none.
    void setChosenFolder(const QString& absolutePath) { m_chosenFolder = absolutePath; }
    /// A question with a button of that caption is answered with it instead of the default, and the answer
    /// line says why (the option that asked for it); an empty caption restores the defaults.
    void setPreferredAnswer(const QString& caption, const QString& because) {
        m_preferredCaption = caption;
        m_preferredBecause = because;
    }

private:
    std::FILE* m_messages;
    QString m_chosenFolder;
    QString m_preferredCaption;
    QString m_preferredBecause;
};
