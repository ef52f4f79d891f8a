#pragma once

#include <QString>
#include <QStringList>

enum class DialogIcon { Note, Caution, Stop };

/// The answer of a message dialog: the default (action) button, the cancel button, the third button, or
/// Closed when the dialog was left without pressing any (Escape, the close box). Callers map Closed to
/// the answer that changes nothing, which need not be the cancel button's.
enum class DialogButton { Action, Cancel, Alternate, Closed };

struct MessageDialogRequest {
    DialogIcon icon = DialogIcon::Note;
    QString message;
    QString explanation;
    QString actionCaption = QStringLiteral("OK");
    QString cancelCaption;    // no cancel button when empty
    QString alternateCaption; // no third button when empty
};

/// Every question and message the program puts to the user goes through this interface, so the logic can
/// run with windows, without a display, or in tests with scripted answers.
class Prompter {
public:
    virtual ~Prompter() = default;
    /// Shows a message dialog and answers the button the user pressed, or Closed when none was pressed.
    virtual DialogButton showMessageDialog(const MessageDialogRequest& request) = 0;
    /// The plain message box with one button.
    virtual void showMessage(const QString& text) = 0;
    /// The folder chooser; answers the chosen folder's absolute path, or an empty text when cancelled.
    virtual QString chooseFolder(const QString& prompt) = 0;
    /// A chooser that takes a folder or a file whose name ends in one of the suffixes (".zip"), starting in
    /// the start folder; answers the absolute path, or an empty text when cancelled. Where there is no such
    /// chooser, the folder chooser serves.
    virtual QString chooseFolderOrFile(const QString& prompt, const QString& startFolder, const QStringList& suffixes) {
        Q_UNUSED(startFolder);
        Q_UNUSED(suffixes);
        return chooseFolder(prompt);
    }
};
