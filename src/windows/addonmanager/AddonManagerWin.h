#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include "addons/AddOnItem.h"
#include "addons/AddOnTOC.h"
#include "addons/AddOnTree.h"
#include "core/LumoraContext.h"
#include "core/RelativeNames.h"
#include "platform/FileItem.h"
#include "windows/addonmanager/AddonManagerList.h"
#include "windows/addonmanager/AddonManagerWinView.h"

class UnifiedNoPatch;
class ViewFactory;

/// The addon manager window: shown modally from the main window, it lists every addon of
/// Interface\AddOns and Interface\DisabledAddOns as a tree (an addon's files and folders once its row is
/// opened) with whether it belongs to the compilation, is one of the game maker's, is protected from
/// updates and is disabled. Its buttons and the Protected and Disabled cells enable, disable, protect,
/// unprotect, uninstall (into the trash) and install addons; every action changes the disk and then
/// rebuilds the tree and the list from it (RebuildList), keeping checked rows, open rows and the sort.
///
///     std::unique_ptr<AddonManagerWinView> view = views.createAddonManagerView();
///     AddonManagerWin manager(*view, views);
///     manager.showModal();
///
/// Names found on disk reach the disk again only as single components (FileItem::child), so no name can
/// lead outside the two addon folders; links are never opened as folders, and everything removed goes to
/// the trash.
class AddonManagerWin {
public:
    using Control = AddonManagerWinView::Control;
    using Dictionary = AddOnTree::Dictionary;
    using Row = AddonManagerList::Row;

    /// The value of the context's programState while the window is open.
    static constexpr qint32 programState = 4;

    /// The list's columns.
    enum Column {
        AddonColumn = 0,
        InfoColumn = 1,
        LumoraColumn = 2,
        BlizzardColumn = 3,
        ProtectedColumn = 4,
        DisabledColumn = 5,
        TitleColumn = 6,
        VersionColumn = 7,
        InterfaceColumn = 8
    };

    /// The background of one cell: its colour (0xAARRGGBB); in the Info cell of an addon row also the
    /// information icon at x = max(0, (cell width - 18) / 2), y = 0. A painted cell gets no highlight.
    struct CellBackground {
        quint32 color = 0xFFFFFFFFu;
        bool drawInfo = false;
        bool painted = false;
    };
    /// A shape drawn before a cell's text, so that its state reads without its colour: a tick for "Yes", a
    /// cross for "No", a warning sign before the name of an addon whose required addon is not there.
    enum class Mark { None, Yes, No, Warning };
    /// The text of one cell: its colour (0xAARRGGBB), weight, slant and mark.
    struct CellText {
        quint32 color = 0xFF000000u;
        bool bold = false;
        bool italic = false;
        Mark mark = Mark::None;
    };
    /// The list's colours as the window's palette gives them (0xAARRGGBB); the defaults are the light
    /// design's. A highlight of 0 stands for the context's selectedColor.
    struct ListPalette {
        quint32 base = 0xFFFFFFFFu;
        quint32 alternateBase = 0xFFEDF3FEu;
        quint32 text = 0xFF000000u;
        quint32 highlight = 0;
        quint32 highlightedText = 0xFFFFFFFFu;
    };
    /// What the context menu of a row offers.
    enum class RowAction { Info, Enable, Disable, Protect, Unprotect, Uninstall };

    static constexpr quint32 evenRowColor = 0xFFEDF3FEu; // RGB(237, 243, 254)
    static constexpr quint32 oddRowColor = 0xFFFFFFFFu;
    static constexpr quint32 plainTextColor = 0xFF000000u;
    /// The hues of "Yes", "No" and of a missing requirement; each is darkened or lightened as far as its
    /// row's background needs for a contrast of 4.5:1 (ContrastColors).
    static constexpr quint32 yesColor = 0xFF00FF00u; // RGB(0, 255, 0)
    static constexpr quint32 noColor = 0xFFFF0000u;  // RGB(255, 0, 0)
    static constexpr quint32 missingColor = 0xFFFF0000u;

