#pragma once

#include <QString>

enum class DialogIcon { Note, Caution, Stop };

/// The buttons of a message dialog: the default (action) button, the cancel button and a third one.
enum class DialogButton { Action, Cancel, Alternate };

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
    /// Shows a message dialog and answers the button the user pressed (closing the dialog answers Cancel).
    virtual DialogButton showMessageDialog(const MessageDialogRequest& request) = 0;
    /// The plain message box with one button.
    virtual void showMessage(const QString& text) = 0;
    /// The folder chooser; answers the chosen folder's absolute path, or an empty text when cancelled.
    virtual QString chooseFolder(const QString& prompt) = 0;
};
