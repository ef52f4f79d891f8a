/*
 * Lists what lies in the cleaned folder as a tree and moves the ticked items back into the game
 * folder. RestoreFileList holds a record for each listed item, m_rows just the rows on display,
 * and a row finds its record through its item number. The box handlers write to both, so collapsed
 * rows can be rebuilt from the records. restore_Action takes the lock, asks about items the next
 * update would clean away again, then walks the records, moving items and updating their
 * protection. Changed rows gather in m_dirtyRows until flushRows hands them to the view.
 */
#include "windows/restore/RestoreCleanWin.h"

#include <algorithm>
#include <memory>

#include <QRandomGenerator>

#include "addons/Cleaning.h"
#include "addons/UnifiedNoPatch.h"
#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"
#include "layout/GameFolderGuard.h"
#include "layout/LumraFunctions.h"
#include "platform/FolderListingCache.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"
#include "platform/Trash.h"
#include "windows/ProgramWindows.h"
#include "windows/ViewFactory.h"
#include "windows/installer/InstallerList.h"
#include "windows/restore/ItemMover.h"
#include "windows/restore/RestoreCleanWinView.h"
#include "windows/restore/RestoreReplaceWin.h"
#include "windows/restore/RestoreReplaceWinView.h"

namespace {

const QString kInterfacePrefix = QStringLiteral("Interface\\");
const QString kAddOnsPrefix = QStringLiteral("Interface\\AddOns\\");
const QString kDisabledPrefix = QStringLiteral("Interface\\DisabledAddOns\\");

// The prefix is matched in any letter case and replaced in the spelling of the replacement; a text
// without it comes back unchanged.
QString replacePrefix(const QString& text, const QString& prefix, const QString& replacement) {
    return text.startsWith(prefix, Qt::CaseInsensitive) ? replacement + text.mid(prefix.size()) : text;
}

// Looks through the whole depth, so an addon counts as soon as a single file deep inside it is
// ticked.
bool restoresAny(const RestoreFile& record) {
    if (record.Install)
        return true;
    return std::any_of(record.Children.cbegin(), record.Children.cend(),
                       [](const RestoreFilePtr& child) { return child && restoresAny(*child); });
}

} // namespace

QString RestoreCleanWin::legendText() {
    return QStringLiteral("RD = Restore Addon In Disabled folder\nNU = Restore and Never Update Addon file");
}

RestoreCleanWin::RestoreCleanWin(RestoreCleanWinView& view, ViewFactory& views)
    : m_view(view)
    , m_views(views) {
    m_view.attach(this);
}

// Close takes the window out of the program's list before the view loses its logic, as the entry
// made there holds a call to this object.
RestoreCleanWin::~RestoreCleanWin() {
    Close();
    m_view.attach(nullptr);
}

void RestoreCleanWin::ShowModal() {
    if (!Open())
        return;
    m_view.showModal();
    Close();
}

void RestoreCleanWin::closeWindow() {
    m_view.closeWindow();
}

bool RestoreCleanWin::Open() {
    if (m_open)
        return true;
    // Set before anything can fail: Close does nothing while this is false, and the early exit
    // below relies on it to put the program state back.
    m_open = true;
    m_stateBelow = m_app.programState;
    const FileItem interface = Layout::GetWowInterfaceFolder(m_app.installation);
    m_app.programState = kProgramState;
    ProgramWindows::add(kProgramState, this, [this] { m_view.closeWindow(); });
    m_cleaned = interface ? interface.child(cleanedFolderName()) : FileItem();
    if (!m_cleaned.isFolder()) {
        Close();
        return false;
    }
    RestoreFileList.clear();
    {
        FolderListingCache::Scope listings;
        // Normally the folders AddOns and DisabledAddOns: their records end up side by side in one list.
        for (const FileItem& item : m_cleaned.entries()) {
            if (!item.name().startsWith(u'.'))
                InsertFileInList(RestoreFileList, item, 0);
        }
    }
    m_rows.clear();
    // Each row gets its item number before the sort. The sort moves rows but not records, so the
    // number still leads to the right record afterwards.
    PopulateAddOnList(RestoreFileList, QString(), -1, 0, false);
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const RestoreRow& a, const RestoreRow& b) {
        return InstallerList::column0LessThan(a.text, b.text);
    });
    // The view receives all rows afresh, so redraws noted for earlier rows no longer apply.
    m_dirtyRows.clear();
    m_view.clearRows();
    m_view.insertRows(0, m_rows);
    return true;
}

