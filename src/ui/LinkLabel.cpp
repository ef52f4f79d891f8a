/*
 * Shows a text whose colour follows the mouse button or the activation key, and opens its link on
 * release. Mouse and keyboard take separate paths to the same WebLinks::open call; the keyboard
 * path also remembers in m_keyHeld that the press began here.
 */
#include "ui/LinkLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

LinkLabel::LinkLabel(const QString& text, WebLinks::Link link, QWidget* parent)
    : QLabel(text, parent)
    , m_link(link) {
    setTextFormat(Qt::PlainText);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setTextColor(idleColor());
    setFocusPolicy(Qt::StrongFocus);
}

QColor LinkLabel::textColor() const {
    return palette().color(QPalette::WindowText);
}

void LinkLabel::setTextColor(const QColor& color) {
    QPalette colours = palette();
    // Set in all three groups, or the link would change colour when its window becomes inactive.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        colours.setColor(group, QPalette::WindowText, color);
    setPalette(colours);
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
    setTextColor(pressedColor());
    // Accepting keeps the press from going on to the parent widget, which may act on clicks
    // itself.
    event->accept();
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    setTextColor(idleColor());
    event->accept();
    WebLinks::open(m_link);
}

bool LinkLabel::isActivationKey(const QKeyEvent* event) {
    return event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
    if (!isActivationKey(event)) {
        QLabel::keyPressEvent(event);
        return;
    }
    if (!event->isAutoRepeat()) {
        m_keyHeld = true;
        setTextColor(pressedColor());
    }
    event->accept();
}

void LinkLabel::keyReleaseEvent(QKeyEvent* event) {
    if (!isActivationKey(event)) {
        QLabel::keyReleaseEvent(event);
        return;
    }
    event->accept();
    // Auto-repeat sends releases while the key is still down, and a release without a held press
    // belongs to a key that went down in another widget. Neither opens the link.
    if (event->isAutoRepeat() || !m_keyHeld)
        return;
    m_keyHeld = false;
    setTextColor(idleColor());
    WebLinks::open(m_link);
}

void LinkLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    QStylePainter painter(this);
    QStyleOptionFocusRect frame;
    frame.initFrom(this);
    frame.rect = contentsRect();
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, frame);
}
