/*
 * Shows a tree of cleaned addons with check boxes and hands the user's clicks to an attached logic
 * object, which tells the view what to display. m_items holds the tree items in the logic's flat
 * row order, and each item also stores its own row number, so rows and items can be looked up both
 * ways. Any method that adds or removes rows must keep the tree, m_items and those numbers in
 * step. Programmatic changes run under m_syncing, so that the tree's signals are not reported back
 * as user actions. The logic must be attached before the rows and buttons do anything useful;
 * without it, only Cancel acts, by closing the window.
 */
#include "ui/restore/QtRestoreCleanWinView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/installer/InstallerListItem.h"
#include "ui/installer/InstallerListbox.h"
#include "windows/restore/RestoreCleanWin.h"

namespace {

// Sets a flag for the length of a scope and then puts back its former value instead of plain
// false, so a nested scope does not end the outer one early.
class SyncScope {
public:
    explicit SyncScope(bool& flag)
        : m_flag(flag)
        , m_was(flag) {
        m_flag = true;
    }
    ~SyncScope() { m_flag = m_was; }
    SyncScope(const SyncScope&) = delete;
    SyncScope& operator=(const SyncScope&) = delete;

private:
    bool& m_flag;
    bool m_was;
};

Qt::CheckState checkState(bool checked) {
    return checked ? Qt::Checked : Qt::Unchecked;
}

} // namespace

QtRestoreCleanWinView::QtRestoreCleanWinView(QWidget* parent)
    : QDialog(parent) {
    setModal(true);
    setWindowTitle(QStringLiteral("Restore Cleaned AddOns"));

    StaticText1 = new QLabel(RestoreCleanWin::legendText(), this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));

    RestoreList = new InstallerListbox(this);
    RestoreList->setObjectName(QStringLiteral("RestoreList"));
    RestoreList->setAccessibleName(QStringLiteral("Cleaned AddOns"));
    RestoreList->setColumnCount(8);
    RestoreList->setHeaderLabels({QStringLiteral("AddOn"), QStringLiteral("RD"), QStringLiteral("NU"),
                                  QStringLiteral("ItemNumber"), QStringLiteral("Changed"),
                                  QStringLiteral("ParentOffset"), QStringLiteral("Depth"),
                                  QStringLiteral("ExpandName")});
    for (int column = 0; column < 3; ++column)
        RestoreList->setColumnWidth(column, columnWidths[column]);
    for (int column = 3; column < 8; ++column)
        RestoreList->setColumnHidden(column, true);
    // The first column takes the spare width, so the last visible one must not stretch as well.
    RestoreList->header()->setStretchLastSection(false);
    RestoreList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    RestoreList->header()->setSectionsMovable(false);
    RestoreList->setSelectionMode(QAbstractItemView::SingleSelection);
    RestoreList->setUniformRowHeights(true);
    RestoreList->setToolTip(RestoreCleanWin::legendText());
    // The color is asked for by row, with column 0 passed whichever cell is painted, so a row has
    // one color throughout. An unattached logic or an unknown item gives an invalid QColor,
    // meaning no color.
    RestoreList->setRowColor([this](const QModelIndex& index) {
        const qint32 row = rowOfItem(RestoreList->itemFromIndex(index.siblingAtColumn(0)));
        return m_logic && row >= 0 ? QColor::fromRgba(m_logic->RestoreList_CellBackgroundPaint(row, 0)) : QColor();
    });
    // The list may shrink until the first column has half its design width: 325 / 2 + 30 + 45 =
    // 237 pixels, plus the scroll bar and both frame edges.
    RestoreList->setMinimumSize(columnWidths[0] / 2 + columnWidths[1] + columnWidths[2] +
                                    RestoreList->verticalScrollBar()->sizeHint().width() +
                                    2 * RestoreList->frameWidth(),
                                200);

    ProgressWheel1 = new QProgressBar(this);
    ProgressWheel1->setObjectName(QStringLiteral("ProgressWheel1"));
    ProgressWheel1->setAccessibleName(QStringLiteral("Restoring"));
    // An empty range makes the bar a busy indicator without a percentage.
    ProgressWheel1->setRange(0, 0);
    ProgressWheel1->setTextVisible(false);
    ProgressWheel1->setFixedWidth(40);
    ProgressWheel1->hide();
    progress = new QLabel(this);
    progress->setObjectName(QStringLiteral("progress"));
    progress->hide();

    PushButton3 = new QPushButton(QStringLiteral("Check All"), this);
    PushButton3->setObjectName(QStringLiteral("PushButton3"));
    // Without this the button would become the default while focused, and Enter would no longer
    // mean Restore.
    PushButton3->setAutoDefault(false);
    cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAutoDefault(false);
    restore = new QPushButton(QStringLiteral("Restore AddOns"), this);
    restore->setObjectName(QStringLiteral("restore"));
    restore->setDefault(true);

    auto* status = new QHBoxLayout;
    status->addWidget(ProgressWheel1);
    status->addWidget(progress, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(PushButton3);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addSpacing(12);
    buttons->addWidget(restore);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 12, 20, 16);
    layout->addWidget(StaticText1);
    layout->addWidget(RestoreList, 1);
    layout->addLayout(status);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    resize(sizeHint().expandedTo(QSize(435, 424)));

    connect(PushButton3, &QPushButton::clicked, this, [this] {
        if (m_logic)
            m_logic->PushButton3_Action();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_logic)
            m_logic->cancel_Action();
        else
            closeWindow();
    });
    connect(restore, &QPushButton::clicked, this, [this] {
        if (m_logic)
            m_logic->restore_Action();
    });
    // itemChanged also fires for text and other data, and for changes made by the view itself.
    // Only a change to a visible cell that has a check box, outside a sync, is passed on; by then
    // the item already carries its new state.
    connect(RestoreList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (m_syncing || !m_logic || column > 2 || !item->data(column, Qt::CheckStateRole).isValid())
            return;
        m_logic->RestoreList_CellAction(rowOfItem(item), column, item->checkState(column) == Qt::Checked);
    });
    connect(RestoreList, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (!m_syncing && m_logic)
            m_logic->RestoreList_ExpandRow(rowOfItem(item));
    });
    connect(RestoreList, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (!m_syncing && m_logic)
            m_logic->RestoreList_CollapseRow(rowOfItem(item));
    });
}

