#include "ui/changelog/QtChangeLogWinView.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "ui/ScreenFit.h"
#include "windows/changelog/ChangeLogWin.h"

QtChangeLogWinView::QtChangeLogWinView(QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Update Report"));
    changetext = new QTextEdit(this);
    changetext->setObjectName(QStringLiteral("changetext"));
    changetext->setAccessibleName(QStringLiteral("Update report"));
    changetext->setReadOnly(true);
    changetext->setAcceptRichText(false);
    // A line per file: a long path scrolls sideways instead of breaking in the middle of a name.
    changetext->setLineWrapMode(QTextEdit::NoWrap);
    PushButton1 = new QPushButton(QStringLiteral("Close"), this);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    PushButton1->setDefault(true);
    const int buttonHeight = std::max(PushButton1->sizeHint().height(), 20);
    // As designed, or as large as a larger font needs.
    PushButton1->setFixedSize(std::max(80, PushButton1->sizeHint().width()), buttonHeight);

    // The design's places at its size (409 by 300): the text at 20, 14, 369 by 237, the button's row at
    // 268, 20 high (a taller button centred on it). The text grows with the window, the button stays
    // centred below it.
    const int taller = std::min(buttonHeight - 20, 8);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 14, 20, 12 - (taller - taller / 2));
    layout->setSpacing(17 - taller / 2);
    layout->addWidget(changetext, 1);
    // Centred as designed: 165 of 409, which the half pixel of a centring in 369 would miss.
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(1, 0, 0, 0);
    buttonRow->addStretch(1);
    buttonRow->addWidget(PushButton1);
    buttonRow->addStretch(1);
    layout->addLayout(buttonRow);
    setMinimumSize(240, 160);
    ScreenFit::resizeWithin(this, QSize(409, 300));
    layout->activate();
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
