/*
 * Builds the installer dialog and keeps its tree in step with the logic's flat list of rows. The
 * logic pushes rows in through insertRows, updateRow, removeRows and sortRows, while clicks, check
 * boxes, folding and wheel turns travel back to it as row numbers. m_items holds the tree's items
 * in the logic's order, and reindex() renews each item's row after that order changes. Tree
 * changes made on the logic's behalf run under m_syncing, which stops the change, folding and
 * selection handlers from reporting them back as user actions.
 */
#include "ui/installer/QtInstallerView.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "ui/ScreenFit.h"
#include "ui/installer/InstallerItemDelegate.h"
#include "ui/installer/InstallerListItem.h"
#include "ui/installer/InstallerListbox.h"
#include "windows/installer/Installer.h"
#include "windows/installer/ListCellTagInfo.h"

namespace {

// Column 0 of each item carries the row's ListCellTagInfo under this role.
const int kTagRole = Qt::UserRole;

// Sets a flag for the length of a block and then puts back its earlier value instead of plain
// false. Nested scopes therefore leave the flag set until the outermost one ends.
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

// The widgets come first, then the tab order and layout, and the signals last. Every handler tests
// m_logic, because the window can exist before attach() has been called.
QtInstallerView::QtInstallerView(QWidget* parent)
    : QDialog(parent) {
    setModal(true);
    setWindowTitle(QStringLiteral("Lumora Installer"));

    installList = new InstallerListbox(this);
    installList->setObjectName(QStringLiteral("installList"));
    installList->setAccessibleName(QStringLiteral("AddOns to install"));
    installList->setColumnCount(4);
    installList->setHeaderLabels(
        {QStringLiteral("AddOn"), QStringLiteral("Dep"), QStringLiteral("ID"), QStringLiteral("NU")});
    const QString headerTag = QStringLiteral("ID = Install Addon In Disabled folder\nNU = Never Update Addon file");
    for (int column = 0; column < 4; ++column) {
        // The design's width, or what a larger font needs for the header's caption.
        installList->setColumnWidth(column,
                                    std::max(columnWidths[column], installList->header()->sectionSizeHint(column)));
        installList->headerItem()->setToolTip(column, headerTag);
    }
    installList->header()->setStretchLastSection(false);
    installList->header()->setSectionsMovable(false);
    installList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt then measures one row and uses its height for all, so no row may need more height than
    // the others.
    installList->setUniformRowHeights(true);
    installList->setItemDelegate(new InstallerItemDelegate(*this, installList));
    // The whole row takes the background of its column 0. An invalid QColor is returned when there
    // is no logic or no matching row.
    installList->setRowColor([this](const QModelIndex& index) {
        const qint32 row = rowOfIndex(index);
        return m_logic && row >= 0 ? QColor::fromRgba(m_logic->installList_CellBackgroundPaint(row, 0).color)
                                   : QColor();
    });
    // Mouse wheel and tooltip events arrive at the viewport, not at the tree widget itself, so the
    // filter has to sit there.
    installList->viewport()->installEventFilter(this);
    // Four columns, the vertical scroll bar and both frame edges: at its minimum width the list
    // still shows every column at its starting width.
    const int listWidth = installList->columnWidth(0) + installList->columnWidth(1) + installList->columnWidth(2) +
                          installList->columnWidth(3) + installList->verticalScrollBar()->sizeHint().width() +
                          2 * installList->frameWidth();
    installList->setMinimumSize(listWidth, 300);

    install = new QPushButton(QStringLiteral("Continue Install"), this);
    install->setObjectName(QStringLiteral("install"));
    install->setDefault(true);
    abort = new QPushButton(QStringLiteral("Abort Install"), this);
    abort->setObjectName(QStringLiteral("abort"));
    checkall = new QPushButton(QStringLiteral("Check All"), this);
    checkall->setObjectName(QStringLiteral("checkall"));
    uncheck = new QPushButton(QStringLiteral("Uncheck All"), this);
    uncheck->setObjectName(QStringLiteral("uncheck"));
    dontshow = new QCheckBox(QStringLiteral("Don't Show this window again"), this);
    dontshow->setObjectName(QStringLiteral("dontshow"));
    showonlychanged = new QCheckBox(QStringLiteral("Show Only Changed files"), this);
    showonlychanged->setObjectName(QStringLiteral("showonlychanged"));
    StaticText1 = new QLabel(QStringLiteral("ID = Install Addon In Disabled folder\n"
                                            "NU = Never Update Addon file\n"
                                            "Greyed out = No change"),
                             this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));