QtRestoreCleanWinView::~QtRestoreCleanWinView() = default;

// Copies one logic row into its item. It does not set m_syncing itself, so a caller that changes
// an item already in the tree must hold a SyncScope, as updateRow() does.
void QtRestoreCleanWinView::applyRow(InstallerListItem* item, const RestoreRow& rowData) {
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // A folder keeps its expand arrow even without child items, so the user can still open it and
    // the logic hears of it through itemExpanded.
    item->setChildIndicatorPolicy(rowData.folder ? QTreeWidgetItem::ShowIndicator
                                                 : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    if (item->text(0) != rowData.text)
        item->setText(0, rowData.text);
    item->setCheckState(0, checkState(rowData.check0));
    // A cell has a box only while its check state is valid. Storing an empty QVariant removes the
    // box, whereas Qt::Unchecked would leave an empty one.
    if (rowData.hasBox1)
        item->setCheckState(1, checkState(rowData.check1));
    else if (item->data(1, Qt::CheckStateRole).isValid())
        item->setData(1, Qt::CheckStateRole, QVariant());
    item->setCheckState(2, checkState(rowData.check2));
    item->setText(3, rowData.itemNumber);
    item->setText(5, QString::number(rowData.parentOffset));
    item->setText(6, QString::number(rowData.depth));
    item->setText(7, rowData.expandName);
    // The boxes have no text of their own: a screen reader says what each one does.
    const QString name = rowData.text;
    item->setData(0, Qt::AccessibleTextRole, QStringLiteral("Restore %1").arg(name));
    item->setData(1, Qt::AccessibleTextRole,
                  rowData.hasBox1 ? QStringLiteral("Restore %1 in the disabled folder").arg(name) : QString());
    item->setData(2, Qt::AccessibleTextRole, QStringLiteral("Restore %1 and never update it").arg(name));
}

void QtRestoreCleanWinView::clearRows() {
    SyncScope sync(m_syncing);
    // Clearing the tree deletes the items, so the pointers in m_items must be dropped along with
    // it.
    RestoreList->clear();
    m_items.clear();
}

// Inserts rows at a flat position, clamped to the list's ends. A parent must come before its
// children, either already in the list or earlier in the same batch. New children are appended to
// their parent, so tree and flat order agree only if they follow its existing children.
void QtRestoreCleanWinView::insertRows(qint32 position, const QList<RestoreRow>& rows) {
    SyncScope sync(m_syncing);
    position = qBound<qint32>(0, position, rowCount());
    // Counts the top-level items ahead of the position, because the tree needs an index among
    // those alone. With rows A, child of A, B and position 3, the index is 2.
    qint32 topLevel = 0;
    for (qint32 i = 0; i < position; ++i) {
        if (!m_items.at(i)->parent())
            ++topLevel;
    }
    for (qint32 i = 0; i < rows.size(); ++i) {
        const RestoreRow& rowData = rows.at(i);
        const qint32 flat = position + i;
        auto* item = new InstallerListItem;
        applyRow(item, rowData);
        // parentOffset is the distance up to the parent: a row landing at flat 4 with offset 1
        // belongs to row 3. Zero or less means top level.
        const qint32 parentRow = rowData.parentOffset > 0 ? flat - rowData.parentOffset : -1;
        if (parentRow >= 0 && parentRow < m_items.size())
            m_items.at(parentRow)->addChild(item);
        else
            RestoreList->insertTopLevelItem(topLevel++, item);
        // Added at once, not after the loop, so later rows of the batch can find this one as their
        // parent.
        m_items.insert(flat, item);
    }
    reindex();
}

// Removes a run of flat rows, cutting the count at the list's end. The run must include all
// descendants of a removed parent, since deleting a tree item deletes its children too and m_items
// would keep their pointers.
void QtRestoreCleanWinView::removeRows(qint32 position, qint32 count) {
    SyncScope sync(m_syncing);
    if (position < 0 || count <= 0 || position >= rowCount())
        return;
    count = qMin(count, rowCount() - position);
    // Goes backwards so children are deleted before their parent; the other way round, the parent
    // would take them along and they would be deleted twice.
    for (qint32 i = position + count - 1; i >= position; --i)
        delete m_items.at(i);
    m_items.remove(position, count);
    reindex();
}

void QtRestoreCleanWinView::updateRow(qint32 row, const RestoreRow& rowData) {
    SyncScope sync(m_syncing);
    if (row >= 0 && row < rowCount())
        applyRow(m_items.at(row), rowData);
}

// Renumbers the items after rows have shifted; rowOfItem() relies on it. The repaint is needed
// because row colors are looked up by row number.
void QtRestoreCleanWinView::reindex() {
    for (qint32 i = 0; i < m_items.size(); ++i)
        m_items.at(i)->row = i;
    RestoreList->viewport()->update();
}

void QtRestoreCleanWinView::setControlVisible(Control control, bool visible) {
    (control == Control::ProgressWheel1 ? static_cast<QWidget*>(ProgressWheel1) : progress)->setVisible(visible);
}

void QtRestoreCleanWinView::setProgressText(const QString& text) {
    progress->setText(text);
}

void QtRestoreCleanWinView::showModal() {
    exec();
}

void QtRestoreCleanWinView::closeWindow() {
    done(QDialog::Accepted);
}

// Both closeWindow() and Escape end here, so the logic hears of the closing before the dialog
// hides and exec() returns.
void QtRestoreCleanWinView::done(int result) {
    if (m_logic)
        m_logic->Close();
    QDialog::done(result);
}

QTreeWidgetItem* QtRestoreCleanWinView::itemOfRow(qint32 row) const {
    return row >= 0 && row < rowCount() ? m_items.at(row) : nullptr;
}

// Gives -1 for a null or foreign item, and for one whose stored row no longer matches m_items. The
// type test must precede the cast, as only an InstallerListItem has the row field.
qint32 QtRestoreCleanWinView::rowOfItem(const QTreeWidgetItem* item) const {
    if (!item || item->type() != QTreeWidgetItem::UserType)
        return -1;
    const qint32 row = static_cast<const InstallerListItem*>(item)->row;
    return row >= 0 && row < rowCount() && m_items.at(row) == item ? row : -1;
}
