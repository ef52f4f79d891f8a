/*
 * Runs a modal window that lists the game's addons and enables, disables, protects, uninstalls and
 * installs them. The items in AddOns hold the lasting state, such as selection and expansion,
 * while m_list holds flat rows made from them and mirrored in the view. An action that changes the
 * game folder returns if m_busy is set, sets it, asks the GameFolderGuard, works on folders or the
 * protection registry, and then calls RebuildList to read the disk again. The counters follow the
 * checked rows and decide through SetButtonStates which controls are on, so checkbox changes
 * outside a rebuild must pass through HandleCellClick.
 */
#include "windows/addonmanager/AddonManagerWin.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "addons/Cleaning.h"
#include "addons/DependencyRules.h"
#include "addons/TOCManager.h"
#include "addons/TocEscapes.h"
#include "addons/TocFlavor.h"
#include "addons/UnifiedNoPatch.h"
#include "core/LumoraContext.h"
#include "core/LumoraError.h"
#include "core/UsefulFunctions.h"
#include "install/AddOnArchive.h"
#include "layout/GameFolderGuard.h"
#include "layout/LumraFunctions.h"
#include "platform/FolderListingCache.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"
#include "windows/ProgramWindows.h"
#include "windows/addonmanager/AddOnFolderMoves.h"
#include "windows/addonmanager/ContrastColors.h"
#include "windows/dependents/Dependents.h"

