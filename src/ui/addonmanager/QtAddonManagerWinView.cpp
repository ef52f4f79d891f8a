/*
 * Shows the addon manager's list and buttons and passes user input to the logic, which decides
 * what happens and calls back to change rows, selection, sorting and button states. The logic's
 * rows are a flat list with depths; here they become a tree, while m_items keeps the same flat
 * order so that a row number finds its item directly. Changes made on the logic's behalf run
 * inside a SyncScope, which keeps the tree's signals from being reported back as user actions.
 * Clicks and menu choices are postponed through later, since they may change the rows. Window
 * size, column widths and sorting are saved when the dialog finishes and restored by showModal.
 */
#include "ui/addonmanager/QtAddonManagerWinView.h"

#include <algorithm>

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QStyleOptionHeader>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/LumoraContext.h"
#include "platform/Platform.h"
#include "ui/ScreenFit.h"
#include "ui/addonmanager/AddonManagerItemDelegate.h"
#include "ui/addonmanager/AddonManagerListItem.h"
#include "ui/addonmanager/AddonManagerListbox.h"
#include "windows/addonmanager/AddonManagerWin.h"
#include "windows/addonmanager/ContrastColors.h"

namespace {

constexpr int kWidth = 527;
constexpr int kHeight = 508;
constexpr int kListFontSize = 10;

// Raises a flag for the length of a scope and then puts back the earlier value instead of false. A
// row operation called inside another therefore leaves the flag raised until the outer one ends.
// Copying is disabled because a copy would restore the flag a second time.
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

} // namespace

