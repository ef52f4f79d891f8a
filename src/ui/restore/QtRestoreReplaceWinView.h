#pragma once

#include <QDialog>

#include "windows/restore/RestoreReplaceWinView.h"

class QCheckBox;
class QLabel;
class QPushButton;

/// The replace prompt on screen: the message, "Replace All" and the buttons Cancel (also Escape), Skip
/// and Replace (the default).
class QtRestoreReplaceWinView : public QDialog, public RestoreReplaceWinView {
    Q_OBJECT
public:
    explicit QtRestoreReplaceWinView(QWidget* parent = nullptr);

    void attach(RestoreReplaceWin* logic) override { m_logic = logic; }
    void setMessage(const QString& text) override;
    void setReplaceAll(bool checked) override;
    void runModal() override;
    void closeWindow() override;

    QLabel* message = nullptr;
    QCheckBox* replaceall = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* skip = nullptr;
    QPushButton* replace = nullptr;

protected:
    void done(int result) override;

private:
    RestoreReplaceWin* m_logic = nullptr;
};
