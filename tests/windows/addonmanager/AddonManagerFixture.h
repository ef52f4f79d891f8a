#pragma once

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <QHash>
#include <QPoint>
#include <QStringList>

#include "addons/TOCManager.h"
#include "support/FolderTrash.h"
#include "support/TestEnvironment.h"
#include "windows/FakeViews.h"
#include "windows/addonmanager/AddonManagerList.h"
#include "windows/addonmanager/AddonManagerWin.h"
#include "windows/addonmanager/AddonManagerWinView.h"

/// A view that keeps its own copy of the rows from what the logic tells it, and records the rest.
class ScriptedAddonManagerView : public AddonManagerWinView {
public:
    void attach(AddonManagerWin* attached) override { logic = attached; }
    void setControlEnabled(Control control, bool on) override { enabled.insert(control, on); }
    void clearRows() override;
    void insertRows(qint32 position, const QList<AddonManagerList::Row>& rows) override;
    void removeRows(qint32 position, qint32 count) override;
    void updateRow(qint32 row, const AddonManagerList::Row& data) override;
    void setRowOpen(qint32 row, bool open) override;
    void setSelectedRow(qint32 row) override { selected = row; }
    void setSortIndicator(qint32 column, bool ascending) override;
    void setRowsShown(const QList<bool>& flags) override { shown = flags; }
    void setCountsText(const QString& text) override { counts = text; }
    void setHelpTag(const QString& text) override { helpTag = text; }
    QPoint scrollPosition() const override { return scroll; }
    void setScrollPosition(const QPoint& position) override { scroll = position; }
    void showModal() override;
    bool isWindowVisible() const override { return visible; }
    void closeWindow() override;

    bool isEnabled(Control control) const { return enabled.value(control, true); }

    AddonManagerWin* logic = nullptr;
    QHash<Control, bool> enabled;
    QList<AddonManagerList::Row> mirror;
    qint32 selected = -1;
    qint32 sortColumn = -1;
    bool sortAscending = true;
    QString helpTag;
    QList<bool> shown;
    QString counts;
    QPoint scroll;
    bool visible = false;
    /// Runs while the window is shown, as the user.
    std::function<void()> whileShown;
};

/// A game folder with its two addon folders, a trash of its own, the program-wide objects the addon
/// manager uses and ways to lay out addons and act on the window as the user does.
class AddonManagerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

public:
    using Control = AddonManagerWinView::Control;
    static constexpr const char* addOns = "Interface\\AddOns\\";
    static constexpr const char* disabled = "Interface\\DisabledAddOns\\";

    /// Writes an addon's folder below the folder ("Interface\AddOns\" or "Interface\DisabledAddOns\"),
    /// with its .toc when given (and, when given, more files, relative names inside the addon).
    void addAddOn(const char* folder, const QString& name, const QByteArray& toc = QByteArray(),
                  const QStringList& files = {});
    /// Makes the addon one of the compilation's, as the stored list of installed files says.
    void makeCompilationAddOn(const QString& name);
    /// Writes a file below the game folder (relative name with "\"), creating folders.
    void writeFile(const QString& relativeName, const QByteArray& contents = QByteArray());
    /// Uses another game folder (created with its two addon folders), and a trash beside it.
    void useGameFolder(const QString& path, const QString& trashPath);
    void useUnifiedProtection(bool unified);

    void open();
    /// The row of the first item of that name (an addon or an entry inside one), -1 when none.
    qint32 rowOf(const QString& name) const;
    const AddonManagerList::Row& row(const QString& name) const;
    AddOnItemPtr item(const QString& name) const { return row(name).item; }
    /// The column-0 texts in the order shown.
    QStringList rowTexts() const;
    /// Toggles a row's check box as the user does.
    void check(const QString& name, bool checked = true);
    void expand(const QString& name);
    void collapse(const QString& name);
    /// A click into a cell, as the user does.
    void clickCell(const QString& name, qint32 column);
    QString cell(const QString& name, qint32 column) const { return row(name).cells.at(column); }

    bool exists(const QString& relativeName) const;
    QByteArray readFile(const QString& relativeName) const;
    QStringList trashed() const { return trash->trashedNames(); }
    /// Every name below the two addon folders and in the trash, sorted, with "|" for a trash entry.
    QStringList allNames() const;
    /// The view's copy of the rows agrees with the logic's.
    void expectMirrored() const;

    TestEnvironment env;
    /// The game folder; env's unless useGameFolder chose another.
    QString game;
    std::unique_ptr<FolderTrash> trash;
    TOCManager tocs;
    ScriptedAddonManagerView view;
    FakeViewFactory views;
    std::unique_ptr<AddonManagerWin> manager;
};