// Builds the whole window before any logic needs to be there: the handlers test m_logic when they
// run, not when they are connected. Column widths are set before sectionResized is connected, so
// this first sizing does not trigger fitNameColumn.
QtAddonManagerWinView::QtAddonManagerWinView(QWidget* parent)
    : QDialog(parent) {
    setModal(true);
    setWindowTitle(QStringLiteral("AddOn Manager"));

    addonlist = new AddonManagerListbox(this);
    addonlist->setObjectName(QStringLiteral("addonlist"));
    QFont listFont = addonlist->font();
    listFont.setPointSize(kListFontSize);
    addonlist->setFont(listFont);
    addonlist->setColumnCount(AddonManagerList::columnCount);
    addonlist->setAccessibleName(QStringLiteral("AddOns"));
    addonlist->setHeaderLabels({QStringLiteral("Addon"), QStringLiteral("Info"), QStringLiteral("Lumora"),
                                QStringLiteral("Blizzard"), QStringLiteral("Protected"), QStringLiteral("Disabled"),
                                QStringLiteral("Title"), QStringLiteral("Version"), QStringLiteral("Interface")});
    QHeaderView* header = addonlist->header();
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    header->setMinimumSectionSize(1);
    int listWidth = 0;
    int allColumnsWidth = 0;
    // The design's widths, wider where the heading would be clipped in the font at hand, with room for the
    // sort indicator that any heading may come to carry: what the style takes from a heading for its
    // margins and the indicator is measured on a wide one.
    QStyleOptionHeader sorted;
    sorted.initFrom(header);
    sorted.state |= QStyle::State_Horizontal;
    sorted.orientation = Qt::Horizontal;
    sorted.sortIndicator = QStyleOptionHeader::SortDown;
    sorted.rect = QRect(0, 0, 1000, header->sizeHint().height());
    // What the style keeps for margins and the indicator is the 1000 pixels minus the label area
    // it leaves. If that is 24 and a heading is 40 wide, the column needs 65 with the spare pixel,
    // and a smaller design width gives way to it.
    const int headingExtra = 1000 - header->style()->subElementRect(QStyle::SE_HeaderLabel, &sorted, header).width();
    for (int column = 0; column < AddonManagerList::columnCount; ++column) {
        const QString heading = addonlist->headerItem()->text(column);
        const int width =
            qMax(columnWidths[column], header->fontMetrics().horizontalAdvance(heading) + headingExtra + 1);
        addonlist->setColumnWidth(column, width);
        allColumnsWidth += width;
        // The design's six columns fit at the smallest size; the .toc's columns scroll in there.
        if (column <= AddonManagerWin::DisabledColumn)
            listWidth += width;
    }
    addonlist->setSelectionMode(QAbstractItemView::SingleSelection);
    // The tree may then measure one row and use its height for the others, which holds as long as
    // the rows really are equally high.
    addonlist->setUniformRowHeights(true);
    // A double click is reported to the logic instead; the tree's own reaction would also open or
    // close the folder.
    addonlist->setExpandsOnDoubleClick(false);
    // setItemDelegate does not take ownership, so the list is made the delegate's parent and
    // deletes it. The delegate holds a reference to this view, which outlives its child list.
    addonlist->setItemDelegate(new AddonManagerItemDelegate(*this, addonlist));
    // The stripe takes the colour of the row's first cell. An index without a logic row gives an
    // invalid colour.
    addonlist->setRowColor([this](const QModelIndex& index) {
        const qint32 row = rowOfIndex(index);
        return m_logic && m_logic->rows().isRow(row)
                   ? QColor::fromRgba(m_logic->addonlist_CellBackgroundPaint(row, 0).color)
                   : QColor();
    });
    // Wheel, tooltip and resize events of the scrolled area arrive at the viewport and not at the
    // list, so the filter has to sit there.
    addonlist->viewport()->installEventFilter(this);
    // The vertical scroll bar and both frame edges take width from the columns; without this
    // allowance the first six would not fit at the minimum size.
    const int listExtra = addonlist->verticalScrollBar()->sizeHint().width() + 2 * addonlist->frameWidth();
    listWidth += listExtra;
    addonlist->setMinimumSize(qMax(487, listWidth), 200);
    addonlist->setContextMenuPolicy(Qt::CustomContextMenu);
    // When another column changes, the name column takes up or gives back the difference. Its own
    // changes are left out, so fitNameColumn does not answer itself and a width dragged by the
    // user stays until the next fit.
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int) {
        if (column != AddonManagerWin::AddonColumn)
            fitNameColumn();
    });

    filter = new QLineEdit(this);
    filter->setObjectName(QStringLiteral("filter"));
    filter->setPlaceholderText(QStringLiteral("Filter by folder name or title (Ctrl+F)"));
    filter->setClearButtonEnabled(true);
    filter->installEventFilter(this);
    filter->setAccessibleName(QStringLiteral("Filter AddOns"));
    // The field's own clear button is a control of its own to a screen reader.
    for (QWidget* button : filter->findChildren<QWidget*>())
        button->setAccessibleName(QStringLiteral("Clear the filter"));
    counts = new QLabel(this);
    counts->setObjectName(QStringLiteral("counts"));
    counts->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    counts->setAccessibleName(QStringLiteral("AddOns shown"));
    connect(filter, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_logic)
            m_logic->filter_TextChanged(text);
    });
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        filter->setFocus(Qt::ShortcutFocusReason);
        filter->selectAll();
    });
    auto* remove = new QShortcut(QKeySequence::Delete, addonlist);
    // Works only while the list itself has the focus, so that Delete in the filter field still
    // edits the text there.
    remove->setContext(Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, [this] {
        if (m_logic)
            m_logic->addonlist_DeletePressed();
    });
    connect(addonlist, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        QTreeWidgetItem* item = addonlist->itemAt(position);
        // The menu key may give a position with no item under it; the current row is then the one
        // meant. If there is none either, rowOfItem gives -1 and no menu opens.
        if (!item)
            item = addonlist->currentItem();
        const qint32 row = rowOfItem(item);
        if (!m_logic || row < 0)
            return;
        // Selecting the row first lets the logic learn of the selection before it is asked for the
        // row's actions. It may also scroll the list, which is why the item's rectangle is taken
        // only afterwards.
        addonlist->setCurrentItem(item);
        QMenu* menu = contextMenuFor(row);
        const QRect itemRect = addonlist->visualItemRect(item);
        const QPoint at = addonlist->itemAt(position) == item ? position : itemRect.bottomLeft();
        // popup returns at once instead of waiting for a choice; the menu deletes itself when
        // closed, as contextMenuFor arranged.
        menu->popup(addonlist->viewport()->mapToGlobal(at));
    });

    auto makeButton = [this](const QString& name, const QString& caption, int width) {
        auto* widget = new QPushButton(caption, this);
        widget->setObjectName(name);
        // In a dialog a focused push button would otherwise become the default and take Enter;
        // here that role is kept for Done.
        widget->setAutoDefault(false);
        // The design's width is a lower limit, so a caption that needs more in the current font or
        // style is not clipped.
        widget->setMinimumWidth(qMax(width, widget->sizeHint().width()));
        return widget;
    };
    Install = makeButton(QStringLiteral("Install"), QStringLiteral("Install AddOn"), 140);
    Remove = makeButton(QStringLiteral("Remove"), QStringLiteral("Uninstall AddOn"), 140);
    checkall = makeButton(QStringLiteral("checkall"), QStringLiteral("Check All"), 140);
    uncheckall = makeButton(QStringLiteral("uncheckall"), QStringLiteral("Uncheck All"), 140);
    protection = makeButton(QStringLiteral("protection"), QStringLiteral("Protect Selection(s)"), 183);
    unprotect = makeButton(QStringLiteral("unprotect"), QStringLiteral("Unprotect Selection(s)"), 183);
    Protectall = makeButton(QStringLiteral("Protectall"), QStringLiteral("Protect All Non Lumora"), 183);
    UnprotectAll = makeButton(QStringLiteral("UnprotectAll"), QStringLiteral("Unprotect All Non Lumora"), 183);
    enableaddon = makeButton(QStringLiteral("enableaddon"), QStringLiteral("Enable AddOn(s)"), 140);
    disableaddon = makeButton(QStringLiteral("disableaddon"), QStringLiteral("Disable AddOn(s)"), 140);
    enableall = makeButton(QStringLiteral("enableall"), QStringLiteral("Enable All"), 140);
    disableall = makeButton(QStringLiteral("disableall"), QStringLiteral("Disable All"), 140);
    done = makeButton(QStringLiteral("done"), QStringLiteral("Done"), 140);
    done->setDefault(true);
    // As created: only these four and Done can be used before the logic sets the states.
    for (QPushButton* off :
         {Remove, protection, unprotect, Protectall, UnprotectAll, enableaddon, disableaddon, enableall, disableall})
        off->setEnabled(false);

    // The design's three columns of buttons below the list, 12 pixels apart, left, middle and right.
    auto* buttons = new QGridLayout;
    buttons->setHorizontalSpacing(12);
    buttons->setVerticalSpacing(12);
    const QList<QList<QPushButton*>> columns = {{Install, Remove, checkall, uncheckall},
                                                {protection, unprotect, Protectall, UnprotectAll},
                                                {enableaddon, disableaddon, enableall, disableall, done}};
    for (int column = 0; column < columns.size(); ++column) {
        // Buttons go into grid columns 0, 2 and 4. The empty columns 1 and 3 between them stretch,
        // which keeps the outer groups at the edges and the middle one between them as the window
        // widens.
        for (int row = 0; row < columns.at(column).size(); ++row)
            buttons->addWidget(columns.at(column).at(row), row, column * 2);
    }
    buttons->setColumnStretch(1, 1);
    buttons->setColumnStretch(3, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 14, 20, 14);
    layout->setSpacing(14);
    auto* filterRow = new QHBoxLayout;
    filterRow->setSpacing(12);
    filterRow->addWidget(filter, 1);
    filterRow->addWidget(counts);
    layout->addLayout(filterRow);
    layout->addWidget(addonlist, 1);
    layout->addLayout(buttons);
    setMinimumSize(layout->minimumSize());
    // Wide enough at first for every column, within the screen; smaller sizes scroll the .toc's columns.
    const int margins = layout->contentsMargins().left() + layout->contentsMargins().right();
    ScreenFit::resizeWithin(
        this, QSize(std::max({kWidth, layout->minimumSize().width(), allColumnsWidth + listExtra + margins}),
                    qMax(kHeight, layout->minimumSize().height())));

    // Pairs each button with the logic method it runs, so one loop makes the connections. Done is
    // connected separately because it must close the window even when no logic is attached.
    const std::pair<QPushButton*, void (AddonManagerWin::*)()> actions[] = {
        {Install, &AddonManagerWin::Install_Action},         {Remove, &AddonManagerWin::Remove_Action},
        {checkall, &AddonManagerWin::checkall_Action},       {uncheckall, &AddonManagerWin::uncheckall_Action},
        {protection, &AddonManagerWin::protection_Action},   {unprotect, &AddonManagerWin::unprotect_Action},
        {Protectall, &AddonManagerWin::Protectall_Action},   {UnprotectAll, &AddonManagerWin::UnprotectAll_Action},
        {enableaddon, &AddonManagerWin::enableaddon_Action}, {disableaddon, &AddonManagerWin::disableaddon_Action},
        {enableall, &AddonManagerWin::enableall_Action},     {disableall, &AddonManagerWin::disableall_Action},
    };
    for (const auto& [control, action] : actions) {
        // The method pointer is copied into the lambda by name, since the lambda outlives the loop
        // and a structured binding cannot be captured directly in every language version.
        connect(control, &QPushButton::clicked, this, [this, action = action] {
            if (m_logic)
                (m_logic->*action)();
        });
    }
    connect(done, &QPushButton::clicked, this, [this] {
        if (m_logic)
            m_logic->done_Action();
        else
            closeWindow();
    });

    // itemChanged is raised for text and other item data as well as for the check box. Only the
    // first column carries a box, and changes made by applyRow are kept out by m_syncing, so what
    // remains is the user's tick.
    connect(addonlist, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (m_syncing || !m_logic || column != AddonManagerWin::AddonColumn)
            return;
        m_logic->addonlist_CellAction(rowOfItem(item), column, item->checkState(column) == Qt::Checked);
    });
    connect(addonlist, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (!m_syncing && m_logic)
            m_logic->addonlist_ExpandRow(rowOfItem(item));
    });
    connect(addonlist, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (!m_syncing && m_logic)
            m_logic->addonlist_CollapseRow(rowOfItem(item));
    });
    connect(addonlist, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (m_syncing || !m_logic)
            return;
        const QList<QTreeWidgetItem*> selected = addonlist->selectedItems();
        // -1 tells the logic that nothing is selected.
        m_logic->addonlist_Change(selected.isEmpty() ? -1 : rowOfItem(selected.first()));
    });
    connect(addonlist, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
        // Postponed, so that if the logic removes rows in answer, their items are not deleted
        // while the tree is still handling the click.
        later(item, [this, column](qint32 row) { m_logic->addonlist_CellClick(row, column); });
    });
    connect(addonlist, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { later(item, [this](qint32) { m_logic->addonlist_DoubleClick(); }); });
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
        if (m_logic)
            m_logic->addonlist_HeaderPressed(column);
    });
    connect(addonlist, &HoverListbox::MouseMove, this, [this](int, int) {
        if (m_logic)
            m_logic->addonlist_MouseMove(addonlist->HoverRow());
    });
    connect(addonlist, &HoverListbox::MouseExit, this, [this] {
        if (m_logic)
            m_logic->addonlist_MouseMove(-1);
    });
    // The layout is saved first because saveLayout reads the sorting from the logic, which is told
    // to close only afterwards. finished comes for acceptance and rejection alike, so Escape saves
    // the layout too.
    connect(this, &QDialog::finished, this, [this](int) {
        saveLayout();
        if (m_logic)
            m_logic->Close();
    });
    passPalette();
    setTabOrder(filter, addonlist);
}

