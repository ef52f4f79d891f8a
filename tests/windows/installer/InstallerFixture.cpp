/*
 * Drives the installer window without a real window: a scripted view applies the row changes it is
 * told of to its own InstallerList, and the fixture compares that copy with the installer's rows.
 * A test describes files with addFile, which puts records in the current UpdateRun, then opens the
 * installer through open or showAnd. User actions go the other way, through the view's attached
 * logic or straight into the installer's list handlers. SetUp fills the shared context before it
 * makes the installer, and both SetUp and TearDown empty the file list so that no records pass
 * from one test to the next.
 */
#include "windows/installer/InstallerFixture.h"

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "layout/UpdateRun.h"
#include "support/QtPrinters.h"

void ScriptedInstallerView::setOptionBox(Control control, bool checked) {
    bool& state = control == Control::dontshow ? dontshowBox : showonlychangedBox;
    // Like a check box: only a change is reported.
    if (state == checked)
        return;
    // Stored before the logic is told, so a handler that sets the same box to the same value again
    // ends at the check above instead of recursing.
    state = checked;
    if (!logic)
        return;
    if (control == Control::dontshow)
        logic->dontshow_Action(checked);
    else
        logic->showonlychanged_Action(checked);
}

void ScriptedInstallerView::clickOption(Control control) {
    // The opposite of the current state is always a change, so an attached logic hears of each
    // click.
    setOptionBox(control, !(control == Control::dontshow ? dontshowBox : showonlychangedBox));
}

void ScriptedInstallerView::clearRows() {
    mirror.clear();
    selected = -1;
}

void ScriptedInstallerView::insertRows(qint32 position, const QList<InstallerList::Row>& rows) {
    // Ascending positions keep the order of the batch: two rows inserted at 3 land at 3 and 4.
    for (qint32 i = 0; i < rows.size(); ++i)
        mirror.insertRow(position + i, rows.at(i));
    // A selected row at the insertion point moves down too. With 3 selected, two rows inserted at
    // 3 make it 5, while inserting at 4 leaves it at 3.
    if (selected >= position)
        selected += static_cast<qint32>(rows.size());
}

void ScriptedInstallerView::removeRows(qint32 position, qint32 count) {
    mirror.removeRows(position, count);
    // Removing 2 rows from position 3 turns a selection of 6 into 4, drops a selection of 3 or 4
    // to -1, and leaves 2 alone.
    if (selected >= position + count)
        selected -= count;
    else if (selected >= position)
        selected = -1;
}

void ScriptedInstallerView::sortRows() {
    const QList<qint32> order = mirror.sortByColumn0();
    // The order lists the old row numbers by new position, so the place where the old number is
    // found is the new row. With the order 2, 0, 1, selected row 0 becomes row 1.
    if (selected >= 0)
        selected = static_cast<qint32>(order.indexOf(selected));
}

void ScriptedInstallerView::updateRow(qint32 row, const InstallerList::Row& data) {
    if (mirror.isRow(row))
        mirror.row(row) = data;
}

void ScriptedInstallerView::setRowOpen(qint32 row, bool open) {
    // Changes the mirror alone and tells the logic nothing; expand and collapse therefore call the
    // installer's handler themselves afterwards.
    if (mirror.isRow(row))
        mirror.row(row).open = open;
}

void ScriptedInstallerView::showModal() {
    ++shown;
    visible = true;
    // Takes the place of the modal loop: the window counts as shown for exactly as long as this
    // callback runs. If the callback presses nothing, the window is hidden below without a call to
    // the logic's Close and without counting in closes.
    if (whileShown)
        whileShown();
    visible = false;
}

void ScriptedInstallerView::closeWindow() {
    ++closes;
    visible = false;
    if (logic)
        logic->Close();
}

void InstallerTest::SetUp() {
    env.makeGameFolder();
    // The context gets the addresses of the fixture's own objects, so tests can read tocs and
    // fetcher directly to see what the installer did.
    LumoraContext::current().addOnTocs = &tocs;
    LumoraContext::current().dataFetcher = &fetcher;
    // What start-up gives when the preference InstallSetsProtected is missing.
    LumoraContext::current().installSetsProtected = true;
    env.prefs->SetPref(QStringLiteral("UnifiedNoPatch"), QStringLiteral("1"));
    // With this set to 0 unchanged addons such as Beta have rows too; a test of the filter removes
    // the preference first.
    env.prefs->SetPref(QStringLiteral("ShowOnlyChanged"), QStringLiteral("0"));
    UpdateRun::of(LumoraContext::current()).fileList.clear();
    // The installer is given the view, the factory and the address of installAborted, so it is
    // made last and released first in TearDown.
    installer = std::make_unique<Installer>(view, views, &installAborted);
}

void InstallerTest::TearDown() {
    installer.reset();
    UpdateRun::of(LumoraContext::current()).fileList.clear();
}