// May be called repeatedly: after the modal run, from the destructor and when Open fails. Only the
// first call after an opening restores the state.
void RestoreCleanWin::Close() {
    if (!m_open)
        return;
    m_open = false;
    m_app.programState = m_stateBelow;
    ProgramWindows::remove(kProgramState, this);
}

// Gives the name in the game folder's terms, with backslashes: "AddOns/Foo/Bar.lua" below the
// cleaned folder becomes "Interface\AddOns\Foo\Bar.lua". The prefix tests and BuildFileName depend
// on this form.
QString RestoreCleanWin::relativeToCleaned(const FileItem& item) const {
    // Taken from the place below the cleaned folder, so that a game folder whose own path holds
    // "Cleaned Addons" or "Interface" cannot shift the name.
    const QString base = m_cleaned.absolutePath() + u'/';
    QString rest = item.absolutePath();
    if (rest.startsWith(base))
        rest = rest.mid(base.size());
    rest.replace(u'/', u'\\');
    return kInterfacePrefix + rest;
}

void RestoreCleanWin::InsertFileInList(QList<RestoreFilePtr>& list, const FileItem& folder, qint32 depth) {
    for (const FileItem& item : folder.entries()) {
        const bool isFolder = item.isFolder();
        const QString name = isFolder ? item.displayName() : item.name();
        // Hidden items get no record, so they cannot be ticked by themselves, but they travel
        // along when their folder is moved whole.
        if (name.startsWith(u'.'))
            continue;
        auto record = std::make_shared<RestoreFile>();
        record->File = item;
        record->name = name;
        record->originalName = relativeToCleaned(item);
        // The RD box starts out as the place the item was cleaned from.
        record->disabled = record->originalName.startsWith(kDisabledPrefix, Qt::CaseInsensitive);
        // A link to a folder is restored as the link; what it points to is no part of the cleaned folder.
        if (isFolder && !item.isAlias())
            InsertFileInList(record->Children, item, depth + 1);
        list.append(record);
    }
}

// Makes rows for one level of records, at the end for the top level (parentRow -1) or directly
// below the parent. Two children of row 3 with item number "2" become rows 4 and 5, numbered "2,0"
// and "2,1", with parent offsets 1 and 2. Their own children get rows only when they are expanded.
void RestoreCleanWin::PopulateAddOnList(const QList<RestoreFilePtr>& records, const QString& prefix, qint32 parentRow,
                                        qint32 depth, bool parentNoPatch, bool parentInstall) {
    const qint32 position = parentRow < 0 ? static_cast<qint32>(m_rows.size()) : parentRow + 1;
    for (qint32 i = 0; i < records.size(); ++i) {
        RestoreFile& record = *records.at(i);
        // What a ticked parent row says holds for what travels with it, in the boxes and in the records.
        if (parentInstall)
            record.Install = true;
        if (parentNoPatch)
            record.nopatch = true;
        RestoreRow row;
        row.text = record.name;
        row.folder = record.File.isFolder() && !record.File.isAlias();
        row.hasBox1 = depth == 0;
        row.check1 = record.disabled;
        row.check0 = record.Install;
        row.check2 = record.nopatch;
        row.itemNumber = prefix.isEmpty() ? QString::number(i) : prefix + u',' + QString::number(i);
        row.depth = depth;
        row.parentOffset = parentRow < 0 ? 0 : position + i - parentRow;
        row.expandName = record.fullname;
        m_rows.insert(position + i, row);
    }
    // The inserted rows push later ones down, so a later sibling of the parent now lies further
    // from the row above it that it belongs to.
    updateParentOffsets();
}