// The logic needs the list's colours to choose its own, so they are passed as soon as it is
// attached.
void QtAddonManagerWinView::attach(AddonManagerWin* logic) {
    m_logic = logic;
    passPalette();
}

// Hands the list's colours to the logic and repaints, because the cells take their colours from
// the logic when drawn. The Active group is read throughout, so the colours do not depend on
// whether the window has the focus. In a light palette base and alternateBase keep the defaults of
// ListPalette.
void QtAddonManagerWinView::passPalette() {
    if (!m_logic || !addonlist)
        return;
    const QPalette palette = addonlist->palette();
    AddonManagerWin::ListPalette colors;
    const quint32 base = palette.color(QPalette::Active, QPalette::Base).rgba();
    // A light palette keeps the design's stripes; a dark one stripes with its own colours.
    if (ContrastColors::isDark(base)) {
        colors.base = base;
        colors.alternateBase = palette.color(QPalette::Active, QPalette::AlternateBase).rgba();
    }
    colors.text = palette.color(QPalette::Active, QPalette::Text).rgba();
    colors.highlight = palette.color(QPalette::Active, QPalette::Highlight).rgba();
    colors.highlightedText = palette.color(QPalette::Active, QPalette::HighlightedText).rgba();
    m_logic->setListPalette(colors);
    addonlist->viewport()->update();
}

