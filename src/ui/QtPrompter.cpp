#include "ui/QtPrompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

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

} // namespace

DialogButton QtPrompter::showMessageDialog(const MessageDialogRequest& request) {
    QMessageBox box(QApplication::activeWindow());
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
    box.setEscapeButton(cancel ? static_cast<QAbstractButton*>(cancel) : action);
    box.exec();
    if (box.clickedButton() == action)
        return DialogButton::Action;
    if (alternate && box.clickedButton() == alternate)
        return DialogButton::Alternate;
    return DialogButton::Cancel;
}

void QtPrompter::showMessage(const QString& text) {
    QMessageBox box(QApplication::activeWindow());
    box.setText(text);
    box.exec();
}

QString QtPrompter::chooseFolder(const QString& prompt) {
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), prompt);
}
