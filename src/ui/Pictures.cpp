/*
 * Draws the shared pictures with QPainter instead of loading image files. Each accessor keeps its
 * result in a function static, so the drawing happens on the first call and later calls return a
 * reference to the same object. The mask is derived from the information picture and so makes that
 * one first if needed.
 */
#include "ui/Pictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace Pictures {

namespace {

constexpr int kInfoSize = 18;

QPixmap drawInfo() {
    QPixmap pixmap(kInfoSize, kInfoSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(20, 70, 150), 1.0));
    painter.setBrush(QColor(45, 110, 210));
    // The half-pixel inset leaves room for half the 1-pixel pen: the outline runs from 0 to 18 and
    // is not cut off.
    painter.drawEllipse(QRectF(0.5, 0.5, kInfoSize - 1.0, kInfoSize - 1.0));
    // The "i": a dot and a stem, drawn as shapes so the icon does not depend on the installed fonts.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(7.6, 3.2, 2.8, 2.8));
    QPainterPath stem;
    stem.addRoundedRect(QRectF(7.8, 7.2, 2.4, 7.6), 0.8, 0.8);
    painter.drawPath(stem);
    return pixmap;
}

// The shapes of lumora-patcher.svg (128 units square); there is no SVG reader among Qt's base image formats.
QPixmap drawAppIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Everything below is in 128-unit coordinates. At size 16 the scale is 0.125, so the 112-unit
    // tile becomes 14 pixels with a 1-pixel margin.
    painter.scale(size / 128.0, size / 128.0);
    QLinearGradient face(0, 8, 0, 120);
    face.setColorAt(0, QColor(0x3d, 0x7b, 0xd8));
    face.setColorAt(1, QColor(0x1f, 0x4f, 0x9c));
    painter.setPen(Qt::NoPen);
    painter.setBrush(face);
    painter.drawRoundedRect(QRectF(8, 8, 112, 112), 22, 22);
    painter.setBrush(Qt::white);
    painter.drawPolygon(QPolygonF(
        {QPointF(40, 30), QPointF(54, 30), QPointF(54, 84), QPointF(88, 84), QPointF(88, 98), QPointF(40, 98)}));
    painter.setBrush(QColor(0xf4, 0xc5, 0x42));
    // An arrow pointing up, symmetric about x = 78; its left tip at 56 stays 2 units clear of the
    // white shape's upright.
    painter.drawPolygon(QPolygonF({QPointF(78, 30), QPointF(100, 52), QPointF(86, 52), QPointF(86, 74), QPointF(70, 74),
                                   QPointF(70, 52), QPointF(56, 52)}));
    return pixmap;
}

} // namespace

const QIcon& AppIcon() {
    static const QIcon s_icon = [] {
        QIcon icon;
        // Each size is drawn afresh from the shapes, which keeps edges sharper than scaling one
        // bitmap.
        for (const int size : {16, 24, 32, 48, 64, 128, 256})
            icon.addPixmap(drawAppIcon(size));
        return icon;
    }();
    return s_icon;
}

const QPixmap& Info() {
    static const QPixmap s_info = drawInfo();
    return s_info;
}

const QBitmap& InfoMask() {
    static const QBitmap s_mask = Info().mask();
    return s_mask;
}

} // namespace Pictures