void QtAddonManagerWinView::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Follows a change of theme or colours while the window is open.
    if (event->type() == QEvent::PaletteChange)
        passPalette();
}

// Makes a menu from the actions the logic offers for the row. The entries hold the item rather
// than the row number, and later looks up the current row when one is chosen. Without a logic the
// menu is empty.
QMenu* QtAddonManagerWinView::contextMenuFor(qint32 row) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("rowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (!m_logic)
        return menu;
    const QTreeWidgetItem* item = itemOfRow(row);
    for (const AddonManagerWin::RowAction action : m_logic->rowActions(row)) {
        QAction* entry = menu->addAction(AddonManagerWin::rowActionCaption(action));
        if (action == AddonManagerWin::RowAction::Uninstall)
            entry->setShortcut(QKeySequence::Delete);
        connect(entry, &QAction::triggered, this, [this, item, action] {
            later(item, [this, action](qint32 r) { m_logic->addonlist_RowAction(r, action); });
        });
    }
    return menu;
}

// Gives the name column whatever width the other visible columns leave. With a viewport of 600 and
// 400 taken, it gets 200; if less than its design width is left, it keeps that width and the list
// scrolls sideways. m_fitting stops a nested call while the width is being set.
void QtAddonManagerWinView::fitNameColumn() {
    if (m_fitting)
        return;
    m_fitting = true;
    int others = 0;
    for (int column = 1; column < AddonManagerList::columnCount; ++column)
        others += addonlist->isColumnHidden(column) ? 0 : addonlist->columnWidth(column);
    const int room = addonlist->viewport()->width() - others;
    addonlist->setColumnWidth(AddonManagerWin::AddonColumn, qMax(columnWidths[0], room));
    m_fitting = false;
}

