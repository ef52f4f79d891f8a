#pragma once

#include <QLabel>

#include "windows/WebLinks.h"

/// A label that acts as a link: blue and underlined; red while the mouse is pressed on it; the release
/// opens the address, wherever the pointer is by then. Tab reaches it (a focus frame shows it), and Space or
/// Return act as the mouse does: red while held, the address opened on release.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    LinkLabel(const QString& text, WebLinks::Link link, QWidget* parent = nullptr);

    WebLinks::Link link() const { return m_link; }
    QColor textColor() const;

    static QColor idleColor() { return QColor(0, 0, 255); }
    static QColor pressedColor() { return QColor(255, 0, 0); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setTextColor(const QColor& color);

    static bool isActivationKey(const QKeyEvent* event);

    WebLinks::Link m_link;
    bool m_keyHeld = false;
};
