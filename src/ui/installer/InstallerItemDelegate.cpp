/*
 * Paints one cell at a time from what the logic reports for its row and column. The view turns the
 * model index into the logic's row, the logic supplies a background, and the cell is then either
 * finished here or handed to the widget's style for its text and check box. Nothing is cached, so
 * a repaint is enough to show changed colours.
 */
#include "ui/installer/InstallerItemDelegate.h"

#include <QApplication>
#include <QPainter>

#include "core/LumoraContext.h"
#include "core/UsefulFunctions.h"
#include "ui/HoverListbox.h"
#include "ui/Pictures.h"
#include "ui/installer/QtInstallerView.h"
#include "windows/installer/Installer.h"

namespace {

// The Info picture is drawn 18 pixels wide, centred in the Dep cell.
constexpr int kInfoSize = 18;

} // namespace

InstallerItemDelegate::InstallerItemDelegate(QtInstallerView& view, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_view(view) {}

void InstallerItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const Installer* logic = m_view.logic();
    const qint32 row = m_view.rowOfIndex(index);
    // Without logic, or for an index with no known row, the standard painting is used.
    if (!logic || row < 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const Installer::CellBackground background = logic->installList_CellBackgroundPaint(row, index.column());
    // The logic's colours are made for a light list; the list shows them after the palette. The selected
    // row's colour already is the palette's.
    const auto* list = qobject_cast<const HoverListbox*>(option.widget);
    const QColor design = QColor::fromRgba(background.color);
    const QColor fill =
        list && background.color != LumoraContext::current().selectedColor ? list->shownBackground(design) : design;
    painter->fillRect(option.rect, fill);
    if (background.painted) {
        if (background.drawInfo) {
            // In a cell 30 pixels wide the picture starts 6 pixels from the left edge.
            const int x = option.rect.left() + (option.rect.width() - kInfoSize) / 2;
            painter->drawPixmap(x, option.rect.top(), Pictures::Info());
        }
        return;
    }

    // The option is const, so the colours and the font are changed on a copy.
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    if (index.column() == 0) {
        const Installer::CellText text = logic->installList_CellTextPaint(row, 0);
        // The text colour is worked out against the fill really shown, not the logic's original
        // background.
        const QColor color = HoverListbox::shownText(QColor::fromRgba(text.color), fill);
        cell.palette.setColor(QPalette::Text, color);
        cell.palette.setColor(QPalette::WindowText, color);
        cell.font.setItalic(text.italic);
    }
    cell.palette.setColor(QPalette::Highlight, HoverListbox::selectionBackground());
    cell.palette.setColor(QPalette::HighlightedText, HoverListbox::selectionText());
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
}

QSize InstallerItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(qMax(size.height(), kInfoSize));
    return size;
}
