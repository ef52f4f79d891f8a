/*
 * Drives the addon manager window in tests without a real GUI, against real folders on disk. The
 * view half applies the row changes it receives to its own copy, so a test can compare what was
 * reported with what the logic holds. The fixture half lays out addons, then plays the user by
 * looking up a row by name and calling the window's handlers with its index. Lay out the folders
 * first and call open() next, because the row lookups and user actions dereference the manager
 * that open() creates.
 */
#include "windows/addonmanager/AddonManagerFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "support/QtPrinters.h"

void ScriptedAddonManagerView::clearRows() {
    mirror.clear();
    selected = -1;
}

void ScriptedAddonManagerView::insertRows(qint32 position, const QList<AddonManagerList::Row>& rows) {
    // Adding i keeps the block in its given order: three rows at position 2 land at 2, 3 and 4.
    for (qint32 i = 0; i < rows.size(); ++i)
        mirror.insert(position + i, rows.at(i));
}

void ScriptedAddonManagerView::removeRows(qint32 position, qint32 count) {
    // The selected index is not shifted here. It changes only through setSelectedRow and
    // clearRows, so expectMirrored notices when the logic fails to report a move.
    mirror.remove(position, count);
}

void ScriptedAddonManagerView::updateRow(qint32 row, const AddonManagerList::Row& data) {
    // A row outside the copy is ignored, so a wrong index shows up later as a mismatch and not as
    // a crash.
    if (row >= 0 && row < mirror.size())
        mirror[row] = data;
}

void ScriptedAddonManagerView::setRowOpen(qint32 row, bool open) {
    if (row >= 0 && row < mirror.size())
        mirror[row].open = open;
}

void ScriptedAddonManagerView::setSortIndicator(qint32 column, bool ascending) {
    sortColumn = column;
    sortAscending = ascending;
}

void ScriptedAddonManagerView::showModal() {
    visible = true;
    // The hook runs synchronously inside the call, so it is the only stretch in which the window
    // counts as visible; without a hook the call returns at once.
    if (whileShown)
        whileShown();
    visible = false;
}

void ScriptedAddonManagerView::closeWindow() {
    visible = false;
    if (logic)
        logic->Close();
}

namespace {

QString posix(const QString& relativeName) {
    return QString(relativeName).replace(u'\\', u'/');
}

} // namespace

void AddonManagerTest::SetUp() {
    env.makeGameFolder();
    game = env.gamePath();
    trash = std::make_unique<FolderTrash>(env.root() + QStringLiteral("/trash"));
    // The context keeps a plain pointer to this fixture's member, so it is good only while the
    // fixture lives.
    LumoraContext::current().addOnTocs = &tocs;
}

void AddonManagerTest::useGameFolder(const QString& path, const QString& trashPath) {
    game = path;
    QDir().mkpath(game + QStringLiteral("/Interface/AddOns"));
    QDir().mkpath(game + QStringLiteral("/Interface/DisabledAddOns"));
    LumoraContext::current().installation.wowPath = game;
    // Assignment alone would build the new trash before destroying the old one; the reset makes
    // sure the two never exist together.
    trash.reset();
    trash = std::make_unique<FolderTrash>(trashPath);
}

void AddonManagerTest::writeFile(const QString& relativeName, const QByteArray& contents) {
    const QString path = game + u'/' + posix(relativeName);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(contents);
}

bool AddonManagerTest::exists(const QString& relativeName) const {
    const QFileInfo info(game + u'/' + posix(relativeName));
    // exists() follows links and is false for one whose target is gone, so the link itself is
    // tested too.
    return info.exists() || info.isSymLink();
}

QByteArray AddonManagerTest::readFile(const QString& relativeName) const {
    QFile file(game + u'/' + posix(relativeName));
    // A missing file and an empty one both give an empty array; use exists() to tell them apart.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void AddonManagerTest::TearDown() {
    // The manager goes first, while the trash, the view and the tocs are still there.
    manager.reset();
    trash.reset();
}

void AddonManagerTest::addAddOn(const char* folder, const QString& name, const QByteArray& toc,
                                const QStringList& files) {
    const QString base = QString::fromLatin1(folder) + name;
    QDir().mkpath(game + u'/' + posix(base));
    // Null means no .toc at all, while an empty but non-null array still writes an empty one.
    if (!toc.isNull())
        writeFile(base + u'\\' + name + QStringLiteral(".toc"), toc);
    for (const QString& file : files)
        writeFile(base + u'\\' + file, "-- " + file.toUtf8());
}

