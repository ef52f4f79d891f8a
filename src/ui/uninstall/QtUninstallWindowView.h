#pragma once

#include <QDialog>

#include "windows/uninstall/UninstallWindowView.h"

class QLabel;
class QProgressBar;

/// The uninstall window on screen: a small window over the main window, not modal, that shows which
/// addon is being gathered. It closes when the uninstall is done, not at the user's request before.
class QtUninstallWindowView : public QDialog, public UninstallWindowView {
    Q_OBJECT
public:
    explicit QtUninstallWindowView(QWidget* parent = nullptr);

    void attach(UninstallWindow* logic) override { m_logic = logic; }
    void showWindow() override;
    void closeWindow() override;
    void setUninstallText(const QString& text) override;
    void setProgressMaximum(qint32 maximum) override;
    void setProgressValue(qint32 value) override;
    void setWaitCursor(bool wait) override;

    QLabel* UninstallText = nullptr;
    QProgressBar* UninstalProgress = nullptr;

public slots:
    /// Escape and the window's close button: ignored while the uninstall runs.
    void reject() override;

protected:
    void done(int result) override;

private:
    UninstallWindow* m_logic = nullptr;
    bool m_closing = false;
};
