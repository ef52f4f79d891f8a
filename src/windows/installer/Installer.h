#pragma once

#include <QSet>
#include <QString>

#include "addons/AddOnItem.h"
#include "addons/AddOnTree.h"
#include "core/CaseInsensitiveDictionary.h"
#include "core/LumoraContext.h"
#include "core/LumoraFile.h"
#include "platform/FileItem.h"
#include "windows/installer/InstallerList.h"
#include "windows/installer/InstallerView.h"

class UnifiedNoPatch;
struct PreferenceKey;
class ViewFactory;

/// The installer window: shown modally during an update before anything is downloaded, it shows the
/// distribution as a tree of addons, folders and files and lets the user choose, per node, whether it is
/// installed (column "AddOn"), whether an addon goes into Interface\DisabledAddOns ("ID") and whether it is
/// never updated ("NU"). Continue turns the choices into the session client's ChangedFiles, moves addon
/// folders between the two addon folders and records the protection; abort, or leaving the window any
/// other way (Escape, the close box), cancels the update.
///
/// The caller creates the logic with its view, the factory of the windows it opens (the addon information
/// window) and the flag to set on abort, and calls showModal:
///     std::unique_ptr<InstallerView> view = views.createInstallerView();
///     Installer installer(*view, views, &InstallAborted);
///     installer.showModal();
///
/// Names from the server's list and from the disk only become nodes; they reach the disk only through
/// LumraFunctions::GetFileFolderItem and FileItem::child, so none can name anything outside the game folder.
class Installer {
public:
    using Dictionary = AddOnTree::Dictionary;
    using Row = InstallerList::Row;

    /// The value of the context's programState while the window is open.
    static constexpr qint32 programState = 1;

    /// The background of one cell: its colour (0xAARRGGBB); in the Dep cell of a top-level addon folder
    /// also the Info picture, at x = (cell width - 18) / 2, y = 0. A painted cell gets no highlight.
    struct CellBackground {
        quint32 color = 0xFFFFFFFFu;
        bool drawInfo = false;
        bool painted = false;
    };
    /// The text of one cell: its colour (0xAARRGGBB) and whether it is drawn in italics.
    struct CellText {
        quint32 color = 0xFF000000u;
        bool italic = false;
    };

    static constexpr quint32 evenRowColor = 0xFFEDF3FEu; // RGB(237, 243, 254)
    static constexpr quint32 oddRowColor = 0xFFFFFFFFu;
    static constexpr quint32 changedColor = 0xFF000000u;
    static constexpr quint32 unchangedColor = 0xFF808080u;        // RGB(128, 128, 128)
    static constexpr quint32 missingChangedColor = 0xFFFF0000u;   // RGB(255, 0, 0)
    static constexpr quint32 missingUnchangedColor = 0xFFFFBBB2u; // RGB(255, 187, 178)

    /// installAborted is the caller's flag: cleared when the window opens, set when it closes other than by
    /// continue. Without one the logic keeps its own (aborted()).
    Installer(InstallerView& view, ViewFactory& views, bool* installAborted = nullptr);
    ~Installer();
    Installer(const Installer&) = delete;
    Installer& operator=(const Installer&) = delete;

    /// Opens the window (builds the tree), shows it modally and returns when it has been closed.
    void showModal();
    /// Closes the window as its close box does: ChangedFiles stays as it is and, unless continue closed it,
    /// InstallAborted is set. For the handler of unhandled errors, while the context's programState is 1.
    void closeWindow();
    bool isVisible() const { return m_view.isWindowVisible(); }
    bool aborted() const { return *m_installAborted; }

    /// Window events.
    void Open();
    void Close();

