#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "core/LumoraContext.h"
#include "platform/FileItem.h"
#include "windows/restore/RestoreFile.h"
#include "windows/restore/RestoreRow.h"

class RestoreCleanWinView;
class UnifiedNoPatch;
class ViewFactory;

/// The restore window ("Restore Cleaned AddOns"): shows what cleaning put into Interface\Cleaned Addons as
/// a tree and moves the chosen addons, folders and files back, each top-level addon into Interface\AddOns
/// or, with RD ticked, Interface\DisabledAddOns, and protected from updates when NU is ticked. An item
/// that collides with an installed one is put back only when the replace prompt says so; the installed
/// one then goes to the trash. An item that cannot be moved stays where it was, and so does whatever lies
/// in its place; the closing message names it and the reason.
///
///     std::unique_ptr<RestoreCleanWinView> view = views.createRestoreCleanView();
///     RestoreCleanWin window(*view, views);
///     window.ShowModal();
class RestoreCleanWin {
public:
    static constexpr qint32 kProgramState = 3;
    static constexpr quint32 evenRowColor = 0xFFEDF3FEu; // RGB(237, 243, 254)
    static constexpr qint32 columnAddOn = 0;
    static constexpr qint32 columnRD = 1;
    static constexpr qint32 columnNU = 2;

    static QString legendText();
    static QString cleanedFolderName() { return QStringLiteral("Cleaned Addons"); }

    RestoreCleanWin(RestoreCleanWinView& view, ViewFactory& views);
    ~RestoreCleanWin();
    RestoreCleanWin(const RestoreCleanWin&) = delete;
    RestoreCleanWin& operator=(const RestoreCleanWin&) = delete;

    /// Opens the window (builds the tree) and shows it modally; without a cleaned folder it is not shown.
    void ShowModal();
    /// Closes the window as its close box does; for the handler of unhandled errors.
    void closeWindow();

    /// Window events. Open answers false (and the window closes) when there is no cleaned folder.
    bool Open();
    void Close();

    /// Builds a record for every item of the folder whose name does not begin with ".", recursively.
    void InsertFileInList(QList<RestoreFilePtr>& list, const FileItem& folder, qint32 depth);
    /// Adds one row per record, below the parent row (-1: at the end, as top-level rows). A row shows its
    /// record's choices, and the parent's ticked AddOn and NU boxes (its contents travel with it).
    void PopulateAddOnList(const QList<RestoreFilePtr>& records, const QString& prefix, qint32 parentRow, qint32 depth,
                           bool parentNoPatch, bool parentInstall = false);
    /// The record the item number locates, or nullptr.
    RestoreFilePtr GetAddOnFile(const QString& itemNumber) const;

    /// Events of the list; rows are positions in rows().
    void RestoreList_ExpandRow(qint32 row);
    void RestoreList_CollapseRow(qint32 row);
    /// The user toggled the check box of a cell; checked is its new state.
    void RestoreList_CellAction(qint32 row, qint32 column, bool checked);
    quint32 RestoreList_CellBackgroundPaint(qint32 row, qint32 column) const;

    void PushButton3_Action();
    void restore_Action();
    void cancel_Action();

    /// Restores the records chosen at this level and below; answers how many items were moved back.
    qint32 ProcessFiles(QList<RestoreFilePtr>& records, UnifiedNoPatch& registry, bool parentRestored);
    /// Where the record goes back to: its name before cleaning, in the folder its addon's RD box chose.
    static QString BuildFileName(const RestoreFile& record, bool disabled);

    const QList<RestoreRow>& rows() const { return m_rows; }
    /// The failures of the last restore, one line each naming the item and the reason.
    const QStringList& failures() const { return m_failures; }

    QList<RestoreFilePtr> RestoreFileList;
    bool replaceall = false;
    /// The replace prompt's answer: 0 none yet, 1 Cancel, 2 Skip, 3 Replace.
    qint32 MsgReturn = 0;

    /// What the next update's cleaning would move out again of what the chosen rows put back: with
    /// KeepClean on, each foreign addon and each stray entry of a compilation addon that would be
    /// restored without protection from updates, by its relative name in Interface\AddOns.
    struct CleanedAgain {
        QString name;
        /// The record that restores it; nullptr when only something inside it is restored.
        RestoreFile* record = nullptr;
        /// Where it is restored to (its top-level row's RD box).
        QString target;
    };
    QList<CleanedAgain> WouldBeCleanedAgain(UnifiedNoPatch& registry) const;

private:
    /// The context the window was opened in.
    LumoraContext& m_app = LumoraContext::current();
    enum class Outcome { Moved, Skipped, Canceled, Failed };

    /// Asks, when the restore would be undone by the next cleaning, whether to protect what it names.
    /// False when the user leaves the restore for now; protect lists what is to be protected afterwards.
    bool askAboutCleaning(UnifiedNoPatch& registry, QList<CleanedAgain>& protect);

    qint32 processFiles(QList<RestoreFilePtr>& records, UnifiedNoPatch& registry, bool parentRestored,
                        const RestoreFile* addon);
    Outcome MoveAddOn(const RestoreFile& record, bool disabled);
    Outcome fail(const RestoreFile& record, const QString& target, const QString& reason);
    QString relativeToCleaned(const FileItem& item) const;

    qint32 subtreeEnd(qint32 row) const;
    qint32 parentRow(qint32 row) const;
    /// Sets the box and its record's flag on the row, on the rows of its subtree and, when unticked, on
    /// its ancestors.
    void setBox(qint32 row, qint32 column, bool checked);
    void setRowBox(qint32 row, qint32 column, bool checked);
    void updateParentOffsets();
    void flushRows();

    RestoreCleanWinView& m_view;
    ViewFactory& m_views;
    QList<RestoreRow> m_rows;
    QList<qint32> m_dirtyRows;
    FileItem m_cleaned;
    QStringList m_failures;
    bool m_open = false;
    qint32 m_stateBelow = 0;
};