QString QtAddonManagerWinView::layoutFile() {
    return LumoraContext::current().platform.preferencesFolder() + QStringLiteral("/AddOn Manager.ini");
}

void QtAddonManagerWinView::saveLayout() const {
    QSettings settings(layoutFile(), QSettings::IniFormat);
    settings.beginGroup(QString::fromLatin1(settingsGroup));
    settings.setValue(QStringLiteral("size"), size());
    QList<QVariant> widths;
    for (int column = 0; column < AddonManagerList::columnCount; ++column)
        widths.append(addonlist->columnWidth(column));
    settings.setValue(QStringLiteral("columnWidths"), widths);
    // Sorting belongs to the logic; without one, the values saved earlier stay in the file.
    if (m_logic) {
        settings.setValue(QStringLiteral("sortColumn"), m_logic->sortColumn());
        settings.setValue(QStringLiteral("sortAscending"), m_logic->sortAscending());
    }
}

void QtAddonManagerWinView::restoreLayout() {
    QSettings settings(layoutFile(), QSettings::IniFormat);
    settings.beginGroup(QString::fromLatin1(settingsGroup));
    const QSize saved = settings.value(QStringLiteral("size")).toSize();
    // A missing entry reads as an invalid size, and the size chosen by the constructor stays. A
    // saved size below the present minimum is raised to it.
    if (saved.isValid())
        resize(saved.expandedTo(minimumSize()));
    const QList<QVariant> widths = settings.value(QStringLiteral("columnWidths")).toList();
    // The name column is fitted to the room left; the others come back as the user left them, never
    // narrower than their headings allow.
    for (int column = 1; column < AddonManagerList::columnCount && column < widths.size(); ++column) {
        const int width = widths.at(column).toInt();
        if (width > 0)
            addonlist->setColumnWidth(column, qMax(width, addonlist->header()->minimumSectionSize()));
    }
    const int sortColumn = settings.value(QStringLiteral("sortColumn"), -1).toInt();
    // Saved sorting is applied only when the logic has none yet, so sorting already chosen is not
    // overridden. The -1 for a missing entry and columns out of range are passed over.
    if (m_logic && sortColumn >= 0 && sortColumn < AddonManagerList::columnCount && m_logic->sortColumn() < 0) {
        m_logic->addonlist_HeaderPressed(sortColumn);
        // The sorting is restored by pressing the heading as a user would, so a saved descending
        // order takes a second press on the same column.
        if (!settings.value(QStringLiteral("sortAscending"), true).toBool())
            m_logic->addonlist_HeaderPressed(sortColumn);
    }
    // Needed even when no width above changed, since sectionResized is then not raised.
    fitNameColumn();
}

QtAddonManagerWinView::~QtAddonManagerWinView() = default;

// A value outside the enumeration gives nullptr, which setControlEnabled tests for.
QPushButton* QtAddonManagerWinView::button(Control control) const {
    switch (control) {
    case Control::Install:
        return Install;
    case Control::Remove:
        return Remove;
    case Control::checkall:
        return checkall;
    case Control::uncheckall:
        return uncheckall;
    case Control::protection:
        return protection;
    case Control::unprotect:
        return unprotect;
    case Control::Protectall:
        return Protectall;
    case Control::UnprotectAll:
        return UnprotectAll;
    case Control::enableaddon:
        return enableaddon;
    case Control::disableaddon:
        return disableaddon;
    case Control::enableall:
        return enableall;
    case Control::disableall:
        return disableall;
    case Control::done:
        return done;
    }
    return nullptr;
}

