/*
 * Puts one question to the user and passes the answer to the logic. The logic fills in the text
 * and the check box, then runModal() blocks until the dialog is closed. Clicks go to the logic as
 * they happen, and closing by any route passes through done(), which tells the logic first.
 */
#include "ui/restore/QtRestoreReplaceWinView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "windows/restore/RestoreReplaceWin.h"

QtRestoreReplaceWinView::QtRestoreReplaceWinView(QWidget* parent)
    : QDialog(parent) {
    setModal(true);
    setWindowTitle(QString());
    message = new QLabel(this);
    message->setObjectName(QStringLiteral("message"));
    message->setWordWrap(true);
    // Keeps QLabel from reading markup in the message, so characters such as < appear as written.
    message->setTextFormat(Qt::PlainText);
    message->setMinimumHeight(40);
    replaceall = new QCheckBox(QStringLiteral("Replace All"), this);
    replaceall->setObjectName(QStringLiteral("replaceall"));
    cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    // With auto-default off here and on Skip, Enter stays with Replace even when one of them has
    // the focus.
    cancel->setAutoDefault(false);
    skip = new QPushButton(QStringLiteral("Skip"), this);
    skip->setObjectName(QStringLiteral("skip"));
    skip->setAutoDefault(false);
    replace = new QPushButton(QStringLiteral("Replace"), this);
    replace->setObjectName(QStringLiteral("replace"));
    replace->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(replaceall);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(skip);
    buttons->addWidget(replace);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 14, 20, 14);
    layout->addWidget(message, 1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    resize(sizeHint().expandedTo(QSize(397, 119)));

    connect(replaceall, &QCheckBox::toggled, this, [this](bool checked) {
        if (m_logic)
            m_logic->replaceall_Action(checked);
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_logic)
            m_logic->cancel_Action();
        else
            closeWindow();
    });
    // Neither Skip nor Replace closes the dialog in its handler; without a logic the click does
    // nothing.
    connect(skip, &QPushButton::clicked, this, [this] {
        if (m_logic)
            m_logic->skip_Action();
    });
    connect(replace, &QPushButton::clicked, this, [this] {
        if (m_logic)
            m_logic->replace_Action();
    });
}

void QtRestoreReplaceWinView::setMessage(const QString& text) {
    message->setText(text);
}

void QtRestoreReplaceWinView::setReplaceAll(bool checked) {
    // setChecked() emits toggled when the state changes, which would report the logic's own
    // setting back to it as a click. The block ends with this function.
    const QSignalBlocker block(replaceall);
    replaceall->setChecked(checked);
}

void QtRestoreReplaceWinView::runModal() {
    // The result code is dropped, so the answer reaches the logic only through its action calls.
    exec();
}

void QtRestoreReplaceWinView::closeWindow() {
    // Goes through done(), so the logic gets Close() after an answered prompt as well.
    done(QDialog::Accepted);
}

void QtRestoreReplaceWinView::done(int result) {
    // Escape and the close box end here too, with no answer given: the logic counts that as Cancel.
    if (m_logic)
        m_logic->Close();
    QDialog::done(result);
}