LumoraFilePtr InstallerTest::addFile(const QString& name, qint32 changeType, const QString& installedAt,
                                     const QByteArray& onDisk, const QByteArray& downloaded) {
    // The hash is the same for all files; a test states that a file changed through changeType and
    // not through differing sums.
    LumoraFilePtr file = makeLumoraFile(name, QStringLiteral("0123456789abcdef0123456789abcdef"));
    file->changeType = changeType;
    file->Decompressed = downloaded;
    UpdateRun::of(LumoraContext::current()).fileList.append(file);
    // Keeps the name apart from the record, which is shared with the file list and can be renamed;
    // open and showAnd restore it from here.
    m_serverNames.append({file, name});
    if (!installedAt.isEmpty()) {
        // The stored list gets a record of its own, so renaming the server's record does not
        // rename this one.
        env.prefs->SetFile(-1, makeLumoraFile(name, file->md5Sum));
        env.writeGameFile(installedAt, onDisk);
    }
    return file;
}

void InstallerTest::addStandardDistribution() {
    auto a = [](const char* name) {
        return QStringLiteral("Interface\\AddOns\\") + QString::fromLatin1(name);
    };
    auto d = [](const char* name) {
        return QStringLiteral("Interface\\DisabledAddOns\\") + QString::fromLatin1(name);
    };
    // Alpha: changed, with a folder of media; its .toc came with this update. Beta uses it.
    addFile(a("Alpha\\Alpha.toc"), 1, a("Alpha\\Alpha.toc"), "## Notes: old notes\n", "## Notes: Alpha does things\n");
    addFile(a("Alpha\\Alpha.lua"), 1, a("Alpha\\Alpha.lua"));
    addFile(a("Alpha\\Media\\icon.tga"), 0, a("Alpha\\Media\\icon.tga"));
    addFile(a("Alpha\\Media\\sound.ogg"), 1, a("Alpha\\Media\\sound.ogg"));
    addFile(a("Alpha\\Media\\other.ogg"), 1, a("Alpha\\Media\\other.ogg"));
    // Beta: unchanged; requires Alpha and the disabled Delta.
    addFile(a("Beta\\Beta.toc"), 0, a("Beta\\Beta.toc"), "## Dependencies: Alpha, Delta\n");
    addFile(a("Beta\\Beta.lua"), 0, a("Beta\\Beta.lua"));
    // Gamma: its only changed file is protected.
    addFile(a("Gamma\\Gamma.toc"), 0, a("Gamma\\Gamma.toc"), "## Notes: Gamma\n");
    addFile(a("Gamma\\Gamma.lua"), 1, a("Gamma\\Gamma.lua"));
    // Delta: lies in the disabled folder.
    addFile(a("Delta\\Delta.toc"), 0, d("Delta\\Delta.toc"), "## Notes: Delta notes\n");
    addFile(a("Delta\\Delta.lua"), 1, d("Delta\\Delta.lua"));
    // Zeta: requires the disabled Delta; nothing uses it.
    addFile(a("Zeta\\Zeta.toc"), 1, a("Zeta\\Zeta.toc"), "## Dependencies: Delta\n", "## Dependencies: Delta\n");
    // Both: in both addon folders.
    addFile(a("Both\\Both.toc"), 1, a("Both\\Both.toc"), "old", "## Notes: Twice\n");
    // Written to disk only, with no record in either list: the server knows a single Both.toc
    // while two copies lie in the game folder.
    env.writeGameFile(d("Both\\Both.toc"), "## Notes: the disabled copy\n");
    // Eps: protected as a whole.
    addFile(a("Eps\\Eps.toc"), 0, a("Eps\\Eps.toc"), "## Notes: Eps\n");
    addFile(a("Eps\\Eps.lua"), 1, a("Eps\\Eps.lua"));
    // New: not installed yet.
    addFile(a("New\\New.lua"), 2);
    addFile(a("New\\Sub\\deep.lua"), 2);
    // The release-tag file at the top of the game folder.
    addFile(QStringLiteral("Lumora.txt"), 1, QStringLiteral("Lumora.txt"));
    // An entry can name a single file, as for Gamma, or a whole addon folder, as for Eps.
    writeProtectionList("Interface\\AddOns\\Gamma\\Gamma.lua;\nInterface\\AddOns\\Eps;\n");
}

void InstallerTest::writeProtectionList(const QByteArray& contents) {
    env.writeGameFile(QStringLiteral("Interface\\AddOns\\NoPatch.nopatch"), contents);
}

QByteArray InstallerTest::protectionList() const {
    return env.readGameFile(QStringLiteral("Interface\\AddOns\\NoPatch.nopatch"));
}

void InstallerTest::open() {
    for (const auto& [file, name] : std::as_const(m_serverNames))
        file->fileName = name;
    // Open fills the rows without the modal call, so whileShown does not run and option boxes
    // clicked afterwards save no preference.
    installer->Open();
    expectMirrored();
}

void InstallerTest::showAnd(const std::function<void()>& actions) {
    for (const auto& [file, name] : std::as_const(m_serverNames))
        file->fileName = name;
    view.whileShown = [this, actions] {
        expectMirrored();
        actions();
        expectMirrored();
    };
    installer->showModal();
}

