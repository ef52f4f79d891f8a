/*
 * Builds the menu bar and turns its items into signals, web pages or edits of the focused text
 * field. An edit command runs in two stages: EnableMenuItems sets the enabled states when the
 * focus moves or a menu opens, and perform looks up the focus and asks isAllowed again when the
 * item is triggered. Both stages go through EditTarget, which hides the differences between Qt's
 * three text widgets. The Installation menu stands apart: setInstallations rebuilds it from the
 * lists it is given, and it stays hidden until then.
 */
#include "ui/main/LumraMenu.h"

#include <type_traits>
#include <utility>

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "windows/WebLinks.h"

namespace {

// The values travel as integers in the data of the Edit actions; EnableMenuItems casts them back.
enum class EditCommand { Undo, Cut, Copy, Paste, Clear, SelectAll };

// The focused widget, when it is a text field.
struct EditTarget {
    // At most one of the three pointers is set, because none of these Qt classes derives from
    // another.
    QLineEdit* line = nullptr;
    QTextEdit* rich = nullptr;
    QPlainTextEdit* plain = nullptr;

    // With nothing focused, focusWidget returns null and qobject_cast passes the null on, so the
    // target is simply empty. The pointers are not owned and are meant for immediate use, not for
    // keeping.
    static EditTarget focused() {
        EditTarget target;
        QWidget* widget = QApplication::focusWidget();
        target.line = qobject_cast<QLineEdit*>(widget);
        target.rich = qobject_cast<QTextEdit*>(widget);
        target.plain = qobject_cast<QPlainTextEdit*>(widget);
        return target;
    }
    bool any() const { return line || rich || plain; }
    bool readOnly() const {
        if (line)
            return line->isReadOnly();
        if (rich)
            return rich->isReadOnly();
        // No text field counts as read-only, so an empty target never looks editable.
        return plain ? plain->isReadOnly() : true;
    }
    bool hasSelection() const {
        if (line)
            return line->hasSelectedText();
        if (rich)
            return rich->textCursor().hasSelection();
        return plain && plain->textCursor().hasSelection();
    }
    // A password field gives nothing away through the clipboard.
    bool mayCopy() const { return hasSelection() && !(line && line->echoMode() != QLineEdit::Normal); }
    bool undoAvailable() const {
        if (line)
            return line->isUndoAvailable();
        if (rich)
            return rich->document()->isUndoAvailable();
        return plain && plain->document()->isUndoAvailable();
    }
    bool hasText() const {
        if (line)
            return !line->text().isEmpty();
        if (rich)
            return !rich->document()->isEmpty();
        return plain && !plain->document()->isEmpty();
    }
};

// The one rule for both the greyed items and the execution. The cases differ on purpose: in a
// password field with a selection, Cut and Copy are refused through mayCopy, while Clear needs
// only hasSelection and stays allowed. In a read-only field Copy and Select All still work.
bool isAllowed(EditCommand command, const EditTarget& target) {
    if (!target.any())
        return false;
    const bool editable = !target.readOnly();
    switch (command) {
    case EditCommand::Undo:
        return editable && target.undoAvailable();
    case EditCommand::Cut:
        return editable && target.mayCopy();
    case EditCommand::Copy:
        return target.mayCopy();
    case EditCommand::Paste: {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        // Only text counts: a clipboard holding just an image leaves Paste disabled, even for a
        // QTextEdit.
        return editable && clipboard && !clipboard->text().isEmpty();
    }
    case EditCommand::Clear:
        return editable && target.hasSelection();
    case EditCommand::SelectAll:
        return target.hasText();
    }
    return false;
}

// The three widgets share no base class that offers these edit calls, but they name them alike, so
// one template serves them. The caller has already checked isAllowed.
template <class Edit> void performOn(EditCommand command, Edit* edit) {
    switch (command) {
    case EditCommand::Undo:
        edit->undo();
        break;
    case EditCommand::Cut:
        edit->cut();
        break;
    case EditCommand::Copy:
        edit->copy();
        break;
    case EditCommand::Paste:
        edit->paste();
        break;
    case EditCommand::Clear:
        // The branch must be chosen at compile time: QLineEdit has no textCursor, and the other
        // two have no del. textCursor returns a copy, but removing text through it changes the
        // widget's document.
        if constexpr (std::is_same_v<Edit, QLineEdit>)
            edit->del();
        else
            edit->textCursor().removeSelectedText();
        break;
    case EditCommand::SelectAll:
        edit->selectAll();
        break;
    }
}

void perform(EditCommand command) {
    const EditTarget target = EditTarget::focused();
    // Checked again here: a shortcut can arrive while the enabled states are older than the selection.
    if (!isAllowed(command, target))
        return;
    if (target.line)
        performOn(command, target.line);
    else if (target.rich)
        performOn(command, target.rich);
    else if (target.plain)
        performOn(command, target.plain);
}

// The platform's own binding first (Ctrl on this platform, Cmd on the Mac), so the usual key wins where the
// platform has one; some platform themes bind nothing for Quit, and then Ctrl with the letter serves.
void setStandardShortcut(QAction* action, QKeySequence::StandardKey key, Qt::Key letter) {
    QList<QKeySequence> bindings = QKeySequence::keyBindings(key);
    const QKeySequence ctrlLetter(Qt::CTRL | letter);
    // Avoids listing a binding twice. If the platform already binds Ctrl+Z to Undo, the list stays
    // as it is; if it binds nothing, the list becomes just Ctrl with the letter. Appending keeps
    // the platform's first binding as the primary one, which the menu displays.
    if (!bindings.contains(ctrlLetter))
        bindings.append(ctrlLetter);
    action->setShortcuts(bindings);
}

} // namespace