void QtAddonManagerWinView::setControlEnabled(Control control, bool enabled) {
    if (QPushButton* b = button(control))
        b->setEnabled(enabled);
}

// Runs work from the event loop, after the current signal has been handled, with the row the addon
// has by then. If row 5 is clicked and two rows above it vanish first, work gets 3; if the addon
// itself is gone, work does not run. It compares the logic's items because the tree's items may
// have been replaced meanwhile. With this as the timer's context, the call is dropped if the view
// is destroyed.
void QtAddonManagerWinView::later(const QTreeWidgetItem* item, const std::function<void(qint32)>& work) {
    if (!m_logic)
        return;
    const qint32 row = rowOfItem(item);
    if (!m_logic->rows().isRow(row))
        return;
    // The row is found again by its item: the list may have changed before the work runs.
    const AddOnItemPtr clicked = m_logic->rows().row(row).item;
    QTimer::singleShot(0, this, [this, clicked, work] {
        if (!m_logic)
            return;
        const AddonManagerList& rows = m_logic->rows();
        for (qint32 r = 0; r < rows.rowCount(); ++r) {
            if (rows.row(r).item == clicked) {
                work(r);
                return;
            }
        }
    });
}

void QtAddonManagerWinView::clearRows() {
    SyncScope sync(m_syncing);
    // clear deletes the items, so the pointers in m_items are invalid from here and must be
    // dropped before anything uses them.
    addonlist->clear();
    m_items.clear();
}