    /// Events of the list installList; rows are positions in rows().
    void installList_ExpandRow(qint32 row);
    void installList_CollapseRow(qint32 row);
    /// The user toggled the check box of a cell; checked is its new state.
    void installList_CellAction(qint32 row, qint32 column, bool checked);
    /// The list's selected row changed (-1: none).
    void installList_Change(qint32 selectedRow);
    /// Answers true when the click was handled (column 1 of a top-level row).
    bool installList_CellClick(qint32 row, qint32 column);
    /// The list's hover row changed (HoverListbox::HoverRow, -1 for none).
    void installList_MouseMove(qint32 hoverRow);
    /// Answers true: the list scrolls by the deltas.
    bool installList_MouseWheel(qint32 x, qint32 y, qint32 deltaX, qint32 deltaY);
    CellBackground installList_CellBackgroundPaint(qint32 row, qint32 column) const;
    CellText installList_CellTextPaint(qint32 row, qint32 column) const;

    /// Actions of the buttons and check boxes.
    void install_Action();
    void abort_Action();
    void checkall_Action();
    void uncheck_Action();
    void dontshow_Action(bool checked);
    void showonlychanged_Action(bool checked);

    /// The window's operations.
    void BuildInstalledLumoraList();
    void BuildDownloadedList();
    /// Places a file of the server's list in the tree and sets what the installer shows of it: changed,
    /// protected, to install, and disabled when its addon is kept in Interface\DisabledAddOns.
    void InsertFileInList(const LumoraFilePtr& file, UnifiedNoPatch& registry);
    void PopulateAddOnList(const Dictionary& dictionary, const QString& prefix, qint32 parentRow, bool parentInstalled,
                           bool parentProtected);
    void UpdateChildren(Dictionary& dictionary, bool install, bool protect, qint32 mode);
    void RebuildDisabled();
    void MoveAddOn(const AddOnItemPtr& node);
    void ProcessChildren(LumoraFileList& list, Dictionary& dictionary, const AddOnItemPtr& parent,
                         UnifiedNoPatch& registry);
    /// Asks whether an addon others depend on is still not to be installed; true keeps it installed.
    bool HandleDependencyInstall(const AddOnItemPtr& node);

    /// The rows the list shows.
    const InstallerList& rows() const { return m_list; }
    /// The list's selected row, -1 for none.
    qint32 selectedRow() const { return m_selectedRow; }
    QString helpTag() const { return m_helpTag; }
    bool showOnlyChanged() const { return m_showOnlyChanged; }
    bool dontShow() const { return m_dontShow; }

    /// The compilation's addons as they lie in the game folder and in the server's list.
    AddOnTree InstalledAddOns;
    qint32 previousSelectedRow = -1;

private:
    /// The context the window was opened in.
    LumoraContext& m_app = LumoraContext::current();
    /// A guard for the events that arrive while a long action lets the event loop run.
    class Busy;

    FileItem currentGameFolder() const;
    bool askProtected(UnifiedNoPatch& registry, const QString& relativeName);
    void registerToc(const AddOnItemPtr& node, const LumoraFilePtr& file, const QString& rest);

    void clearList();
    void insertRow(qint32 position, const Row& row);
    void removeSubtree(qint32 row);
    void sortList();
    void selectRow(qint32 row);
    void openRow(qint32 row);
    void markRow(qint32 row);
    void flushRows();
    void setInstallOnChosen(Dictionary& dictionary, bool install, bool parentProtected);
    /// Check All and Uncheck All: every changed row without a ticked NU box, and what a closed one hides.
    void setEveryChangedRow(bool install);
    void savePreference(const PreferenceKey& key, const QString& value);

    InstallerView& m_view;
    ViewFactory& m_views;
    bool* m_installAborted;
    bool m_ownInstallAborted = false;
    InstallerList m_list;
    qint32 m_selectedRow = -1;
    QString m_helpTag;
    bool m_showOnlyChanged = true;
    bool m_dontShow = false;
    bool m_open = false;
    /// Continue rebuilt ChangedFiles; any other closing of the window aborts.
    bool m_continued = false;
    bool m_busy = false;
    qint32 m_populating = 0;
    QSet<qint32> m_dirtyRows;
    /// While the download's files are inserted: the relative name of each addon's .toc, to its addon.
    CaseInsensitiveDictionary<QString> m_downloadTocs;
};
