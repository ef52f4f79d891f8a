/*
 * Lays out the about box at fixed positions and connects it with the attached AboutWindow. The
 * logic writes and reads texts by Control, which labelFor maps to a label; clicks and the end of
 * the dialog go back to the logic as MouseDown and Close.
 */
#include "ui/about/QtAboutWindowView.h"

#include <QLabel>
#include <QMouseEvent>

#include "ui/LinkLabel.h"
#include "windows/about/AboutWindow.h"

QtAboutWindowView::QtAboutWindowView(QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Aboutbox"));
    setFixedSize(300, 261);
    auto label = [this](const QString& name, int left, int top, int width, int height) {
        auto* widget = new QLabel(this);
        widget->setObjectName(name);
        widget->setTextFormat(Qt::PlainText);
        widget->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        widget->setGeometry(left, top, width, height);
        return widget;
    };
    appname = label(QStringLiteral("appname"), 50, 14, 200, 43);
    QFont title = appname->font();
    title.setBold(true);
    appname->setFont(title);
    StaticText2 = label(QStringLiteral("StaticText2"), 50, 69, 200, 20);
    StaticText1 = label(QStringLiteral("StaticText1"), 50, 107, 200, 37);
    StaticText1->setWordWrap(true);
    // Made after StaticText1, whose place it overlaps, so that it lies on top and takes the clicks.
    StaticText3 = new LinkLabel(QString(), WebLinks::Link::IconDesigner, this);
    StaticText3->setObjectName(QStringLiteral("StaticText3"));
    StaticText3->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // StaticText1 covers 107 to 144 from the top, so the upper 13 pixels of this label lie over
    // it.
    StaticText3->setGeometry(50, 131, 200, 20);
    StaticText4 = label(QStringLiteral("StaticText4"), 100, 163, 100, 84);
    StaticText4->setWordWrap(true);
}

// Each Control needs a case here, because setControlText and controlText use the result unchecked.
QLabel* QtAboutWindowView::labelFor(Control control) const {
    switch (control) {
    case Control::appname:
        return appname;
    case Control::StaticText2:
        return StaticText2;
    case Control::StaticText1:
        return StaticText1;
    case Control::StaticText3:
        return StaticText3;
    case Control::StaticText4:
        return StaticText4;
    }
    return nullptr;
}

void QtAboutWindowView::setControlText(Control control, const QString& text) {
    labelFor(control)->setText(text);
}

QString QtAboutWindowView::controlText(Control control) const {
    return labelFor(control)->text();
}

void QtAboutWindowView::runModal() {
    exec();
}

void QtAboutWindowView::closeWindow() {
    accept();
}

void QtAboutWindowView::done(int result) {
    // closeWindow, Escape and the close box all arrive here, so the logic hears of the end however
    // the box is left. It is told first, while runModal is still inside exec.
    if (m_logic)
        m_logic->Close();
    QDialog::done(result);
}

// Clicks on the plain labels fall through to the dialog and count as clicks on the box; LinkLabel
// accepts its own, so they do not arrive here.
void QtAboutWindowView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (m_logic)
        m_logic->MouseDown();
    else
        closeWindow();
}