// Follows the item number down the tree: "2,0" is the first child of the third top-level record. A
// part that is no number or lies outside its level gives null.
RestoreFilePtr RestoreCleanWin::GetAddOnFile(const QString& itemNumber) const {
    const QStringList parts = itemNumber.split(u',');
    const QList<RestoreFilePtr>* level = &RestoreFileList;
    RestoreFilePtr record;
    for (const QString& part : parts) {
        bool ok = false;
        const qint32 position = part.toInt(&ok);
        if (!ok || position < 0 || position >= level->size())
            return nullptr;
        record = level->at(position);
        level = &record->Children;
    }
    return record;
}

// The first row after the row's visible descendants, found by depth. With depths 0, 1, 2, 1, 0 the
// subtree of row 0 ends at 4 and that of row 1 at 3.
qint32 RestoreCleanWin::subtreeEnd(qint32 row) const {
    qint32 end = row + 1;
    while (end < m_rows.size() && m_rows.at(end).depth > m_rows.at(row).depth)
        ++end;
    return end;
}

qint32 RestoreCleanWin::parentRow(qint32 row) const {
    const qint32 offset = m_rows.at(row).parentOffset;
    // An offset of 0 marks a row without a parent, answered as -1.
    return offset > 0 ? row - offset : -1;
}

// Recomputes each row's distance to its parent and notes the rows whose distance changed. Depths
// 0, 1, 1, 0, 1 give the offsets 0, 1, 2, 0, 1.
void RestoreCleanWin::updateParentOffsets() {
    QList<qint32> lastAtDepth;
    for (qint32 i = 0; i < m_rows.size(); ++i) {
        RestoreRow& row = m_rows[i];
        const qint32 parent = row.depth > 0 && row.depth <= lastAtDepth.size() ? lastAtDepth.at(row.depth - 1) : -1;
        const qint32 offset = parent < 0 ? 0 : i - parent;
        if (row.parentOffset != offset) {
            row.parentOffset = offset;
            m_dirtyRows.append(i);
        }
        // Shrinking the list forgets the deeper rows of the branch just left, so a later row
        // cannot take one of them as its parent.
        lastAtDepth.resize(row.depth + 1);
        lastAtDepth[row.depth] = i;
    }
}

void RestoreCleanWin::flushRows() {
    QList<qint32> dirty;
    // The list is emptied before the view is called, so changes noted during the updates are kept
    // for the next flush. Sorting and removing duplicates then gives one update per row.
    dirty.swap(m_dirtyRows);
    std::sort(dirty.begin(), dirty.end());
    dirty.erase(std::unique(dirty.begin(), dirty.end()), dirty.end());
    for (const qint32 row : std::as_const(dirty)) {
        if (row >= 0 && row < m_rows.size())
            m_view.updateRow(row, m_rows.at(row));
    }
}

void RestoreCleanWin::RestoreList_ExpandRow(qint32 row) {
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).expanded)
        return;
    // A copy, not a reference, because the insertion below can move the rows in memory.
    const RestoreRow parent = m_rows.at(row);
    const RestoreFilePtr record = GetAddOnFile(parent.itemNumber);
    if (!record || record->Children.isEmpty())
        return;
    m_rows[row].expanded = true;
    const qint32 before = static_cast<qint32>(m_rows.size());
    PopulateAddOnList(record->Children, parent.itemNumber, row, parent.depth + 1, parent.check2, parent.check0);
    const qint32 count = static_cast<qint32>(m_rows.size()) - before;
    // The view must have the new rows before flushRows runs, as the noted row numbers already
    // count them.
    m_view.insertRows(row + 1, m_rows.mid(row + 1, count));
    flushRows();
}

// Drops the rows of the whole subtree, including those of expanded folders inside it. The ticks
// are not lost, since they stand in the records from which a later expansion builds the rows
// again.
void RestoreCleanWin::RestoreList_CollapseRow(qint32 row) {
    if (row < 0 || row >= m_rows.size() || !m_rows.at(row).expanded)
        return;
    const qint32 count = subtreeEnd(row) - row - 1;
    m_rows[row].expanded = false;
    m_rows.remove(row + 1, count);
    // Row numbers noted before the removal would point at the wrong rows now; updateParentOffsets
    // notes the ones that matter in the new numbering.
    m_dirtyRows.clear();
    m_view.removeRows(row + 1, count);
    updateParentOffsets();
    flushRows();
}