LumraMenu::LumraMenu(QWidget* parent)
    : QMenuBar(parent) {
    FileMenu = addMenu(QStringLiteral("&File"));
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    FileRollBack = FileMenu->addAction(QStringLiteral("Roll Back Last Update"));
    FileRollBack->setObjectName(QStringLiteral("FileRollBack"));
    UntitledMenu2 = FileMenu->addSeparator();
    UntitledMenu2->setObjectName(QStringLiteral("UntitledMenu2"));
    FileQuit = FileMenu->addAction(QStringLiteral("Quit"));
    FileQuit->setObjectName(QStringLiteral("FileQuit"));
    setStandardShortcut(FileQuit, QKeySequence::Quit, Qt::Key_Q);
    // On macOS the role moves the item into the application menu; AboutRole below does the same
    // for the About item.
    FileQuit->setMenuRole(QAction::QuitRole);

    EditMenu = addMenu(QStringLiteral("&Edit"));
    EditMenu->setObjectName(QStringLiteral("EditMenu"));
    EditUndo = EditMenu->addAction(QStringLiteral("&Undo"));
    EditUndo->setObjectName(QStringLiteral("EditUndo"));
    setStandardShortcut(EditUndo, QKeySequence::Undo, Qt::Key_Z);
    UntitledMenu1 = EditMenu->addSeparator();
    UntitledMenu1->setObjectName(QStringLiteral("UntitledMenu1"));
    EditCut = EditMenu->addAction(QStringLiteral("Cu&t"));
    EditCut->setObjectName(QStringLiteral("EditCut"));
    setStandardShortcut(EditCut, QKeySequence::Cut, Qt::Key_X);
    EditCopy = EditMenu->addAction(QStringLiteral("&Copy"));
    EditCopy->setObjectName(QStringLiteral("EditCopy"));
    setStandardShortcut(EditCopy, QKeySequence::Copy, Qt::Key_C);
    EditPaste = EditMenu->addAction(QStringLiteral("&Paste"));
    EditPaste->setObjectName(QStringLiteral("EditPaste"));
    setStandardShortcut(EditPaste, QKeySequence::Paste, Qt::Key_V);
    EditClear = EditMenu->addAction(QStringLiteral("Clear"));
    EditClear->setObjectName(QStringLiteral("EditClear"));
    UntitledMenu0 = EditMenu->addSeparator();
    UntitledMenu0->setObjectName(QStringLiteral("UntitledMenu0"));
    EditSelectAll = EditMenu->addAction(QStringLiteral("Select &All"));
    EditSelectAll->setObjectName(QStringLiteral("EditSelectAll"));
    setStandardShortcut(EditSelectAll, QKeySequence::SelectAll, Qt::Key_A);

    InstallationMenu = addMenu(QStringLiteral("&Installation"));
    InstallationMenu->setObjectName(QStringLiteral("InstallationMenu"));
    // A menu in a bar is hidden through its action; hiding the QMenu itself would only close its
    // popup.
    InstallationMenu->menuAction()->setVisible(false);

    HelpMenu = addMenu(QStringLiteral("&Help"));
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    HelpLumoraHome = HelpMenu->addAction(QStringLiteral("Lumora &Home"));
    HelpLumoraHome->setObjectName(QStringLiteral("HelpLumoraHome"));
    HelpLorekeep = HelpMenu->addAction(QStringLiteral("&Lorekeep"));
    HelpLorekeep->setObjectName(QStringLiteral("HelpLorekeep"));
    HelpUsersGuide = HelpMenu->addAction(QStringLiteral("&Users Guide"));
    HelpUsersGuide->setObjectName(QStringLiteral("HelpUsersGuide"));
    HelpUsersGuide->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    AppleAboutLumora = HelpMenu->addAction(QStringLiteral("&About Lumora"));
    AppleAboutLumora->setObjectName(QStringLiteral("AppleAboutLumora"));
    AppleAboutLumora->setMenuRole(QAction::AboutRole);

    connect(FileQuit, &QAction::triggered, this, &LumraMenu::quitRequested);
    connect(FileRollBack, &QAction::triggered, this, &LumraMenu::rollBackRequested);
    connect(AppleAboutLumora, &QAction::triggered, this, &LumraMenu::aboutRequested);
    connect(HelpLumoraHome, &QAction::triggered, this, [] { WebLinks::open(WebLinks::Link::Home); });
    connect(HelpLorekeep, &QAction::triggered, this, [] { WebLinks::open(WebLinks::Link::Lorekeep); });
    connect(HelpUsersGuide, &QAction::triggered, this, [] { WebLinks::open(WebLinks::Link::UsersGuide); });
    const std::pair<QAction*, EditCommand> commands[] = {
        {EditUndo, EditCommand::Undo},   {EditCut, EditCommand::Cut},     {EditCopy, EditCommand::Copy},
        {EditPaste, EditCommand::Paste}, {EditClear, EditCommand::Clear}, {EditSelectAll, EditCommand::SelectAll}};
    for (const auto& [action, command] : commands) {
        // Must happen before EnableMenuItems first runs: an action without data reads as 0, which
        // is Undo, and would be enabled by the wrong rule.
        action->setData(static_cast<int>(command));
        // The command is captured by value because the table is gone once the constructor returns.
        connect(action, &QAction::triggered, this, [command] { perform(command); });
    }

    // InstallationMenu is left out, as its items get their enabled states from setInstallations.
    for (QMenu* menu : {FileMenu, EditMenu, HelpMenu})
        connect(menu, &QMenu::aboutToShow, this, &LumraMenu::EnableMenuItems);
    // Opening a menu is not enough as a trigger, since the shortcut of a disabled action does not
    // fire: the states must also follow the focus while the menus stay closed.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this, &LumraMenu::EnableMenuItems);
    EnableMenuItems();
}

