#pragma once

#include <functional>

#include <QDialog>
#include <QList>
#include <QPoint>

#include "windows/addonmanager/AddonManagerWinView.h"

class AddonManagerListItem;
class AddonManagerListbox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidgetItem;

/// The Qt face of the addon manager window: the list addonlist (columns "Addon", "Info", "Lumora",
/// "Blizzard", "Protected", "Disabled") and the thirteen buttons below it. It mirrors the logic's rows and
/// reports the user's clicks; the cells' looks come from the logic.
class QtAddonManagerWinView : public QDialog, public AddonManagerWinView {
    Q_OBJECT
public:
    static constexpr int columnWidths[9] = {240, 25, 50, 50, 55, 50, 160, 60, 90};
    /// The window keeps its size, column widths and sort between runs in this group of a QSettings file
    /// beside the preferences (layoutFile).
    static constexpr const char* settingsGroup = "AddonManager";
    static QString layoutFile();

    explicit QtAddonManagerWinView(QWidget* parent = nullptr);
    ~QtAddonManagerWinView() override;

    void attach(AddonManagerWin* logic) override;
    void setControlEnabled(Control control, bool enabled) override;
    void clearRows() override;
    void insertRows(qint32 position, const QList<AddonManagerList::Row>& rows) override;
    void removeRows(qint32 position, qint32 count) override;
    void updateRow(qint32 row, const AddonManagerList::Row& rowData) override;
    void setRowOpen(qint32 row, bool open) override;
    void setSelectedRow(qint32 row) override;
    void setSortIndicator(qint32 column, bool ascending) override;
    void setRowsShown(const QList<bool>& shown) override;
    void setCountsText(const QString& text) override;
    void setHelpTag(const QString& text) override;
    QPoint scrollPosition() const override;
    void setScrollPosition(const QPoint& position) override;
    void showModal() override;
    bool isWindowVisible() const override { return isVisible(); }
    void closeWindow() override;

    AddonManagerWin* logic() const { return m_logic; }
    /// The logic's row of a cell of the list, or -1.
    qint32 rowOfIndex(const QModelIndex& index) const;
    qint32 rowOfItem(const QTreeWidgetItem* item) const;
    QTreeWidgetItem* itemOfRow(qint32 row) const;
    qint32 rowCount() const { return static_cast<qint32>(m_items.size()); }
    QString helpTag() const { return m_helpTag; }
    QPushButton* button(Control control) const;

    /// Saves the size, the column widths and the sort; done when the window closes.
    void saveLayout() const;
    /// Puts back what saveLayout kept; done when the window is shown.
    void restoreLayout();
    /// The logic's actions for the row's context menu, as the menu shows them.
    QMenu* contextMenuFor(qint32 row);

    QLineEdit* filter = nullptr;
    QLabel* counts = nullptr;
    AddonManagerListbox* addonlist = nullptr;
    QPushButton* Install = nullptr;
    QPushButton* Remove = nullptr;
    QPushButton* checkall = nullptr;
    QPushButton* uncheckall = nullptr;
    QPushButton* protection = nullptr;
    QPushButton* unprotect = nullptr;
    QPushButton* Protectall = nullptr;
    QPushButton* UnprotectAll = nullptr;
    QPushButton* enableaddon = nullptr;
    QPushButton* disableaddon = nullptr;
    QPushButton* enableall = nullptr;
    QPushButton* disableall = nullptr;
    QPushButton* done = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyRow(AddonManagerListItem* item, const AddonManagerList::Row& rowData);
    /// The name column takes the room the others leave, never less than its design width.
    void fitNameColumn();
    void passPalette();
    void reindex(qint32 from);
    /// Runs a click's work once the list has finished handling the click: the work may rebuild every row.
    void later(const QTreeWidgetItem* item, const std::function<void(qint32 row)>& work);

    AddonManagerWin* m_logic = nullptr;
    QList<AddonManagerListItem*> m_items;
    bool m_syncing = false;
    QString m_helpTag;
    QPoint m_wheelRest;
    bool m_fitting = false;
};