// Writes one box to the row and its record together and notes the row, without a redraw. Every
// column but the addon one is taken as NU, so callers must sort out RD first.
void RestoreCleanWin::setRowBox(qint32 row, qint32 column, bool checked) {
    RestoreRow& data = m_rows[row];
    const RestoreFilePtr record = GetAddOnFile(data.itemNumber);
    if (column == columnAddOn) {
        data.check0 = checked;
        if (record)
            record->Install = checked;
    } else {
        data.check2 = checked;
        if (record)
            record->nopatch = checked;
    }
    m_dirtyRows.append(row);
}

// Carries a change to all displayed rows below. Records under a collapsed row are not reached from
// here; a tick gets to them when the row is expanded.
void RestoreCleanWin::setBox(qint32 row, qint32 column, bool checked) {
    setRowBox(row, column, checked);
    // The row's own subtree only: the rows of its later siblings are no part of it.
    const qint32 end = subtreeEnd(row);
    for (qint32 below = row + 1; below < end; ++below)
        setRowBox(below, column, checked);
    // A ticked folder speaks for everything inside it. Once one item in it is unticked that no
    // longer holds, so each folder above loses its tick too, while the item's siblings keep
    // theirs.
    if (!checked) {
        for (qint32 ancestor = parentRow(row); ancestor >= 0; ancestor = parentRow(ancestor))
            setRowBox(ancestor, column, false);
    }
}

void RestoreCleanWin::RestoreList_CellAction(qint32 row, qint32 column, bool checked) {
    if (row < 0 || row >= m_rows.size())
        return;
    if (column == columnRD) {
        RestoreRow& data = m_rows[row];
        // Only top-level rows have an RD box, because an addon goes to one of the two folders as a
        // whole.
        if (!data.hasBox1)
            return;
        data.check1 = checked;
        if (const RestoreFilePtr record = GetAddOnFile(data.itemNumber))
            record->disabled = checked;
        return;
    }
    if (column != columnAddOn && column != columnNU)
        return;
    setBox(row, column, checked);
    flushRows();
}

quint32 RestoreCleanWin::RestoreList_CellBackgroundPaint(qint32 row, qint32 column) const {
    Q_UNUSED(column);
    // Row 0 is tinted, row 1 white, and so on by position, so the stripes stay regular when rows
    // are inserted or removed.
    return row % 2 == 0 ? evenRowColor : 0xFFFFFFFFu;
}

// Ticks the displayed rows whose NU box is empty. It uses setRowBox rather than setBox so that
// each row is judged by its own NU box and a folder's tick does not spread to a child marked NU.
void RestoreCleanWin::PushButton3_Action() {
    for (qint32 row = 0; row < m_rows.size(); ++row) {
        if (!m_rows.at(row).check2)
            setRowBox(row, columnAddOn, true);
    }
    flushRows();
}

void RestoreCleanWin::cancel_Action() {
    m_view.closeWindow();
}

