#pragma once

#include <QList>
#include <QQueue>
#include <QStringList>

#include "platform/Prompter.h"

/// A prompter for tests: it answers from queues the test fills beforehand and records
/// everything it was shown. With an empty queue a dialog answers its default (action) button and the
/// folder chooser answers cancel.
class ScriptedPrompter : public Prompter {
public:
    DialogButton showMessageDialog(const MessageDialogRequest& request) override;
    void showMessage(const QString& text) override;
    QString chooseFolder(const QString& prompt) override;
    /// Answers from the same queue as chooseFolder, and records where the chooser would start.
    QString chooseFolderOrFile(const QString& prompt, const QString& startFolder,
                               const QStringList& suffixes) override {
        startFolders.append(startFolder);
        return Prompter::chooseFolderOrFile(prompt, startFolder, suffixes);
    }

    void setNextAnswer(DialogButton answer) { m_answers.enqueue(answer); }
    void setNextFolder(const QString& path) { m_folders.enqueue(path); }

    QList<MessageDialogRequest> dialogs;
    QStringList messages;
    QStringList folderPrompts;
    QStringList startFolders;

private:
    QQueue<DialogButton> m_answers;
    QQueue<QString> m_folders;
};
