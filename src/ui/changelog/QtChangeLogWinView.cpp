#include "ui/changelog/QtChangeLogWinView.h"

#include <QPushButton>
#include <QTextEdit>

#include "windows/changelog/ChangeLogWin.h"

QtChangeLogWinView::QtChangeLogWinView(QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Update Report"));
    setFixedSize(409, 300);
    changetext = new QTextEdit(this);
    changetext->setObjectName(QStringLiteral("changetext"));
    changetext->setReadOnly(true);
    changetext->setAcceptRichText(false);
    changetext->setGeometry(20, 14, 369, 237);
    PushButton1 = new QPushButton(QStringLiteral("Close"), this);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    const int height = std::clamp(PushButton1->sizeHint().height(), 20, 28);
    PushButton1->setGeometry(165, 268 - (height - 20) / 2, 80, height);
    PushButton1->setDefault(true);
    connect(PushButton1, &QPushButton::clicked, this, [this] {
        if (m_logic)
            m_logic->PushButton1_Action();
        else
            closeWindow();
    });
}

void QtChangeLogWinView::setChangeText(const QString& text) {
    changetext->setPlainText(text);
}

QString QtChangeLogWinView::changeText() const {
    return changetext->toPlainText();
}

void QtChangeLogWinView::runModal() {
    exec();
}

void QtChangeLogWinView::closeWindow() {
    accept();
}

void QtChangeLogWinView::done(int result) {
    if (m_logic)
        m_logic->Close();
    QDialog::done(result);
}
