#pragma once

#include <functional>

#include <QColor>

#include "ui/HoverListbox.h"

/// The installer's list: a HoverListbox whose rows are filled across their whole width (the indentation
/// included) with the colour its owner gives for the row, before the cells are drawn over it.
class InstallerListbox : public HoverListbox {
    Q_OBJECT
public:
    using RowColor = std::function<QColor(const QModelIndex& index)>;

    explicit InstallerListbox(QWidget* parent = nullptr);
    void setRowColor(RowColor rowColor) { m_rowColor = std::move(rowColor); }

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    RowColor m_rowColor;
};
