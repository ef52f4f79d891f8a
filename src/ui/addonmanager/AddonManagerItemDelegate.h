#pragma once

#include <QStyledItemDelegate>

class QtAddonManagerWinView;

/// Paints the cells of the addon manager's list as its logic says: the stripes and the information icon
/// of the Info cell, and the colour, weight and slant of each cell's text.
class AddonManagerItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit AddonManagerItemDelegate(QtAddonManagerWinView& view, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    /// Rows are at least as high as the information icon.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QtAddonManagerWinView& m_view;
};
