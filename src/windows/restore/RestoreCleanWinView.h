#pragma once

#include <QList>
#include <QString>

#include "windows/restore/RestoreRow.h"

class RestoreCleanWin;

/// What the restore window's logic needs of its window. The view mirrors the logic's rows one for one:
/// every change is told here in the order it was made, with the rows' positions as the logic has them.
class RestoreCleanWinView {
public:
    /// The controls the logic shows and hides, by their names in the window's design.
    enum class Control { ProgressWheel1, progress };

    virtual ~RestoreCleanWinView() = default;

    /// The logic the view reports its events to; nullptr when the logic goes away.
    virtual void attach(RestoreCleanWin* logic) = 0;

    /// The list was emptied.
    virtual void clearRows() = 0;
    /// Rows were inserted at the position (consecutive, in order). A row's parent is the row
    /// parentOffset above it, or the top level when that is 0.
    virtual void insertRows(qint32 position, const QList<RestoreRow>& rows) = 0;
    /// The rows at the position were removed (a closed row's subtree).
    virtual void removeRows(qint32 position, qint32 count) = 0;
    /// The cells of the row changed; the view reports nothing back for it.
    virtual void updateRow(qint32 row, const RestoreRow& data) = 0;

    virtual void setControlVisible(Control control, bool visible) = 0;
    /// The text of the progress label.
    virtual void setProgressText(const QString& text) = 0;

    /// Shows the window modally; returns once it has been closed.
    virtual void showModal() = 0;
    virtual bool isWindowVisible() const = 0;
    /// Closes the window; closing reports the logic's Close.
    virtual void closeWindow() = 0;
};