void AddonManagerTest::makeCompilationAddOn(const QString& name) {
    // The entry always names a .toc below AddOns, such as Interface\AddOns\Alpha\Alpha.toc, even
    // for an addon laid out in the disabled folder.
    env.prefs->SetFile(
        -1, makeLumoraFile(QStringLiteral("Interface\\AddOns\\") + name + u'\\' + name + QStringLiteral(".toc"),
                           QStringLiteral("00000000000000000000000000000000")));
}

void AddonManagerTest::useUnifiedProtection(bool unified) {
    env.prefs->SetPref(QStringLiteral("UnifiedNoPatch"), unified ? QStringLiteral("1") : QStringLiteral("0"));
}

void AddonManagerTest::open() {
    // Old and new manager share one view, so the old one is destroyed before the next is
    // constructed.
    manager.reset();
    manager = std::make_unique<AddonManagerWin>(view, views);
    manager->Open();
}

qint32 AddonManagerTest::rowOf(const QString& name) const {
    const AddonManagerList& rows = manager->rows();
    // Searches in display order, so an entry inside an addon is found only while its row is
    // listed, and the topmost of equal names wins.
    for (qint32 r = 0; r < rows.rowCount(); ++r) {
        if (rows.row(r).item && rows.row(r).item->name == name)
            return r;
    }
    return -1;
}

const AddonManagerList::Row& AddonManagerTest::row(const QString& name) const {
    const qint32 r = rowOf(name);
    if (r < 0) {
        ADD_FAILURE() << "no row " << name.toStdString();
        // Static, so the returned reference stays valid after the failure is recorded and the test
        // runs on.
        static const AddonManagerList::Row none;
        return none;
    }
    return manager->rows().row(r);
}

QStringList AddonManagerTest::rowTexts() const {
    QStringList texts;
    for (const AddonManagerList::Row& r : manager->rows().rows())
        texts.append(r.cells.at(0));
    return texts;
}

void AddonManagerTest::check(const QString& name, bool checked) {
    // The list ticks its own box before it tells the logic.
    const qint32 r = rowOf(name);
    if (r >= 0 && r < view.mirror.size())
        view.mirror[r].checked = checked;
    // An unknown name leaves the mirror alone but still reaches the logic as row -1.
    manager->addonlist_CellAction(r, 0, checked);
}

void AddonManagerTest::expand(const QString& name) {
    manager->addonlist_ExpandRow(rowOf(name));
}

void AddonManagerTest::collapse(const QString& name) {
    manager->addonlist_CollapseRow(rowOf(name));
}

void AddonManagerTest::clickCell(const QString& name, qint32 column) {
    manager->addonlist_CellClick(rowOf(name), column);
}

QStringList AddonManagerTest::allNames() const {
    QStringList names;
    for (const char* folder : {"/Interface/AddOns", "/Interface/DisabledAddOns"}) {
        const QString base = game + QLatin1String(folder);
        // Subdirectories without FollowSymlinks lists a link by name but does not descend into it.
        QDirIterator it(base, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            names.append(it.fileName());
        }
    }
    for (const QString& name : trash->trashedNames()) {
        QDirIterator it(trash->filesPath() + u'/' + name,
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        // The mark keeps a trashed entry apart from a live one of the same name: a trashed Alpha
        // holding Alpha.toc adds "|Alpha" and "Alpha.toc".
        names.append(QStringLiteral("|") + name);
        while (it.hasNext()) {
            it.next();
            names.append(it.fileName());
        }
    }
    names.sort();
    return names;
}

void AddonManagerTest::expectMirrored() const {
    const AddonManagerList& rows = manager->rows();
    // A fatal failure leaves only this function, which keeps the loop from indexing past a shorter
    // mirror; the calling test continues.
    ASSERT_EQ(view.mirror.size(), rows.rowCount());
    for (qint32 r = 0; r < rows.rowCount(); ++r) {
        SCOPED_TRACE(rows.row(r).cells.at(0).toStdString());
        EXPECT_EQ(view.mirror.at(r).item, rows.row(r).item);
        EXPECT_EQ(view.mirror.at(r).cells, rows.row(r).cells);
        EXPECT_EQ(view.mirror.at(r).checked, rows.row(r).checked);
        EXPECT_EQ(view.mirror.at(r).open, rows.row(r).open);
    }
    EXPECT_EQ(view.selected, manager->selectedRow());
}
