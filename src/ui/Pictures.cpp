#include "ui/Pictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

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

} // namespace

const QPixmap& Info() {
    static const QPixmap s_info = drawInfo();
    return s_info;
}

const QBitmap& InfoMask() {
    static const QBitmap s_mask = Info().mask();
    return s_mask;
}

} // namespace Pictures