void LumraMenu::setQuitAllowed(bool allowed) {
    // Remembered as well as applied, so that the next EnableMenuItems does not switch Quit back
    // on.
    m_quitAllowed = allowed;
    FileQuit->setEnabled(allowed);
}

void LumraMenu::EnableMenuItems() {
    FileQuit->setEnabled(m_quitAllowed);
    for (QAction* action : {FileRollBack, AppleAboutLumora, HelpUsersGuide, HelpLumoraHome, HelpLorekeep})
        action->setEnabled(true);

    // Looked up once, so that all the Edit items are judged against the same field.
    const EditTarget target = EditTarget::focused();
    for (QAction* action : {EditUndo, EditCut, EditCopy, EditPaste, EditClear, EditSelectAll})
        action->setEnabled(isAllowed(static_cast<EditCommand>(action->data().toInt()), target));
}

void LumraMenu::setInstallations(const QList<InstallationChoice::Item>& items, const QStringList& addable) {
    InstallationMenu->clear();
    // clear removes the actions but not the group or the submenu, which are children of the menu;
    // without these two lines each call would leave another set behind.
    qDeleteAll(InstallationMenu->findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly));
    qDeleteAll(InstallationMenu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly));
    // One of them is the current one: shown as a choice among them.
    auto* group = new QActionGroup(InstallationMenu);
    group->setExclusive(true);
    for (const InstallationChoice::Item& item : items) {
        QAction* action = InstallationMenu->addAction(item.text);
        action->setCheckable(true);
        action->setActionGroup(group);
        // Set after joining the group, so exclusivity already applies: were two items marked
        // current, the later one would stay checked.
        action->setChecked(item.current);
        action->setEnabled(item.enabled);
        const QString name = item.name;
        // The name is copied into the handler, which outlives the caller's list. Choosing the item
        // already checked emits the signal too.
        connect(action, &QAction::triggered, this, [this, name] { emit installationChosen(name); });
    }
    if (!addable.isEmpty()) {
        QMenu* add = InstallationMenu->addMenu(QStringLiteral("Add Installation"));
        add->setObjectName(QStringLiteral("InstallationAddMenu"));
        // The signal carries the position in this call's addable list, so the receiver must
        // resolve it against that same list.
        for (int i = 0; i < addable.size(); ++i)
            connect(add->addAction(addable.at(i)), &QAction::triggered, this,
                    [this, i] { emit installationAddChosen(i); });
    }
    // One installation with nothing to add hides the menu, as there is nothing to choose; one
    // installation and one to add shows it.
    InstallationMenu->menuAction()->setVisible(items.size() > 1 || !addable.isEmpty());
}