    static const QString bothFoldersSuffix; // " (AddOn Folder)"
    /// After the name of an addon that is protected from updates but in neither addon folder.
    static const QString missingSuffix; // " (missing)"
    /// The button of the question about disabled requirements that enables only the addon asked for.
    static const QString enableOnlyCaption; // "Don't Enable Them"
    /// An addon row that stands for a protection entry whose addon is in neither addon folder: it can be
    /// unprotected, and nothing else is done with it.
    static bool isMissing(const AddOnItem& item);

    AddonManagerWin(AddonManagerWinView& view, ViewFactory& views);
    ~AddonManagerWin();
    AddonManagerWin(const AddonManagerWin&) = delete;
    AddonManagerWin& operator=(const AddonManagerWin&) = delete;

    /// Opens the window (builds the tree), shows it modally and returns when it has been closed.
    void showModal();
    /// Closes the window as its close box does; for the handler of unhandled errors.
    void closeWindow();
    bool isOpen() const { return m_open; }

    /// Window events.
    void Open();
    void Close();

    // ---- The window's operations

    void BuildAddOnList();
    /// Inserts one row per item at the position, in the dictionary's order (at the end when position is
    /// -1); checked items are checked and counted again. Answers the row after the last one inserted.
    qint32 PopulateAddOnList(const Dictionary& dictionary, qint32 position = -1);
    void RebuildList();
    void SetButtonStates();
    /// Over the addons outside the compilation: -1 when none is protected, 1 when all are, 0 otherwise.
    qint32 CheckAllProtected() const;
    /// Over all addons: -1 when none is enabled, 1 when none is disabled, 0 otherwise.
    qint32 CheckAllDisabled() const;
    /// Counts the row in or out after its check box changed.
    void HandleCellClick(qint32 row, AddOnItem& item);
    static void ClearFileFolder(Dictionary& dictionary);
    static void RemoveNilFileFolder(Dictionary& dictionary);

    // ---- Events of the list addonlist; rows are positions in rows()

    /// The user toggled the check box of a cell; checked is its new state.
    void addonlist_CellAction(qint32 row, qint32 column, bool checked);
    /// A click on a cell (the Info, Protected and Disabled cells act).
    void addonlist_CellClick(qint32 row, qint32 column);
    void addonlist_ExpandRow(qint32 row);
    void addonlist_CollapseRow(qint32 row);
    /// The list's selected row changed (-1: none).
    void addonlist_Change(qint32 selectedRow);
    void addonlist_DoubleClick();
    /// Answers true: the list scrolls by the deltas (in the list's steps).
    bool addonlist_MouseWheel(qint32 deltaX, qint32 deltaY);
    /// The hover row changed (HoverListbox::HoverRow, -1 for none).
    void addonlist_MouseMove(qint32 hoverRow);
    /// A click on a column's heading: sorts by it, the other way round when it is the sorted column.
    void addonlist_HeaderPressed(qint32 column);
    CellBackground addonlist_CellBackgroundPaint(qint32 row, qint32 column) const;
    CellText addonlist_CellTextPaint(qint32 row, qint32 column) const;
    /// The background a row's text is drawn on: the highlight for the selected row, else its stripe.
    quint32 rowBackground(qint32 row) const;
    void setListPalette(const ListPalette& palette) { m_palette = palette; }
    const ListPalette& listPalette() const { return m_palette; }

    /// The filter field's text changed: only the addons whose folder name or title holds it (case ignored)
    /// stay in sight, with their open rows.
    void filter_TextChanged(const QString& text);
    QString filterText() const { return m_filter; }
    bool isRowShown(qint32 row) const;
    /// The addons (top-level rows) listed, and those the filter leaves in sight.
    qint32 addOnCount() const;
    qint32 shownAddOnCount() const;
    /// "N AddOns", or "N of M shown" while filtering.
    QString countsText() const;