// Copies a logic row into its tree item, for new and existing rows alike. Texts and the box are
// written only when they differ, which spares the tree needless change signals. The row must hold
// a cell for each column, and a caller with an item already in the tree needs a SyncScope, or a
// changed box would be reported as the user's tick.
void QtAddonManagerWinView::applyRow(AddonManagerListItem* item, const AddonManagerList::Row& rowData) {
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setChildIndicatorPolicy(rowData.folder ? QTreeWidgetItem::ShowIndicator
                                                 : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    for (int column = 0; column < AddonManagerList::columnCount; ++column) {
        if (item->text(column) != rowData.cells.at(column))
            item->setText(column, rowData.cells.at(column));
    }
    const Qt::CheckState state = rowData.checked ? Qt::Checked : Qt::Unchecked;
    // A new item has no check state stored, yet checkState already answers Unchecked. Without the
    // validity test an unchecked new row would never get its box.
    if (!item->data(0, Qt::CheckStateRole).isValid() || item->checkState(0) != state)
        item->setCheckState(0, state);
    // insertRows reads this depth later to find parents, so it has to follow the logic's row.
    item->depth = rowData.depth();
    // What a screen reader says of each cell: the row's box by the addon it selects, the information
    // symbol by what it tells of, and each status as its column and value ("Protected: yes"). The .toc's
    // title, version and interface (the columns after "Disabled") are read as they are written.
    const QString name = rowData.cells.at(0);
    item->setData(0, Qt::AccessibleTextRole, QStringLiteral("Select %1").arg(name));
    item->setData(1, Qt::AccessibleTextRole, QStringLiteral("Information on %1").arg(name));
    constexpr int kLastStatusColumn = 5;
    for (int column = 2; column < AddonManagerList::columnCount; ++column) {
        QString value = rowData.cells.at(column);
        if (column <= kLastStatusColumn)
            value = value.toLower();
        const QString header = addonlist->headerItem()->text(column);
        // An empty cell is read as the heading alone, without a trailing colon.
        item->setData(column, Qt::AccessibleTextRole, value.isEmpty() ? header : header + QStringLiteral(": ") + value);
    }
}

// Adds consecutive logic rows at a flat position and works out their places in the tree. With old
// depths 0, 1, 0 and new rows of depths 1 and 0 at position 2, the first becomes a child of row 0
// and the second a top-level item at index 1, before the old row 2. A position outside the list is
// moved to its nearest end.
void QtAddonManagerWinView::insertRows(qint32 position, const QList<AddonManagerList::Row>& rows) {
    SyncScope sync(m_syncing);
    position = qBound<qint32>(0, position, rowCount());
    // A new row's parent is the nearest row above it of a smaller depth, an old one or a new one.
    QList<AddonManagerListItem*> lastAtDepth;
    qint32 topLevel = 0;
    for (qint32 i = 0; i < position; ++i) {
        AddonManagerListItem* above = m_items.at(i);
        if (above->depth == 0)
            ++topLevel;
        // Cutting the list to this depth forgets deeper rows of a finished branch, so a later row
        // cannot be attached to them.
        lastAtDepth.resize(above->depth + 1);
        lastAtDepth[above->depth] = above;
    }
    QList<QTreeWidgetItem*> newTopLevel;
    QList<AddonManagerListItem*> created;
    created.reserve(rows.size());
    for (const AddonManagerList::Row& rowData : rows) {
        auto* item = new AddonManagerListItem;
        applyRow(item, rowData);
        const qint32 depth = item->depth;
        // A row of depth 0, or one with no row recorded at the depth above, has no parent and goes
        // to the top level.
        AddonManagerListItem* parent = depth > 0 && lastAtDepth.size() >= depth ? lastAtDepth.at(depth - 1) : nullptr;
        if (parent)
            parent->addChild(item);
        else
            newTopLevel.append(item);
        lastAtDepth.resize(depth + 1);
        lastAtDepth[depth] = item;
        created.append(item);
    }
    addonlist->insertTopLevelItems(topLevel, newTopLevel);
    // Opens a gap of the right size in one step and then fills it, instead of shifting the later
    // pointers once for each new row.
    m_items.insert(position, created.size(), nullptr);
    std::copy(created.cbegin(), created.cend(), m_items.begin() + position);
    reindex(position);
    // Expansion comes last because setExpanded has an effect only on items that are already in a
    // tree.
    for (qint32 i = 0; i < rows.size(); ++i) {
        if (rows.at(i).open)
            created.at(i)->setExpanded(true);
    }
}

// Removes a run of flat rows; a count reaching past the end is cut, so position 3 and count 5 in a
// list of 4 removes one row. A parent's descendants must lie in the same run, because deleting an
// item also deletes its children and would leave their pointers behind in m_items.
void QtAddonManagerWinView::removeRows(qint32 position, qint32 count) {
    SyncScope sync(m_syncing);
    if (position < 0 || count <= 0 || position >= rowCount())
        return;
    count = qMin(count, rowCount() - position);
    // Last first: an item's children go before the item itself.
    for (qint32 i = position + count - 1; i >= position; --i)
        delete m_items.at(i);
    m_items.remove(position, count);
    reindex(position);
}

// Restores the rule that each item's row equals its index in m_items. rowOfItem depends on it, so
// it must follow each insertion or removal, from the first position that moved.
void QtAddonManagerWinView::reindex(qint32 from) {
    for (qint32 i = from; i < m_items.size(); ++i)
        m_items.at(i)->row = i;
}

void QtAddonManagerWinView::updateRow(qint32 row, const AddonManagerList::Row& rowData) {
    SyncScope sync(m_syncing);
    if (row < 0 || row >= rowCount())
        return;
    applyRow(m_items.at(row), rowData);
    // Colours and marks come from the logic and not from the item's data, so a change in them
    // alone would not make the tree repaint.
    addonlist->viewport()->update();
}

void QtAddonManagerWinView::setRowOpen(qint32 row, bool open) {
    SyncScope sync(m_syncing);
    if (row >= 0 && row < rowCount() && m_items.at(row)->isExpanded() != open)
        m_items.at(row)->setExpanded(open);
}

// Selects a row for the logic without reporting it back. A row out of range, such as -1, clears
// both the selection and the current item, so the context menu has no row to fall back on.
void QtAddonManagerWinView::setSelectedRow(qint32 row) {
    SyncScope sync(m_syncing);
    if (row >= 0 && row < rowCount()) {
        addonlist->setCurrentItem(m_items.at(row));
    } else {
        addonlist->clearSelection();
        addonlist->setCurrentItem(nullptr);
    }
}

// Only draws the arrow: the tree's own sorting is not switched on here, and the order of the rows
// comes from the logic. A negative column hides it.
void QtAddonManagerWinView::setSortIndicator(qint32 column, bool ascending) {
    QHeaderView* header = addonlist->header();
    header->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        header->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void QtAddonManagerWinView::setRowsShown(const QList<bool>& shown) {
    SyncScope sync(m_syncing);
    for (qint32 r = 0; r < rowCount() && r < shown.size(); ++r) {
        // Equal values mean the item is in the wrong state, since one says hidden and the other
        // shown. Rows beyond the end of the list keep their state.
        if (m_items.at(r)->isHidden() == shown.at(r))
            m_items.at(r)->setHidden(!shown.at(r));
    }
}

void QtAddonManagerWinView::setCountsText(const QString& text) {
    counts->setText(text);
}

void QtAddonManagerWinView::setHelpTag(const QString& text) {
    m_helpTag = text;
    // The text is kept for the next tooltip event. A tip already on screen is replaced or hidden
    // at once, so it does not go on describing the cell the pointer has left.
    if (text.isEmpty())
        QToolTip::hideText();
    else if (QToolTip::isVisible())
        QToolTip::showText(QCursor::pos(), text, addonlist->viewport());
}

QPoint QtAddonManagerWinView::scrollPosition() const {
    return QPoint(addonlist->horizontalScrollBar()->value(), addonlist->verticalScrollBar()->value());
}

void QtAddonManagerWinView::setScrollPosition(const QPoint& position) {
    // The scroll bars clamp the values to their range, so a position saved before rows were
    // removed ends at the nearest one possible.
    addonlist->horizontalScrollBar()->setValue(position.x());
    addonlist->verticalScrollBar()->setValue(position.y());
}

void QtAddonManagerWinView::showModal() {
    // Each opening starts unfiltered, as the logic does.
    filter->clear();
    restoreLayout();
    exec();
}

void QtAddonManagerWinView::closeWindow() {
    // The class name is required: the Done button is a member called done and hides the inherited
    // method here.
    QDialog::done(QDialog::Accepted);
}

// The type is tested before the cast because only AddonManagerListItem has a row. The stored
// number counts only if m_items holds this very item there, so an item that is not listed gives
// -1.
qint32 QtAddonManagerWinView::rowOfItem(const QTreeWidgetItem* item) const {
    if (!item || item->type() != AddonManagerListItem::itemType)
        return -1;
    const qint32 row = static_cast<const AddonManagerListItem*>(item)->row;
    return row >= 0 && row < rowCount() && m_items.at(row) == item ? row : -1;
}

// Any cell of a row gives the same answer, because the index is first moved to the first column.
qint32 QtAddonManagerWinView::rowOfIndex(const QModelIndex& index) const {
    return index.isValid() ? rowOfItem(addonlist->itemFromIndex(index.siblingAtColumn(0))) : -1;
}

QTreeWidgetItem* QtAddonManagerWinView::itemOfRow(qint32 row) const {
    return row >= 0 && row < rowCount() ? m_items.at(row) : nullptr;
}

bool QtAddonManagerWinView::eventFilter(QObject* watched, QEvent* event) {
    // Escape in a filter that holds text clears it; in an empty one it closes the window as elsewhere.
    if (watched == filter && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !filter->text().isEmpty()) {
        filter->clear();
        event->accept();
        return true;
    }
    // Qt asks with ShortcutOverride before it treats a key as a shortcut. Accepting it makes
    // Escape arrive as the ordinary key press handled above.
    if (watched == filter && event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !filter->text().isEmpty()) {
        event->accept();
        return true;
    }
    if (watched == addonlist->viewport() && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, [this] { fitNameColumn(); });
    if (watched == addonlist->viewport()) {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            if (m_helpTag.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), m_helpTag, addonlist->viewport());
            // Handled in both cases, so the tree does not show a tip of its own.
            return true;
        }
        if (event->type() == QEvent::Wheel && m_logic) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            // Whole notches only (120 eighths of a degree); a notch scrolls the platform's number of lines,
            // and turning the wheel away from the user scrolls up.
            m_wheelRest += wheel->angleDelta();
            // Fine wheels send parts of a notch, which add up in m_wheelRest: 60 gives no notch
            // and keeps 60, and another 60 gives one and leaves 0. Division rounds towards zero,
            // so -150 gives -1 and keeps -30.
            const QPoint notches(m_wheelRest.x() / 120, m_wheelRest.y() / 120);
            m_wheelRest -= notches * 120;
            const int lines = QApplication::wheelScrollLines();
            if (!notches.isNull())
                m_logic->addonlist_MouseWheel(-notches.x() * lines * addonlist->horizontalScrollBar()->singleStep(),
                                              -notches.y() * lines * addonlist->verticalScrollBar()->singleStep());
            wheel->accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
