/*
 * Builds the about box and links it to its logic object. The constructor stacks the labels and the
 * Close button in one column; texts arrive later through setControlText, which finds the label
 * with labelFor. A press on the background goes to the logic when one is attached and otherwise
 * closes the dialog directly. Closing by closeWindow or by a dialog rejection ends in done, where
 * the logic is told before Qt finishes the dialog.
 */
#include "ui/about/QtAboutWindowView.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/LinkLabel.h"
#include "windows/about/AboutWindow.h"

QtAboutWindowView::QtAboutWindowView(QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Aboutbox"));
    // The design's size at least; a column of centred labels in the design's order, so that a larger font
    // or a longer credit moves the ones below instead of running into them.
    setMinimumSize(300, 261);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(50, 14, 50, 14);
    column->setSpacing(12);
    column->setSizeConstraint(QLayout::SetMinimumSize);
    // Gives a label the common look and appends it to the column, so the order of the calls is the
    // order on screen. Without a widget it makes a QLabel; StaticText3 passes its own, because it
    // has to be a LinkLabel. Plain text keeps any markup in a credit literal.
    auto label = [this, column](const QString& name, QLabel* widget = nullptr) {
        if (!widget)
            widget = new QLabel(this);
        widget->setObjectName(name);
        widget->setTextFormat(Qt::PlainText);
        widget->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        widget->setWordWrap(true);
        column->addWidget(widget);
        return widget;
    };
    appname = label(QStringLiteral("appname"));
    QFont title = appname->font();
    title.setBold(true);
    appname->setFont(title);
    StaticText2 = label(QStringLiteral("StaticText2"));
    StaticText1 = label(QStringLiteral("StaticText1"));
    StaticText3 = new LinkLabel(QString(), WebLinks::Link::IconDesigner, this);
    label(QStringLiteral("StaticText3"), StaticText3);
    // An address is one word: it is not broken, and the window grows to hold it.
    StaticText3->setWordWrap(false);
    StaticText4 = label(QStringLiteral("StaticText4"));
    column->addStretch(1);
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setDefault(true);
    column->addWidget(closeButton, 0, Qt::AlignHCenter);
    connect(closeButton, &QPushButton::clicked, this, [this] { closeWindow(); });

    appname->setAccessibleName(QStringLiteral("Program name and version"));
    StaticText2->setAccessibleName(QStringLiteral("Author"));
    StaticText1->setAccessibleName(QStringLiteral("Icons"));
    StaticText4->setAccessibleName(QStringLiteral("Thanks"));
}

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
    // The layout's preferred size follows the new text, so the window may shrink as well as grow,
    // but not below its minimum.
    labelFor(control)->setText(text);
    resize(sizeHint().expandedTo(minimumSize()));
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

// Overridden here rather than in closeWindow because Escape and the title bar's close button reach
// done through reject, without passing closeWindow.
void QtAboutWindowView::done(int result) {
    if (m_logic)
        m_logic->Close();
    QDialog::done(result);
}

void QtAboutWindowView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (m_logic)
        m_logic->MouseDown();
    else
        closeWindow();
}
