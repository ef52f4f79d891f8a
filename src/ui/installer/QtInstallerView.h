#pragma once

#include <QDialog>
#include <QList>
#include <QPoint>

#include "windows/installer/InstallerView.h"

class InstallerListItem;
class InstallerListbox;
class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidgetItem;

/// The Qt face of the installer window: the list installList (columns "AddOn", "Dep", "ID", "NU"), the
/// buttons, the two check boxes and the legend. It mirrors the logic's rows and reports the user's clicks.
class QtInstallerView : public QDialog, public InstallerView {
    Q_OBJECT
public:
    static constexpr int columnWidths[4] = {320, 35, 30, 45};

    explicit QtInstallerView(QWidget* parent = nullptr);
    ~QtInstallerView() override;

    void attach(Installer* logic) override { m_logic = logic; }
    void setCaption(Control control, const QString& caption) override;
    void setOptionBox(Control control, bool checked) override;
    void clearRows() override;
    void insertRows(qint32 position, const QList<InstallerList::Row>& rows) override;
    void removeRows(qint32 position, qint32 count) override;
    void updateRow(qint32 row, const InstallerList::Row& rowData) override;
    void setRowOpen(qint32 row, bool open) override;
    void sortRows() override;
    void setSelectedRow(qint32 row) override;
    void redrawList() override;
    void setHelpTag(const QString& text) override;
    void scrollBy(qint32 deltaX, qint32 deltaY) override;
    void showModal() override;
    bool isWindowVisible() const override { return isVisible(); }
    void closeWindow() override;

    Installer* logic() const { return m_logic; }
    /// The logic's row of a cell of the list, or -1.
    qint32 rowOfIndex(const QModelIndex& index) const;
    qint32 rowOfItem(const QTreeWidgetItem* item) const;
    /// The list item of the logic's row, or nullptr.
    QTreeWidgetItem* itemOfRow(qint32 row) const;
    qint32 rowCount() const { return static_cast<qint32>(m_items.size()); }
    QString helpTag() const { return m_helpTag; }

    InstallerListbox* installList = nullptr;
    QPushButton* install = nullptr;
    QPushButton* abort = nullptr;
    QPushButton* checkall = nullptr;
    QPushButton* uncheck = nullptr;
    QCheckBox* dontshow = nullptr;
    QCheckBox* showonlychanged = nullptr;
    QLabel* StaticText1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyRow(InstallerListItem* item, const InstallerList::Row& rowData);
    /// Numbers the items in the order shown and gives each its tag, after every change of the rows.
    void reindex();
    QPushButton* button(Control control) const;

    Installer* m_logic = nullptr;
    QList<InstallerListItem*> m_items;
    bool m_syncing = false;
    QString m_helpTag;
    QPoint m_wheelRest;
};