    // Tab goes as the eye reads: the list, the options below it on the left, then the buttons on the right,
    // row by row.
    const QList<QWidget*> order = {installList, showonlychanged, dontshow, checkall, uncheck, abort, install};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    auto* options = new QVBoxLayout;
    options->addWidget(StaticText1);
    options->addSpacing(6);
    options->addWidget(showonlychanged);
    options->addWidget(dontshow);
    options->addStretch(1);
    auto* buttons = new QGridLayout;
    buttons->addWidget(checkall, 0, 0);
    buttons->addWidget(uncheck, 0, 1);
    buttons->addWidget(abort, 1, 0);
    buttons->addWidget(install, 1, 1);
    buttons->setRowStretch(2, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(options);
    bottom->addStretch(1);
    bottom->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(installList, 1);
    layout->addLayout(bottom);
    // The width follows from the layout, so this has to come after the layout is filled.
    ScreenFit::resizeWithin(this, QSize(sizeHint().width(), 520));

    connect(install, &QPushButton::clicked, this, [this] {
        if (m_logic)
            m_logic->install_Action();
    });
    connect(abort, &QPushButton::clicked, this, [this] {
        if (m_logic)
            m_logic->abort_Action();
        else
            closeWindow();
    });
    connect(checkall, &QPushButton::clicked, this, [this] {
        if (m_logic)
            m_logic->checkall_Action();
    });
    connect(uncheck, &QPushButton::clicked, this, [this] {
        if (m_logic)
            m_logic->uncheck_Action();
    });
    // toggled also fires when setOptionBox() changes the box, and m_syncing does not hold it back:
    // the logic hears of its own change too. Setting the value a box already has emits nothing.
    connect(dontshow, &QCheckBox::toggled, this, [this](bool checked) {
        if (m_logic)
            m_logic->dontshow_Action(checked);
    });
    connect(showonlychanged, &QCheckBox::toggled, this, [this](bool checked) {
        if (m_logic)
            m_logic->showonlychanged_Action(checked);
    });
    // itemChanged fires for a change of any data, text and accessible names included, so m_syncing
    // must be set while the view fills in a row. Column 1 has no check box and is left out.
    connect(installList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (m_syncing || !m_logic || (column != 0 && column != 2 && column != 3))
            return;
        const QVariant state = item->data(column, Qt::CheckStateRole);
        // A row without a box in this column has no check state, and there is nothing to report.
        if (!state.isValid())
            return;
        m_logic->installList_CellAction(rowOfItem(item), column, item->checkState(column) == Qt::Checked);
    });
    connect(installList, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (!m_syncing && m_logic)
            m_logic->installList_ExpandRow(rowOfItem(item));
    });
    connect(installList, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (!m_syncing && m_logic)
            m_logic->installList_CollapseRow(rowOfItem(item));
    });
    // An empty selection is reported as row -1.
    connect(installList, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (m_syncing || !m_logic)
            return;
        const QList<QTreeWidgetItem*> selected = installList->selectedItems();
        m_logic->installList_Change(selected.isEmpty() ? -1 : rowOfItem(selected.first()));
    });
    connect(installList, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
        if (m_logic)
            m_logic->installList_CellClick(rowOfItem(item), column);
    });
    // The pointer's coordinates are dropped; the logic gets the row the list itself holds as
    // hovered.
    connect(installList, &HoverListbox::MouseMove, this, [this](int, int) {
        if (m_logic)
            m_logic->installList_MouseMove(installList->HoverRow());
    });
    // finished is emitted however the dialog ends, by closeWindow(), Escape or the close box, so
    // Close() is called on each of these paths.
    connect(this, &QDialog::finished, this, [this](int) {
        if (m_logic)
            m_logic->Close();
    });
}