qint32 InstallerTest::rowOf(const QString& text) const {
    const InstallerList& rows = installer->rows();
    for (qint32 i = 0; i < rows.rowCount(); ++i) {
        // The first match wins, so a text that occurs in two opened folders gives the upper row.
        if (rows.row(i).text == text)
            return i;
    }
    return -1;
}

const InstallerList::Row& InstallerTest::row(const QString& text) const {
    const qint32 r = rowOf(text);
    EXPECT_GE(r, 0) << qPrintable(text);
    // Lets a missing row fail the test and still return a valid reference. A found row lies in the
    // installer's own list, so look it up again after an expand, collapse or click.
    static const InstallerList::Row none;
    return r >= 0 ? installer->rows().row(r) : none;
}

QStringList InstallerTest::rowTexts() const {
    QStringList texts;
    for (const InstallerList::Row& r : installer->rows().rows())
        texts.append(r.text);
    return texts;
}

void InstallerTest::expand(const QString& text) {
    const qint32 r = rowOf(text);
    // A fatal assertion leaves this helper only; the calling test runs on.
    ASSERT_GE(r, 0) << qPrintable(text);
    // The view opens its row before the logic hears of it, as a list control does; expectMirrored
    // then compares the open state on both sides.
    view.setRowOpen(r, true);
    installer->installList_ExpandRow(r);
    expectMirrored();
    expectOffsetsRight();
}

void InstallerTest::collapse(const QString& text) {
    const qint32 r = rowOf(text);
    ASSERT_GE(r, 0) << qPrintable(text);
    view.setRowOpen(r, false);
    installer->installList_CollapseRow(r);
    expectMirrored();
    expectOffsetsRight();
}

void InstallerTest::click(const QString& text, qint32 column) {
    const qint32 r = rowOf(text);
    ASSERT_GE(r, 0) << qPrintable(text);
    const InstallerList::Row& data = installer->rows().row(r);
    // Any column other than 0 and 2 is read as column 3.
    const bool now = column == 0 ? data.check0 : column == 2 ? data.check2 : data.check3;
    installer->installList_CellAction(r, column, !now);
    expectMirrored();
}

bool InstallerTest::box(const QString& text, qint32 column) const {
    const InstallerList::Row& data = row(text);
    return column == 0 ? data.check0 : column == 2 ? data.check2 : data.check3;
}

QStringList InstallerTest::changedNames() const {
    QStringList names;
    for (const LumoraFilePtr& file : fetcher.ChangedFiles)
        names.append(file->fileName);
    // Sorted without regard to case, so expected lists must pass through sorted to compare equal.
    names.sort(Qt::CaseInsensitive);
    return names;
}

void InstallerTest::expectMirrored() const {
    const InstallerList& rows = installer->rows();
    // Must be fatal, because the loop below indexes both lists with the same row numbers.
    ASSERT_EQ(view.mirror.rowCount(), rows.rowCount());
    for (qint32 i = 0; i < rows.rowCount(); ++i) {
        const InstallerList::Row& mine = rows.row(i);
        const InstallerList::Row& shown = view.mirror.row(i);
        SCOPED_TRACE(qPrintable(mine.text + QStringLiteral(" at ") + QString::number(i)));
        EXPECT_EQ(shown.text, mine.text);
        EXPECT_EQ(shown.tag.addon, mine.tag.addon);
        EXPECT_EQ(shown.check0, mine.check0);
        EXPECT_EQ(shown.hasBox2, mine.hasBox2);
        if (mine.hasBox2) {
            EXPECT_EQ(shown.check2, mine.check2);
        }
        EXPECT_EQ(shown.check3, mine.check3);
        EXPECT_EQ(shown.open, mine.open);
    }
    EXPECT_EQ(view.selected, installer->selectedRow());
}

void InstallerTest::expectOffsetsRight() const {
    const InstallerList& rows = installer->rows();
    for (qint32 i = 0; i < rows.rowCount(); ++i) {
        const qint32 depth = rows.row(i).depth();
        qint32 parent = -1;
        // Finds the parent as the nearest row above that is one level less deep. With Alpha,
        // Alpha.lua, Alpha.toc, Media and icon.tga at rows 0 to 4, Media's offset is 3 and
        // icon.tga's is 1; top-level rows expect 0.
        for (qint32 p = i - 1; p >= 0 && depth > 0; --p) {
            if (rows.row(p).depth() == depth - 1) {
                parent = p;
                break;
            }
        }
        EXPECT_EQ(rows.row(i).tag.parentOffset, parent < 0 ? 0 : i - parent) << qPrintable(rows.row(i).text);
        if (parent >= 0) {
            EXPECT_TRUE(rows.row(parent).node()->children.contains(rows.row(i).node()->name));
        }
    }
}

QStringList InstallerTest::names(std::initializer_list<const char*> texts) {
    QStringList list;
    for (const char* text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

QStringList InstallerTest::sorted(QStringList texts) {
    texts.sort(Qt::CaseInsensitive);
    return texts;
}
