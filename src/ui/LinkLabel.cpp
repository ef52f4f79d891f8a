#include "ui/LinkLabel.h"

#include <QMouseEvent>

LinkLabel::LinkLabel(const QString& text, WebLinks::Link link, QWidget* parent)
    : QLabel(text, parent)
    , m_link(link) {
    setTextFormat(Qt::PlainText);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setTextColor(idleColor());
}

QColor LinkLabel::textColor() const {
    return palette().color(QPalette::WindowText);
}

void LinkLabel::setTextColor(const QColor& color) {
    QPalette colours = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        colours.setColor(group, QPalette::WindowText, color);
    setPalette(colours);
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
    setTextColor(pressedColor());
    event->accept();
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    setTextColor(idleColor());
    event->accept();
    WebLinks::open(m_link);
}
