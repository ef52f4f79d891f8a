/*
 * Lets the user choose which files of an update are installed, which addons are disabled and what
 * is protected. Open builds a tree of nodes from the installed addon folders and the download's
 * file list; the rows are a flattened, sorted picture of its opened part. Clicks change rows and
 * nodes together, and changed rows reach the view in batches. install_Action reads the nodes, not
 * the rows: it moves addon folders, records protection and hands the ticked files to the data
 * fetcher. The busy flag keeps handlers from interrupting one another.
 */
#include "windows/installer/Installer.h"

#include <algorithm>
#include <functional>

#include "addons/AddOnTree.h"
#include "addons/Cleaning.h"
#include "addons/DependencyRules.h"
#include "addons/TOCManager.h"
#include "addons/TocEscapes.h"
#include "addons/TocFlavor.h"
#include "addons/UnifiedNoPatch.h"
#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"
#include "core/RelativeNames.h"
#include "core/UsefulFunctions.h"
#include "layout/AddOnPlaces.h"
#include "layout/LumraFunctions.h"
#include "layout/UpdateRun.h"
#include "net/LumoraRetrieveData.h"
#include "platform/FolderListingCache.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"
#include "windows/dependents/Dependents.h"

namespace {

const QString kBothFoldersSuffix = QStringLiteral(" (AddOn Folder)");

bool sameText(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The two flags are set separately while the two addon folders are scanned, so both are true when
// the scan met the same name in each.
bool bothFolders(const AddOnItem& node) {
    return node.InAddon && node.InDisabled;
}

// Without a toc manager nothing counts as missing, so the rows are then painted in their plain
// colours.
bool requiredMissing(const AddOnItem& node) {
    return LumoraContext::current().addOnTocs &&
           LumoraContext::current().addOnTocs->IsRequiredMissing(node.name, node.disabled);
}

} // namespace

// Marks the installer as busy for the lifetime of a scope. The destructor puts back the earlier
// value instead of false, so a nested scope does not end the busy state of the outer one, and
// early returns need no cleanup of their own.
class Installer::Busy {
public:
    explicit Busy(Installer& installer)
        : m_installer(installer)
        , m_was(installer.m_busy) {
        m_installer.m_busy = true;
    }
    ~Busy() { m_installer.m_busy = m_was; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    Installer& m_installer;
    bool m_was;
};

// Without a flag from the caller the result goes to a member, so m_installAborted can be written
// through without a check. A flag passed in must outlive this object, because the destructor can
// still write to it through Close.
Installer::Installer(InstallerView& view, ViewFactory& views, bool* installAborted)
    : m_view(view)
    , m_views(views)
    , m_installAborted(installAborted ? installAborted : &m_ownInstallAborted) {
    m_view.attach(this);
}

// Destroying a window that is still open runs Close first, which reports an abort unless the
// update was continued. The view is detached last so that it keeps no pointer to a dead object.
Installer::~Installer() {
    if (m_open)
        Close();
    m_view.attach(nullptr);
}

void Installer::showModal() {
    Open();
    m_view.showModal();
    // A view that returned without reporting its closing has been closed all the same.
    if (m_open)
        Close();
}

// Closing the view may already report back through Close and clear m_open, which is why the flag
// is tested again afterwards. Close then runs here only if the view did not call it.
void Installer::closeWindow() {
    if (!m_open)
        return;
    m_view.closeWindow();
    if (m_open)
        Close();
}

// ---------------------------------------------------------------------------------------------------------
// Opening and closing

void Installer::Open() {
    m_app.programState = programState;
    m_open = true;
    m_continued = false;
    *m_installAborted = false;
    // The records are parsed anew from the coming file list, so those of an earlier opening are
    // dropped first.
    if (m_app.addOnTocs)
        m_app.addOnTocs->ClearTOCs();

    if (m_app.lumoraInstalled) {
        m_view.setCaption(InstallerView::Control::install, QStringLiteral("Continue Update"));
        m_view.setCaption(InstallerView::Control::abort, QStringLiteral("Abort Update"));
    } else {
        m_view.setCaption(InstallerView::Control::install, QStringLiteral("Continue Install"));
        m_view.setCaption(InstallerView::Control::abort, QStringLiteral("Abort Install"));
    }

    // The window is not visible yet, so the boxes' actions only note their state.
    m_showOnlyChanged = PreferenceKeys::ShowOnlyChanged.read(m_app.installation.preferences) != QStringLiteral("0");
    // The preference says whether to show the window and the box says not to, so the sense is
    // reversed: a stored "1" leaves the box unticked, any other value ticks it.
    m_dontShow = PreferenceKeys::ShowInstaller.read(m_app.installation.preferences,
                                                    PreferenceKeys::ShowInstallerInTheInstaller) != QStringLiteral("1");
    m_view.setOptionBox(InstallerView::Control::showonlychanged, m_showOnlyChanged);
    m_view.setOptionBox(InstallerView::Control::dontshow, m_dontShow);

    previousSelectedRow = -1;
    clearList();
    InstalledAddOns.clear();
    // The names go in with null nodes. The null marks a name for which no folder has been found
    // yet, and BuildInstalledLumoraList relies on it when it fills the gaps at its end.
    const Core::LumoraItemDictionary names = Addons::BuildLumoraAddOns(m_app.installation.preferences);
    for (const auto& entry : names.entries())
        InstalledAddOns.addOns().insert(entry.key, nullptr);

    {
        // Thousands of case-insensitive lookups in the same few folders: list each folder once.
        FolderListingCache::Scope listings;
        InstalledAddOns.setGame(currentGameFolder());
        // Without a game folder the nodes stay null. PopulateAddOnList skips null nodes, so the
        // list comes out empty, and install_Action refuses to continue.
        if (InstalledAddOns.game()) {
            BuildInstalledLumoraList();
            BuildDownloadedList();
        }
    }
    PopulateAddOnList(InstalledAddOns.addOns(), QStringLiteral("Interface\\AddOns"), -1, true, false);
    // This has to wait until BuildDownloadedList has registered the toc records, since it works on
    // the records gathered there.
    if (m_app.addOnTocs)
        m_app.addOnTocs->FillInUtilizes();
    sortList();
    flushRows();
}

// May be called more than once for one opening: m_open is cleared at the end, so a second call
// cannot turn a finished window into an aborted one.
void Installer::Close() {
    m_app.programState = 0;
    // Only the continue button installs: a window left any other way (Escape, the close box, from outside)
    // cancels the update as abort does.
    if (m_open && !m_continued)
        *m_installAborted = true;
    m_open = false;
}

FileItem Installer::currentGameFolder() const {
    // A program that is quitting (the user gave up choosing the game folder) builds no tree.
    if (m_app.quitting)
        return {};
    return m_app.installation.GetWoWFolder();
}

// ---------------------------------------------------------------------------------------------------------
// Building the tree

void Installer::BuildInstalledLumoraList() {
    // Gives every known addon name a node and notes in which of the two folders it was found.
    // Folder entries with names outside the dictionary are ignored, so addons this program does
    // not know never appear in the tree.
    AddOnTree::Dictionary& addOns = InstalledAddOns.addOns();
    AddOnTree::forEachAddOnFolderEntry(m_app.installation, [&addOns](AddOnTree::Folder folder, const FileItem& item) {
        const QString name = item.isFolder() ? item.displayName() : item.name();
        if (!addOns.contains(name))
            return;
        if (folder == AddOnTree::Folder::AddOns) {
            // A new node replaces whatever is stored under the name. An entry from AddOns must
            // therefore be met before its namesake in DisabledAddOns, or the InDisabled flag set
            // for the latter would be lost.
            auto node = std::make_shared<AddOnItem>();
            node->name = name;
            node->disabled = false;
            node->InAddon = true;
            addOns.insert(name, node);
            return;
        }
        // An addon already found in AddOns keeps its node and stays enabled; it just gains
        // InDisabled. One found here alone gets a node that starts out disabled.
        AddOnItemPtr node = addOns.value(name);
        if (!node) {
            node = std::make_shared<AddOnItem>();
            node->name = name;
            node->disabled = true;
            addOns.insert(name, node);
        }
        node->InDisabled = true;
    });
    // The keys are copied because the loop inserts into the same dictionary. Names found in
    // neither folder, such as addons not installed yet, get an enabled node with both folder flags
    // unset.
    const QList<QString> keys = addOns.keys();
    for (const QString& key : keys) {
        if (addOns.value(key))
            continue;
        auto node = std::make_shared<AddOnItem>();
        node->name = key;
        node->disabled = false;
        addOns.insert(key, node);
    }
}

void Installer::BuildDownloadedList() {
    UnifiedNoPatch registry(m_app);
    registry.OpenFile();
    InstalledAddOns.forgetLookups();
    // A copy: the list may be handed a new array while the event loop runs.
    const LumoraFileList files = UpdateRun::of(m_app).fileList;
    QStringList names;
    names.reserve(files.size());
    for (const LumoraFilePtr& file : files) {
        if (file)
            names.append(file->fileName);
    }
    // Which toc file counts for an addon depends on the other files of the download, so the choice
    // is made from the whole list of names before the first file is inserted. InsertFileInList
    // consults the result, and it is cleared once the loop is done.
    m_downloadTocs = TocFlavor::tocFilesOfDownload(names, TocFlavor::current(m_app.installation.preferences));
    for (const LumoraFilePtr& file : files) {
        if (!file || sameText(file->fileName, QStringLiteral("Lumora.exe")))
            continue;
        InsertFileInList(file, registry);
        // Lets the window system handle events between files. Handlers may run here, which is why
        // the loop walks its own copy of the list.
        Platform::yieldToEventLoop();
    }
    m_downloadTocs.clear();
    InstalledAddOns.forgetLookups();
}

void Installer::InsertFileInList(const LumoraFilePtr& file, UnifiedNoPatch& registry) {
    // Puts one file into the tree and carries its state upwards: a change marks the folders on its
    // path, and a file that can be installed ticks them. A file that gets neither a folder nor a
    // node of its own leaves the tree as it was.
    const AddOnTree::Placement placement = InstalledAddOns.insertFile(file);
    if (placement.folders.isEmpty() && !placement.file)
        return;
    for (const auto& [node, named] : placement.folders) {
        // Protection is looked up only for folders that the placement flags as named; other
        // folders on the path keep the value they have.
        if (named)
            node->protect = askProtected(registry, node->fullname);
        // The mark is set on the whole path and never cleared here, so one changed file is enough
        // to keep its folders in the list when only changed entries are shown.
        if (file->changeType != 0)
            node->changed = true;
        // The addon's own .toc: the file directly in its folder that the game reads, plain or flavoured.
        if (node->depth == 0 && !placement.nameInAddOn.contains(u'\\') && m_downloadTocs.contains(file->fileName))
            registerToc(node, file, placement.nameInAddOn);
    }
    const AddOnItemPtr parent = placement.folders.isEmpty() ? nullptr : placement.folders.last().first;
    if (const AddOnItemPtr node = placement.file) {
        node->changed = file->changeType != 0;
        // Disabled when its addon's folder exists in Interface\DisabledAddOns. A file loose in
        // Interface\AddOns has no addon folder and always stays where the server puts it.
        const QString disabledName = Core::DisabledLocation(file->fileName);
        if (Layout::IsInsideAddOnFolder(file->fileName) && InstalledAddOns.parentFolderExists(disabledName)) {
            node->disabled = true;
            node->fullname = Layout::DisabledName(node->fullname);
        }
        // The unified form answers from the name alone; only the marker form needs the item.
        node->protect = registry.IsProtected(file->fileName,
                                             registry.theFile ? FileItem() : InstalledAddOns.itemOf(node->fullname));
        // Changed files start out ticked unless they are protected. Only the innermost folder is
        // ticked here; the loop below brings the tick to the outer ones.
        if (node->changed && !node->protect) {
            node->install = true;
            if (parent)
                parent->install = true;
        }
    }
    // An install below a folder reaches every folder above it.
    for (qsizetype i = placement.folders.size() - 1; i > 0; --i) {
        // Runs from the innermost folder outwards. With three folders i is 2 and then 1, so folder
        // 2 ticks folder 1 and that in turn ticks folder 0; in the opposite order the tick would
        // climb just one level.
        if (placement.folders.at(i).first->install)
            placement.folders.at(i - 1).first->install = true;
    }
}

// The registry works with names relative to the game folder. When it has its unified file, an
// empty item is passed and the lookup on disk is saved.
bool Installer::askProtected(UnifiedNoPatch& registry, const QString& folderName) {
    const QString relative = Core::BuildAddOnFileNameFromAbs(folderName);
    return registry.IsProtected(relative, registry.theFile ? FileItem() : InstalledAddOns.itemOf(folderName));
}

void Installer::registerToc(const AddOnItemPtr& node, const LumoraFilePtr& file, const QString& rest) {
    if (!m_app.addOnTocs)
        return;
    // Downloaded text is preferred, as it describes the version about to be installed. If the file
    // carries none, the installed copy is read instead, from the disabled folder for a disabled
    // addon. When that copy is missing or unreadable the addon gets no record here.
    QByteArray text = file->Decompressed;
    if (text.isEmpty()) {
        const QString installed = node->disabled ? Layout::DisabledAddOnFileName(node->name, rest) : file->fileName;
        const FileItem tocFile = Layout::GetFileFolderItem(installed, InstalledAddOns.game(), false);
        if (!tocFile.exists())
            return;
        bool ok = false;
        text = TOCManager::ReadTocFile(m_app.installation.preferences, tocFile, &ok);
        if (!ok)
            return;
    }
    const AddOnTOCPtr record = m_app.addOnTocs->ParseTOC(text);
    record->addonRoot = node;
    m_app.addOnTocs->SetTOC(node->name, record);
}

// ---------------------------------------------------------------------------------------------------------
// The rows

void Installer::PopulateAddOnList(const Dictionary& dictionary, const QString& prefix, qint32 parentRow,
                                  bool parentInstalled, bool parentProtected) {
    Q_UNUSED(prefix);
    Q_UNUSED(parentInstalled);
    // Counts the nesting depth: opening a row below leads through installList_ExpandRow back into
    // this method. Inner levels change only m_list; the outermost one hands the finished block of
    // rows to the view in one call.
    ++m_populating;
    // Top-level entries go to the end of the list, children directly below their parent's row.
    const qint32 start = parentRow < 0 ? m_list.rowCount() : parentRow + 1;
    qint32 cursor = start;
    // The entries are copied: opening a row below may not change this level, but the copy costs nothing.
    const QList<Dictionary::Entry> entries = dictionary.entries();
    for (const Dictionary::Entry& entry : entries) {
        const AddOnItemPtr& node = entry.value;
        if (!node)
            continue;
        if (m_showOnlyChanged && !node->changed)
            continue;
        Row row;
        row.tag.addon = node;
        // The distance up to the parent row, with 0 reserved for top-level rows. A child inserted
        // at row 7 under parent row 4 gets 3, and walking up subtracts it again.
        row.tag.parentOffset = parentRow < 0 ? 0 : cursor - parentRow;
        row.folder = !node->cfile;
        // Only the folder of a whole addon can be enabled or disabled, so files and inner folders
        // get no second box.
        row.hasBox2 = !node->cfile && node->depth == 0 && Layout::IsInAddOnFolders(node->fullname);
        row.check2 = node->disabled;
        row.text = bothFolders(*node) ? node->name + kBothFoldersSuffix : node->name;
        row.check0 = node->install;
        // A row below a protected one is shown ticked without its node being marked, so the node
        // still tells whether it was protected on its own.
        row.check3 = node->protect || parentProtected;
        const qint32 newRow = cursor;
        insertRow(newRow, row);
        // Selection and open state are kept in the nodes, so rows rebuilt from the same tree get
        // both back.
        if (node->selected)
            selectRow(newRow);
        if (node->expanded && row.folder)
            openRow(newRow);
        // Opening the row may have inserted its descendants, so the next sibling goes after the
        // end of the subtree rather than at the next row.
        cursor = m_list.subtreeEnd(newRow);
    }
    --m_populating;
    if (m_populating == 0) {
        // Parent offsets are brought up to date before the rows are copied out, because rows
        // inserted in between change the distances. The selection follows last, when the view has
        // the rows it refers to.
        m_list.updateParentOffsets();
        if (cursor > start)
            m_view.insertRows(start, m_list.rows().mid(start, cursor - start));
        m_view.setSelectedRow(m_selectedRow);
    }
}

void Installer::insertRow(qint32 position, const Row& row) {
    m_list.insertRow(position, row);
    // The positions kept here must follow their rows. With row 3 selected, an insertion at row 2
    // moves the selection to 4.
    if (m_selectedRow >= position)
        ++m_selectedRow;
    if (previousSelectedRow >= position)
        ++previousSelectedRow;
}

void Installer::removeSubtree(qint32 row) {
    const qint32 first = row + 1;
    const qint32 count = m_list.subtreeEnd(row) - first;
    if (count <= 0)
        return;
    // Marked rows are stored by position, so they are sent to the view before the removal shifts
    // the rows behind them.
    flushRows();
    // A selected row that goes away leaves no selection.
    if (m_selectedRow >= first && m_selectedRow < first + count) {
        // installList_Change runs while the rows are still there, because it finds the node to
        // deselect through previousSelectedRow.
        m_selectedRow = -1;
        installList_Change(-1);
        m_view.setSelectedRow(-1);
    }
    // Positions behind the removed block move up by its size, and those inside it are dropped.
    // When rows 3 to 5 go, first is 3 and count is 3, so a selection on row 8 becomes 5.
    if (previousSelectedRow >= first + count)
        previousSelectedRow -= count;
    else if (previousSelectedRow >= first)
        previousSelectedRow = -1;
    if (m_selectedRow >= first + count)
        m_selectedRow -= count;
    m_list.removeRows(first, count);
    m_list.updateParentOffsets();
    m_view.removeRows(first, count);
}

void Installer::clearList() {
    // Marks refer to rows that are about to vanish, so they are discarded rather than flushed.
    m_dirtyRows.clear();
    if (m_selectedRow >= 0) {
        m_selectedRow = -1;
        installList_Change(-1);
    }
    m_list.clear();
    m_view.clearRows();
}

void Installer::sortList() {
    flushRows();
    const QList<qint32> order = m_list.sortByColumn0();
    // The sort gives, for each new position, the row that stood there before; this turns it round
    // to find where an old row went. An order of 2, 0, 1 becomes new positions 1, 2, 0, so a
    // selection on row 0 moves to row 1. A position of -1 stays -1.
    QList<qint32> newPosition(order.size(), -1);
    for (qint32 i = 0; i < order.size(); ++i)
        newPosition[order.at(i)] = i;
    auto remap = [&newPosition](qint32 row) {
        return row >= 0 && row < newPosition.size() ? newPosition.at(row) : -1;
    };
    m_selectedRow = remap(m_selectedRow);
    previousSelectedRow = remap(previousSelectedRow);
    m_view.sortRows();
}

void Installer::selectRow(qint32 row) {
    if (row == m_selectedRow)
        return;
    m_selectedRow = row;
    installList_Change(row);
    // While rows are being built the view does not have them yet, so it is not told. The outermost
    // PopulateAddOnList sets the selection when it has handed them over.
    if (m_populating == 0)
        m_view.setSelectedRow(row);
}

void Installer::openRow(qint32 row) {
    if (!m_list.isRow(row) || m_list.row(row).open)
        return;
    installList_ExpandRow(row);
    if (m_populating == 0)
        m_view.setRowOpen(row, true);
}

// Marks are collected in a set, so a row touched several times in one action is sent to the view
// once.
void Installer::markRow(qint32 row) {
    m_dirtyRows.insert(row);
}

void Installer::flushRows() {
    if (m_dirtyRows.isEmpty())
        return;
    // The marks are copied and cleared before the view is called, so a row marked during the
    // update is kept for the next flush. Positions that no longer exist are skipped.
    QList<qint32> rows(m_dirtyRows.cbegin(), m_dirtyRows.cend());
    m_dirtyRows.clear();
    std::sort(rows.begin(), rows.end());
    for (const qint32 row : rows) {
        if (m_list.isRow(row))
            m_view.updateRow(row, m_list.row(row));
    }
}

// ---------------------------------------------------------------------------------------------------------
// Events of the list

void Installer::installList_ExpandRow(qint32 row) {
    if (!m_list.isRow(row))
        return;
    // The view may already have opened the row on its own, so it is set back to the state held in
    // the list.
    if (m_busy) {
        m_view.setRowOpen(row, m_list.row(row).open);
        return;
    }
    Row& data = m_list.row(row);
    if (!data.folder || data.open)
        return;
    data.open = true;
    // The node is held by its own pointer because inserting rows may move the row that data refers
    // to; data must not be used once PopulateAddOnList has run.
    const AddOnItemPtr node = data.tag.addon;
    if (!node)
        return;
    node->expanded = true;
    // Rows opened while a list is being built leave the sorting to the caller that started the
    // build, so it is done once and not in the middle of the insertion.
    const bool outermost = m_populating == 0;
    if (!node->children.isEmpty())
        PopulateAddOnList(node->children, node->fullname, row, data.check0, data.check3);
    // The list is kept sorted by column 0, rows opened later included.
    if (outermost)
        sortList();
}

void Installer::installList_CollapseRow(qint32 row) {
    if (!m_list.isRow(row))
        return;
    if (m_busy) {
        m_view.setRowOpen(row, m_list.row(row).open);
        return;
    }
    Row& data = m_list.row(row);
    if (!data.open)
        return;
    data.open = false;
    // Only this node forgets that it was open. Folders below it keep their own flag, so opening
    // the row again brings back the levels that were open inside it.
    if (data.tag.addon)
        data.tag.addon->expanded = false;
    removeSubtree(row);
}

void Installer::installList_Change(qint32 selectedRow) {
    m_selectedRow = m_list.isRow(selectedRow) ? selectedRow : -1;
    // The selected flag moves from the old node to the new one. The old node is found through its
    // row, so previousSelectedRow has to be adjusted whenever rows are inserted, removed or
    // sorted.
    if (previousSelectedRow >= 0 && m_list.isRow(previousSelectedRow)) {
        if (AddOnItem* node = m_list.row(previousSelectedRow).node())
            node->selected = false;
    }
    previousSelectedRow = m_selectedRow;
    if (previousSelectedRow >= 0) {
        if (AddOnItem* node = m_list.row(previousSelectedRow).node())
            node->selected = true;
    }
}

// Returns true when the click was used, which is the case only for the middle column of an addon's
// top row. Other clicks, and clicks during an action, are left to the caller.
bool Installer::installList_CellClick(qint32 row, qint32 column) {
    if (column != 1 || !m_list.isRow(row) || m_busy)
        return false;
    const AddOnItemPtr node = m_list.row(row).tag.addon;
    if (!node || node->depth != 0)
        return false;
    Dependents::ShowTocWindow(node->name, m_views);
    return true;
}

void Installer::installList_MouseMove(qint32 hoverRow) {
    // Without a node under the pointer the text stays empty, which clears the tag of the row left
    // before.
    const AddOnItem* node = m_list.isRow(hoverRow) ? m_list.row(hoverRow).node() : nullptr;
    QString text;
    if (node) {
        text = node->name;
        if (m_app.addOnTocs) {
            if (const AddOnTOCPtr toc = m_app.addOnTocs->GetToc(node->name))
                text += QStringLiteral(":\n") + TocEscapes::forDisplay(toc->Description);
        }
        if (requiredMissing(*node))
            text += QStringLiteral("\n\nA Required Addon is missing.");
        if (bothFolders(*node))
            text += QStringLiteral("\n\nThis Addon Exists in Both the Addon and DisabledAddon folder.");
    }
    m_helpTag = text;
    m_view.setHelpTag(text);
}

bool Installer::installList_MouseWheel(qint32 x, qint32 y, qint32 deltaX, qint32 deltaY) {
    Q_UNUSED(x);
    Q_UNUSED(y);
    m_view.scrollBy(deltaX, deltaY);
    return true;
}

Installer::CellBackground Installer::installList_CellBackgroundPaint(qint32 row, qint32 column) const {
    CellBackground background;
    background.color = row % 2 == 0 ? evenRowColor : oddRowColor;
    if (column == 1 && m_list.isRow(row) && m_list.row(row).hasBox2) {
        // The selection colour is set here because this cell reports itself as painted; other
        // cells return just their striped background, with row 0 taking the even colour.
        if (row == m_selectedRow)
            background.color = m_app.selectedColor;
        background.drawInfo = true;
        background.painted = true;
    }
    return background;
}

Installer::CellText Installer::installList_CellTextPaint(qint32 row, qint32 column) const {
    CellText text;
    if (column != 0)
        return text;
    const AddOnItem* node = m_list.isRow(row) ? m_list.row(row).node() : nullptr;
    if (!node) {
        text.color = unchangedColor;
        return text;
    }
    text.color = node->changed ? changedColor : unchangedColor;
    // A missing required addon overrides the plain colour but still distinguishes changed from
    // unchanged nodes.
    if (requiredMissing(*node))
        text.color = node->changed ? missingChangedColor : missingUnchangedColor;
    text.italic = bothFolders(*node);
    return text;
}

void Installer::installList_CellAction(qint32 row, qint32 column, bool checked) {
    if (!m_list.isRow(row))
        return;
    if (m_busy) {
        // Not now: put the box back as it was.
        markRow(row);
        // The mark is enough: the next flush sends the stored state of the row, which the click
        // did not alter.
        return;
    }
    // The questions asked further down can let other events in. While this object lives, further
    // clicks, opening, closing and rebuilding the list are turned away, so the row numbers used
    // below stay valid.
    Busy busy(*this);
    markRow(row);
    switch (column) {
    case 0:
        m_list.row(row).check0 = checked;
        break;
    case 2:
        if (!m_list.row(row).hasBox2) {
            flushRows();
            return;
        }
        m_list.row(row).check2 = checked;
        break;
    case 3:
        m_list.row(row).check3 = checked;
        break;
    default:
        flushRows();
        return;
    }
    const AddOnItemPtr n = m_list.row(row).tag.addon;
    if (!n) {
        flushRows();
        return;
    }
    // The end of the subtree is worked out once. That holds for the whole action because no row is
    // inserted or removed while the installer is busy.
    const qint32 end = m_list.subtreeEnd(row);
    // Visits the rows below the clicked one that are in the list at the moment. Nodes under closed
    // rows have no rows and are reached through UpdateChildren.
    auto walkSubtree = [this, row, end](const std::function<void(Row&, AddOnItem&)>& visit) {
        for (qint32 i = row + 1; i < end; ++i) {
            Row& r = m_list.row(i);
            if (AddOnItem* node = r.node()) {
                visit(r, *node);
                markRow(i);
            }
        }
    };
    // Climbs by parent offsets and leaves out the clicked row itself. From row 7 with offset 2 it
    // visits row 5, and if that has offset 1, row 4; an offset of 0 there ends the climb.
    auto walkUp = [this, row](const std::function<void(Row&, AddOnItem&)>& visit) {
        for (qint32 r = row; m_list.row(r).tag.parentOffset != 0;) {
            r = m_list.parentRow(r);
            if (r < 0)
                break;
            if (AddOnItem* node = m_list.row(r).node())
                visit(m_list.row(r), *node);
            markRow(r);
        }
    };

    // Row and node are changed together, because the list is drawn from the row while
    // install_Action goes by the node.
    const auto untickInstall = [](Row& r, AddOnItem& node) {
        r.check0 = false;
        node.install = false;
    };
    const auto setProtect = [](bool on) {
        return [on](Row& r, AddOnItem& node) {
            r.check3 = on;
            node.protect = on;
        };
    };

    // A file without a change cannot be installed. A click into its install box is undone and does
    // nothing else: neither the rows above it nor addons that depend on it are touched.
    if (!n->changed) {
        m_list.row(row).check0 = false;
        n->install = false;
        if (column == 0) {
            flushRows();
            return;
        }
    }

    if (column == 0 && m_list.row(row).check0) {
        n->install = true;
        if (m_list.row(row).open) {
            walkSubtree([this](Row& r, AddOnItem& node) {
                // Protected nodes are passed over unless the option that installing may take
                // protected files is on. UpdateChildren applies the same test to the nodes.
                if (node.changed && !(node.protect && !m_app.installSetsProtected)) {
                    r.check0 = true;
                    node.install = true;
                }
            });
        }
        if (!n->children.isEmpty())
            UpdateChildren(n->children, n->install, n->protect, 1);
    } else if (column == 0) {
        // Other addons may need this one, so the user is asked before anything is unticked. If the
        // answer is to keep it, the box is ticked again and the action ends there with the node
        // unchanged.
        if (n->depth == 0 && Addons::HasDependency(m_app.addOnTocs, n->name)) {
            const bool keep = HandleDependencyInstall(n);
            m_list.row(row).check0 = keep;
            if (keep) {
                flushRows();
                return;
            }
            n->install = false;
            // A true result means the disabled state of nodes may differ from their rows, so the
            // second boxes are read again from the nodes.
            if (Addons::HandleDependatsDisable(m_app, n))
                RebuildDisabled();
        }
        n->install = false;
        // Everything below the row goes with it, at every level; rows inside an addon also untick the
        // rows above them, up to the addon's row.
        walkSubtree([&untickInstall](Row& r, AddOnItem& node) {
            if (node.changed)
                untickInstall(r, node);
        });
        if (!n->children.isEmpty())
            UpdateChildren(n->children, n->install, n->protect, 1);
        if (n->depth != 0)
            walkUp(untickInstall);
    } else if (column == 3 && m_list.row(row).check3) {
        n->protect = true;
        if (!m_list.row(row).open && !n->children.isEmpty())
            UpdateChildren(n->children, n->install, n->protect, 2);
        if (m_list.row(row).open)
            walkSubtree(setProtect(true));
    } else if (column == 3) {
        n->protect = false;
        // An addon's row takes everything below it along; a row inside an addon unticks only the rows
        // above it, so what lies below it stays protected on its own.
        if (n->depth == 0) {
            walkSubtree(setProtect(false));
            if (!n->children.isEmpty())
                UpdateChildren(n->children, n->install, n->protect, 2);
        } else {
            walkUp(setProtect(false));
        }
    } else if (column == 2) {
        // A ticked second box means disabled, so the question comes only when an addon that others
        // depend on is being switched off, not when it is switched on.
        if (n->depth == 0 && Addons::HasDependency(m_app.addOnTocs, n->name) && m_list.row(row).check2) {
            const bool disable = Addons::HandleDependencyDisabled(m_app, n);
            m_list.row(row).check2 = disable;
            if (!disable) {
                flushRows();
                return;
            }
            // Must be set before RebuildDisabled, which copies the node's state into the row. With
            // the old value still in the node the box would be cleared again, and the assignment
            // after this block would then store the addon as enabled.
            n->disabled = true;
            if (Addons::HandleDependatsDisable(m_app, n))
                RebuildDisabled();
        }
        n->disabled = m_list.row(row).check2;
        // Which addons miss a required addon may have changed with it.
        m_view.redrawList();
    }
    flushRows();
}

// ---------------------------------------------------------------------------------------------------------
// Operations on the tree

void Installer::UpdateChildren(Dictionary& dictionary, bool install, bool protect, qint32 mode) {
    // Changes nodes at every level below but no rows, so callers update the rows already in the
    // list themselves. Mode 1 passes on the install tick and mode 2 the protection; rows opened
    // later take their boxes from the nodes.
    for (const auto& entry : dictionary.entries()) {
        const AddOnItemPtr& node = entry.value;
        if (!node)
            continue;
        if (mode == 1) {
            // Ticking leaves protected nodes alone unless installing may take them; unticking takes every
            // node, or one ticked by hand below a closed row would still be downloaded.
            if (install && node->protect && !m_app.installSetsProtected)
                continue;
            // Only a changed node can be installed, so a row opened later never shows an unchanged file
            // ticked.
            node->install = install && node->changed;
        } else if (mode == 2) {
            // Every node follows: a protected node left out would keep its protection, and the next
            // continue would record it on its own.
            node->protect = protect;
        }
        // A protected folder passed over above does not get here, so a tick does not reach what
        // lies inside it either.
        if (!node->children.isEmpty())
            UpdateChildren(node->children, install, protect, mode);
    }
}

// Copies the disabled state of the nodes into the second boxes and marks just the rows that
// differ. The whole list is redrawn as well, because a missing required addon can change the text
// colour of rows whose own box stayed the same.
void Installer::RebuildDisabled() {
    for (qint32 i = 0; i < m_list.rowCount(); ++i) {
        Row& row = m_list.row(i);
        if (const AddOnItem* node = row.node()) {
            if (row.check2 != node->disabled) {
                row.check2 = node->disabled;
                markRow(i);
            }
        }
    }
    flushRows();
    m_view.redrawList();
}

void Installer::setInstallOnChosen(Dictionary& dictionary, bool install, bool parentProtected) {
    for (const auto& entry : dictionary.entries()) {
        const AddOnItemPtr& node = entry.value;
        if (!node)
            continue;
        // Protection is handed down as the recursion goes, so a changed file inside a protected
        // folder keeps its tick as it was, even if the file itself is not marked as protected.
        const bool protectedNode = parentProtected || node->protect;
        if (node->changed && !protectedNode)
            node->install = install;
        if (!node->children.isEmpty())
            setInstallOnChosen(node->children, install, protectedNode);
    }
}

// Returns true when the addon is to stay ticked; the caller stores the answer directly in the
// install box. A missing node also counts as staying.
bool Installer::HandleDependencyInstall(const AddOnItemPtr& node) {
    if (!node)
        return true;
    MessageDialogRequest request;
    request.icon = DialogIcon::Caution;
    request.message = QStringLiteral("The AddOn ") + node->name +
                      QStringLiteral(" has other AddOns that depend on it being installed.\n"
                                     "Do you still wish to not install the AddOn?");
    request.explanation = QStringLiteral("If you don't install the AddOn other AddOns may not work. ");
    request.actionCaption = QStringLiteral("Don't Install");
    request.cancelCaption = QStringLiteral("Install");
    // Only "Don't Install" unticks the addon; leaving the question without an answer keeps it installed.
    return m_app.platform.prompter().showMessageDialog(request) != DialogButton::Action;
}

// Brings the place of an addon's folder into line with its disabled flag. InDisabled tells where
// the folder was found, disabled where it belongs. An addon without a folder on disk is left
// alone, since there is nothing to move yet.
void Installer::MoveAddOn(const AddOnItemPtr& node) {
    const FileItem& game = InstalledAddOns.game();
    if (!node || node->cfile || !game)
        return;
    const QString& fullname = node->fullname;
    if (!Layout::IsInAddOnFolders(fullname))
        return;
    const QString current = Layout::PlacedName(fullname, node->InDisabled);
    const FileItem item = Layout::GetFileFolderItem(current, game, false);
    if (!item.exists())
        return;
    // The name of the parent folder decides whether a move is needed. A disabled addon lying in
    // AddOns is moved; one already in DisabledAddOns stays. If the target folder is not available
    // the addon remains where it is.
    const QString parentName = item.parent().displayName();
    if (!node->disabled && !sameText(parentName, QStringLiteral("AddOns"))) {
        if (const FileItem addOns = Layout::GetWowAddOnFolder(m_app.installation))
            item.moveInto(addOns);
    } else if (node->disabled && !sameText(parentName, QStringLiteral("DisabledAddOns"))) {
        if (const FileItem disabledFolder = Layout::GetWowDisabledAddonFolder(m_app.installation))
            item.moveInto(disabledFolder);
    }
}

void Installer::ProcessChildren(LumoraFileList& list, Dictionary& dictionary, const AddOnItemPtr& parent,
                                UnifiedNoPatch& registry) {
    // Collects the files to install from everything below one addon and brings the protection
    // records up to date on the way. The parent supplies the disabled state and the protection
    // that apply to its children.
    if (!InstalledAddOns.game() || !parent)
        return;
    const QList<Dictionary::Entry> entries = dictionary.entries();
    for (const Dictionary::Entry& entry : entries) {
        const AddOnItemPtr& c = entry.value;
        if (!c)
            continue;
        // Protection is recorded on the highest protected node only.
        const QString relative = Core::BuildAddOnFileNameFromAbs(c->fullname);
        const FileItem item = registry.theFile ? FileItem() : InstalledAddOns.itemOf(relative);
        const bool recorded = registry.IsProtected(relative, item);
        if (c->protect && !parent->protect) {
            if (!recorded)
                registry.AddAddOn(relative, item);
        } else if (recorded) {
            // Entries that are no longer needed are removed, either because the protection was
            // taken off or because a folder above now covers the node.
            registry.RemoveAddOn(relative, item);
        }

        if (c->cfile) {
            if (c->install && c->cfile->changeType != 0) {
                // The target is set from the parent's state at this moment, so a file of an addon
                // the user has just disabled is installed into the disabled folder.
                c->cfile->fileName = Layout::PlacedName(c->cfile->fileName, parent->disabled);
                list.append(c->cfile);
            }
        } else if (!c->children.isEmpty()) {
            // Every folder is looked into, ticked or not: its files are installed by their own boxes, and
            // the protection of what lies inside is recorded either way.
            c->disabled = parent->disabled;
            // Passing protection down keeps the record at the top. With A protected, B inside it
            // not, and a file in B protected, B takes over the protection of A and the file gets
            // no entry of its own.
            if (!c->protect)
                c->protect = parent->protect;
            ProcessChildren(list, c->children, c, registry);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Buttons and check boxes

void Installer::install_Action() {
    if (m_busy || !m_open)
        return;
    // A tree built without a game folder is empty; continuing it would drop every change.
    if (!InstalledAddOns.game() || !currentGameFolder())
        return;
    Busy busy(*this);
    FolderListingCache::Scope listings;
    UnifiedNoPatch registry(m_app);
    registry.OpenFile();
    // Starts empty and takes only what is still ticked; at the end it replaces the fetcher's list
    // of changed files, so whatever is left out is not installed.
    LumoraFileList rebuilt;
    const QList<Dictionary::Entry> entries = InstalledAddOns.addOns().entries();
    for (const Dictionary::Entry& entry : entries) {
        const AddOnItemPtr& n = entry.value;
        if (!n)
            continue;
        // Moving comes first, so that the lookups and target names below match the place where the
        // addon now lies.
        MoveAddOn(n);
        // The move may have changed where the addon's items are.
        InstalledAddOns.forgetLookups();
        if (!n->fullname.isEmpty()) {
            // Protection is recorded under the enabled name even for a disabled addon, so the
            // entry remains the same when the addon is switched on or off later.
            const QString enabledName = n->disabled ? Core::EnabledName(n->fullname) : n->fullname;
            const QString relative = Core::BuildAddOnFileNameFromAbs(enabledName);
            const FileItem item = Layout::GetFileFolderItem(relative, InstalledAddOns.game(), false);
            if (n->protect)
                registry.AddAddOn(relative, item);
            else
                registry.RemoveAddOn(relative, item);
        }
        // A file lying loose at the top level has no parent to decide for it, so its own flags set
        // its place. Addons go through ProcessChildren whether their own box is ticked or not.
        if (n->cfile && n->install) {
            n->cfile->fileName = Layout::PlacedName(n->cfile->fileName, n->disabled);
            rebuilt.append(n->cfile);
        } else if (!n->children.isEmpty()) {
            ProcessChildren(rebuilt, n->children, n, registry);
        }
        Platform::yieldToEventLoop();
    }
    InstalledAddOns.forgetLookups();
    // The records are saved once, after the whole tree has been walked, and before the window
    // closes and the update goes on.
    registry.SaveAddOns();
    registry.CloseFile();
    if (m_app.dataFetcher)
        m_app.dataFetcher->setChangedFiles(rebuilt);
    // Has to be set before the window closes, because Close would otherwise report the update as
    // aborted.
    m_continued = true;
    closeWindow();
}

void Installer::abort_Action() {
    if (m_busy || !m_open)
        return;
    *m_installAborted = true;
    closeWindow();
}

void Installer::checkall_Action() {
    setEveryChangedRow(true);
}

void Installer::uncheck_Action() {
    setEveryChangedRow(false);
}

// Walks the rows in the list, so entries hidden by the filter for changed ones are not touched;
// they are unchanged and could not be installed anyway. Protected rows, including those protected
// through a parent, keep their tick.
void Installer::setEveryChangedRow(bool install) {
    if (m_busy)
        return;
    Busy busy(*this);
    for (qint32 i = 0; i < m_list.rowCount(); ++i) {
        Row& row = m_list.row(i);
        AddOnItem* node = row.node();
        if (!node || !node->changed || row.check3)
            continue;
        row.check0 = install;
        node->install = install;
        // What a closed row hides goes with it, as when its box is clicked.
        if (!row.open && !node->children.isEmpty())
            setInstallOnChosen(node->children, install, false);
        markRow(i);
        // Events may be handled here, so the row and node are fetched anew on the next pass. The
        // busy flag keeps the handlers from rebuilding the list meanwhile.
        Platform::yieldToEventLoop();
    }
    flushRows();
}

void Installer::dontshow_Action(bool checked) {
    m_dontShow = checked;
    // Setting the box while the window is being opened may trigger this action; leaving early then
    // avoids writing back the value that was just read.
    if (!isVisible())
        return;
    savePreference(PreferenceKeys::ShowInstaller, checked ? QStringLiteral("0") : QStringLiteral("1"));
}

void Installer::showonlychanged_Action(bool checked) {
    if (m_busy) {
        // The list cannot be rebuilt in the middle of an action: the box goes back.
        m_view.setOptionBox(InstallerView::Control::showonlychanged, m_showOnlyChanged);
        return;
    }
    m_showOnlyChanged = checked;
    if (!isVisible())
        return;
    savePreference(PreferenceKeys::ShowOnlyChanged, checked ? QStringLiteral("1") : QStringLiteral("0"));
    // Cleared before clearList on purpose. installList_Change then finds no previous row and
    // leaves the selected flag on its node, and PopulateAddOnList uses that flag to select the
    // entry again if it is still shown.
    previousSelectedRow = -1;
    clearList();
    // The rows are rebuilt from the same nodes, so install ticks, disabled states and open folders
    // survive the change of filter.
    PopulateAddOnList(InstalledAddOns.addOns(), QStringLiteral("Interface\\AddOns"), -1, true, false);
    sortList();
    flushRows();
}

// Writes the preferences straight away, so the choice is kept even if the update is aborted
// afterwards. Without a preference store nothing happens.
void Installer::savePreference(const PreferenceKey& key, const QString& value) {
    if (LumoraPreferences* prefs = m_app.installation.preferences) {
        prefs->SetPref(key.key(), value);
        prefs->SavePrefs();
    }
}