namespace {

// These texts are more than labels: counters, row actions and the clicks on the Disabled and
// Protected cells compare cells with them, partly through the literal "Yes" given to Row::reads. A
// new wording has to be changed in all those places together.
const QString kYes = QStringLiteral("Yes");
const QString kNo = QStringLiteral("No");
// AddNoPatchFiles uses both markers: a file "core.lua.nopatch" protects "core.lua" beside it, and
// an entry named just "nopatch" protects the folder that holds it.
const QString kMarkerSuffix = QStringLiteral(".nopatch");
const QString kFolderMarker = QStringLiteral("nopatch");

// What another instance is told this one does, and what the user is told when another instance has the
// game folder.
const QString kActivity = QStringLiteral("changing addons in the addon manager");
const QString kNothingChanged = QStringLiteral("Nothing was changed.");

const QString& yesNo(bool value) {
    return value ? kYes : kNo;
}

// BuildAddOnList sets both flags when an entry of the disabled folder meets an item already found
// in the addon folder. The item's addfolder then still names the copy in the addon folder.
bool bothFolders(const AddOnItem& item) {
    return item.InAddon && item.InDisabled;
}

// Only a real folder is opened as a row: a link could lead anywhere, and what an action then moved would
// not be the game's.
bool openable(const FileItem& item) {
    return item.isFolder() && !item.isAlias();
}

bool sameText(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A null folder and a child that does not exist give the same null item, so callers test the
// result alone, and a disabled folder that could not be had counts as holding nothing.
FileItem childIfExists(const FileItem& folder, const QString& name) {
    bool exists = false;
    const FileItem child = folder ? folder.child(name, &exists) : FileItem();
    return exists ? child : FileItem();
}

// canonicalFilePath resolves links and dot segments, and gives an empty string for a path that
// does not exist. isSameOrBelow takes that empty string as no match.
QString canonical(const FileItem& item) {
    return item ? QFileInfo(item.absolutePath()).canonicalFilePath() : QString();
}

// The slash is added before the prefix test so that "/G/AddOns2/Foo" does not count as lying below
// "/G/AddOns". A folder that already ends in a slash, such as the root, gets no second one.
bool isSameOrBelow(const QString& path, const QString& folder) {
    if (path.isEmpty() || folder.isEmpty())
        return false;
    return path == folder || path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

// The key of an addon whose name differs only in case from one already in the tree: the tree's keys
// ignore case, so the spelling goes into the key as well. No folder name holds "/".
QString twinKey(const QString& name) {
    // "Foo" gives "Foo/466f6f" and "foo" gives "foo/666f6f": the digits differ where the names are
    // equal without case, so the two keys stay apart in a dictionary that ignores case.
    return name + u'/' + QString::fromLatin1(name.toUtf8().toHex());
}

// What the help tag tells of a record besides its notes: only the lines the .toc declares, each name of a
// requirement marked when it is missing or disabled.
QString tocSummary(const AddOnTOC& toc) {
    QStringList lines;
    const auto add = [&lines](const QString& label, const QString& value) {
        if (!value.isEmpty())
            lines.append(label + value);
    };
    add(QStringLiteral("Title: "), TocEscapes::forDisplay(toc.Title, QStringLiteral(" ")).simplified());
    add(QStringLiteral("Version: "), TocEscapes::forDisplay(toc.Version, QStringLiteral(" ")).simplified());
    add(QStringLiteral("Author: "), TocEscapes::forDisplay(toc.Author, QStringLiteral(" ")).simplified());
    QStringList numbers;
    for (const qint32 number : toc.InterfaceVersions)
        numbers.append(QString::number(number));
    add(QStringLiteral("Interface: "), numbers.join(QStringLiteral(", ")));
    const auto names = [](const CaseInsensitiveDictionary<AddOnItemPtr>& dictionary) {
        QStringList marked;
        for (const auto& e : dictionary.entries()) {
            if (!e.key.isEmpty())
                marked.append(e.key + Addons::AbsenceMark(LumoraContext::current().addOnTocs, e.key));
        }
        return marked.join(QStringLiteral(", "));
    };
    add(QStringLiteral("Required: "), names(toc.Requires));
    add(QStringLiteral("Optional: "), names(toc.OptionalDeps));
    // The blank line in front belongs to the result, so the caller can append it without asking
    // whether there is anything to tell.
    return lines.isEmpty() ? QString() : QStringLiteral("\n\n") + lines.join(u'\n');
}

} // namespace

// The suffixes go into the cell text only. item->name stays bare, because it is used for lookups,
// paths and registry keys.
const QString AddonManagerWin::bothFoldersSuffix = QStringLiteral(" (AddOn Folder)");
const QString AddonManagerWin::missingSuffix = QStringLiteral(" (missing)");
const QString AddonManagerWin::enableOnlyCaption = QStringLiteral("Don't Enable Them");

// BuildAddOnList brings about this state for protected names found in neither folder, by setting
// disabled to false while InAddon stays unset. Depth is part of the test, so an entry inside an
// addon does not count as missing whatever its flags say.
bool AddonManagerWin::isMissing(const AddOnItem& item) {
    // Every addon found in a folder is either there (InAddon) or only in the disabled folder (disabled).
    return item.depth == 0 && !item.InAddon && !item.disabled;
}

namespace {

// Takes away every protection of an item: an addon that is not there loses all its entries, which only
// the registry can still name.
void unprotect(UnifiedNoPatch& registry, const AddOnItem& item, const QString& key) {
    // For a missing addon only item.name counts and key is not used. For the others key has to be
    // the one the item was protected under, which registryKey supplies.
    if (AddonManagerWin::isMissing(item))
        registry.RemoveAddOnEntirely(item.name);
    else
        registry.RemoveAddOn(key, item.addfolder);
}

} // namespace

/// Marks the window busy while an action or a rebuild runs: they let the event loop run, and events that
/// arrive meanwhile must not start another one on the half-changed list.
class AddonManagerWin::Busy {
public:
    // The former value is kept and put back, so a nested guard, such as the one RebuildList makes
    // inside walkChecked, does not free the window while the outer action is still running.
    explicit Busy(AddonManagerWin& window)
        : m_window(window)
        , m_was(window.m_busy) {
        m_window.m_busy = true;
    }
    ~Busy() { m_window.m_busy = m_was; }
    // A copy would put the flag back a second time, and the first of the two could come while the
    // action still runs.
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    AddonManagerWin& m_window;
    bool m_was;
};

AddonManagerWin::AddonManagerWin(AddonManagerWinView& view, ViewFactory& views)
    : m_view(view)
    , m_views(views) {
    // The destructor calls the view again to detach itself, so the view must outlive this object.
    m_view.attach(this);
}

AddonManagerWin::~AddonManagerWin() {
    // Open left a callback holding this object with ProgramWindows. Close takes it out again;
    // without that it would point to a destroyed window.
    if (m_open)
        Close();
    m_view.attach(nullptr);
}

void AddonManagerWin::showModal() {
    Open();
    m_view.showModal();
    // A view that returned without reporting its closing has been closed all the same.
    if (m_open)
        Close();
}

void AddonManagerWin::closeWindow() {
    if (!m_open)
        return;
    // Asking the view to close may already lead to Close, which clears m_open. The second test
    // keeps Close from running twice.
    m_view.closeWindow();
    if (m_open)
        Close();
}

// ---------------------------------------------------------------------------------------------------------
// Opening and closing

void AddonManagerWin::Open() {
    m_app.programState = programState;
    ProgramWindows::add(programState, this, [this] { closeWindow(); });
    m_open = true;
    Busy busy(*this);
    resetCounters();
    // Opening starts from nothing: the items go together with their selection and expansion, which
    // a mere rebuild keeps.
    tree.clear();
    m_list.clear();
    m_selectedRow = -1;
    m_sortColumn = -1;
    m_sortAscending = true;
    m_helpTag.clear();
    m_filter.clear();
    m_lastInstalled = FileItem();
    if (m_app.addOnTocs)
        m_app.addOnTocs->ClearTOCs();
    // Has to be filled before BuildAddOnList, which marks an item as lumora by looking its name up
    // here.
    LumoraAddOns = Addons::BuildLumoraAddOns(m_app.installation.preferences);
    // A flavour the game does not know cannot say which .toc the game reads: the default one is used.
    if (const QString refusal = TocFlavor::refusal(m_app.installation.preferences); !refusal.isEmpty())
        m_app.platform.prompter().showMessage(refusal + QStringLiteral(" The addons are shown as the flavour ") +
                                              TocFlavor::current(m_app.installation.preferences) +
                                              QStringLiteral(" reads them."));
    BuildAddOnList();
    PopulateAddOnList(AddOns);
    // The graph gets its records while BuildAddOnList runs, so this step cannot come before it.
    // RebuildList keeps the same order.
    if (m_app.addOnTocs)
        m_app.addOnTocs->FillInUtilizes();
    SetButtonStates();
    showAllRows(QPoint());
}

// Undoes what Open registered. Tree and rows are left as they are, since Open clears them before
// they are used again.
void AddonManagerWin::Close() {
    m_app.programState = 0;
    ProgramWindows::remove(programState, this);
    m_open = false;
}

// Whoever calls this must count the checked rows again, as PopulateAddOnList and checkall_Action
// do, or the buttons would follow counts of zero.
void AddonManagerWin::resetCounters() {
    CountSel = 0;
    CountLumora = 0;
    CountBlizzard = 0;
    CountSubs = 0;
    CountMulti = 0;
}

// ---------------------------------------------------------------------------------------------------------
// The tree

void AddonManagerWin::setItemFromEntry(AddOnItem& item, const FileItem& entry, const QString& name,
                                       UnifiedNoPatch& registry) {
    // Fills what both addon folders have in common. The caller sets disabled and InAddon
    // afterwards, since only it knows in which folder the entry was found.
    item.addfolder = entry;
    item.name = name;
    item.depth = 0;
    item.lumora = LumoraAddOns.contains(name);
    item.fullname = Core::BuildAddOnFileNameFromAbs(entry.absolutePath());
    item.protect = registry.IsProtected(name, entry);
    // The text may stand anywhere in the folder name and in any case. When it is not found the
    // flag stays as it was.
    if (entry.name().contains(QStringLiteral("Blizzard_"), Qt::CaseInsensitive))
        item.blizzard = true;
}

// Reads the .toc chosen for the current preferences and keeps the parsed record in two places: in
// m_records by item and in the graph by name. An addon without such a file, or with one that
// cannot be read, gets no record, and the help tag then says that it does not load in this
// flavour.
void AddonManagerWin::registerToc(const AddOnItemPtr& item, const FileItem& folder, const QString& name) {
    if (!m_app.addOnTocs)
        return;
    const FileItem tocFile = TOCManager::TocFileIn(m_app.installation.preferences, folder, name);
    if (!tocFile.exists())
        return;
    bool ok = false;
    const QByteArray text = TOCManager::ReadTocFile(m_app.installation.preferences, tocFile, &ok);
    if (!ok)
        return;
    const AddOnTOCPtr record = m_app.addOnTocs->ParseTOC(text);
    // The link back to the item is a weak one, as the calls of expired and lock below show, so a
    // record does not keep a dropped item alive.
    record->addonRoot = item;
    // The key is the bare address of the item. BuildAddOnList empties the map before each build;
    // otherwise a new item could be given the address of a dropped one and find the wrong record.
    m_records.insert(item.get(), record);
    // Of addons whose names differ only in case, the first found stands for the name in the graph.
    const AddOnTOCPtr known = m_app.addOnTocs->GetToc(name);
    // The name is taken when it is free, when its former item is gone or when it is this item's
    // already. In the remaining case this record can be reached only through m_records.
    if (!known || known->addonRoot.expired() || known->addonRoot.lock() == item)
        m_app.addOnTocs->SetTOC(name, record);
}

// Finds or makes the item for a folder name while allowing for names that differ only in case. If
// "Foo" and "foo" both exist, the first one met gets the plain key and the other "foo/666f6f". If
// "Foo" was renamed to "foo" between two builds, the plain item has no addfolder after
// ClearFileFolder, so it is reused and keeps its selection and children.
AddOnItemPtr AddonManagerWin::itemForEntry(const QString& name) {
    const AddOnItemPtr plain = AddOns.value(name);
    if (!plain || plain->name == name)
        return tree.addOn(name);
    if (const AddOnItemPtr twin = AddOns.value(twinKey(name)))
        return twin;
    // One of another spelling found already in this build is another folder; one not found (yet) is
    // this one under its old spelling.
    return plain->addfolder ? tree.addOn(twinKey(name)) : plain;
}

// Gives null for an addon without a readable .toc and for entries inside an addon, since
// registerToc runs for addon folders only.
AddOnTOCPtr AddonManagerWin::recordOf(const AddOnItem& item) const {
    return m_records.value(&item);
}

// An item without a record has no known requirements and gives an empty list, so it does not raise
// the warning in requiredMissing.
QStringList AddonManagerWin::requiredNotFound(const AddOnItem& item) const {
    const AddOnTOCPtr record = recordOf(item);
    return record && m_app.addOnTocs ? m_app.addOnTocs->RequiredNotFound(*record) : QStringList();
}

QStringList AddonManagerWin::requiredDisabled(const AddOnItem& item) const {
    const AddOnTOCPtr record = recordOf(item);
    return record && m_app.addOnTocs ? m_app.addOnTocs->RequiredDisabled(*record) : QStringList();
}

// Judges enabled addons only: for a disabled one, and for an entry inside an addon, the answer is
// false whatever a .toc requires.
bool AddonManagerWin::requiredMissing(const AddOnItem& item) const {
    if (item.depth != 0 || item.disabled)
        return false;
    return !requiredNotFound(item).isEmpty() || !requiredDisabled(item).isEmpty();
}

// Lays the state of the disk over the items of the tree. Items already there are reused, so on a
// rebuild ClearFileFolder must run first, or an addon that has left the folders would still look
// present. Names that begin with a dot are passed over, which also keeps the ".lumora-install-"
// folders of installFolders out of the list.
void AddonManagerWin::BuildAddOnList() {
    m_records.clear();
    UnifiedNoPatch registry(m_app);
    registry.OpenFile();
    // Each addon folder is listed once for its .toc, however many lookups follow.
    FolderListingCache::Scope listings;
    AddOnTree::forEachAddOnFolderEntry(m_app.installation, [&](AddOnTree::Folder folder, const FileItem& entry) {
        if (!entry.isFolder())
            return;
        const QString name = entry.displayName();
        if (name.startsWith(u'.'))
            return;
        const AddOnItemPtr item = itemForEntry(name);
        if (folder == AddOnTree::Folder::AddOns) {
            setItemFromEntry(*item, entry, name, registry);
            item->disabled = false;
            item->InAddon = true;
        } else {
            // The copy in the addon folder has the say: the entry of the disabled folder only sets
            // InDisabled and leaves path, protection and record alone. This relies on the addon
            // folder being walked first. In the other order the item would end up enabled, but
            // with InDisabled unset, and bothFolders would not notice the second copy.
            if (item->InAddon) {
                item->InDisabled = true;
                return;
            }
            setItemFromEntry(*item, entry, name, registry);
            item->disabled = true;
        }
        registerToc(item, entry, name);
    });
    // Protected addons that are not there: updates leave their files out, so they are listed to be seen
    // and unprotected.
    const FileItem addOns = Layout::GetWowAddOnFolder(m_app.installation);
    if (!addOns)
        return;
    for (const QString& name : registry.MissingAddOns()) {
        const AddOnItemPtr item = tree.addOn(name);
        // An item that has a folder was found by the walk above and keeps what was read from the
        // disk.
        if (item->addfolder)
            continue;
        // Its place in the addon folder, where it would be installed again.
        item->addfolder = addOns.child(name);
        item->name = name;
        item->depth = 0;
        item->lumora = LumoraAddOns.contains(name);
        item->fullname = QStringLiteral("Interface\\AddOns\\") + name;
        item->protect = true;
        // disabled set to false while InAddon is unset is the pair that isMissing looks for.
        item->disabled = false;
        // The children were read while the addon was still installed. Kept, they would come back
        // as rows for files that are gone.
        item->children.clear();
    }
}

// Prepares a rebuild: with these fields emptied, an item that BuildAddOnList does not find again
// keeps a null addfolder and is left for RemoveNilFileFolder. Selection, expansion and children
// are not touched, so the list comes back as the user left it.
void AddonManagerWin::ClearFileFolder(Dictionary& dictionary) {
    for (const Dictionary::Entry& entry : dictionary.entries()) {
        if (AddOnItem* item = entry.value.get()) {
            item->addfolder = FileItem();
            item->InAddon = false;
            item->InDisabled = false;
            item->disabled = false;
        }
    }
}

void AddonManagerWin::RemoveNilFileFolder(Dictionary& dictionary) {
    AddOnTree::dropNotFound(dictionary);
}

// ---------------------------------------------------------------------------------------------------------
// The rows

AddonManagerWin::Row AddonManagerWin::rowFor(const AddOnItemPtr& item) const {
    Row row;
    row.item = item;
    row.folder = openable(item->addfolder);
    row.cells[AddonColumn] = bothFolders(*item) ? item->name + bothFoldersSuffix
                             : isMissing(*item) ? item->name + missingSuffix
                                                : item->name;
    row.cells[LumoraColumn] = yesNo(item->lumora);
    row.cells[BlizzardColumn] = yesNo(item->blizzard);
    row.cells[ProtectedColumn] = yesNo(item->protect);
    row.cells[DisabledColumn] = yesNo(item->disabled);
    // Rows inside an addon have no record and leave these three cells empty, as does an addon
    // without a .toc for the flavour.
    if (const AddOnTOCPtr toc = item->depth == 0 ? recordOf(*item) : nullptr) {
        // One line each: the game's colours, textures and line breaks are not for a cell.
        row.cells[TitleColumn] = TocEscapes::forDisplay(toc->Title, QStringLiteral(" ")).simplified();
        row.cells[VersionColumn] = TocEscapes::forDisplay(toc->Version, QStringLiteral(" ")).simplified();
        QStringList numbers;
        for (const qint32 number : toc->InterfaceVersions)
            numbers.append(QString::number(number));
        row.cells[InterfaceColumn] = numbers.join(QStringLiteral(", "));
    }
    return row;
}

// Inserts one row for each item at position and returns the row after the last one inserted. A
// negative position, or one past the end, appends: in a list of 10 rows both -1 and 11 become 10.
qint32 AddonManagerWin::PopulateAddOnList(const Dictionary& dictionary, qint32 position) {
    const qint32 at = position < 0 || position > m_list.rowCount() ? m_list.rowCount() : position;
    // A copy: the event loop runs below, and the dictionary may not change under the loop.
    const QList<Dictionary::Entry> entries = dictionary.entries();
    QList<Row> rows;
    rows.reserve(entries.size());
    for (const Dictionary::Entry& entry : entries) {
        if (entry.value)
            rows.append(rowFor(entry.value));
    }
    m_list.insertRows(at, rows);
    // Selected items are checked and counted in a second loop, after the insertion, because
    // HandleCellClick and countRow read the row out of m_list.
    for (qint32 i = 0; i < rows.size(); ++i) {
        Row& row = m_list.row(at + i);
        if (row.item->selected) {
            row.checked = true;
            HandleCellClick(at + i, *row.item);
        }
        // Lets the window live on while a long list is filled. The callers hold Busy meanwhile, so
        // no other action starts on the half-filled list.
        Platform::yieldToEventLoop();
    }
    return at + static_cast<qint32>(rows.size());
}

// To be called once after the row's checked has changed: it copies the box to the item, which
// carries the choice through a rebuild, and counts the row up or down. A second call for the same
// change would count the row twice.
void AddonManagerWin::HandleCellClick(qint32 row, AddOnItem& item) {
    if (!m_list.isRow(row))
        return;
    const Row& data = m_list.row(row);
    item.selected = data.checked;
    countRow(row, data.checked ? 1 : -1);
}

// sign is 1 for a row that becomes checked and -1 for one that no longer counts. Checking an entry
// inside an addon raises CountSubs besides CountSel; checking an addon that lies in both folders
// raises CountMulti. Lumora and Blizzard are read from the cells, so those must not change between
// counting a row up and counting it down.
void AddonManagerWin::countRow(qint32 row, qint32 sign) {
    const Row& data = m_list.row(row);
    CountSel += sign;
    if (data.reads(LumoraColumn, "Yes"))
        CountLumora += sign;
    if (data.reads(BlizzardColumn, "Yes"))
        CountBlizzard += sign;
    if (data.item && data.item->depth > 0)
        CountSubs += sign;
    if (data.item && bothFolders(*data.item))
        CountMulti += sign;
}

// Opens a row in the model only and returns the first row after its subtree; telling the view is
// left to the caller. The children are read from the disk when none are known yet, otherwise those
// of the item are used again. A row that cannot be opened gives row + 1, which stands for an empty
// subtree.
qint32 AddonManagerWin::openRow(qint32 row, bool selectFirstFill) {
    Row& data = m_list.row(row);
    const AddOnItemPtr parent = data.item;
    if (!parent || !data.folder)
        return row + 1;
    // Two flags are kept because they live differently long: expanded belongs to the item and
    // survives a rebuild, open belongs to the row and goes with it.
    parent->expanded = true;
    data.open = true;
    if (parent->children.isEmpty()) {
        UnifiedNoPatch registry(m_app);
        registry.OpenFile();
        {
            FolderListingCache::Scope listings;
            AddOnTree::readChildren(*parent, registry);
        }
        if (selectFirstFill)
            selectRow(row);
        RemoveNilFileFolder(parent->children);
    }
    PopulateAddOnList(parent->children, row + 1);
    // Rows below that were open when this one was closed open again with it.
    for (qint32 r = row + 1; r < m_list.subtreeEnd(row); ++r) {
        // The end of the subtree is asked for anew in each round, since opening a child inserts
        // rows and moves it. Rows that the recursion has opened are met again here and passed over
        // because they are open.
        const Row& child = m_list.row(r);
        if (child.item && child.item->expanded && child.folder && !child.open)
            openRow(r, false);
    }
    const qint32 end = m_list.subtreeEnd(row);
    // During a rebuild no sorting is done here, because RebuildList sorts the whole list once at
    // its end.
    if (m_sortColumn >= 0 && !m_rebuilding) {
        // Sorting moves rows, so the selection is remembered by its item and looked up again
        // afterwards. Only a selection inside the sorted range can have moved.
        const AddOnItem* selected = m_list.isRow(m_selectedRow) ? m_list.row(m_selectedRow).item.get() : nullptr;
        m_list.sortRange(row + 1, end, m_sortColumn, m_sortAscending);
        if (selected && m_selectedRow > row && m_selectedRow < end) {
            for (qint32 r = row + 1; r < end; ++r) {
                if (m_list.row(r).item.get() == selected)
                    m_selectedRow = r;
            }
        }
    }
    return end;
}

void AddonManagerWin::selectRow(qint32 row) {
    // A row outside the list becomes -1, which stands for no selection throughout.
    m_selectedRow = m_list.isRow(row) ? row : -1;
    SetButtonStates();
}

// Gives the whole model to the view anew, for changes that touch too many rows to be passed on
// singly. The filter comes after the rows because it hides some of them, and the scroll position
// last, when it is settled which rows are in sight.
void AddonManagerWin::showAllRows(const QPoint& scroll) {
    m_view.clearRows();
    if (m_list.rowCount() > 0)
        m_view.insertRows(0, m_list.rows());
    m_view.setSortIndicator(m_sortColumn, m_sortAscending);
    m_view.setSelectedRow(m_selectedRow);
    applyFilter();
    m_view.setScrollPosition(scroll);
}

// ---------------------------------------------------------------------------------------------------------
// The filter

void AddonManagerWin::filter_TextChanged(const QString& text) {
    // Blanks at either end do not count, so a space typed after a word causes no new pass over the
    // rows.
    const QString wanted = text.trimmed();
    if (wanted == m_filter)
        return;
    m_filter = wanted;
    applyFilter();
}

// Only addons are matched, by name or title; a row inside one climbs up to its addon and shares
// the answer. With the filter "map" an addon titled "World Map" stays in sight with all its rows,
// while a file "map.lua" does not bring its addon into sight.
bool AddonManagerWin::isRowShown(qint32 row) const {
    if (!m_list.isRow(row))
        return false;
    if (m_filter.isEmpty())
        return true;
    qint32 top = row;
    while (top >= 0 && m_list.row(top).depth() > 0)
        --top;
    if (top < 0)
        return true;
    const Row& data = m_list.row(top);
    return data.item && (data.item->name.contains(m_filter, Qt::CaseInsensitive) ||
                         data.cells.at(TitleColumn).contains(m_filter, Qt::CaseInsensitive));
}

qint32 AddonManagerWin::stripe(qint32 row) const {
    // While filtering the stripes run over the rows in sight, so that they still alternate.
    return row >= 0 && row < m_stripes.size() && m_stripes.at(row) >= 0 ? m_stripes.at(row) : row;
}

qint32 AddonManagerWin::addOnCount() const {
    qint32 count = 0;
    for (const Row& row : m_list.rows())
        count += row.depth() == 0 ? 1 : 0;
    return count;
}

qint32 AddonManagerWin::shownAddOnCount() const {
    qint32 count = 0;
    for (qint32 r = 0; r < m_list.rowCount(); ++r)
        count += m_list.row(r).depth() == 0 && isRowShown(r) ? 1 : 0;
    return count;
}

// Only addons are counted, so opening one does not change the text. Without a filter 1 gives "1
// AddOn" and 0 gives "0 AddOns"; with a filter, 3 matches among 20 give "3 of 20 shown".
QString AddonManagerWin::countsText() const {
    const qint32 all = addOnCount();
    if (!m_filter.isEmpty())
        return QString::number(shownAddOnCount()) + QStringLiteral(" of ") + QString::number(all) +
               QStringLiteral(" shown");
    return QString::number(all) + (all == 1 ? QStringLiteral(" AddOn") : QStringLiteral(" AddOns"));
}

// Has to run after each change of the rows, because the list of shown rows and m_stripes both go
// by row number and would otherwise belong to other rows.
void AddonManagerWin::applyFilter() {
    QList<bool> shown;
    shown.reserve(m_list.rowCount());
    m_stripes.clear();
    // One pass: a row below an addon is in sight with its addon.
    bool addOnShown = true;
    qint32 inSight = 0;
    for (qint32 r = 0; r < m_list.rowCount(); ++r) {
        if (m_list.row(r).depth() == 0)
            addOnShown = isRowShown(r);
        shown.append(addOnShown);
        // Rows in sight get a running number and hidden ones -1: of rows 0 to 3 with row 1 hidden,
        // m_stripes becomes 0, -1, 1, 2, so row 2 is painted as stripe 1. Without a filter the
        // list stays empty and stripe falls back to the row number.
        if (!m_filter.isEmpty())
            m_stripes.append(addOnShown ? inSight++ : -1);
    }
    m_view.setRowsShown(shown);
    m_view.setCountsText(countsText());
}

// Gives -1 for an addon that has no row, and also for a name that addOnNamed cannot settle on.
qint32 AddonManagerWin::rowOfAddOn(const QString& name) const {
    const AddOnItemPtr wanted = addOnNamed(name);
    for (qint32 r = 0; wanted && r < m_list.rowCount(); ++r) {
        if (m_list.row(r).item == wanted)
            return r;
    }
    return -1;
}

QStringList AddonManagerWin::addOnsNamedLike(const QString& name) const {
    QStringList names;
    for (const Dictionary::Entry& entry : AddOns.entries()) {
        if (entry.value && sameText(entry.value->name, name))
            names.append(entry.value->name);
    }
    return names;
}

// The exact spelling wins at once. Another spelling is accepted only if a single addon fits: asked
// for "foo", a tree with "Foo" alone gives "Foo", but one with "Foo" and "FOO" gives null rather
// than a guess.
AddOnItemPtr AddonManagerWin::addOnNamed(const QString& name) const {
    AddOnItemPtr like;
    qsizetype count = 0;
    for (const Dictionary::Entry& entry : AddOns.entries()) {
        const AddOnItemPtr& item = entry.value;
        if (!item || !sameText(item->name, name))
            continue;
        if (item->name == name)
            return item;
        like = item;
        ++count;
    }
    return count == 1 ? like : nullptr;
}

// Brings model and view into line with the disk. The order matters: old paths are cleared, the
// folders read, items not found dropped and children refreshed before rows are made from what is
// left. Selected and expanded items keep those flags through all this; the highlighted row is
// given up.
void AddonManagerWin::RebuildList() {
    Busy busy(*this);
    m_rebuilding = true;
    resetCounters();
    // Read before the rows are replaced, and handed to showAllRows at the end so that the list
    // does not jump back to its top.
    const QPoint scroll = m_view.scrollPosition();
    if (m_app.addOnTocs)
        m_app.addOnTocs->ClearTOCs();
    ClearFileFolder(AddOns);
    BuildAddOnList();
    RemoveNilFileFolder(AddOns);
    {
        // What was read inside opened rows follows its addon to where it lies now.
        UnifiedNoPatch registry(m_app);
        registry.OpenFile();
        FolderListingCache::Scope listings;
        for (const Dictionary::Entry& entry : AddOns.entries()) {
            if (entry.value)
                AddOnTree::refreshChildren(*entry.value, registry);
        }
    }
    m_list.clear();
    m_selectedRow = -1;
    PopulateAddOnList(AddOns);
    if (m_app.addOnTocs)
        m_app.addOnTocs->FillInUtilizes();
    // At first the list holds addon rows only. openRow inserts the rows of the expanded ones, and
    // as the loop walks on through these, the test for open keeps it from opening a row a second
    // time.
    for (qint32 r = 0; r < m_list.rowCount(); ++r) {
        const Row& row = m_list.row(r);
        if (row.item && row.item->expanded && row.folder && !row.open)
            openRow(r, false);
        Platform::yieldToEventLoop();
    }
    if (m_sortColumn >= 0)
        m_list.sortAll(m_sortColumn, m_sortAscending);
    m_rebuilding = false;
    SetButtonStates();
    showAllRows(scroll);
}

// ---------------------------------------------------------------------------------------------------------
// Button states

bool AddonManagerWin::removable() const {
    // Lumora and Blizzard addons and entries inside addons each bar the button. A checked addon
    // that lies in both folders turns it on all the same: with one of these and one Blizzard addon
    // checked, CountMulti is 1 and the answer is true.
    return CountMulti > 0 || (CountSel > 0 && CountLumora == 0 && CountBlizzard == 0 && CountSubs == 0);
}

// Judges a single row without regard to the boxes, for the context menu and the Delete key. A
// missing addon is refused because it has no folder to remove.
bool AddonManagerWin::removableAlone(qint32 row) const {
    if (!m_list.isRow(row) || !m_list.row(row).item)
        return false;
    const AddOnItem& item = *m_list.row(row).item;
    if (item.depth != 0 || isMissing(item))
        return false;
    return bothFolders(item) ||
           (!m_list.row(row).reads(LumoraColumn, "Yes") && !m_list.row(row).reads(BlizzardColumn, "Yes"));
}

void AddonManagerWin::SetButtonStates() {
    m_view.setControlEnabled(Control::Remove, removable());
    m_view.setControlEnabled(Control::protection, CountSel > 0);
    m_view.setControlEnabled(Control::unprotect, CountSel > 0);
    // Whole addons are moved between the folders, not what lies inside them, so one checked entry
    // of that kind turns both buttons off. Protecting has no such limit, as the registry takes
    // entries inside addons too.
    m_view.setControlEnabled(Control::enableaddon, CountSel > 0 && CountSubs == 0);
    m_view.setControlEnabled(Control::disableaddon, CountSel > 0 && CountSubs == 0);
    const qint32 protectedState = CheckAllProtected();
    // Both checks return 1, 0 or -1, and each end turns off the one button that would have nothing
    // to do; 0 leaves both on.
    m_view.setControlEnabled(Control::Protectall, protectedState != 1);
    m_view.setControlEnabled(Control::UnprotectAll, protectedState != -1);
    const qint32 disabledState = CheckAllDisabled();
    m_view.setControlEnabled(Control::enableall, disabledState != 1);
    m_view.setControlEnabled(Control::disableall, disabledState != -1);
}

// Returns -1 if nothing is protected, 1 if everything is, and 0 for a mixture, such as 3 protected
// and 2 unprotected. Lumora addons are left out because walkAll does not change their protection
// either. With no addon to judge the result is -1.
qint32 AddonManagerWin::CheckAllProtected() const {
    qint32 protectedCount = 0;
    qint32 unprotectedCount = 0;
    for (const Dictionary::Entry& entry : AddOns.entries()) {
        const AddOnItem* item = entry.value.get();
        if (!item || item->lumora)
            continue;
        if (item->protect)
            ++protectedCount;
        else
            ++unprotectedCount;
    }
    if (protectedCount == 0)
        return -1;
    return unprotectedCount == 0 ? 1 : 0;
}

// The values speak of what is enabled: -1 means that no addon is, 1 that none is disabled, 0 a
// mixture. So 5 enabled and 0 disabled give 1, which turns enableall off. Missing addons count on
// neither side, as there is no folder to move.
qint32 AddonManagerWin::CheckAllDisabled() const {
    qint32 disabledCount = 0;
    qint32 enabledCount = 0;
    for (const Dictionary::Entry& entry : AddOns.entries()) {
        const AddOnItem* item = entry.value.get();
        if (!item || isMissing(*item))
            continue;
        if (item->disabled)
            ++disabledCount;
        else
            ++enabledCount;
    }
    if (enabledCount == 0)
        return -1;
    return disabledCount == 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------------------
// Events of the list

void AddonManagerWin::addonlist_CellAction(qint32 row, qint32 column, bool checked) {
    if (!m_list.isRow(row))
        return;
    if (column != AddonColumn) {
        SetButtonStates();
        return;
    }
    Row& data = m_list.row(row);
    if (m_busy || !data.item) {
        // Not now: the box goes back as it was.
        m_view.updateRow(row, data);
        return;
    }
    // A repeated report of the same state is passed over; counting it again would leave CountSel
    // one too high.
    if (data.checked == checked)
        return;
    data.checked = checked;
    HandleCellClick(row, *data.item);
    SetButtonStates();
}

// Acts at once on the clicked row, whatever rows are checked. Info and Disabled answer on addons
// only, Protected also on entries inside them.
void AddonManagerWin::addonlist_CellClick(qint32 row, qint32 column) {
    if (m_busy || !m_list.isRow(row))
        return;
    // A shared pointer of its own, not a reference into the row: the handlers below can end in
    // RebuildList, which clears the rows while the item is still in use.
    const AddOnItemPtr item = m_list.row(row).item;
    if (!item)
        return;
    // An addon that is not there has no .toc to show.
    if (item->depth == 0 && column == InfoColumn && !isMissing(*item))
        Dependents::ShowTocWindow(item->name, recordOf(*item), m_views);
    else if (item->depth == 0 && column == DisabledColumn)
        HandleDisableClick(row, column, item);
    else if (column == ProtectedColumn)
        HandleProtectClick(row, column, item);
}

void AddonManagerWin::addonlist_ExpandRow(qint32 row) {
    if (!m_list.isRow(row))
        return;
    Row& data = m_list.row(row);
    if (m_busy || !data.folder) {
        // The view may already show the row in its new state, so a refusal sends back the state
        // the model has.
        m_view.setRowOpen(row, data.open);
        return;
    }
    if (data.open)
        return;
    Busy busy(*this);
    const qint32 end = openRow(row, true);
    // openRow returns the end of the subtree: opening row 4 with three children gives 8, so the
    // three rows from 5 to 7 are passed on. For an empty folder end is 5 and the view gets no
    // rows.
    if (end > row + 1)
        m_view.insertRows(row + 1, m_list.rows().mid(row + 1, end - row - 1));
    m_view.setRowOpen(row, true);
    m_view.setSelectedRow(m_selectedRow);
    applyFilter();
    SetButtonStates();
}

void AddonManagerWin::addonlist_CollapseRow(qint32 row) {
    if (!m_list.isRow(row))
        return;
    Row& data = m_list.row(row);
    if (m_busy) {
        m_view.setRowOpen(row, data.open);
        return;
    }
    if (!data.open)
        return;
    // Only this row's item forgets that it was open. The items inside keep expanded, which is why
    // openRow opens them again together with it.
    data.open = false;
    if (data.item)
        data.item->expanded = false;
    const qint32 first = row + 1;
    const qint32 end = m_list.subtreeEnd(row);
    // The rows that leave the list leave the counters, as if unchecked; their items stay selected and
    // are counted again when they come back.
    for (qint32 r = first; r < end; ++r) {
        if (m_list.row(r).checked)
            countRow(r, -1);
    }
    // A selection below the closed rows moves up by their number, and one among them is lost. If
    // row 2 closes over rows 3 to 5, end is 6, so a selection of 8 becomes 5 and one of 4 becomes
    // -1.
    if (m_selectedRow >= end)
        m_selectedRow -= end - first;
    else if (m_selectedRow >= first)
        m_selectedRow = -1;
    m_list.removeRows(first, end - first);
    if (end > first)
        m_view.removeRows(first, end - first);
    m_view.setRowOpen(row, false);
    m_view.setSelectedRow(m_selectedRow);
    applyFilter();
    SetButtonStates();
}

void AddonManagerWin::addonlist_Change(qint32 selectedRow) {
    m_selectedRow = m_list.isRow(selectedRow) ? selectedRow : -1;
    SetButtonStates();
}

void AddonManagerWin::addonlist_DoubleClick() {
    if (!m_list.isRow(m_selectedRow) || !m_list.row(m_selectedRow).folder)
        return;
    if (m_list.row(m_selectedRow).open)
        addonlist_CollapseRow(m_selectedRow);
    else
        addonlist_ExpandRow(m_selectedRow);
}

bool AddonManagerWin::addonlist_MouseWheel(qint32 deltaX, qint32 deltaY) {
    m_view.setScrollPosition(m_view.scrollPosition() + QPoint(deltaX, deltaY));
    return true;
}

// Puts the help tag together for the row under the pointer: name and description first, then the
// warnings, then what the .toc declares. Outside the rows the text is empty.
void AddonManagerWin::addonlist_MouseMove(qint32 hoverRow) {
    const AddOnItem* item = m_list.isRow(hoverRow) ? m_list.row(hoverRow).item.get() : nullptr;
    QString text;
    if (item) {
        text = item->name;
        const AddOnTOCPtr toc = item->depth == 0 ? recordOf(*item) : nullptr;
        if (toc)
            text += QStringLiteral(":\n") + TocEscapes::forDisplay(toc->Description);
        if (item->depth == 0 && !toc)
            text += QStringLiteral("\n\nThis Addon does not load in the game's flavour ") +
                    TocFlavor::current(m_app.installation.preferences) +
                    QStringLiteral(": it has no .toc file for it.");
        if (requiredMissing(*item)) {
            text += QStringLiteral("\n\nA Required Addon is missing.");
            if (const QStringList names = requiredNotFound(*item); !names.isEmpty())
                text += QStringLiteral("\nNot installed or not loading: ") + Addons::NamesForQuestion(names) + u'.';
            if (const QStringList names = requiredDisabled(*item); !names.isEmpty())
                text += QStringLiteral("\nDisabled: ") + Addons::NamesForQuestion(names) + u'.';
        }
        if (toc)
            text += tocSummary(*toc);
        if (bothFolders(*item))
            text += QStringLiteral("\n\nThis Addon Exists in Both the Addon and DisabledAddon folder.");
        if (isMissing(*item))
            text += QStringLiteral("\n\nThis Addon is protected from updates but is in neither addon folder,\nso "
                                   "updates leave its files out. Unprotect it to have the next update install it.");
    }
    m_helpTag = text;
    m_view.setHelpTag(text);
}

// The same column again turns the order round, another column starts ascending. The rows are only
// moved, so the counters need no recount, but the selection is a row number and has to be found
// again through its item.
void AddonManagerWin::addonlist_HeaderPressed(qint32 column) {
    if (m_busy || column < 0 || column >= AddonManagerList::columnCount)
        return;
    if (column == m_sortColumn) {
        m_sortAscending = !m_sortAscending;
    } else {
        m_sortColumn = column;
        m_sortAscending = true;
    }
    const AddOnItemPtr selected = m_list.isRow(m_selectedRow) ? m_list.row(m_selectedRow).item : nullptr;
    m_list.sortAll(m_sortColumn, m_sortAscending);
    m_selectedRow = -1;
    for (qint32 r = 0; selected && r < m_list.rowCount(); ++r) {
        if (m_list.row(r).item == selected)
            m_selectedRow = r;
    }
    showAllRows(m_view.scrollPosition());
}

AddonManagerWin::CellBackground AddonManagerWin::addonlist_CellBackgroundPaint(qint32 row, qint32 column) const {
    CellBackground background;
    background.color = stripe(row) % 2 == 0 ? m_palette.alternateBase : m_palette.base;
    // The same condition as in addonlist_CellClick, which opens the .toc window for addons that
    // are present. Change both together, or the cell would promise a click that does nothing.
    if (column == InfoColumn && m_list.isRow(row) && m_list.row(row).depth() == 0 &&
        !(m_list.row(row).item && isMissing(*m_list.row(row).item))) {
        if (row == m_selectedRow)
            background.color = m_app.selectedColor;
        background.drawInfo = true;
        background.painted = true;
    }
    return background;
}

// Gives the colour the text of a row stands on, which addonlist_CellTextPaint needs to choose
// readable colours. A highlight of 0 counts as not set, and the selection colour of the
// application takes its place.
quint32 AddonManagerWin::rowBackground(qint32 row) const {
    if (row == m_selectedRow && m_list.isRow(row))
        return m_palette.highlight != 0 ? m_palette.highlight : m_app.selectedColor;
    return stripe(row) % 2 == 0 ? m_palette.alternateBase : m_palette.base;
}

AddonManagerWin::CellText AddonManagerWin::addonlist_CellTextPaint(qint32 row, qint32 column) const {
    CellText text;
    text.color = row == m_selectedRow && m_list.isRow(row) ? m_palette.highlightedText : m_palette.text;
    if (!m_list.isRow(row) || column < 0 || column >= AddonManagerList::columnCount)
        return text;
    const Row& data = m_list.row(row);
    const quint32 background = rowBackground(row);
    if (column == AddonColumn) {
        if (data.item && requiredMissing(*data.item)) {
            // The warning colour is fixed while the background changes with stripe and selection,
            // so it is fitted to the row here, as the colours for Yes and No are below.
            text.color = ContrastColors::readableOn(missingColor, background);
            text.mark = Mark::Warning;
        }
        text.italic = data.item && bothFolders(*data.item);
        return text;
    }
    // Relies on the order of the column values: those after DisabledColumn, and the info column,
    // carry no Yes or No. A new column of that kind has to stand before DisabledColumn to get its
    // mark.
    if (column > DisabledColumn || column == InfoColumn)
        return text;
    const bool yes = data.cells.at(column) == kYes;
    text.color = ContrastColors::readableOn(yes ? yesColor : noColor, background);
    text.mark = yes ? Mark::Yes : Mark::No;
    // Bold marks the cells that react to a click in addonlist_CellClick: Protected at each depth,
    // Disabled on addons only.
    text.bold = column == ProtectedColumn || (column == DisabledColumn && data.depth() == 0);
    return text;
}

// ---------------------------------------------------------------------------------------------------------
// The context menu

QList<AddonManagerWin::RowAction> AddonManagerWin::rowActions(qint32 row) const {
    // The list is the menu and the permission in one: addonlist_RowAction carries out only what
    // stands in here at that moment, so a menu opened before the row changed cannot start an
    // action that no longer fits.
    QList<RowAction> actions;
    if (!m_list.isRow(row) || !m_list.row(row).item)
        return actions;
    const Row& data = m_list.row(row);
    const AddOnItem& item = *data.item;
    // What is not there can only be unprotected.
    if (isMissing(item))
        return {RowAction::Unprotect};
    if (item.depth == 0) {
        actions.append(RowAction::Info);
        actions.append(data.reads(DisabledColumn, "Yes") ? RowAction::Enable : RowAction::Disable);
    }
    actions.append(data.reads(ProtectedColumn, "Yes") ? RowAction::Unprotect : RowAction::Protect);
    if (removableAlone(row))
        actions.append(RowAction::Uninstall);
    return actions;
}

QString AddonManagerWin::rowActionCaption(RowAction action) {
    switch (action) {
    case RowAction::Info:
        return QStringLiteral("Show Information");
    case RowAction::Enable:
        return QStringLiteral("Enable AddOn");
    case RowAction::Disable:
        return QStringLiteral("Disable AddOn");
    case RowAction::Protect:
        return QStringLiteral("Protect From Updates");
    case RowAction::Unprotect:
        return QStringLiteral("Unprotect");
    case RowAction::Uninstall:
        return QStringLiteral("Uninstall AddOn\u2026");
    }
    return QString();
}

void AddonManagerWin::addonlist_RowAction(qint32 row, RowAction action) {
    if (m_busy || !rowActions(row).contains(action))
        return;
    const AddOnItemPtr item = m_list.row(row).item;
    switch (action) {
    case RowAction::Info:
        addonlist_CellClick(row, InfoColumn);
        break;
    case RowAction::Enable:
    case RowAction::Disable:
        // The actions take the way of the cell clicks and pass the column the handler asks for.
        // With another column the handler would return without doing anything.
        HandleDisableClick(row, DisabledColumn, item);
        break;
    case RowAction::Protect:
    case RowAction::Unprotect:
        HandleProtectClick(row, ProtectedColumn, item);
        break;
    case RowAction::Uninstall:
        // The checked rows when the row is one of them, as the button does; otherwise the row alone.
        if (m_list.row(row).checked && removable())
            Remove_Action();
        else
            removeRows({row});
        break;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Check All, Uncheck All, Done

void AddonManagerWin::checkall_Action() {
    if (m_busy)
        return;
    Busy busy(*this);
    // The counters start from zero, so rows that were checked before have to be counted again.
    // That is why HandleCellClick runs for them too, while the view hears only of boxes that
    // changed.
    resetCounters();
    for (qint32 r = 0; r < m_list.rowCount(); ++r) {
        Row& row = m_list.row(r);
        if (!row.item)
            continue;
        // While filtering, what is out of sight keeps its box as it was.
        if (!m_filter.isEmpty() && !isRowShown(r)) {
            if (row.checked)
                HandleCellClick(r, *row.item);
            continue;
        }
        const bool changed = !row.checked;
        row.checked = true;
        HandleCellClick(r, *row.item);
        if (changed)
            m_view.updateRow(r, row);
    }
    SetButtonStates();
}

// No reset is needed here, since each checked row is taken off the counters by its own call of
// HandleCellClick. The filter is not asked, so rows out of sight are unchecked as well.
void AddonManagerWin::uncheckall_Action() {
    if (m_busy)
        return;
    Busy busy(*this);
    for (qint32 r = 0; r < m_list.rowCount(); ++r) {
        Row& row = m_list.row(r);
        if (!row.checked || !row.item)
            continue;
        row.checked = false;
        HandleCellClick(r, *row.item);
        m_view.updateRow(r, row);
    }
    SetButtonStates();
}

void AddonManagerWin::done_Action() {
    closeWindow();
}

// ---------------------------------------------------------------------------------------------------------
// Actions on the checked rows and on all addons

QString AddonManagerWin::registryKey(const AddOnItem& item) {
    // The registry knows an addon by its bare name and an entry inside one by the name made from
    // its path. Protecting and unprotecting must both take the key from here to mean the same
    // entry.
    return item.depth > 0 ? Core::BuildAddOnFileNameFromAbs(item.addfolder.absolutePath()) : item.name;
}

// Carries out one kind of action on the checked rows and then rebuilds. Moves change the disk but
// not the rows or items, which catch up only in RebuildList. Within the walk, what was already
// moved is therefore known from the disk and from the set enabled, not from item->disabled.
void AddonManagerWin::walkChecked(Walk walk) {
    if (m_busy)
        return;
    Busy busy(*this);
    // Every action writes into the game folder (moves, the protection list or its markers): never while
    // another instance has it.
    const GameFolderGuard guard(m_app, kActivity, kNothingChanged);
    if (!guard.mayWrite())
        return;
    FileItem target;
    if (walk == Walk::Disable || walk == Walk::Enable) {
        target = walk == Walk::Disable ? Layout::GetWowDisabledAddonFolder(m_app.installation)
                                       : Layout::GetWowAddOnFolder(m_app.installation);
        // Without a destination the walk ends here, before a box has been cleared or a folder
        // moved.
        if (!target)
            return;
    }
    UnifiedNoPatch registry(m_app);
    if (walk == Walk::Protect || walk == Walk::Unprotect)
        registry.OpenFile();
    // Addons the walk enables on its own, and those enabled along with an addon that requires them.
    QSet<const AddOnItem*> enabling;
    QSet<const AddOnItem*> enabled;
    // Collected ahead of the walk, because the loop below may clear the boxes as it goes, and a
    // requirement may stand above or below the addon that needs it.
    for (const Row& row : m_list.rows()) {
        if (row.checked && row.item && row.item->depth == 0 && row.item->disabled)
            enabling.insert(row.item.get());
    }
    // The event loop runs in each round, so the present number of rows is asked for besides the
    // one the walk began with.
    const qint32 count = m_list.rowCount();
    for (qint32 r = 0; r < count && r < m_list.rowCount(); ++r) {
        Row& row = m_list.row(r);
        if (!row.checked || !row.item)
            continue;
        const AddOnItemPtr item = row.item;
        if (m_app.clearAddOnSelections) {
            row.checked = false;
            item->selected = false;
        }
        const QString& name = item->name;
        switch (walk) {
        case Walk::Disable:
            // Entries inside an addon are never moved on their own between the addon folders.
            if (item->depth > 0 || item->disabled || isMissing(*item))
                break;
            // Asked only when other addons depend on this one. A refusal leaves this addon where
            // it is, and the walk goes on with the next row.
            if (Addons::HasDependency(m_app.addOnTocs, name) && !Addons::HandleDependencyDisabled(m_app, item))
                break;
            // In a walk an occupied name is reported and the addon stays where it is, whereas a
            // click on the Disabled cell replaces a copy of the same spelling.
            if (childIfExists(target, name))
                m_app.platform.prompter().showMessage(QStringLiteral("An Addon '") + name +
                                                      QStringLiteral("' already exists with that name in the Disabled "
                                                                     "Folder."));
            else
                AddOnFolderMoves::moveInto(item->addfolder, target);
            break;
        case Walk::Enable: {
            // item->disabled still reads true for an addon that was moved along with an earlier
            // one, so the set is asked as well; without it the addon would be reported as standing
            // in its own way.
            if (item->depth > 0 || !item->disabled || enabled.contains(item.get()))
                break;
            QList<AddOnItemPtr> requirements;
            // Leaves out what needs no question. If A requires B and both are checked, B is in
            // enabling and nothing is asked; if A alone is checked, the user is asked about B.
            for (const AddOnItemPtr& required : disabledRequirements(*item)) {
                if (!enabling.contains(required.get()) && !enabled.contains(required.get()))
                    requirements.append(required);
            }
            const EnableAnswer answer =
                requirements.isEmpty() ? EnableAnswer::OnlyThis : askEnableRequirements(*item, requirements);
            if (answer == EnableAnswer::Nothing)
                break;
            if (answer == EnableAnswer::All) {
                for (const AddOnItemPtr& required : std::as_const(requirements)) {
                    // Only what was really moved is noted. A requirement that could not be moved
                    // stops neither the others nor the addon itself.
                    if (enableOne(*required, target))
                        enabled.insert(required.get());
                }
            }
            if (enableOne(*item, target))
                enabled.insert(item.get());
            break;
        }
        case Walk::Protect:
            if (!item->protect)
                registry.AddAddOn(registryKey(*item), item->addfolder);
            break;
        case Walk::Unprotect:
            if (item->protect)
                unprotect(registry, *item, registryKey(*item));
            break;
        }
        Platform::yieldToEventLoop();
    }
    // Written once after the loop, and before RebuildList, which opens a registry of its own and
    // would otherwise show the old protection.
    if (walk == Walk::Protect || walk == Walk::Unprotect)
        registry.SaveAddOns();
    RebuildList();
}

// Takes the addons from the tree and not from the rows, so boxes and filter play no part and
// addons out of sight are changed too. No questions are put about dependent or required addons.
// Lumora addons are passed over when protecting and unprotecting, but are moved like the others.
void AddonManagerWin::walkAll(Walk walk) {
    if (m_busy)
        return;
    Busy busy(*this);
    const GameFolderGuard guard(m_app, kActivity, kNothingChanged);
    if (!guard.mayWrite())
        return;
    FileItem target;
    if (walk == Walk::Disable || walk == Walk::Enable) {
        target = walk == Walk::Disable ? Layout::GetWowDisabledAddonFolder(m_app.installation)
                                       : Layout::GetWowAddOnFolder(m_app.installation);
        if (!target)
            return;
    }
    UnifiedNoPatch registry(m_app);
    if (walk == Walk::Protect || walk == Walk::Unprotect)
        registry.OpenFile();
    // The loop runs over a list of its own because events are handled between the moves, as in
    // PopulateAddOnList.
    const QList<Dictionary::Entry> entries = AddOns.entries();
    for (const Dictionary::Entry& entry : entries) {
        const AddOnItemPtr& item = entry.value;
        if (!item || !item->addfolder)
            continue;
        const QString& name = item->name;
        switch (walk) {
        case Walk::Enable:
            if (!item->disabled)
                break;
            if (childIfExists(target, name))
                m_app.platform.prompter().showMessage(QStringLiteral("An Addon '") + item->addfolder.name() +
                                                      QStringLiteral("' already exists with that name in the AddOn "
                                                                     "Folder."));
            else
                AddOnFolderMoves::moveInto(item->addfolder, target);
            break;
        case Walk::Disable:
            if (item->disabled || isMissing(*item))
                break;
            if (childIfExists(target, name))
                m_app.platform.prompter().showMessage(QStringLiteral("An Addon '") + item->addfolder.name() +
                                                      QStringLiteral("' already exists with that name in the Disabled "
                                                                     "Folder."));
            else
                AddOnFolderMoves::moveInto(item->addfolder, target);
            break;
        case Walk::Protect:
            if (!item->lumora && !item->protect)
                registry.AddAddOn(name, item->addfolder);
            break;
        case Walk::Unprotect:
            if (!item->lumora && item->protect)
                unprotect(registry, *item, name);
            break;
        }
        Platform::yieldToEventLoop();
    }
    if (walk == Walk::Protect || walk == Walk::Unprotect)
        registry.SaveAddOns();
    RebuildList();
}

void AddonManagerWin::disableaddon_Action() {
    walkChecked(Walk::Disable);
}

void AddonManagerWin::enableaddon_Action() {
    walkChecked(Walk::Enable);
}

void AddonManagerWin::protection_Action() {
    walkChecked(Walk::Protect);
}

void AddonManagerWin::unprotect_Action() {
    walkChecked(Walk::Unprotect);
}

void AddonManagerWin::enableall_Action() {
    walkAll(Walk::Enable);
}

void AddonManagerWin::disableall_Action() {
    walkAll(Walk::Disable);
}

void AddonManagerWin::Protectall_Action() {
    walkAll(Walk::Protect);
}

void AddonManagerWin::UnprotectAll_Action() {
    walkAll(Walk::Unprotect);
}

// ---------------------------------------------------------------------------------------------------------
// Uninstall

void AddonManagerWin::Remove_Action() {
    // Row numbers can be handed on because removeRows does not rebuild the list before it has
    // finished with them.
    QList<qint32> targets;
    for (qint32 r = 0; r < m_list.rowCount(); ++r) {
        if (m_list.row(r).checked && m_list.row(r).item)
            targets.append(r);
    }
    removeRows(targets);
}

void AddonManagerWin::addonlist_DeletePressed() {
    if (m_busy)
        return;
    // Checked rows come first: if they may not be removed, nothing happens, and the highlighted
    // row is not taken in their place.
    if (CountSel > 0) {
        if (removable())
            Remove_Action();
    } else if (removableAlone(m_selectedRow)) {
        removeRows({m_selectedRow});
    }
}

bool AddonManagerWin::confirmUninstall(const QStringList& names) {
    MessageDialogRequest request;
    request.icon = DialogIcon::Caution;
    request.message = names.size() == 1
                          ? QStringLiteral("Do you wish to uninstall ") + names.first() +
                                QStringLiteral("?\nIt will be moved to the trash.")
                          : QStringLiteral("Do you wish to uninstall these ") + QString::number(names.size()) +
                                QStringLiteral(" items: ") + Addons::NamesForQuestion(names) +
                                QStringLiteral("?\nThey will be moved to the trash.");
    request.explanation = QStringLiteral("What goes to the trash can be put back from there. ");
    request.actionCaption = QStringLiteral("Uninstall");
    request.cancelCaption = QStringLiteral("Cancel");
    return m_app.platform.prompter().showMessageDialog(request) == DialogButton::Action;
}

// Asks once about everything that goes, then separately about an addon in both folders and about
// one that others need. Either of these can end the whole walk. What went to the trash before that
// stays there, which is why those exits rebuild the list too.
void AddonManagerWin::removeRows(const QList<qint32>& targets) {
    if (m_busy)
        return;
    Busy busy(*this);
    const GameFolderGuard guard(m_app, kActivity, kNothingChanged);
    if (!guard.mayWrite())
        return;
    // Missing addons are not named in the question. If they are all that was given, no question is
    // put and the loop passes over them.
    QStringList names;
    for (const qint32 r : targets) {
        if (m_list.isRow(r) && m_list.row(r).item && !isMissing(*m_list.row(r).item))
            names.append(m_list.row(r).item->name);
    }
    // Nothing is gone until the user has seen what goes.
    if (!names.isEmpty() && !confirmUninstall(names))
        return;
    UnifiedNoPatch registry(m_app);
    registry.OpenFile();
    for (const qint32 r : targets) {
        if (!m_list.isRow(r))
            continue;
        Row& row = m_list.row(r);
        if (!row.item)
            continue;
        const AddOnItemPtr item = row.item;
        if (m_app.clearAddOnSelections) {
            row.checked = false;
            item->selected = false;
        }
        // Nothing of an addon that is not there can be removed.
        if (isMissing(*item))
            continue;
        // The questions are about addons; an entry inside one is removed on its own.
        if (item->depth == 0 && bothFolders(*item) && HandleWhichToRemove(item)) {
            RebuildList();
            return;
        }
        if (item->depth == 0 && Addons::HasDependency(m_app.addOnTocs, item->name) && !HandleDependencyRemove(item)) {
            RebuildList();
            return;
        }
        // An entry whose addon went to the trash earlier in this walk went with it.
        if (!item->addfolder.exists())
            continue;
        // The protection has to be taken off while the folder is still in its place, because
        // FindNoPatchFiles walks through it to find the protected entries inside.
        if (m_app.removeFileProtection) {
            registry.RemoveAddOn(registryKey(*item), item->addfolder);
            FindNoPatchFiles(item->addfolder, registry);
            registry.SaveAddOns();
        }
        AddOnFolderMoves::moveToTrash(item->addfolder);
        Platform::yieldToEventLoop();
    }
    registry.SaveAddOns();
    RebuildList();
}

// The result tells removeRows whether to stop: true once the user has chosen the disabled copy and
// it was found, false to go on with the copy in the addon folder.
bool AddonManagerWin::HandleWhichToRemove(const AddOnItemPtr& item) {
    MessageDialogRequest request;
    request.icon = DialogIcon::Caution;
    request.message = QStringLiteral("The AddOn ") + item->name +
                      QStringLiteral(" exists in both the AddOn and DisabledAddon folders.\n"
                                     "Which one do you wish to remove?");
    request.explanation = QStringLiteral("You should probably remove the disabled one. ");
    request.actionCaption = QStringLiteral("Remove DisabledAddOn");
    request.cancelCaption = QStringLiteral("Remove AddOn");
    if (m_app.platform.prompter().showMessageDialog(request) != DialogButton::Action)
        return false;
    // item->addfolder names the copy in the addon folder, so the disabled one has to be looked up
    // by name.
    const FileItem disabledCopy = childIfExists(Layout::GetWowDisabledAddonFolder(m_app.installation), item->name);
    if (!disabledCopy)
        return false;
    // Also when the trash refuses the copy the action ends: the user chose that one, not the other.
    if (AddOnFolderMoves::moveToTrash(disabledCopy))
        item->InDisabled = false;
    return true;
}

// True means go on. The buttons are turned round here: "Don't Remove" is the action button and
// "Remove" the cancel button, so Cancel is the one answer that lets the addon go, and closing the
// question keeps it.
bool AddonManagerWin::HandleDependencyRemove(const AddOnItemPtr& item) {
    MessageDialogRequest request;
    request.icon = DialogIcon::Caution;
    request.message = QStringLiteral("The AddOn ") + item->name +
                      QStringLiteral(" has other AddOns that depend on it being Installed: ") +
                      Addons::NamesForQuestion(Addons::RequiringUsers(m_app.addOnTocs, item->name)) +
                      QStringLiteral(".\nDo you still wish to remove the AddOn?");
    request.explanation = QStringLiteral("If you remove the AddOn other AddOns may not work. ");
    request.actionCaption = QStringLiteral("Don't Remove");
    request.cancelCaption = QStringLiteral("Remove");
    return m_app.platform.prompter().showMessageDialog(request) == DialogButton::Cancel;
}

// Takes the protection off each protected entry in the folder and in the folders below it. Links
// are looked at themselves but not entered. Saving the registry is left to the caller.
void AddonManagerWin::FindNoPatchFiles(const FileItem& folder, UnifiedNoPatch& registry) {
    const QList<FileItem> entries = folder.entries();
    for (const FileItem& entry : entries) {
        const QString key = Core::BuildAddOnFileNameFromAbs(entry.absolutePath());
        if (registry.IsProtected(key, entry))
            registry.RemoveAddOn(key, entry);
        if (openable(entry))
            FindNoPatchFiles(entry, registry);
        Platform::yieldToEventLoop();
    }
}

// ---------------------------------------------------------------------------------------------------------
// The Disabled and Protected cells

void AddonManagerWin::HandleDisableClick(qint32 row, qint32 column, const AddOnItemPtr& item) {
    // The text of the cell decides the direction: Yes enables the addon, anything else disables
    // it. The column must therefore be the Disabled one, or the text of another cell would be
    // taken for the answer.
    if (m_busy || !item || item->depth != 0 || isMissing(*item) || !m_list.isRow(row) || column != DisabledColumn)
        return;
    Busy busy(*this);
    const GameFolderGuard guard(m_app, kActivity, kNothingChanged);
    if (!guard.mayWrite())
        return;
    const QString& name = item->name;
    if (m_list.row(row).cells.at(column) != kYes) {
        const FileItem disabledFolder = Layout::GetWowDisabledAddonFolder(m_app.installation);
        if (!disabledFolder)
            return;
        // Comes before the questions and before dependants are moved, so that a refusal leaves all
        // folders where they are.
        if (refuseTwinInTheWay(disabledFolder, name))
            return;
        if (Addons::HasDependency(m_app.addOnTocs, name)) {
            // Two questions follow each other: the first decides whether the addon is disabled at
            // all, the second whether MoveDependants takes others along.
            if (!Addons::HandleDependencyDisabled(m_app, item))
                return;
            if (Addons::HandleDependatsDisable(m_app, item))
                MoveDependants();
        }
        // A cycle of dependencies may have moved the addon itself already.
        if (!(item->addfolder.parent() == disabledFolder)) {
            // A copy in the way has the same spelling here, since another spelling was refused
            // above, so it is the same addon and can be replaced.
            if (const FileItem inTheWay = childIfExists(disabledFolder, name))
                AddOnFolderMoves::replaceInto(item->addfolder, disabledFolder, inTheWay);
            else
                AddOnFolderMoves::moveInto(item->addfolder, disabledFolder);
        }
        RebuildList();
        return;
    }
    const FileItem addOnFolder = Layout::GetWowAddOnFolder(m_app.installation);
    if (!addOnFolder)
        return;
    // Looked up before the question about requirements, so the user is not asked about something
    // that cannot be done, and no requirement is enabled for an addon that has to stay.
    if (childIfExists(addOnFolder, name)) {
        m_app.platform.prompter().showMessage(QStringLiteral("An Addon '") + name +
                                              QStringLiteral("' already exists with that name in the AddOn Folder."));
        return;
    }
    const QList<AddOnItemPtr> requirements = disabledRequirements(*item);
    const EnableAnswer answer =
        requirements.isEmpty() ? EnableAnswer::OnlyThis : askEnableRequirements(*item, requirements);
    if (answer == EnableAnswer::Nothing)
        return;
    if (answer == EnableAnswer::All) {
        for (const AddOnItemPtr& required : requirements)
            enableOne(*required, addOnFolder);
    }
    AddOnFolderMoves::moveInto(item->addfolder, addOnFolder);
    RebuildList();
}

// Searches breadth first through the disabled requirements. If A requires B and B requires C, and
// both are disabled, A gives B, C. seen begins with the addon itself, so a circle leading back to
// A ends there and A is not listed. An enabled requirement is not followed further.
QList<AddOnItemPtr> AddonManagerWin::disabledRequirements(const AddOnItem& item) const {
    QList<AddOnItemPtr> found;
    if (!m_app.addOnTocs)
        return found;
    QList<const AddOnItem*> pending{&item};
    QSet<const AddOnItem*> seen{&item};
    while (!pending.isEmpty()) {
        const AddOnTOCPtr record = recordOf(*pending.takeFirst());
        if (!record)
            continue;
        for (const QString& name : m_app.addOnTocs->RequiredDisabled(*record)) {
            const AddOnTOCPtr required = m_app.addOnTocs->GetToc(name);
            const AddOnItemPtr root = required ? required->addonRoot.lock() : nullptr;
            if (!root || !root->disabled || seen.contains(root.get()))
                continue;
            seen.insert(root.get());
            found.append(root);
            pending.append(root.get());
        }
    }
    return found;
}

AddonManagerWin::EnableAnswer AddonManagerWin::askEnableRequirements(const AddOnItem& item,
                                                                     const QList<AddOnItemPtr>& requirements) {
    QStringList names;
    for (const AddOnItemPtr& required : requirements)
        names.append(required->name);
    MessageDialogRequest request;
    request.icon = DialogIcon::Caution;
    request.message = QStringLiteral("The AddOn ") + item.name +
                      QStringLiteral(" requires AddOns that are disabled: ") + Addons::NamesForQuestion(names) +
                      QStringLiteral(".\nDo you wish to enable them too?");
    request.explanation = QStringLiteral("Without its required AddOns the AddOn may not work. ");
    request.actionCaption = QStringLiteral("Enable Them Too");
    request.cancelCaption = enableOnlyCaption;
    switch (m_app.platform.prompter().showMessageDialog(request)) {
    case DialogButton::Action:
        return EnableAnswer::All;
    case DialogButton::Cancel:
        return EnableAnswer::OnlyThis;
    // Leaving the question without pressing a button is an answer of its own: nothing is enabled,
    // while the cancel button enables this addon alone.
    default:
        return EnableAnswer::Nothing;
    }
}

// True only if the folder was moved. The fields of the item are not brought up to date, so callers
// keep their own note, as walkChecked does, or rebuild the list.
bool AddonManagerWin::enableOne(const AddOnItem& item, const FileItem& addOnFolder) {
    if (!item.addfolder || !item.disabled)
        return false;
    if (childIfExists(addOnFolder, item.name)) {
        m_app.platform.prompter().showMessage(QStringLiteral("An Addon '") + item.name +
                                              QStringLiteral("' already exists with that name in the AddOn Folder."));
        return false;
    }
    return AddOnFolderMoves::moveInto(item.addfolder, addOnFolder);
}

// On a file system that ignores case, looking for "foo" can find "Foo", which is another addon and
// must not be replaced. The same spelling is not refused, and the caller then replaces that copy.
bool AddonManagerWin::refuseTwinInTheWay(const FileItem& disabledFolder, const QString& name) {
    const FileItem inTheWay = childIfExists(disabledFolder, name);
    if (!inTheWay || inTheWay.name() == name)
        return false;
    m_app.platform.prompter().showMessage(QStringLiteral("An Addon '") + inTheWay.name() +
                                          QStringLiteral("' already exists with that name in the Disabled Folder."));
    return true;
}

// Moves the items that are marked disabled but still lie in the addon folder. A build does not
// leave an item in that state, so it stands for an addon that is to be disabled and has not been
// moved yet.
void AddonManagerWin::MoveDependants() {
    const FileItem disabledFolder = Layout::GetWowDisabledAddonFolder(m_app.installation);
    if (!disabledFolder)
        return;
    const QList<Dictionary::Entry> entries = AddOns.entries();
    for (const Dictionary::Entry& entry : entries) {
        const AddOnItemPtr& item = entry.value;
        // refuseTwinInTheWay stands last because it shows a message: only an addon that is really
        // about to be moved may cause one.
        if (!item || !item->disabled || !item->InAddon || !item->addfolder ||
            refuseTwinInTheWay(disabledFolder, item->name))
            continue;
        bool moved = false;
        if (const FileItem inTheWay = childIfExists(disabledFolder, item->name))
            moved = AddOnFolderMoves::replaceInto(item->addfolder, disabledFolder, inTheWay);
        else
            moved = AddOnFolderMoves::moveInto(item->addfolder, disabledFolder);
        if (moved) {
            // Brought up to date here because HandleDisableClick next compares the parent of
            // addfolder with the disabled folder. With the old path it would try to move the
            // clicked addon a second time if this loop had moved it.
            item->addfolder = disabledFolder.child(item->addfolder.name());
            item->InAddon = false;
        }
        Platform::yieldToEventLoop();
    }
}

void AddonManagerWin::HandleProtectClick(qint32 row, qint32 column, const AddOnItemPtr& item) {
    if (m_busy || !item || !m_list.isRow(row) || column != ProtectedColumn)
        return;
    Busy busy(*this);
    const GameFolderGuard guard(m_app, kActivity, kNothingChanged);
    if (!guard.mayWrite())
        return;
    UnifiedNoPatch registry(m_app);
    registry.OpenFile();
    const QString key = registryKey(*item);
    if (m_list.row(row).cells.at(column) != kYes) {
        registry.AddAddOn(key, item->addfolder);
        item->protect = true;
    } else {
        // After this nothing names a missing addon any more, so the rebuild has no reason to list
        // it and its row disappears.
        unprotect(registry, *item, key);
        item->protect = false;
    }
    // Saved before the rebuild, which reads the protection through a registry it opens itself.
    registry.SaveAddOns();
    RebuildList();
}

// ---------------------------------------------------------------------------------------------------------
// Install

bool AddonManagerWin::askReplace(const QString& message) {
    MessageDialogRequest request;
    request.icon = DialogIcon::Caution;
    request.message = message;
    request.explanation = QStringLiteral("If you replace the old one it will be moved to the trash. ");
    request.actionCaption = QStringLiteral("Replace");
    request.cancelCaption = QStringLiteral("Cancel");
    // Replace is the one answer that counts as consent; closing the question is the same as
    // Cancel.
    return m_app.platform.prompter().showMessageDialog(request) == DialogButton::Action;
}

// Appends to missing, parted by ", ", the required names the graph has no record for, and tells
// whether there was one. A disabled addon with a readable .toc is registered as well, so it does
// not count as missing here.
bool AddonManagerWin::MissingRequired(const AddOnTOC& record, QString& missing) {
    bool any = false;
    for (const auto& required : record.Requires.entries()) {
        const QString& name = required.key;
        if (name.isEmpty())
            continue;
        if (LumoraContext::current().addOnTocs && LumoraContext::current().addOnTocs->GetToc(name))
            continue;
        missing = missing.isEmpty() ? name : missing + QStringLiteral(", ") + name;
        any = true;
    }
    return any;
}

// Turns the markers that came with an addon into registry entries. A folder marker covers the
// whole folder, so the search ends there: with "nopatch" in Foo/libs, libs is protected and not
// looked into. At depth 0 the key is the bare name and below it the name made from the path, in
// line with registryKey.
void AddonManagerWin::AddNoPatchFiles(const FileItem& folder, UnifiedNoPatch& registry, qint32 depth) {
    if (childIfExists(folder, kFolderMarker)) {
        const QString key = depth == 0 ? folder.displayName() : Core::BuildAddOnFileNameFromAbs(folder.absolutePath());
        registry.AddAddOn(key, folder);
        return;
    }
    const QList<FileItem> entries = folder.entries();
    for (const FileItem& entry : entries) {
        // The length is compared as well as the ending, because a file called just ".nopatch"
        // leaves no name once the suffix is cut off.
        const QString name = entry.name();
        if (openable(entry)) {
            AddNoPatchFiles(entry, registry, depth + 1);
        } else if (name.endsWith(kMarkerSuffix, Qt::CaseInsensitive) && name.size() > kMarkerSuffix.size() &&
                   !sameText(name, QStringLiteral("NoPatch.nopatch"))) {
            // A marker stands for the item it is named after, beside it.
            const FileItem protectedItem = folder.child(name.chopped(kMarkerSuffix.size()));
            if (protectedItem)
                registry.AddAddOn(Core::BuildAddOnFileNameFromAbs(protectedItem.absolutePath()), protectedItem);
        } else {
            continue;
        }
        Platform::yieldToEventLoop();
    }
}

QString AddonManagerWin::installStartFolder() {
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && QFileInfo(downloads).isDir())
        return downloads;
    return QDir::homePath();
}

// Turns the user's choice into a list of addon folders for installFolders: a folder gives one, an
// archive can give several. All checks here come before anything in the game folder is changed.
void AddonManagerWin::Install_Action() {
    if (m_busy)
        return;
    Busy busy(*this);
    m_lastInstalled = FileItem();
    const GameFolderGuard guard(m_app, kActivity, kNothingChanged);
    if (!guard.mayWrite())
        return;
    const QString chosen = m_app.platform.prompter().chooseFolderOrFile(
        QStringLiteral("Please Select The Addon's Folder you wish to Install"), installStartFolder(),
        {QStringLiteral(".zip")});
    const FileItem source = FileItem::fromPath(chosen);
    const FileItem addOnFolder = Layout::GetWowAddOnFolder(m_app.installation);
    if (!source || !addOnFolder)
        return;
    const QString installing = QStringLiteral("install ") + source.absolutePath();
    if (AddOnArchive::isArchiveName(chosen) && QFileInfo(chosen).isFile()) {
        // Unpacked apart from the game: nothing of a refused archive comes near the addon folders.
        const QTemporaryDir unpacked;
        if (!unpacked.isValid()) {
            AddOnFolderMoves::report(installing, QStringLiteral("no temporary folder could be made to unpack it: ") +
                                                     unpacked.errorString());
            return;
        }
        const FileItem into = FileItem::fromPath(unpacked.path());
        QStringList folders;
        try {
            folders = AddOnArchive::unpack(chosen, into);
        } catch (const LumoraError& error) {
            m_app.platform.prompter().showMessage(error.message());
            return;
        }
        if (folders.isEmpty()) {
            AddOnFolderMoves::report(installing, QStringLiteral("the archive holds no addon folder"));
            return;
        }
        QList<FileItem> sources;
        for (const QString& folder : std::as_const(folders))
            sources.append(into.child(folder));
        // Has to happen within this block: QTemporaryDir removes its folder when it goes out of
        // scope, and the sources lie in there.
        installFolders(sources);
        return;
    }
    const QString name = source.displayName();
    // The name of the chosen folder becomes the name of a folder below the addon folder, so it is
    // checked before a path is built from it.
    if (!source.isFolder() || !FileItem::isSafeComponent(name)) {
        AddOnFolderMoves::report(installing, QStringLiteral("it is not a folder or a .zip archive"));
        return;
    }
    // An addon already in the game, or a folder holding the interface folders, cannot be copied into them:
    // replacing it would send the source itself to the trash.
    const QString sourcePath = canonical(source);
    // Looks both ways. With the addon folder at /G/AddOns, the choice /G/AddOns/Foo is refused
    // because it lies below it, and /G because it holds it. A folder that does not exist has an
    // empty canonical path and refuses nothing.
    for (const FileItem& folder : {addOnFolder, Layout::GetWowDisabledAddonFolder(m_app.installation)}) {
        const QString folderPath = canonical(folder);
        if (isSameOrBelow(sourcePath, folderPath) || isSameOrBelow(folderPath, sourcePath)) {
            AddOnFolderMoves::report(installing, QStringLiteral("it lies inside the game's addon folders or holds "
                                                                "them; choose the addon's folder outside them"));
            return;
        }
    }
    installFolders({source});
}

// Goes through three stages: a plan for each source with the question about an old copy, one
// question about missing requirements, and then the copying. A source the user declines drops out
// without stopping the others. Once copying has begun, a failure ends that plan only.
void AddonManagerWin::installFolders(const QList<FileItem>& sources) {
    const FileItem addOnFolder = Layout::GetWowAddOnFolder(m_app.installation);
    const FileItem disabledFolder = Layout::GetWowDisabledAddonFolder(m_app.installation);
    if (!addOnFolder)
        return;
    // One addon to be installed. oldInAddOns is the copy found in the addon folder,
    // oldInDestination the one in the place the new copy will take. They are the same until the
    // user chooses the disabled folder.
    struct Plan {
        FileItem source;
        QString name;
        FileItem oldInAddOns;
        FileItem oldInDestination;
    };
    // The old copies that make way go to the trash only once the new one is copied, so a copy that fails
    // leaves the game folder as it was. Declining after agreeing to replace still sends the old one there.
    // Of several addons at once, each question says which one it is about.
    const auto naming = [&sources](const QString& name) {
        return sources.size() > 1 ? QStringLiteral("\nThe addon: ") + name + u'.' : QString();
    };
    QList<Plan> plans;
    for (const FileItem& source : sources) {
        Plan plan{source, source.displayName(), childIfExists(addOnFolder, source.displayName()), FileItem()};
        if (plan.oldInAddOns &&
            !askReplace(QStringLiteral("An Addon with the same name as the one you are installing already Exists.\n"
                                       "Do You wish to replace the currently installed one with the new one?") +
                        naming(plan.name)))
            continue;
        plan.oldInDestination = plan.oldInAddOns;
        plans.append(plan);
    }
    if (plans.isEmpty())
        return;
    // Returns whether an old copy really went to the trash, so that the list is rebuilt only when
    // there is something new to show.
    const auto endWithoutInstalling = [&](const Plan& plan) {
        if (plan.oldInAddOns && AddOnFolderMoves::trashWithRandomSuffix(plan.oldInAddOns))
            return true;
        return false;
    };
    const auto endAllWithoutInstalling = [&] {
        bool changed = false;
        // The call stands to the left of || so that it is made for each plan. The other way round,
        // the first success would keep the remaining plans from being dealt with.
        for (const Plan& plan : std::as_const(plans))
            changed = endWithoutInstalling(plan) || changed;
        if (changed)
            RebuildList();
    };

    // One question for all of them: an addon the others require is no longer missing once they are in.
    QStringList installing;
    for (const Plan& plan : std::as_const(plans))
        installing.append(plan.name);
    QStringList missingNames;
    for (const Plan& plan : std::as_const(plans)) {
        const FileItem tocFile = TOCManager::TocFileIn(m_app.installation.preferences, plan.source, plan.name);
        if (!tocFile.exists())
            continue;
        bool ok = false;
        const QByteArray text = TOCManager::ReadTocFile(m_app.installation.preferences, tocFile, &ok);
        // Parsed by a manager of its own, so the record does not enter the graph of installed
        // addons before the addon is in the game folder.
        const AddOnTOCPtr record = ok ? TOCManager().ParseTOC(text) : nullptr;
        QString missing;
        if (!record || record->Requires.isEmpty() || !MissingRequired(*record, missing))
            continue;
        // Takes apart what MissingRequired has joined, with the same separator. Names among the
        // addons being installed, or noted already, are left out whatever their case: installing A
        // and B, where A requires B and C, asks about C alone.
        for (const QString& name : missing.split(QStringLiteral(", "))) {
            if (!installing.contains(name, Qt::CaseInsensitive) && !missingNames.contains(name, Qt::CaseInsensitive))
                missingNames.append(name);
        }
    }
    FileItem destination = addOnFolder;
    if (!missingNames.isEmpty()) {
        MessageDialogRequest request;
        request.icon = DialogIcon::Caution;
        request.message = QStringLiteral("The addon being install requires addons that are not currently "
                                         "installed.\nThese are the missing addons: ") +
                          Addons::NamesForQuestion(missingNames) +
                          QStringLiteral(".\nYou can continue with the install or choose to install it to the "
                                         "disabled folder for the the time being.");
        request.explanation = QStringLiteral("If you install the addon without the it's required addons it may "
                                             "not work properly. ");
        request.actionCaption = QStringLiteral("Install");
        request.cancelCaption = QStringLiteral("Cancel");
        request.alternateCaption = QStringLiteral("Install in Disabled");
        const DialogButton answer = m_app.platform.prompter().showMessageDialog(request);
        // Leaving the question by Escape or the close box installs nothing, as Cancel does.
        if (answer == DialogButton::Cancel || answer == DialogButton::Closed) {
            endAllWithoutInstalling();
            return;
        }
        if (answer == DialogButton::Alternate) {
            destination = disabledFolder;
            if (!destination) {
                endAllWithoutInstalling();
                return;
            }
            QList<Plan> kept;
            bool changed = false;
            // The disabled folder may hold a copy of its own, so each plan is asked about once
            // more. Declining drops that plan, and the old copy in the addon folder goes the way
            // agreed to before.
            for (Plan& plan : plans) {
                plan.oldInDestination = childIfExists(destination, plan.name);
                if (plan.oldInDestination &&
                    !askReplace(QStringLiteral("An Addon with the same name as the one you are installing already "
                                               "Exists in the Disabled folder.\nDo You wish to replace the "
                                               "currently installed one with the new one?") +
                                naming(plan.name))) {
                    changed = endWithoutInstalling(plan) || changed;
                    continue;
                }
                kept.append(plan);
            }
            plans = kept;
            if (plans.isEmpty()) {
                // Needed only when no plan is left. Otherwise the RebuildList at the end of the
                // install shows this change too.
                if (changed)
                    RebuildList();
                return;
            }
        }
    }

    for (const Plan& plan : std::as_const(plans)) {
        const QString& name = plan.name;
        // The copy is made beside its place, under a hidden name the lists pass over, and put in place with
        // one rename once it is whole.
        const QString into =
            QStringLiteral("install ") + name + QStringLiteral(" into ") + AddOnFolderMoves::describe(destination);
        FileItem staging;
        QString reason;
        // Tries up to eight random names and passes over those in use. If the number reads 0.5321,
        // mid(2) cuts off "0." and the folder is called ".lumora-install-5321". reason stays empty
        // unless making a folder has failed, and the report below then falls back to a general
        // text.
        for (int attempt = 0; attempt < 8 && !staging; ++attempt) {
            const FileItem candidate =
                destination.child(QStringLiteral(".lumora-install-") + QString::number(Platform::random()).mid(2));
            if (candidate && !candidate.exists() && candidate.createAsFolder(&reason))
                staging = candidate;
        }
        if (!staging) {
            AddOnFolderMoves::report(into,
                                     reason.isEmpty() ? QStringLiteral("no temporary folder could be made") : reason);
            continue;
        }
        const auto removeStaging = [&staging] {
            // Only the partial copy made here: the source and the game's own folders are not touched.
            QDir(staging.absolutePath()).removeRecursively();
            // The folder is removed through QDir, past FolderListingCache, so the listing kept of
            // its parent has to be dropped here.
            FolderListingCache::invalidate(staging.parent().absolutePath());
        };
        QString error;
        if (!UsefulFunctions::CopyDirectoryToDest(staging, plan.source, &error)) {
            // At this point the old copies are still in their places, so after clearing away the
            // partial copy nothing has to be put back.
            removeStaging();
            AddOnFolderMoves::report(into, error);
            continue;
        }
        const FileItem copy = staging.child(name);
        bool placed = false;
        if (plan.oldInDestination && plan.oldInDestination.parent() == destination)
            placed = AddOnFolderMoves::replaceInto(copy, destination, plan.oldInDestination);
        else
            placed = AddOnFolderMoves::moveInto(copy, destination);
        // Runs whether or not the copy was placed: after a success it clears the staging folder
        // left behind, after a failure also the copy still inside it.
        removeStaging();
        if (!placed)
            continue;
        // Only now, with the new copy in the disabled folder, does the old one leave the addon
        // folder. Left there, the addon would lie in both folders and the old copy would be the
        // one listed.
        if (plan.oldInAddOns && !(destination == addOnFolder))
            AddOnFolderMoves::trashWithRandomSuffix(plan.oldInAddOns);
        const FileItem installed = childIfExists(destination, name);
        // Of several addons the last one placed is remembered. Install_Action clears the value
        // first, so it stays null when nothing was installed.
        if (installed)
            m_lastInstalled = installed;

        UnifiedNoPatch registry(m_app);
        registry.OpenFile();
        // The markers are read from the installed copy and not from the source or the staging
        // folder, because the registry keys are made from the path the files have in the game.
        if (installed)
            AddNoPatchFiles(installed, registry, 0);
        registry.SaveAddOns();
    }
    RebuildList();
}
