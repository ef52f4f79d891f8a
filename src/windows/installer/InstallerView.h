#pragma once

#include <QList>
#include <QString>

#include "windows/installer/InstallerList.h"

class Installer;

/// What the installer window's logic needs of its window. The list is the logic's InstallerList; the view
/// mirrors it row for row: every change the logic makes to the rows is told here in the order it was made,
/// with the rows' positions as the logic's list has them.
class InstallerView {
public:
    enum class Control { install, abort, checkall, uncheck, dontshow, showonlychanged };

    virtual ~InstallerView() = default;

    /// The logic the view reports its events to; nullptr when the logic goes away.
    virtual void attach(Installer* logic) = 0;

    /// The caption of a button.
    virtual void setCaption(Control control, const QString& caption) = 0;
    /// Ticks or unticks one of the two check boxes; the view reports the change like a click.
    virtual void setOptionBox(Control control, bool checked) = 0;

    /// The list was emptied.
    virtual void clearRows() = 0;
    /// Rows were inserted at the position (consecutive, in order). Each row's parent is the row
    /// tag.parentOffset above it, or the top level when that is 0; a row's children are inserted only
    /// while it is open, and always after the children it already has.
    virtual void insertRows(qint32 position, const QList<InstallerList::Row>& rows) = 0;
    /// The rows at the position were removed (a closed row's subtree).
    virtual void removeRows(qint32 position, qint32 count) = 0;
    /// The cells of the row changed (text, check boxes, whether column 2 has a box).
    virtual void updateRow(qint32 row, const InstallerList::Row& data) = 0;
    /// Opens or closes the row's disclosure; the view reports nothing back for it.
    virtual void setRowOpen(qint32 row, bool open) = 0;
    /// The logic sorted its rows by column 0 (InstallerList::sortByColumn0); the view sorts its own the
    /// same way, so both orders agree.
    virtual void sortRows() = 0;
    /// Selects the row (-1: none) without reporting a selection change.
    virtual void setSelectedRow(qint32 row) = 0;
    /// Draws the whole list again (the colours of its cells may have changed).
    virtual void redrawList() = 0;

    /// The list's help tag; an empty text clears it.
    virtual void setHelpTag(const QString& text) = 0;
    /// Moves the list's scroll positions by the deltas (vertical in rows, horizontal in steps).
    virtual void scrollBy(qint32 deltaX, qint32 deltaY) = 0;

    /// Shows the window modally; returns once it has been closed.
    virtual void showModal() = 0;
    /// Whether the window is shown now.
    virtual bool isWindowVisible() const = 0;
    /// Closes the window; closing reports the logic's Close.
    virtual void closeWindow() = 0;
};