QtInstallerView::~QtInstallerView() = default;

// Gives null for the two check boxes, which is how setCaption() knows to look for them separately.
QPushButton* QtInstallerView::button(Control control) const {
    switch (control) {
    case Control::install:
        return install;
    case Control::abort:
        return abort;
    case Control::checkall:
        return checkall;
    case Control::uncheck:
        return uncheck;
    case Control::dontshow:
    case Control::showonlychanged:
        break;
    }
    return nullptr;
}

void QtInstallerView::setCaption(Control control, const QString& caption) {
    if (QPushButton* b = button(control))
        b->setText(caption);
    else if (control == Control::dontshow)
        dontshow->setText(caption);
    else if (control == Control::showonlychanged)
        showonlychanged->setText(caption);
}

void QtInstallerView::setOptionBox(Control control, bool checked) {
    if (control == Control::dontshow)
        dontshow->setChecked(checked);
    else if (control == Control::showonlychanged)
        showonlychanged->setChecked(checked);
}

// clear() deletes the items, so the pointers in m_items have to be dropped along with them.
void QtInstallerView::clearRows() {
    SyncScope sync(m_syncing);
    installList->clear();
    m_items.clear();
}

// Copies a row's data into its item, for new and existing rows alike. It leaves the open state to
// the callers, since a new item is not in the tree yet. Callers must hold a SyncScope, or each
// change to an item in the tree could come back as a user's click.
void QtInstallerView::applyRow(InstallerListItem* item, const InstallerList::Row& rowData) {
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // A folder shows its expander even while it has no children, so the user can open it and the
    // logic is told through installList_ExpandRow.
    item->setChildIndicatorPolicy(rowData.folder ? QTreeWidgetItem::ShowIndicator
                                                 : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    if (item->text(0) != rowData.text)
        item->setText(0, rowData.text);
    // Setting a check state is also what makes the box appear. Column 2 can lose its box again: an
    // invalid QVariant removes the state that an earlier update had set.
    item->setCheckState(0, checkState(rowData.check0));
    if (rowData.hasBox2)
        item->setCheckState(2, checkState(rowData.check2));
    else if (item->data(2, Qt::CheckStateRole).isValid())
        item->setData(2, Qt::CheckStateRole, QVariant());
    item->setCheckState(3, checkState(rowData.check3));
    // The boxes of the ID and NU columns and the information symbol have no text of their own, and the
    // AddOn column's box is not named by its text: a screen reader says what each one is for.
    const QString name = rowData.text;
    item->setData(0, Qt::AccessibleTextRole, QStringLiteral("Install %1").arg(name));
    item->setData(1, Qt::AccessibleTextRole,
                  rowData.hasBox2 ? QStringLiteral("Information on %1").arg(name) : QString());
    item->setData(2, Qt::AccessibleTextRole,
                  rowData.hasBox2 ? QStringLiteral("Install %1 in the disabled folder").arg(name) : QString());
    item->setData(3, Qt::AccessibleTextRole, QStringLiteral("Never update %1").arg(name));
    const ListCellTagInfo tag = item->data(0, kTagRole).value<ListCellTagInfo>();
    if (tag.addon != rowData.tag.addon || tag.parentOffset != rowData.tag.parentOffset)
        item->setData(0, kTagRole, QVariant::fromValue(rowData.tag));
}

// Adds a block of rows at a flat position and hangs each one under its parent. A position outside
// the list is moved to the nearest end, so -3 inserts at 0.
void QtInstallerView::insertRows(qint32 position, const QList<InstallerList::Row>& rows) {
    SyncScope sync(m_syncing);
    position = qBound<qint32>(0, position, rowCount());
    // insertTopLevelItem() counts top-level items only, so the flat position has to be converted.
    // With rows A, A's child and B, inserting at 2 gives index 1, between A and B.
    qint32 topLevel = 0;
    for (qint32 i = 0; i < position; ++i) {
        if (!m_items.at(i)->parent())
            ++topLevel;
    }
    QList<InstallerListItem*> opened;
    for (qint32 i = 0; i < rows.size(); ++i) {
        const InstallerList::Row& rowData = rows.at(i);
        const qint32 flat = position + i;
        auto* item = new InstallerListItem;
        applyRow(item, rowData);
        // parentOffset is the distance back to the parent: a row at 7 with offset 3 belongs under
        // row 4, and 0 means top level. The parent may be part of the same block, because each
        // item enters m_items before the next row is handled.
        const qint32 parentRow = rowData.tag.parentOffset > 0 ? flat - rowData.tag.parentOffset : -1;
        if (parentRow >= 0 && parentRow < m_items.size())
            m_items.at(parentRow)->addChild(item);
        else
            installList->insertTopLevelItem(topLevel++, item);
        m_items.insert(flat, item);
        if (rowData.open)
            opened.append(item);
    }
    // Folders are opened only after the whole block is in the tree, when their children are
    // already below them.
    for (InstallerListItem* item : std::as_const(opened))
        item->setExpanded(true);
    reindex();
}

// The range has to cover a folder together with all its rows below. Deleting the folder's item
// deletes its children as well, and a child outside the range would stay in m_items as a dangling
// pointer.
void QtInstallerView::removeRows(qint32 position, qint32 count) {
    SyncScope sync(m_syncing);
    if (position < 0 || count <= 0 || position >= rowCount())
        return;
    // With 10 rows, position 8 and count 5, only the last 2 are removed.
    count = qMin(count, rowCount() - position);
    // Last first: an item's children go before the item itself.
    for (qint32 i = position + count - 1; i >= position; --i)
        delete m_items.at(i);
    // Until this line the range holds pointers to deleted items, so reindex(), which reads every
    // item, must come after it.
    m_items.remove(position, count);
    reindex();
}

// The row's tag is replaced too, so rowData must carry the current parentOffset.
void QtInstallerView::updateRow(qint32 row, const InstallerList::Row& rowData) {
    SyncScope sync(m_syncing);
    if (row < 0 || row >= rowCount())
        return;
    InstallerListItem* item = m_items.at(row);
    applyRow(item, rowData);
    if (item->isExpanded() != rowData.open)
        item->setExpanded(rowData.open);
}

void QtInstallerView::setRowOpen(qint32 row, bool open) {
    SyncScope sync(m_syncing);
    if (row >= 0 && row < rowCount())
        m_items.at(row)->setExpanded(open);
}

// Qt sorts the children of each parent among themselves, using the items' own operator<. The flat
// order is then rebuilt by walking the tree, each parent directly before its children.
void QtInstallerView::sortRows() {
    SyncScope sync(m_syncing);
    installList->sortItems(0, Qt::AscendingOrder);
    m_items.clear();
    // A lambda cannot name itself, so it is passed to itself for the recursion. The cast holds
    // because insertRows() adds nothing but InstallerListItem objects.
    auto collect = [this](auto& self, QTreeWidgetItem* item) -> void {
        m_items.append(static_cast<InstallerListItem*>(item));
        for (int i = 0; i < item->childCount(); ++i)
            self(self, item->child(i));
    };
    for (int i = 0; i < installList->topLevelItemCount(); ++i)
        collect(collect, installList->topLevelItem(i));
    reindex();
}

// Renumbers the items and recomputes their distance to the parent. One forward pass is enough
// because a parent precedes its children in m_items, so parent->row is already new when a child
// reads it. It opens no SyncScope of its own and relies on the caller's, as setData() emits
// itemChanged.
void QtInstallerView::reindex() {
    for (qint32 i = 0; i < m_items.size(); ++i) {
        InstallerListItem* item = m_items.at(i);
        item->row = i;
        ListCellTagInfo tag = item->data(0, kTagRole).value<ListCellTagInfo>();
        const auto* parent = static_cast<const InstallerListItem*>(item->parent());
        // A child at 7 whose parent is at 4 gets offset 3; a top-level item gets 0.
        const qint32 offset = parent ? i - parent->row : 0;
        if (tag.parentOffset != offset) {
            tag.parentOffset = offset;
            item->setData(0, kTagRole, QVariant::fromValue(tag));
        }
    }
}

// Any row outside the list, such as -1, clears both the selection and the current item.
void QtInstallerView::setSelectedRow(qint32 row) {
    SyncScope sync(m_syncing);
    if (row >= 0 && row < rowCount()) {
        installList->setCurrentItem(m_items.at(row));
    } else {
        installList->clearSelection();
        installList->setCurrentItem(nullptr);
    }
}

// Schedules a repaint, during which the delegate and the row colour function ask the logic again.
void QtInstallerView::redrawList() {
    installList->viewport()->update();
}

// The text is kept for the next tooltip event. A tooltip already on screen changes at once, and an
// empty text hides it.
void QtInstallerView::setHelpTag(const QString& text) {
    m_helpTag = text;
    if (text.isEmpty())
        QToolTip::hideText();
    else if (QToolTip::isVisible())
        QToolTip::showText(QCursor::pos(), text, installList->viewport());
}

// The deltas count single steps of the scroll bars, negative ones going up or left. setValue()
// keeps the result within the bar's range.
void QtInstallerView::scrollBy(qint32 deltaX, qint32 deltaY) {
    QScrollBar* vertical = installList->verticalScrollBar();
    vertical->setValue(vertical->value() + deltaY * vertical->singleStep());
    QScrollBar* horizontal = installList->horizontalScrollBar();
    horizontal->setValue(horizontal->value() + deltaX * horizontal->singleStep());
}

void QtInstallerView::showModal() {
    exec();
}

// done() emits finished, so the logic's Close() runs from within this call.
void QtInstallerView::closeWindow() {
    done(QDialog::Accepted);
}

// The type is tested before the cast, since only the list's own items have a row. The stored
// number counts only if m_items holds this very item there, which rules out a stale number while
// rows are being moved; a new item has -1 until reindex() runs.
qint32 QtInstallerView::rowOfItem(const QTreeWidgetItem* item) const {
    if (!item || item->type() != QTreeWidgetItem::UserType)
        return -1;
    const qint32 row = static_cast<const InstallerListItem*>(item)->row;
    return row >= 0 && row < rowCount() && m_items.at(row) == item ? row : -1;
}

// Whatever the column, the row is looked up through its cell in column 0.
qint32 QtInstallerView::rowOfIndex(const QModelIndex& index) const {
    return index.isValid() ? rowOfItem(installList->itemFromIndex(index.siblingAtColumn(0))) : -1;
}

QTreeWidgetItem* QtInstallerView::itemOfRow(qint32 row) const {
    return row >= 0 && row < rowCount() ? m_items.at(row) : nullptr;
}

// Takes over tooltips and wheel turns on the list. Returning true keeps the tree from handling
// them as well; without logic, the wheel is left to the tree's normal scrolling.
bool QtInstallerView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == installList->viewport()) {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            if (m_helpTag.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), m_helpTag, installList->viewport());
            return true;
        }
        if (event->type() == QEvent::Wheel && m_logic) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            // Whole notches only (120 eighths of a degree); a notch scrolls the platform's number of lines,
            // and turning the wheel away from the user scrolls up.
            m_wheelRest += wheel->angleDelta();
            // Fine wheels send less than a notch at a time, so the remainder is carried over. A
            // rest of 100 plus a turn of 50 makes 150: one notch, with 30 left. Division truncates
            // towards zero, so -150 likewise gives -1 and leaves -30. With 3 lines a notch, one
            // notch away from the user is passed on as -3.
            const QPoint notches(m_wheelRest.x() / 120, m_wheelRest.y() / 120);
            m_wheelRest -= notches * 120;
            const int lines = QApplication::wheelScrollLines();
            const QPoint position = wheel->position().toPoint();
            if (!notches.isNull())
                m_logic->installList_MouseWheel(position.x(), position.y(), -notches.x() * lines, -notches.y() * lines);
            wheel->accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