void RestoreCleanWin::restore_Action() {
    // An update or an uninstall of the same game folder would meet the addons half moved. The window stays
    // open, so the restore can be started again once the other has finished.
    const GameFolderGuard guard(m_app, QStringLiteral("restoring cleaned addons"),
                                QStringLiteral("Nothing was restored."));
    if (!guard.mayWrite())
        return;
    UnifiedNoPatch registry(m_app);
    // Opened before the question, because finding out what would be cleaned again needs the
    // present protection.
    registry.OpenFile();
    QList<CleanedAgain> protect;
    if (!askAboutCleaning(registry, protect))
        return;
    m_view.setProgressText(QString());
    m_view.setControlVisible(RestoreCleanWinView::Control::ProgressWheel1, true);
    m_view.setControlVisible(RestoreCleanWinView::Control::progress, true);
    // Lets the view show the progress controls before the moves keep the program busy.
    Platform::yieldToEventLoop();
    m_failures.clear();
    // An answer left from before must not count, as a remaining Cancel would stop the walk at its
    // first ticked record.
    MsgReturn = 0;
    ProcessFiles(RestoreFileList, registry, false);
    // Protected once back in place; what did not come back is not protected under its name.
    const FileItem game = m_app.installation.GetWoWFolder();
    for (const CleanedAgain& entry : std::as_const(protect)) {
        const FileItem item = Layout::GetFileFolderItem(entry.target, game, false);
        if (item.exists())
            registry.AddAddOn(entry.name, item);
    }
    // Also reached after a cancel, so that the items moved until then keep the protection set for
    // them.
    registry.SaveAddOns();
    registry.CloseFile();
    m_view.setControlVisible(RestoreCleanWinView::Control::ProgressWheel1, false);
    m_view.setControlVisible(RestoreCleanWinView::Control::progress, false);

    // A Cancel survives until here because the walk returns through all levels as soon as it sees
    // one, without another prompt.
    const QString outcome = MsgReturn == RestoreReplaceWin::Cancel ? QStringLiteral("Restore has been canceled")
                                                                   : QStringLiteral("Restore has been completed");
    if (m_failures.isEmpty()) {
        m_app.platform.prompter().showMessage(outcome);
    } else {
        MessageDialogRequest request;
        request.icon = DialogIcon::Caution;
        request.message =
            outcome + (m_failures.size() == 1
                           ? QStringLiteral(", but one item could not be restored.")
                           : QStringLiteral(", but %1 items could not be restored.").arg(m_failures.size()));
        request.explanation = m_failures.join(u'\n');
        m_app.platform.prompter().showMessageDialog(request);
    }
    Platform::yieldToEventLoop();
    m_view.closeWindow();
}

// Lists what the next cleaning would take away again, each entry with its name, its place after
// the restore and, when the item itself is ticked, its record. An addon that is only partly
// restored comes without a record. The list is empty without preferences or when KeepClean is "0".
QList<RestoreCleanWin::CleanedAgain> RestoreCleanWin::WouldBeCleanedAgain(UnifiedNoPatch& registry) const {
    QList<CleanedAgain> found;
    LumoraPreferences* prefs = m_app.installation.preferences;
    if (!prefs || PreferenceKeys::KeepClean.read(prefs) == QStringLiteral("0"))
        return found;
    const Core::LumoraItemDictionary items = Core::BuildLumoraFileList(prefs->BuildFileList(), true);
    const FileItem game = m_app.installation.GetWoWFolder();
    // Cleaning looks at the addons, and inside the compilation's addons at their direct entries; an item
    // protected at either level, or by its addon, is left where it is.
    const auto protectedNow = [&](const QString& name, const QString& target) {
        return registry.IsProtected(name, Layout::GetFileFolderItem(target, game, false));
    };
    for (const RestoreFilePtr& top : RestoreFileList) {
        if (!top || !restoresAny(*top) || Addons::LeftAloneByCleaning(m_app, top->name))
            continue;
        const QString addOnTarget = BuildFileName(*top, top->disabled);
        // For a ticked addon the NU box decides, since the restore will set or remove its
        // protection to match. An unticked one keeps the protection it has now, so the registry is
        // asked.
        const bool addOnProtected = top->Install ? top->nopatch : protectedNow(top->name, addOnTarget);
        if (addOnProtected)
            continue;
        // An addon the compilation does not know would go as a whole, so one entry stands for it
        // and its contents are not looked at.
        if (!items.contains(top->name)) {
            found.append({BuildFileName(*top, false), top->Install ? top.get() : nullptr, addOnTarget});
            continue;
        }
        for (const RestoreFilePtr& child : top->Children) {
            if (!child || !restoresAny(*child) || Addons::LeftAloneByCleaning(m_app, child->name))
                continue;
            // The compilation is searched by the name under AddOns even when the addon goes to the
            // disabled folder; the target below follows the RD box of the addon.
            const QString name = BuildFileName(*child, false);
            if (items.contains(name))
                continue;
            const QString target = BuildFileName(*child, top->disabled);
            if (child->Install ? child->nopatch : protectedNow(name, target))
                continue;
            found.append({name, child->Install ? child.get() : nullptr, target});
        }
    }
    return found;
}

