#pragma once

#include <QStyledItemDelegate>

class QtInstallerView;

/// Paints the cells of the installer's list as its logic says: the cell backgrounds (the Info picture in
/// the Dep cell of a top-level addon folder) and the colour and slant of column 0's text.
class InstallerItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit InstallerItemDelegate(QtInstallerView& view, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    /// Rows are at least as high as the Info picture.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QtInstallerView& m_view;
};
