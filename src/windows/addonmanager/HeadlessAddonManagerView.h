#pragma once

#include "windows/addonmanager/AddonManagerWinView.h"

/// The view of the addon manager where no window is shown: the command line runs the window's logic on
/// it, which keeps its rows itself, so nothing needs to be drawn.
class HeadlessAddonManagerView : public AddonManagerWinView {
public:
    void attach(AddonManagerWin*) override {}
    void setControlEnabled(Control, bool) override {}
    void clearRows() override {}
    void insertRows(qint32, const QList<AddonManagerList::Row>&) override {}
    void removeRows(qint32, qint32) override {}
    void updateRow(qint32, const AddonManagerList::Row&) override {}
    void setRowOpen(qint32, bool) override {}
    void setSelectedRow(qint32) override {}
    void setSortIndicator(qint32, bool) override {}
    void setRowsShown(const QList<bool>&) override {}
    void setCountsText(const QString&) override {}
    void setHelpTag(const QString&) override {}
    QPoint scrollPosition() const override { return {}; }
    void setScrollPosition(const QPoint&) override {}
    void showModal() override {}
    bool isWindowVisible() const override { return false; }
    void closeWindow() override {}
};
