/*
 * Displays the progress of an uninstall in a small fixed-size dialog driven by the attached logic.
 * The logic ends it through closeWindow(), while the user's own attempts to close it go through
 * reject(), which refuses them as long as the logic is running. Either way done() tells the logic
 * before the dialog closes.
 */
#include "ui/uninstall/QtUninstallWindowView.h"

#include <QLabel>
#include <QProgressBar>

#include "windows/uninstall/UninstallWindow.h"

QtUninstallWindowView::QtUninstallWindowView(QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Uninstall Lumora"));
    setFixedSize(300, 95);
    UninstallText = new QLabel(this);
    UninstallText->setObjectName(QStringLiteral("UninstallText"));
    // Keeps markup characters in a name from being read as rich text.
    UninstallText->setTextFormat(Qt::PlainText);
    UninstallText->setGeometry(20, 14, 260, 20);
    UninstalProgress = new QProgressBar(this);
    UninstalProgress->setObjectName(QStringLiteral("UninstalProgress"));
    UninstalProgress->setAccessibleName(QStringLiteral("Uninstall progress"));
    UninstalProgress->setTextVisible(false);
    UninstalProgress->setRange(0, 1);
    UninstalProgress->setValue(0);
    UninstalProgress->setGeometry(20, 55, 260, 20);
}

void QtUninstallWindowView::showWindow() {
    // Reset here so that a window shown again is guarded anew.
    m_closing = false;
    show();
    raise();
}

void QtUninstallWindowView::closeWindow() {
    // Set before done(), so a reject() arising during the closing passes even if the logic still
    // counts as running.
    m_closing = true;
    done(Accepted);
}

void QtUninstallWindowView::setUninstallText(const QString& text) {
    // An addon name longer than the label is cut at its end rather than overflowing the window.
    UninstallText->setText(UninstallText->fontMetrics().elidedText(text, Qt::ElideRight, UninstallText->width()));
}

void QtUninstallWindowView::setProgressMaximum(qint32 maximum) {
    // A range of 0 to 0 would show the busy indicator; an empty bar is wanted.
    UninstalProgress->setRange(0, maximum > 0 ? maximum : 1);
}

void QtUninstallWindowView::setProgressValue(qint32 value) {
    // QProgressBar ignores values outside its range; clamping shows a full bar instead, as when 7
    // arrives with a maximum of 5.
    UninstalProgress->setValue(std::clamp(value, UninstalProgress->minimum(), UninstalProgress->maximum()));
}

void QtUninstallWindowView::setWaitCursor(bool wait) {
    if (wait)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

void QtUninstallWindowView::reject() {
    if (m_closing || !m_logic || !m_logic->isRunning())
        QDialog::reject();
}

void QtUninstallWindowView::done(int result) {
    if (m_logic)
        m_logic->Close();
    QDialog::done(result);
}