    /// The actions of the row's context menu that apply to it, in the menu's order.
    QList<RowAction> rowActions(qint32 row) const;
    static QString rowActionCaption(RowAction action);
    void addonlist_RowAction(qint32 row, RowAction action);
    /// The Delete key: uninstalls the checked addons, or the selected one when none is checked, after asking.
    void addonlist_DeletePressed();
    /// The start folder of the Install chooser: the user's Downloads folder when there is one, else home.
    static QString installStartFolder();

    // ---- The buttons

    void Install_Action();
    void Remove_Action();
    void checkall_Action();
    void uncheckall_Action();
    void protection_Action();
    void unprotect_Action();
    void Protectall_Action();
    void UnprotectAll_Action();
    void enableaddon_Action();
    void disableaddon_Action();
    void enableall_Action();
    void disableall_Action();
    void done_Action();

    // ---- The actions' operations

    void HandleDisableClick(qint32 row, qint32 column, const AddOnItemPtr& item);
    void HandleProtectClick(qint32 row, qint32 column, const AddOnItemPtr& item);
    /// For an addon in both folders: asks which copy goes; true when the action is over (the disabled copy
    /// went to the trash, or the trash refused it), false to go on with the copy in Interface\AddOns.
    bool HandleWhichToRemove(const AddOnItemPtr& item);
    /// Asks whether an addon others depend on is to be removed; true to go on.
    bool HandleDependencyRemove(const AddOnItemPtr& item);
    /// True when the record requires an addon that is not known (in neither folder); appends the names.
    static bool MissingRequired(const AddOnTOC& record, QString& missing);
    /// Moves the addons that the dependency rules marked disabled into Interface\DisabledAddOns.
    void MoveDependants();
    /// Removes from the registry every protected entry below the folder.
    static void FindNoPatchFiles(const FileItem& folder, UnifiedNoPatch& registry);
    /// Registers the protection markers found in an installed addon's folder (depth 0) and below it.
    static void AddNoPatchFiles(const FileItem& folder, UnifiedNoPatch& registry, qint32 depth);
    /// The disabled addons the addon requires, directly or through other disabled ones, in the order found.
    QList<AddOnItemPtr> disabledRequirements(const AddOnItem& item) const;
    /// The name an item is protected under: its plain name for an addon, its relative name below.
    static QString registryKey(const AddOnItem& item);

    // ---- State, for the view and the callers

    const AddonManagerList& rows() const { return m_list; }
    /// The row whose item is the addon of that name at the top level, or -1. The exactly spelled addon
    /// wins; a name that matches several addons differing only in case but none exactly answers -1.
    qint32 rowOfAddOn(const QString& name) const;
    /// The names of the top-level addons that differ from the name only in case, or equal it.
    QStringList addOnsNamedLike(const QString& name) const;
    /// The addon of exactly that name, or else the only one differing from it only in case; nullptr when
    /// there is none or several.
    AddOnItemPtr addOnNamed(const QString& name) const;
    /// The .toc record the game reads for the addon in its flavour; nullptr when the addon does not load.
    AddOnTOCPtr recordOf(const AddOnItem& item) const;
    /// True when the game loads the addon in its flavour: it has a .toc for it, or a plain one.
    bool loads(const AddOnItem& item) const { return recordOf(item) != nullptr; }
    /// The addons the addon requires that are not there for the game (not installed, or not loading in
    /// its flavour), and those that are disabled.
    QStringList requiredNotFound(const AddOnItem& item) const;
    QStringList requiredDisabled(const AddOnItem& item) const;
    qint32 selectedRow() const { return m_selectedRow; }
    QString helpTag() const { return m_helpTag; }
    qint32 sortColumn() const { return m_sortColumn; }
    bool sortAscending() const { return m_sortAscending; }
    /// The folder the last Install put in place; the null item when it installed nothing.
    const FileItem& lastInstalled() const { return m_lastInstalled; }

