/*
 * Paints a blue disc with a white "i" on a transparent pixmap once and hands out that same pixmap
 * on each call.
 */
#include "ui/InfoPicture.h"

#include <QPainter>
#include <QPainterPath>

namespace InfoPicture {

namespace {

QPixmap draw() {
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(16, 72, 160), 1.0));
    painter.setBrush(QColor(44, 116, 214));
    // The one-pixel pen centred on this edge reaches from 1 to 17, leaving a clear pixel on each
    // side.
    painter.drawEllipse(QRectF(1.5, 1.5, size - 3.0, size - 3.0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // The dot and the stem of the "i".
    painter.drawEllipse(QRectF(7.7, 4.0, 2.6, 2.6));
    QPainterPath stem;
    stem.addRoundedRect(QRectF(7.9, 7.6, 2.2, 6.6), 0.6, 0.6);
    painter.drawPath(stem);
    return picture;
}

} // namespace

const QPixmap& Info() {
    static const QPixmap picture = draw();
    return picture;
}

} // namespace InfoPicture
