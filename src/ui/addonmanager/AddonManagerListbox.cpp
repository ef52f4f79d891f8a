/*
 * Fills the stripe behind a row when the colour callback gives a valid colour, then hands over to
 * HoverListbox.
 */
#include "ui/addonmanager/AddonManagerListbox.h"

#include <QPainter>

AddonManagerListbox::AddonManagerListbox(QWidget* parent)
    : HoverListbox(parent) {}

void AddonManagerListbox::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    if (m_rowColor) {
        const QColor color = m_rowColor(index);
        // An invalid colour means no stripe: the background stays as it is.
        if (color.isValid())
            painter->fillRect(QRect(0, option.rect.top(), viewport()->width(), option.rect.height()), color);
    }
    HoverListbox::drawRow(painter, option, index);
}