// Answers whether the restore may go on. It may when there is nothing to warn about and after
// either restore button; cancelling or closing the dialog stops it.
bool RestoreCleanWin::askAboutCleaning(UnifiedNoPatch& registry, QList<CleanedAgain>& protect) {
    const QList<CleanedAgain> again = WouldBeCleanedAgain(registry);
    if (again.isEmpty())
        return true;
    QStringList names;
    // Named where they are put back.
    for (const CleanedAgain& entry : again)
        names.append(entry.target);
    MessageDialogRequest request;
    request.icon = DialogIcon::Caution;
    request.message = QStringLiteral("The interface folder is kept clean, so the next update moves these back into "
                                     "'%1' unless they are protected from updates:\n")
                          .arg(cleanedFolderName()) +
                      names.join(u'\n');
    request.explanation = QStringLiteral("Protecting them is what their NU box does; you can unprotect them later in "
                                         "the addon manager.");
    request.actionCaption = QStringLiteral("Protect and Restore");
    request.alternateCaption = QStringLiteral("Restore Unprotected");
    request.cancelCaption = QStringLiteral("Cancel");
    switch (m_app.platform.prompter().showMessageDialog(request)) {
    case DialogButton::Action:
        for (const CleanedAgain& entry : again) {
            // A ticked record is protected by processFiles through its NU flag. An entry without a
            // record is passed over there, so it goes into protect and is registered after the
            // moves.
            if (entry.record)
                entry.record->nopatch = true;
            else
                protect.append(entry);
        }
        return true;
    case DialogButton::Alternate:
        return true;
    case DialogButton::Cancel:
    case DialogButton::Closed:
        break;
    }
    // Nothing is moved; the window stays open for the boxes to be changed.
    return false;
}

qint32 RestoreCleanWin::ProcessFiles(QList<RestoreFilePtr>& records, UnifiedNoPatch& registry, bool parentRestored) {
    return processFiles(records, registry, parentRestored, nullptr);
}

// Walks one level and its children and returns how many items were moved. If Foo is ticked, its
// folder moves once and its ticked children only have their protection updated. If only Foo's
// Bar.lua is ticked, Foo is passed over and Bar.lua is moved alone.
qint32 RestoreCleanWin::processFiles(QList<RestoreFilePtr>& records, UnifiedNoPatch& registry, bool parentRestored,
                                     const RestoreFile* addon) {
    qint32 moved = 0;
    for (const RestoreFilePtr& recordPointer : records) {
        RestoreFile& record = *recordPointer;
        // Everything inside an addon goes where its top-level row's RD box says.
        const RestoreFile& top = addon ? *addon : record;
        if (record.Install) {
            // The contents of a restored folder travel with it.
            const Outcome outcome = parentRestored ? Outcome::Skipped : MoveAddOn(record, top.disabled);
            if (MsgReturn == RestoreReplaceWin::Cancel)
                return moved;
            // What could not be moved keeps its place, its contents and the protection of what lies there.
            if (outcome == Outcome::Failed)
                continue;
            if (outcome == Outcome::Moved)
                ++moved;
            const QString target = BuildFileName(record, top.disabled);
            m_view.setProgressText(QStringLiteral("Restoring ") + record.name);
            Platform::yieldToEventLoop();
            const FileItem item = Layout::GetFileFolderItem(target, m_app.installation.GetWoWFolder(), false);
            // A skipped item is the installed one, which keeps or loses its protection the same way.
            if (record.nopatch)
                registry.AddAddOn(target, item);
            else
                registry.RemoveAddOn(target, item);
        }
        if (!record.Children.isEmpty()) {
            // A ticked folder that was skipped also passes true here, so that its contents are not
            // moved one by one into the installed item that was to stay.
            moved += processFiles(record.Children, registry, record.Install, &top);
            if (MsgReturn == RestoreReplaceWin::Cancel)
                return moved;
        }
    }
    return moved;
}

// Works in both directions: with disabled set, "Interface\AddOns\Foo" becomes
// "Interface\DisabledAddOns\Foo", otherwise the other way round. A name already in the wanted
// folder stays as it is.
QString RestoreCleanWin::BuildFileName(const RestoreFile& record, bool disabled) {
    return disabled ? replacePrefix(record.originalName, kAddOnsPrefix, kDisabledPrefix)
                    : replacePrefix(record.originalName, kDisabledPrefix, kAddOnsPrefix);
}

