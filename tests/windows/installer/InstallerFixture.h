#pragma once

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <QHash>
#include <QList>
#include <QPoint>
#include <QStringList>

#include "addons/TOCManager.h"
#include "net/LumoraRetrieveData.h"
#include "support/TestEnvironment.h"
#include "windows/FakeViews.h"
#include "windows/installer/Installer.h"
#include "windows/installer/InstallerList.h"
#include "windows/installer/InstallerView.h"

/// A view that keeps its own copy of the rows from what the logic tells it, and records the rest. Like a
/// list, its selection stays with the selected row when rows are added, removed or sorted.
class ScriptedInstallerView : public InstallerView {
public:
    void attach(Installer* attached) override { logic = attached; }
    void setCaption(Control control, const QString& caption) override { captions.insert(control, caption); }
    void setOptionBox(Control control, bool checked) override;
    void clearRows() override;
    void insertRows(qint32 position, const QList<InstallerList::Row>& rows) override;
    void removeRows(qint32 position, qint32 count) override;
    void updateRow(qint32 row, const InstallerList::Row& data) override;
    void setRowOpen(qint32 row, bool open) override;
    void sortRows() override;
    void setSelectedRow(qint32 row) override { selected = row; }
    void redrawList() override { ++redraws; }
    void setHelpTag(const QString& text) override { helpTag = text; }
    void scrollBy(qint32 deltaX, qint32 deltaY) override { scrolls.append(QPoint(deltaX, deltaY)); }
    void showModal() override;
    bool isWindowVisible() const override { return visible; }
    void closeWindow() override;

    /// Clicks one of the two check boxes.
    void clickOption(Control control);

    Installer* logic = nullptr;
    QHash<Control, QString> captions;
    bool dontshowBox = false;
    bool showonlychangedBox = false;
    InstallerList mirror;
    qint32 selected = -1;
    int redraws = 0;
    QString helpTag;
    QList<QPoint> scrolls;
    int shown = 0;
    bool visible = false;
    int closes = 0;
    /// Runs while the window is shown, as the user.
    std::function<void()> whileShown;
};

/// A game folder, the program-wide objects the installer uses and a way to describe a distribution: the
/// server's list (CurrentFiles), the stored list of installed files and the files on disk.
class InstallerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

public:
    /// Adds a file of the server's list. installedAt is the relative name it lies at in the game folder
    /// (empty: not installed); installed files are also in the stored list under their server name.
    LumoraFilePtr addFile(const QString& name, qint32 changeType, const QString& installedAt = QString(),
                          const QByteArray& onDisk = QByteArray("old"), const QByteArray& downloaded = QByteArray());
    /// The distribution most tests use (see the source for its addons).
    void addStandardDistribution();
    void writeProtectionList(const QByteArray& contents);
    QByteArray protectionList() const;

    /// Makes the installer anew with another view.
    void useView(InstallerView& other) { installer = std::make_unique<Installer>(other, views, &installAborted); }
    /// Opens the window and lets the test act while it is shown; the window is closed afterwards.
    void open();
    void showAnd(const std::function<void()>& actions);

    /// The row whose column-0 text is the text, -1 when none.
    qint32 rowOf(const QString& text) const;
    qint32 rowOf(const char* text) const { return rowOf(QString::fromUtf8(text)); }
    const InstallerList::Row& row(const QString& text) const;
    const InstallerList::Row& row(const char* text) const { return row(QString::fromUtf8(text)); }
    QStringList rowTexts() const;
    /// Opens or closes a row as the user does.
    void expand(const QString& text);
    void expand(const char* text) { expand(QString::fromUtf8(text)); }
    void collapse(const QString& text);
    void collapse(const char* text) { collapse(QString::fromUtf8(text)); }
    /// Toggles the check box of a cell as the user does.
    void click(const QString& text, qint32 column);
    void click(const char* text, qint32 column) { click(QString::fromUtf8(text), column); }
    bool box(const QString& text, qint32 column) const;
    bool box(const char* text, qint32 column) const { return box(QString::fromUtf8(text), column); }
    static QStringList names(std::initializer_list<const char*> texts);
    static QStringList sorted(QStringList texts);
    /// The names of ChangedFiles, sorted.
    QStringList changedNames() const;
    /// The view's copy of the rows agrees with the logic's.
    void expectMirrored() const;
    void expectOffsetsRight() const;

    TestEnvironment env;
    TOCManager tocs;
    LumoraRetrieveData fetcher;
    ScriptedInstallerView view;
    FakeViewFactory views;
    bool installAborted = false;
    std::unique_ptr<Installer> installer;

private:
    /// Continue renames the server's records for the disabled folder; each opening starts from the
    /// server's names again, as each update does.
    QList<QPair<LumoraFilePtr, QString>> m_serverNames;
};
