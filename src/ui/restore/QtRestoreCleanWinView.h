#pragma once

#include <QDialog>
#include <QList>

#include "windows/restore/RestoreCleanWinView.h"

class InstallerListItem;
class InstallerListbox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidgetItem;

/// The restore window on screen: "Restore Cleaned AddOns", the legend, the list RestoreList (of its eight
/// columns only "AddOn", "RD" and "NU" are shown), the busy indicator and progress text, and the buttons.
/// It mirrors the logic's rows and reports the user's clicks.
class QtRestoreCleanWinView : public QDialog, public RestoreCleanWinView {
    Q_OBJECT
public:
    static constexpr int columnWidths[3] = {325, 30, 45};

    explicit QtRestoreCleanWinView(QWidget* parent = nullptr);
    ~QtRestoreCleanWinView() override;

    void attach(RestoreCleanWin* logic) override { m_logic = logic; }
    void clearRows() override;
    void insertRows(qint32 position, const QList<RestoreRow>& rows) override;
    void removeRows(qint32 position, qint32 count) override;
    void updateRow(qint32 row, const RestoreRow& rowData) override;
    void setControlVisible(Control control, bool visible) override;
    void setProgressText(const QString& text) override;
    void showModal() override;
    bool isWindowVisible() const override { return isVisible(); }
    void closeWindow() override;

    /// The list item of the logic's row, or nullptr.
    QTreeWidgetItem* itemOfRow(qint32 row) const;
    qint32 rowOfItem(const QTreeWidgetItem* item) const;
    qint32 rowCount() const { return static_cast<qint32>(m_items.size()); }

    QLabel* StaticText1 = nullptr;
    InstallerListbox* RestoreList = nullptr;
    QProgressBar* ProgressWheel1 = nullptr;
    QLabel* progress = nullptr;
    QPushButton* PushButton3 = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* restore = nullptr;

protected:
    void done(int result) override;

private:
    void applyRow(InstallerListItem* item, const RestoreRow& rowData);
    void reindex();

    RestoreCleanWin* m_logic = nullptr;
    QList<InstallerListItem*> m_items;
    bool m_syncing = false;
};
