#pragma once

#include <functional>

#include <QColor>

#include "ui/HoverListbox.h"

/// The addon manager's list: a HoverListbox whose rows are striped across their whole width (the
/// indentation included) in the colour its owner gives for the row, before the cells are drawn over it.
class AddonManagerListbox : public HoverListbox {
    Q_OBJECT
public:
    using RowColor = std::function<QColor(const QModelIndex& index)>;

    explicit AddonManagerListbox(QWidget* parent = nullptr);
    void setRowColor(RowColor rowColor) { m_rowColor = std::move(rowColor); }

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    RowColor m_rowColor;
};
