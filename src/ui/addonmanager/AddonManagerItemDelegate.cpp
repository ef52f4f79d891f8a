/*
 * Paints the addon manager's cells as AddonManagerWin describes them. Each index is turned into a
 * row number; the background is asked for and filled first and may complete the cell, otherwise
 * the text's colour and font are applied and the style draws it. Without logic or a matching row,
 * the standard painting is used.
 */
#include "ui/addonmanager/AddonManagerItemDelegate.h"

#include <QApplication>
#include <QPainter>

#include "ui/Pictures.h"
#include "ui/addonmanager/QtAddonManagerWinView.h"
#include "windows/addonmanager/AddonManagerWin.h"

namespace {

// Must match the width and height of Pictures::Info; it centres the icon and sets the least row
// height.
constexpr int kInfoSize = 18;

} // namespace

AddonManagerItemDelegate::AddonManagerItemDelegate(QtAddonManagerWinView& view, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_view(view) {}

void AddonManagerItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    const AddonManagerWin* logic = m_view.logic();
    const qint32 row = m_view.rowOfIndex(index);
    if (!logic || row < 0 || !logic->rows().isRow(row)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const AddonManagerWin::CellBackground background = logic->addonlist_CellBackgroundPaint(row, index.column());
    painter->fillRect(option.rect, QColor::fromRgba(background.color));
    if (background.painted) {
        if (background.drawInfo) {
            // In a column 50 wide the icon starts 16 pixels in; in one narrower than the icon it
            // starts at the left edge.
            const int x = option.rect.left() + qMax(0, (option.rect.width() - kInfoSize) / 2);
            painter->drawPixmap(x, option.rect.top(), Pictures::Info());
        }
        return;
    }

    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    const AddonManagerWin::CellText text = logic->addonlist_CellTextPaint(row, index.column());
    const QColor color = QColor::fromRgba(text.color);
    // Selected cells take their text colour from HighlightedText, others from Text, so both are
    // set to keep the logic's colour in either state.
    cell.palette.setColor(QPalette::Text, color);
    cell.palette.setColor(QPalette::WindowText, color);
    cell.palette.setColor(QPalette::HighlightedText, color);
    cell.font.setBold(text.bold);
    cell.font.setItalic(text.italic);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
}

QSize AddonManagerItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(qMax(size.height(), kInfoSize));
    return size;
}
