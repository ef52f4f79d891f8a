#pragma once

#include <QDialog>

#include "windows/about/AboutWindowView.h"

class LinkLabel;
class QLabel;
class QPushButton;

/// The about box on screen: "Aboutbox", every label centred, one below the other, and a Close button.
class QtAboutWindowView : public QDialog, public AboutWindowView {
    Q_OBJECT
public:
    explicit QtAboutWindowView(QWidget* parent = nullptr);

    void attach(AboutWindow* logic) override { m_logic = logic; }
    void setControlText(Control control, const QString& text) override;
    QString controlText(Control control) const override;
    void runModal() override;
    void closeWindow() override;

    QLabel* appname = nullptr;
    QLabel* StaticText2 = nullptr;
    QLabel* StaticText1 = nullptr;
    LinkLabel* StaticText3 = nullptr;
    QLabel* StaticText4 = nullptr;
    /// Closes the window, as a click on its background does.
    QPushButton* closeButton = nullptr;

protected:
    void done(int result) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QLabel* labelFor(Control control) const;

    // Not owned; while null, a click closes the box directly.
    AboutWindow* m_logic = nullptr;
};
