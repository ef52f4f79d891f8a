#pragma once

#include "platform/Prompter.h"

class HeadlessOutput;

/// The questions and messages of the unattended run: written to standard error, each question answered
/// with its default button. They are written aside of the run's output, so that a line being redrawn on
/// the terminal never runs into a message.
class HeadlessPrompter : public Prompter {
public:
    explicit HeadlessPrompter(HeadlessOutput& output)
        : m_output(output) {}

    DialogButton showMessageDialog(const MessageDialogRequest& request) override;
    void showMessage(const QString& text) override;
    /// No one can choose: the answer is that of a cancelled chooser.
    QString chooseFolder(const QString& prompt) override;

private:
    HeadlessOutput& m_output;
};
