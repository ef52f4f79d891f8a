#pragma once

#include "platform/Prompter.h"

class QWidget;

/// The prompter of the windowed program: Qt message boxes and the folder chooser.
class QtPrompter : public Prompter {
public:
    DialogButton showMessageDialog(const MessageDialogRequest& request) override;
    void showMessage(const QString& text) override;
    QString chooseFolder(const QString& prompt) override;
    QString chooseFolderOrFile(const QString& prompt, const QString& startFolder, const QStringList& suffixes) override;
};