// Notes the reason for the closing message and returns Failed, so callers can leave in one
// statement. The wording says that the item still lies at its old place, so it suits only failures
// where that holds.
RestoreCleanWin::Outcome RestoreCleanWin::fail(const RestoreFile& record, const QString& target,
                                               const QString& reason) {
    m_failures.append(QStringLiteral("%1 could not be restored to %2: %3. It is still in %4.")
                          .arg(record.name, target, reason, record.File.absolutePath()));
    return Outcome::Failed;
}

// Brings one item to its target: ask if something is in the way, make the folders, then move. A
// free target takes a single move; an occupied one takes three steps, staging the new item,
// sending the old one to the trash and renaming the staged one.
RestoreCleanWin::Outcome RestoreCleanWin::MoveAddOn(const RestoreFile& record, bool disabled) {
    const QString target = BuildFileName(record, disabled);
    const FileItem game = m_app.installation.GetWoWFolder();
    if (!game)
        return fail(record, target, QStringLiteral("the game folder is not known"));
    bool inTheWay = false;
    const FileItem existing = Layout::GetFileFolderItem(target, game, false, &inTheWay);
    if (inTheWay && !replaceall) {
        // Cleared so that the answer given for an earlier item cannot stand for this one.
        MsgReturn = 0;
        if (const std::unique_ptr<RestoreReplaceWinView> view = m_views.createRestoreReplaceView()) {
            RestoreReplaceWin prompt(*view, *this);
            prompt.ShowModal(record.name);
        } else {
            MsgReturn = RestoreReplaceWin::Skip; // nobody to ask: the installed item stays
        }
        if (MsgReturn == RestoreReplaceWin::Cancel)
            return Outcome::Canceled;
        if (MsgReturn != RestoreReplaceWin::Replace)
            return Outcome::Skipped;
    }

    // "Interface\AddOns\Foo\Bar.lua" leaves AddOns and Foo, the folders to walk or create below
    // Interface.
    QStringList folders = target.split(u'\\');
    folders.removeFirst(); // "Interface"
    folders.removeLast();  // the item's own name
    QList<FileItem> made;
    QString reason;
    const FileItem folder = ItemMover::makeFolders(game.child(QStringLiteral("Interface")), folders, &made, &reason);
    if (!folder)
        return fail(record, target, reason);
    // The name on disk, which can differ from record.name, as that holds the display name for
    // folders.
    const QString name = record.File.name();
    if (!inTheWay) {
        if (ItemMover::move(record.File, folder, name, &reason))
            return Outcome::Moved;
        // Takes back only the folders this call created, and of those only the ones still empty.
        ItemMover::removeEmptyFolders(made);
        return fail(record, target, reason);
    }

    // Replacing: the cleaned item is brought beside the one in its place first, so that a move that fails
    // leaves the installed item where it is; only then does that one go to the trash, never deleted.
    const QString staged =
        u'.' + name + QStringLiteral(".restoring-") + QString::number(QRandomGenerator::global()->generate(), 36);
    if (!ItemMover::move(record.File, folder, staged, &reason))
        return fail(record, target, reason);
    const FileItem stagedItem = folder.child(staged);
    Layout::PrepareTrashForMove(m_app, existing.name());
    if (!m_app.platform.trash().moveToTrash(existing)) {
        const QString trashReason = m_app.platform.trash().lastError();
        // Tries to return the staged item to the cleaned folder under its own name. No reason is
        // collected, because the message is about the trash.
        ItemMover::move(stagedItem, record.File.parent(), name, nullptr);
        return fail(record, target,
                    QStringLiteral("the item in its place, %1, could not be moved to the trash%2")
                        .arg(existing.absolutePath(),
                             trashReason.isEmpty() ? QString() : QStringLiteral(" (") + trashReason + u')'));
    }
    if (!ItemMover::move(stagedItem, folder, name, &reason)) {
        // Not a case for fail(): the item has already left the cleaned folder, so the message
        // names the staged copy and tells where the replaced item went.
        m_failures.append(QStringLiteral("%1 could not be restored to %2: %3. The item it replaces is in the trash; "
                                         "the restored one is %4.")
                              .arg(record.name, target, reason, stagedItem.absolutePath()));
        return Outcome::Failed;
    }
    return Outcome::Moved;
}
