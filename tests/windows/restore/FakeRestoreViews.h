/*
 * Replaces the modal loops of both windows by a direct call: showing a view marks it open, runs
 * the test's duringModal hook on the same stack and, if the hook left the view open, closes it, so
 * a test never blocks. Closing passes from the view to the logic, which hears of it through its
 * Close(). The restore view also keeps its own copy of the rows, changed by the calls of the logic
 * and by the helpers that act as the user. Those helpers need an attached logic.
 */
#pragma once

// Scripted stand-ins for the views of the restore window and its replace prompt: they record what the
// logic shows and let a test act as the user would.

#include <functional>
#include <map>

#include <QList>
#include <QStringList>

#include "windows/restore/RestoreCleanWin.h"
#include "windows/restore/RestoreCleanWinView.h"
#include "windows/restore/RestoreReplaceWin.h"
#include "windows/restore/RestoreReplaceWinView.h"

class FakeRestoreCleanView : public RestoreCleanWinView {
public:
    void attach(RestoreCleanWin* attached) override { logic = attached; }
    void clearRows() override { rows.clear(); }
    // Each row goes in one place after the last, which keeps their order: two rows inserted at 1
    // end up at 1 and 2.
    void insertRows(qint32 position, const QList<RestoreRow>& inserted) override {
        for (qint32 i = 0; i < inserted.size(); ++i)
            rows.insert(position + i, inserted.at(i));
    }
    void removeRows(qint32 position, qint32 count) override { rows.remove(position, count); }
    void updateRow(qint32 row, const RestoreRow& data) override { rows[row] = data; }
    void setControlVisible(Control control, bool visible) override { visibleControls[control] = visible; }
    void setProgressText(const QString& text) override { progressTexts.append(text); }
    void showModal() override {
        open = true;
        ++shows;
        if (duringModal)
            duringModal(*this);
        // A hook that pressed a button may have closed the window already; asking first keeps
        // closes at one for each showing.
        if (open)
            closeWindow();
    }
    bool isWindowVisible() const override { return open; }
    void closeWindow() override {
        // Cleared before the logic is told, so isWindowVisible() already answers false inside its
        // Close().
        open = false;
        ++closes;
        if (logic)
            logic->Close();
    }

    /// The row of the text (its first occurrence at or after from), or -1.
    qint32 rowOf(const QString& text, qint32 from = 0) const {
        for (qint32 i = from; i < rows.size(); ++i) {
            if (rows.at(i).text == text)
                return i;
        }
        return -1;
    }
    /// Toggles a box as the user does; the view shows the new state before the logic hears of it.
    void tick(qint32 row, qint32 column, bool checked) {
        // The reference is not used after the call below, during which the logic may insert,
        // remove or replace rows.
        RestoreRow& data = rows[row];
        (column == 0 ? data.check0 : column == 1 ? data.check1 : data.check2) = checked;
        logic->RestoreList_CellAction(row, column, checked);
    }
    void expand(qint32 row) {
        rows[row].expanded = true;
        logic->RestoreList_ExpandRow(row);
    }
    void collapse(qint32 row) {
        rows[row].expanded = false;
        logic->RestoreList_CollapseRow(row);
    }

    RestoreCleanWin* logic = nullptr;
    QList<RestoreRow> rows;
    std::map<Control, bool> visibleControls;
    QStringList progressTexts;
    bool open = false;
    int shows = 0;
    int closes = 0;
    // Left empty, the window closes as soon as it is shown, as if the user had used the close box.
    std::function<void(FakeRestoreCleanView&)> duringModal;
};

class FakeRestoreReplaceView : public RestoreReplaceWinView {
public:
    void attach(RestoreReplaceWin* attached) override { logic = attached; }
    void setMessage(const QString& text) override { message = text; }
    void setReplaceAll(bool checked) override { replaceAll = checked; }
    void runModal() override {
        open = true;
        if (duringModal)
            duringModal(*this);
        if (open)
            closeWindow();
    }
    void closeWindow() override {
        open = false;
        if (logic)
            logic->Close();
    }

    // Not owned; stays null until attach(), and closing is then not passed on.
    RestoreReplaceWin* logic = nullptr;
    QString message;
    bool replaceAll = false;
    bool open = false;
    std::function<void(FakeRestoreReplaceView&)> duringModal;
};
