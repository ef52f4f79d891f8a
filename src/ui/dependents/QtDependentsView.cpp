/*
 * Shows one read-only text in a modal dialog, with a button that ends it. The constructor builds
 * and places both widgets by hand, without a layout, and a click goes to the attached logic or,
 * when none is attached, straight to closeWindow(). showModal() blocks in exec() until accept() or
 * another dismissal ends the loop, so title and text are to be set before it.
 */
#include "ui/dependents/QtDependentsView.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include "windows/dependents/Dependents.h"

QtDependentsView::QtDependentsView(QWidget* parent)
    : QDialog(parent) {
    setModal(true);

    DependText = new QPlainTextEdit(this);
    DependText->setObjectName(QStringLiteral("DependText"));
    DependText->setAccessibleName(QStringLiteral("Dependent AddOns"));
    DependText->setReadOnly(true);
    DependText->setGeometry(20, 14, 460, 334);
    PushButton1 = new QPushButton(QStringLiteral("Close"), this);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    // The design's place, or as large as a larger font needs, with the window as much taller.
    const QSize button = PushButton1->sizeHint().expandedTo(QSize(80, 24));
    // The right edge stays at 480, level with the text field's (20 + 460), so a wider button grows
    // to the left.
    PushButton1->setGeometry(480 - button.width(), 360, button.width(), button.height());
    setFixedSize(Dependents::windowWidth, Dependents::windowHeight + button.height() - 24);
    PushButton1->setDefault(true);
    connect(PushButton1, &QPushButton::clicked, this, [this] {
        if (m_logic)
            m_logic->PushButton1_Action();
        else
            closeWindow();
    });
}

void QtDependentsView::setTitle(const QString& title) {
    setWindowTitle(title);
}

void QtDependentsView::setDependText(const QString& text) {
    DependText->setPlainText(text);
}

void QtDependentsView::showModal() {
    exec();
}

void QtDependentsView::closeWindow() {
    accept();
}
