#pragma once

#include <QList>
#include <QPoint>
#include <QString>

#include "windows/addonmanager/AddonManagerList.h"

class AddonManagerWin;

/// What the addon manager window's logic needs of its window. The list is the logic's AddonManagerList;
/// the view mirrors it row for row: every change the logic makes to the rows is told here in the order it
/// was made, with the rows' positions as the logic's list has them. A change made from here raises no event.
class AddonManagerWinView {
public:
    /// The window's buttons, by their names in the window's design.
    enum class Control {
        Install,
        Remove,
        checkall,
        uncheckall,
        protection,
        unprotect,
        Protectall,
        UnprotectAll,
        enableaddon,
        disableaddon,
        enableall,
        disableall,
        done,
    };

    virtual ~AddonManagerWinView() = default;

    /// The logic the view reports its events to; nullptr when the logic goes away.
    virtual void attach(AddonManagerWin* logic) = 0;

    virtual void setControlEnabled(Control control, bool enabled) = 0;

    /// The list was emptied.
    virtual void clearRows() = 0;
    /// Rows were inserted at the position (consecutive, in order). A row's parent is the nearest row above
    /// it of a smaller depth; child rows are inserted only below an open row.
    virtual void insertRows(qint32 position, const QList<AddonManagerList::Row>& rows) = 0;
    /// The rows at the position were removed (a closed row's subtree).
    virtual void removeRows(qint32 position, qint32 count) = 0;
    /// The cells or the check box of the row changed.
    virtual void updateRow(qint32 row, const AddonManagerList::Row& data) = 0;
    /// Opens or closes the row's disclosure (its child rows are told apart).
    virtual void setRowOpen(qint32 row, bool open) = 0;
    /// Selects the row (-1: none).
    virtual void setSelectedRow(qint32 row) = 0;
    /// The column the list is sorted by (-1: none) and its direction, for the list's heading.
    virtual void setSortIndicator(qint32 column, bool ascending) = 0;

    /// Which rows the filter leaves in sight: one flag per row, in the rows' order. Hidden rows stay rows.
    virtual void setRowsShown(const QList<bool>& shown) = 0;
    /// The text of the counters beside the filter field.
    virtual void setCountsText(const QString& text) = 0;

    /// The list's help tag; an empty text clears it.
    virtual void setHelpTag(const QString& text) = 0;
    /// The list's scroll positions (horizontal, vertical) in the list's own steps.
    virtual QPoint scrollPosition() const = 0;
    virtual void setScrollPosition(const QPoint& position) = 0;

    /// Shows the window modally; returns once it has been closed.
    virtual void showModal() = 0;
    virtual bool isWindowVisible() const = 0;
    /// Closes the window; closing reports the logic's Close.
    virtual void closeWindow() = 0;
};
