#include "ui/QtPrompter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include "ui/addonmanager/FolderOrFileDialog.h"

namespace {

QMessageBox::Icon toQtIcon(DialogIcon icon) {
    switch (icon) {
    case DialogIcon::Caution:
        return QMessageBox::Warning;
    case DialogIcon::Stop:
        return QMessageBox::Critical;
    case DialogIcon::Note:
        break;
    }
    return QMessageBox::Information;
}

// A message box that tells a pressed button from leaving the box without one. The toolkit's own box
// clicks its cancel button on Escape and on the close box, so the caller could not tell "Disable" from
// "changed my mind"; here both end the box with no button clicked.
class AnswerBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Cancel)) {
            reject();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override { QDialog::closeEvent(event); }
};

} // namespace

DialogButton QtPrompter::showMessageDialog(const MessageDialogRequest& request) {
    AnswerBox box(QApplication::activeWindow());
    box.setIcon(toQtIcon(request.icon));
    box.setText(request.message);
    // A message names paths and addresses the user may want to copy.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.setInformativeText(request.explanation);
    QPushButton* action = box.addButton(request.actionCaption, QMessageBox::AcceptRole);
    QPushButton* cancel = nullptr;
    QPushButton* alternate = nullptr;
    if (!request.cancelCaption.isEmpty())
        cancel = box.addButton(request.cancelCaption, QMessageBox::RejectRole);
    if (!request.alternateCaption.isEmpty())
        alternate = box.addButton(request.alternateCaption, QMessageBox::DestructiveRole);
    box.setDefaultButton(action);
    box.exec();
    const QAbstractButton* clicked = box.clickedButton();
    if (clicked && clicked == action)
        return DialogButton::Action;
    if (clicked && clicked == cancel)
        return DialogButton::Cancel;
    if (clicked && clicked == alternate)
        return DialogButton::Alternate;
    return DialogButton::Closed;
}

void QtPrompter::showMessage(const QString& text) {
    QMessageBox box(QApplication::activeWindow());
    box.setText(text);
    box.exec();
}

QString QtPrompter::chooseFolder(const QString& prompt) {
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), prompt);
}

QString QtPrompter::chooseFolderOrFile(const QString& prompt, const QString& startFolder, const QStringList& suffixes) {
    return FolderOrFileDialog::choose(QApplication::activeWindow(), prompt, startFolder, suffixes);
}