    /// AddOns: one item per addon folder name of either folder.
    AddOnTree tree;
    Dictionary& AddOns = tree.addOns();
    LumraFunctions::LumoraItemDictionary LumoraAddOns;
    qint32 CountSel = 0;
    qint32 CountLumora = 0;
    qint32 CountBlizzard = 0;
    qint32 CountSubs = 0;
    qint32 CountMulti = 0;

private:
    /// The context the window was opened in.
    LumoraContext& m_app = LumoraContext::current();
    class Busy;
    enum class Walk { Disable, Enable, Protect, Unprotect };

    enum class EnableAnswer { All, OnlyThis, Nothing };

    void resetCounters();
    /// The Uninstall button's rule, over the checked rows.
    bool removable() const;
    /// The row's addon can be uninstalled on its own.
    bool removableAlone(qint32 row) const;
    /// Uninstalls the items of the rows (each unchecked first when the context's clearAddOnSelections says so).
    void removeRows(const QList<qint32>& targets);
    bool confirmUninstall(const QStringList& names);
    EnableAnswer askEnableRequirements(const AddOnItem& item, const QList<AddOnItemPtr>& requirements);
    /// Moves a disabled addon into the addon folder, or says why not; true when moved.
    bool enableOne(const AddOnItem& item, const FileItem& addOnFolder);
    /// Tells the view which rows are in sight and the counters.
    void applyFilter();
    /// The row's place in the alternation of the stripes.
    qint32 stripe(qint32 row) const;
    /// Installs addon folders (one chosen folder, or those unpacked from an archive).
    void installFolders(const QList<FileItem>& sources);
    Row rowFor(const AddOnItemPtr& item) const;
    void registerToc(const AddOnItemPtr& item, const FileItem& folder, const QString& name);
    /// The item for an addon folder entry named so: the one of that spelling, else one differing only in
    /// case that this build has not found yet, else a new one (folders that differ only in case are two
    /// addons, listed and acted on apart).
    AddOnItemPtr itemForEntry(const QString& name);
    bool requiredMissing(const AddOnItem& item) const;
    /// A same-named copy in the way in Interface\DisabledAddOns is replaced; an addon spelled otherwise
    /// is another addon, so the move is refused with the message (true).
    bool refuseTwinInTheWay(const FileItem& disabledFolder, const QString& name);
    void setItemFromEntry(AddOnItem& item, const FileItem& entry, const QString& name, UnifiedNoPatch& registry);
    /// Opens the row: fills its item's children the first time, inserts its child rows (reopening those
    /// whose items are open) and answers the row after its subtree. Nothing is told to the view.
    qint32 openRow(qint32 row, bool selectFirstFill);
    void countRow(qint32 row, qint32 sign);
    /// Tells the view the whole list anew, with the selection, the sort and the scroll positions.
    void showAllRows(const QPoint& scroll);
    void selectRow(qint32 row);
    /// The actions on the checked rows (each row unchecked first when the context's clearAddOnSelections says so) and
    /// on all addons.
    void walkChecked(Walk walk);
    void walkAll(Walk walk);
    bool askReplace(const QString& message);

    AddonManagerWinView& m_view;
    ViewFactory& m_views;
    AddonManagerList m_list;
    qint32 m_selectedRow = -1;
    qint32 m_sortColumn = -1;
    bool m_sortAscending = true;
    QString m_helpTag;
    QString m_filter;
    /// Each row's place among the rows in sight while filtering; empty otherwise.
    QList<qint32> m_stripes;
    ListPalette m_palette;
    bool m_open = false;
    bool m_busy = false;
    bool m_rebuilding = false;
    FileItem m_lastInstalled;
    /// Each addon's record, also for addons whose names differ only in case (the graph holds one of them).
    QHash<const AddOnItem*, AddOnTOCPtr> m_records;
};
