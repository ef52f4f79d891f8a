#pragma once

#include <QLabel>

#include "windows/WebLinks.h"

/// A label that acts as a link: in the palette's link colour (blue in a light one) and underlined; red while
/// the mouse is pressed on it; the release opens the address, wherever the pointer is by then. Both colours
/// are made readable on the window's background, so a dark palette shows them too. Tab reaches it (a focus
/// frame shows it), and Space or Return act as the mouse does: red while held, the address opened on
/// release. Screen readers see a link named by its text, whose press action opens the address.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    LinkLabel(const QString& text, WebLinks::Link link, QWidget* parent = nullptr);

    WebLinks::Link link() const { return m_link; }
    QColor textColor() const;

    /// The colours as shown on this label's background.
    QColor idleColor() const;
    QColor pressedColor() const;
    /// Opens the address, as a click does.
    void activate();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setTextColor(const QColor& color);

    static bool isActivationKey(const QKeyEvent* event);

    WebLinks::Link m_link;
    bool m_keyHeld = false;
    bool m_pressed = false;
    bool m_settingColor = false;
};
