#pragma once

#include <QDialog>

#include "windows/dependents/DependentsView.h"

class QPlainTextEdit;
class QPushButton;

/// The Qt face of the addon information window: a read-only text field and a "Close" button.
class QtDependentsView : public QDialog, public DependentsView {
    Q_OBJECT
public:
    explicit QtDependentsView(QWidget* parent = nullptr);

    void attach(Dependents* logic) override { m_logic = logic; }
    void setTitle(const QString& title) override;
    void setDependText(const QString& text) override;
    void showModal() override;
    void closeWindow() override;

    QPlainTextEdit* DependText = nullptr;
    QPushButton* PushButton1 = nullptr;

private:
    Dependents* m_logic = nullptr;
};
