/*
 * Paints one cell of the addon list from what the logic says about it, and measures cells with
 * room for the extra marks. For each cell paint turns the model index into a logic row through the
 * view, asks for the background and, unless that already completes the cell, for the text's
 * colour, weight, slant and mark. The style still draws the selection and ordinary text; ticks,
 * crosses and warning signs are drawn by hand around it. Nothing is cached, so a change in the
 * logic shows at the next repaint.
 */
#include "ui/addonmanager/AddonManagerItemDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

#include "ui/Pictures.h"
#include "ui/addonmanager/QtAddonManagerWinView.h"
#include "windows/addonmanager/AddonManagerWin.h"

namespace {

constexpr int kInfoSize = 18;
constexpr int kMarkGap = 4;

// The side of the square mark: six pixels less than the cell's height, held between 8 and 12. A
// height of 16 gives 10, 18 or more gives 12, and 13 gives 8 rather than 7.
int markSize(const QRect& rect) {
    return qBound(8, rect.height() - 6, 12);
}

// The shapes that carry a state without its colour: a tick, a cross, a warning sign.
void drawMark(QPainter* painter, AddonManagerWin::Mark mark, const QRect& box, const QColor& color,
              const QColor& background) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const qreal x = box.left();
    const qreal y = box.top();
    const qreal size = box.width();
    // The pen grows with the mark but keeps a visible minimum: a size of 12 gives 2.0, while 8
    // would give 1.33 and is raised to 1.6.
    QPen pen(color, qMax<qreal>(1.6, size / 6.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(pen);
    switch (mark) {
    case AddonManagerWin::Mark::Yes: {
        const QPointF tick[] = {
            {x + size * 0.12, y + size * 0.55}, {x + size * 0.40, y + size * 0.85}, {x + size * 0.90, y + size * 0.18}};
        painter->drawPolyline(tick, 3);
        break;
    }
    case AddonManagerWin::Mark::No:
        painter->drawLine(QPointF(x + size * 0.2, y + size * 0.2), QPointF(x + size * 0.8, y + size * 0.8));
        painter->drawLine(QPointF(x + size * 0.8, y + size * 0.2), QPointF(x + size * 0.2, y + size * 0.8));
        break;
    case AddonManagerWin::Mark::Warning: {
        QPainterPath triangle;
        triangle.moveTo(x + size / 2, y);
        triangle.lineTo(x + size, y + size);
        triangle.lineTo(x, y + size);
        triangle.closeSubpath();
        painter->fillPath(triangle, color);
        // The exclamation mark is drawn in the background's colour over the filled triangle, so it
        // looks cut out and stays readable whatever the text colour is.
        QPen bang(background, qMax<qreal>(1.5, size / 7.0), Qt::SolidLine, Qt::RoundCap);
        painter->setPen(bang);
        painter->drawLine(QPointF(x + size / 2, y + size * 0.35), QPointF(x + size / 2, y + size * 0.65));
        painter->drawPoint(QPointF(x + size / 2, y + size * 0.84));
        break;
    }
    case AddonManagerWin::Mark::None:
        break;
    }
    painter->restore();
}

} // namespace

AddonManagerItemDelegate::AddonManagerItemDelegate(QtAddonManagerWinView& view, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_view(view) {}

void AddonManagerItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    const AddonManagerWin* logic = m_view.logic();
    const qint32 row = m_view.rowOfIndex(index);
    // An index that has no row in the logic, or a view with no logic attached, gets Qt's ordinary
    // painting, since there are no colours to ask for.
    if (!logic || row < 0 || !logic->rows().isRow(row)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const AddonManagerWin::CellBackground background = logic->addonlist_CellBackgroundPaint(row, index.column());
    painter->fillRect(option.rect, QColor::fromRgba(background.color));
    if (background.painted) {
        if (background.drawInfo) {
            // Centres the icon, but never starts left of the cell: a width of 40 gives an offset
            // of 11, a width below 18 gives 0.
            const int x = option.rect.left() + qMax(0, (option.rect.width() - kInfoSize) / 2);
            painter->drawPixmap(x, option.rect.top(), Pictures::Info());
        }
        return;
    }

    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    const AddonManagerWin::CellText text = logic->addonlist_CellTextPaint(row, index.column());
    const QColor color = QColor::fromRgba(text.color);
    // The same colour goes into the normal and the highlighted roles, so the style uses the
    // logic's colour whether or not the row is selected.
    cell.palette.setColor(QPalette::Text, color);
    cell.palette.setColor(QPalette::WindowText, color);
    cell.palette.setColor(QPalette::HighlightedText, color);
    cell.font.setBold(text.bold);
    cell.font.setItalic(text.italic);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QColor behind = QColor::fromRgba(logic->rowBackground(row));
    if (text.mark == AddonManagerWin::Mark::Yes || text.mark == AddonManagerWin::Mark::No) {
        // The style draws the selection; the mark and the word follow it, in the colour that reads there.
        const QString word = cell.text;
        // With the word taken out, the style paints only the rest of the cell; the word is drawn
        // below, shifted to the right of the mark.
        cell.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget);
        const int size = markSize(option.rect);
        const QRect box(textRect.left() + 2, textRect.top() + (textRect.height() - size) / 2, size, size);
        painter->save();
        painter->setClipRect(option.rect);
        drawMark(painter, text.mark, box, color, behind);
        painter->setFont(cell.font);
        painter->setPen(color);
        // With a text area starting at 100 and a mark of 12, the mark covers 102 to 114 and the
        // word starts at 118. A word too long for what is left ends in an ellipsis.
        const QRect wordRect = textRect.adjusted(size + 2 + kMarkGap, 0, 0, 0);
        painter->drawText(wordRect, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(cell.font).elidedText(word, Qt::ElideRight, wordRect.width()));
        painter->restore();
        return;
    }
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    if (text.mark == AddonManagerWin::Mark::Warning) {
        // After the name, where the text ends (or the cell does, when the name is cut).
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget);
        const int size = markSize(option.rect);
        const int textWidth = QFontMetrics(cell.font).horizontalAdvance(cell.text) + 2;
        // The smaller of two positions wins. Text starting at 20 and 60 wide puts the mark at 86;
        // if the cell's right edge is 79, it moves back to 66 and covers the end of the name.
        const int x = qMin(textRect.left() + textWidth + kMarkGap, option.rect.right() - size - 1);
        painter->save();
        painter->setClipRect(option.rect);
        drawMark(painter, text.mark, QRect(x, textRect.top() + (textRect.height() - size) / 2, size, size), color,
                 behind);
        painter->restore();
    }
}

QSize AddonManagerItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(qMax(size.height(), kInfoSize));
    // Room for the mark before "Yes" and "No" and after a name that carries a warning.
    size.setWidth(size.width() + markSize(QRect(0, 0, 1, size.height())) + kMarkGap);
    return size;
}
