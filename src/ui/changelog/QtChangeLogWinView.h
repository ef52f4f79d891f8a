/*
 * Shows a report text in a dialog and tells the attached logic when its button is pressed or the
 * dialog ends.
 */
#pragma once

#include <QDialog>

#include "windows/changelog/ChangeLogWinView.h"

class QPushButton;
class QTextEdit;

/// The update report window on screen: "Update Report".
class QtChangeLogWinView : public QDialog, public ChangeLogWinView {
    Q_OBJECT
public:
    explicit QtChangeLogWinView(QWidget* parent = nullptr);

    void attach(ChangeLogWin* logic) override { m_logic = logic; }
    void setChangeText(const QString& text) override;
    QString changeText() const override;
    void runModal() override;
    void closeWindow() override;

    QTextEdit* changetext = nullptr;
    QPushButton* PushButton1 = nullptr;

protected:
    void done(int result) override;

private:
    // Not deleted by this class; while it is null the button closes the dialog directly.
    ChangeLogWin* m_logic = nullptr;
};
