/*
 * Builds the settings dialog: a tab widget with five pages, each made by its own function, and
 * three buttons below it. Controls that the logic addresses are recorded in m_controls under their
 * Control value; the setters and getters look a control up there and cast it to the kind of widget
 * they need, so a call for another kind changes nothing or gives an empty result. Clicks travel
 * the other way, to m_logic: check boxes and radio buttons report controlChanged, push buttons
 * call an action of their own. Edits in text fields and menus are not reported; text and
 * selectedIndex read them on demand. Closing passes through done, which tells the logic first.
 */
#include "ui/config/QtConfigWindowView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/ReadingOrder.h"
#include "ui/ScreenFit.h"
#include "windows/config/ConfigAdvancedPage.h"
#include "windows/config/ConfigLorekeepPage.h"
#include "windows/config/ConfigLumora2Page.h"
#include "windows/config/ConfigWindow.h"

using C = ConfigWindowView::Control;

namespace {

// The least size the dialog asks for when it opens, not a limit: the constructor widens it to the
// size hint where that is larger.
const QSize kDesignSize(450, 480);

// The design's texts break lines with CR.
QString lines(QString text) {
    // Each CR becomes one line break, so a text holding CR LF pairs would come out with an empty
    // line after each line.
    text.replace(u'\r', u'\n');
    return text;
}

// A label is not entered in m_controls, so the logic cannot address it. One that should grey out
// along with a field needs that field as its buddy, which is how setEnabled finds it.
QLabel* label(const char* name, const QString& text, QWidget* parent) {
    auto* widget = new QLabel(text, parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

// The page functions fill m_controls while they run, so once the constructor is through, the logic
// can set any control on any page, shown or not.
QtConfigWindowView::QtConfigWindowView(QWidget* parent)
    : QDialog(parent) {
    setModal(true);
    setWindowTitle(QStringLiteral("Lumora Configuration"));

    PrefsPanel = new QTabWidget(this);
    PrefsPanel->setObjectName(QStringLiteral("PrefsPanel"));
    // showControl uses a Tab's value directly as the page index, so these calls must stay in the
    // order of that enum's values. addTab also takes ownership of the page, which is made without
    // a parent.
    PrefsPanel->addTab(makeLumoraTab(), QStringLiteral("Lumora"));
    PrefsPanel->addTab(makeLumora2Tab(), QStringLiteral("Lumora 2"));
    PrefsPanel->addTab(makeWoWTab(), QStringLiteral("WoW"));
    PrefsPanel->addTab(makeLorekeepTab(), QStringLiteral("Lorekeep"));
    PrefsPanel->addTab(makeAdvancedTab(), QStringLiteral("Advanced"));

    // Tab goes through a tab's controls as they are read, whatever order they were made in; a tab is laid
    // out once it is shown.
    connect(PrefsPanel, &QTabWidget::currentChanged, this,
            [this](int index) { ReadingOrder::apply(PrefsPanel->widget(index)); });

    Cancel = pushButton(C::Cancel, "Cancel", QStringLiteral("Cancel"), this);
    PushButton2 = pushButton(C::PushButton2, "PushButton2", QStringLiteral("Restore Defaults"), this);
    ok = pushButton(C::ok, "ok", QStringLiteral("Ok"), this);
    ok->setDefault(true);
    for (QPushButton* button : {Cancel, ok})
        button->setMinimumWidth(130);
    PushButton2->setMinimumWidth(120);

    auto* defaults = new QHBoxLayout;
    defaults->addStretch(1);
    defaults->addWidget(PushButton2);
    defaults->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Cancel);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 9, 20, 20);
    layout->addWidget(PrefsPanel, 1);
    layout->addLayout(defaults);
    layout->addLayout(buttons);
    // Never smaller than what the captions need, whatever the font.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    // expandedTo takes the larger value of each dimension on its own: a size hint of 500 by 460
    // asks for 500 by 480.
    ScreenFit::resizeWithin(this, sizeHint().expandedTo(kDesignSize));
}

// The override cursor belongs to the application, not to this window, and would outlive a dialog
// destroyed in the middle of a wait. Without a wait in progress the call does nothing.
QtConfigWindowView::~QtConfigWindowView() {
    setWaitCursor(false);
}

// Enters the widget for lookup only; its Qt parent owns it. A second widget put under the same
// control would take the place of the first, and the logic could no longer reach that one.
void QtConfigWindowView::put(Control control, QWidget* widget) {
    m_controls[static_cast<size_t>(control)] = widget;
}

// The users of this lookup take null as "no such control": they test for it, or pass it to
// qobject_cast, which gives null for null.
QWidget* QtConfigWindowView::widgetFor(Control control) const {
    return m_controls[static_cast<size_t>(control)];
}

// Makes the box, names it, enters it under its control and wires its click, but leaves placing it
// to the caller. m_logic is read when the click comes, not when the box is made, so the pages can
// be built before there is a logic.
QCheckBox* QtConfigWindowView::checkBox(Control control, const char* name, const QString& caption, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    put(control, box);
    // clicked comes from the user only, never from setChecked.
    connect(box, &QCheckBox::clicked, this, [this, control] {
        if (m_logic)
            m_logic->controlChanged(control);
    });
    return box;
}

// Radio buttons with the same parent exclude each other, so the parent passed here decides which
// buttons form one choice. Only the clicked button is reported: the one that loses its mark sends
// no click, and a click on the button already marked is reported again. The logic therefore has to
// read the state of the whole choice through isChecked.
QRadioButton* QtConfigWindowView::radioButton(Control control, const char* name, const QString& caption,
                                              QWidget* parent) {
    auto* button = new QRadioButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    put(control, button);
    connect(button, &QRadioButton::clicked, this, [this, control] {
        if (m_logic)
            m_logic->controlChanged(control);
    });
    return button;
}

// Without a logic, Cancel still closes the window and the other buttons do nothing.
QPushButton* QtConfigWindowView::pushButton(Control control, const char* name, const QString& caption,
                                            QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Push buttons in a dialog are auto-default unless told otherwise: the one with the focus
    // would become the default and take the Enter key from ok. With this off, Enter presses ok
    // even while another button has the focus.
    button->setAutoDefault(false);
    put(control, button);
    connect(button, &QPushButton::clicked, this, [this, control] {
        if (m_logic)
            pressed(control);
        else if (control == C::Cancel)
            closeWindow();
    });
    return button;
}

// Needs m_logic to be set, which the click handler in pushButton checks. A new push button needs a
// case here as well, or its click ends in the default branch without any effect.
void QtConfigWindowView::pressed(Control control) {
    switch (control) {
    case C::ok:
        m_logic->ok_Action();
        break;
    case C::Cancel:
        m_logic->Cancel_Action();
        break;
    case C::PushButton2:
        m_logic->PushButton2_Action();
        break;
    case C::filecheck:
        m_logic->filecheck_Action();
        break;
    case C::PushButton1:
        m_logic->PushButton1_Action();
        break;
    case C::RestoreClean:
        m_logic->RestoreClean_Action();
        break;
    case C::deletecleannow:
        m_logic->deletecleannow_Action();
        break;
    default:
        break;
    }
}

// The first page became current during addTab, before the constructor connected currentChanged, so
// that handler never saw it. Its Tab order is set here, and again for the current page at each
// later showing.
void QtConfigWindowView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ReadingOrder::apply(PrefsPanel->currentWidget());
}

// Not entered in m_controls by itself. The callers put the groups that the logic switches as a
// whole; Qt then disables or hides the controls inside along with the group.
QGroupBox* QtConfigWindowView::groupBox(const char* name, const QString& title, QWidget* parent) {
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(QString::fromLatin1(name));
    return group;
}

QWidget* QtConfigWindowView::makeLumoraTab() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("PanelBackGround"));
    QGroupBox* GroupBox1 = groupBox("GroupBox1", QStringLiteral("Select Lumora Distribution"), page);
    auto* dists = new QComboBox(GroupBox1);
    dists->setObjectName(QStringLiteral("LumoraDists"));
    put(C::LumoraDists, dists);
    (new QVBoxLayout(GroupBox1))->addWidget(dists);

    QCheckBox* keepclean = checkBox(C::keepclean, "keepclean",
                                    QStringLiteral("Keep Interface Directory Clean (deletes unused files)"), page);
    // The two radio buttons below get this group as their parent, which makes them one choice of
    // their own. The keepclean box stays outside, so it can still be clicked while the group is
    // disabled.
    QGroupBox* cleanoptions = groupBox("cleanoptions", QString(), page);
    put(C::cleanoptions, cleanoptions);
    auto* clean = new QVBoxLayout(cleanoptions);
    clean->addWidget(
        checkBox(C::cleanblizzard, "cleanblizzard", QStringLiteral("Clean Blizzard AddOns"), cleanoptions));
    clean->addWidget(radioButton(C::deletecleaned, "deletecleaned", QStringLiteral("Delete cleaned AddOns right away"),
                                 cleanoptions));
    clean->addWidget(
        radioButton(C::deletemanual, "deletemanual", QStringLiteral("Delete cleaned AddOns manually"), cleanoptions));

    auto* actions = new QHBoxLayout;
    actions->addWidget(pushButton(C::RestoreClean, "RestoreClean", QStringLiteral("Restore Cleaned AddOns"), page));
    actions->addWidget(
        pushButton(C::deletecleannow, "deletecleannow", QStringLiteral("Delete Clean AddOns Now"), page));

    // Made in the order they stand, which is the order Tab goes.
    QPushButton* filecheck = pushButton(C::filecheck, "filecheck", QStringLiteral("Complete File Check"), page);
    auto* checks = new QVBoxLayout;
    checks->setContentsMargins(9, 0, 0, 0);
    checks->addWidget(
        checkBox(C::alwayscomplete, "alwayscomplete", QStringLiteral("Always perform complete file check"), page));
    checks->addWidget(checkBox(C::skipmissing, "skipmissing", QStringLiteral("Skip missing file check"), page));

    auto* server = new QLineEdit(page);
    server->setObjectName(QStringLiteral("updateserver"));
    // Shown only while the field is empty and never part of its contents: text then gives an empty
    // string, not this hint.
    server->setPlaceholderText(QStringLiteral("built-in server (HOST or HOST:PORT)"));
    put(C::updateserver, server);
    QLabel* serverLabel = label("updateserverLabel", QStringLiteral("Update server"), page);
    serverLabel->setBuddy(server);
    auto* serverRow = new QHBoxLayout;
    serverRow->setContentsMargins(9, 0, 0, 0);
    serverRow->addWidget(serverLabel);
    serverRow->addWidget(server, 1);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(14, 3, 17, 3);
    layout->addWidget(GroupBox1);
    layout->addWidget(keepclean);
    layout->addWidget(cleanoptions);
    layout->addLayout(actions);
    layout->addWidget(filecheck);
    layout->addLayout(checks);
    layout->addSpacing(6);
    layout->addLayout(serverRow);
    layout->addStretch(1);
    return page;
}

QWidget* QtConfigWindowView::makeLumora2Tab() {
    auto* page = new QWidget;
    // Each row gives the control, the object name and the caption; the boxes are made and laid out
    // in this order. The captions are read with fromLatin1, so a character outside Latin-1 would
    // come out garbled.
    const std::tuple<C, const char*, const char*> boxes[] = {
        {C::autopatch, "autopatch", "Auto patch Lumora on opening"},
        {C::nopatchfile, "nopatchfile", "Consolidate protection files (NoPatch.nopatch)"},
        {C::usepre, "usepre", "Use PrePatch files"},
        {C::showinstaller, "showinstaller", "Show Install Window when updating"},
        {C::showchange, "showchange", "Show only changed files in Install Window"},
        {C::supresschange, "supresschange", "Don't show change log"},
        {C::dontupdate, "dontupdate", "Disable patcher auto-self-update"},
        {C::clearaddonsel, "clearaddonsel", "Clear AddOn Manager selections after action"},
        {C::removefileprotect, "removefileprotect", "Remove file protection when uninstalling AddOns"},
        {C::installsetsnu, "installsetsnu", "Clicking the AddOn install will install a Never Update."},
    };
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(19, 14, 19, 9);
    for (const auto& [control, name, caption] : boxes)
        layout->addWidget(checkBox(control, name, QString::fromLatin1(caption), page));

    auto* count = new QLineEdit(page);
    count->setObjectName(QStringLiteral("snapshotcount"));
    // A validator limits what is typed, not what setText puts in, and it lets unfinished input
    // such as an empty field stand. Whoever reads the number through text still has to check it.
    count->setValidator(new QIntValidator(1, int(ConfigLumora2Page::kMostSnapshots), count));
    count->setMaximumWidth(50);
    put(C::snapshotcount, count);
    auto* size = new QLineEdit(page);
    size->setObjectName(QStringLiteral("snapshotmaxsize"));
    size->setValidator(new QIntValidator(1, int(ConfigLumora2Page::kMostSnapshotMegabytes), size));
    size->setMaximumWidth(70);
    put(C::snapshotmaxsize, size);
    // The words around the fields follow them when the fields are disabled (see setEnabled).
    QLabel* keep = label("snapshotcountLabel", QStringLiteral("Keep"), page);
    keep->setBuddy(count);
    QLabel* atMost = label("snapshotmaxsizeLabel", QStringLiteral("snapshots, at most"), page);
    atMost->setBuddy(size);
    QLabel* megabytes = label("snapshotmaxsizeUnit", QStringLiteral("MB in all"), page);
    // Two labels share this buddy, which setEnabled allows for: disabling snapshotmaxsize greys
    // both "snapshots, at most" and "MB in all", while "Keep" follows snapshotcount.
    megabytes->setBuddy(size);
    auto* limits = new QHBoxLayout;
    limits->setContentsMargins(22, 0, 0, 0);
    limits->addWidget(keep);
    limits->addWidget(count);
    limits->addWidget(atMost);
    limits->addWidget(size);
    limits->addWidget(megabytes);
    limits->addStretch(1);

    layout->addSpacing(8);
    // Stands above the two fields but is made after them, so its place in the Tab order comes from
    // ReadingOrder and not from the order of creation.
    layout->addWidget(
        checkBox(C::snapshots, "snapshots", QStringLiteral("Snapshot saved variables before each update"), page));
    layout->addLayout(limits);
    layout->addStretch(1);
    return page;
}

QWidget* QtConfigWindowView::makeWoWTab() {
    auto* page = new QWidget;
    QGroupBox* GroupBox3 = groupBox("GroupBox3", QStringLiteral("World of Warcraft Options"), page);
    auto* options = new QGridLayout(GroupBox3);
    options->addWidget(checkBox(C::wowLauncher, "wowLauncher", QStringLiteral("Use WoW Launcher"), GroupBox3), 0, 0);
    options->addWidget(checkBox(C::windowed, "windowed", QStringLiteral("Run in Windowed Mode"), GroupBox3), 0, 1);
    options->addWidget(checkBox(C::opengl, "opengl", QStringLiteral("Use OpenGL"), GroupBox3), 1, 0);
    options->addWidget(checkBox(C::muted, "muted", QStringLiteral("Disable Sound"), GroupBox3), 1, 1);
    options->addWidget(checkBox(C::wowtestserver, "wowtestserver", QStringLiteral("Use WoW Test Server"), GroupBox3), 2,
                       0);

    QGroupBox* groupbox2 = groupBox("groupbox2", QStringLiteral("WoW App Folder"), page);
    auto* path = new QLineEdit(groupbox2);
    path->setObjectName(QStringLiteral("WoWAppPath"));
    // setText goes by this flag to tell a path that is only shown from a field the user types in,
    // and picks the cursor position and the tooltip accordingly.
    path->setReadOnly(true);
    path->setEnabled(false);
    put(C::WoWAppPath, path);
    auto* folder = new QHBoxLayout(groupbox2);
    folder->addWidget(path, 1);
    folder->addWidget(pushButton(C::PushButton1, "PushButton1", QStringLiteral("Locate"), groupbox2));

    auto* flavor = new QComboBox(page);
    flavor->setObjectName(QStringLiteral("tocflavor"));
    put(C::tocflavor, flavor);
    QLabel* flavorLabel = label("tocflavorLabel", QStringLiteral("Game flavour of the addons' .toc files"), page);
    flavorLabel->setBuddy(flavor);
    auto* flavorRow = new QHBoxLayout;
    flavorRow->setContentsMargins(12, 0, 0, 0);
    flavorRow->addWidget(flavorLabel);
    flavorRow->addWidget(flavor);
    flavorRow->addStretch(1);

    auto* autorunRow = new QHBoxLayout;
    autorunRow->setContentsMargins(12, 0, 0, 0);
    autorunRow->addWidget(checkBox(C::autorun, "autorun", QStringLiteral("Auto run WoW after patch"), page));

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(17, 6, 21, 9);
    layout->addWidget(GroupBox3);
    layout->addWidget(groupbox2);
    layout->addLayout(autorunRow);
    layout->addSpacing(6);
    layout->addLayout(flavorRow);
    layout->addStretch(1);
    return page;
}

QWidget* QtConfigWindowView::makeLorekeepTab() {
    auto* page = new QWidget;
    auto* account = label("StaticText3", lines(ConfigLorekeepPage::accountText()), page);
    account->setWordWrap(true);
    auto* user = new QLineEdit(page);
    user->setObjectName(QStringLiteral("user"));
    // The label beside the field is not its buddy, so the field carries a name of its own for
    // screen readers. The same holds for the password.
    user->setAccessibleName(QStringLiteral("Username"));
    put(C::user, user);
    auto* pass = new QLineEdit(page);
    pass->setObjectName(QStringLiteral("pass"));
    pass->setAccessibleName(QStringLiteral("Password"));
    // Changes only what is drawn; text returns the characters as they were typed.
    pass->setEchoMode(QLineEdit::Password);
    put(C::pass, pass);

    auto* grid = new QGridLayout;
    grid->addWidget(label("StaticText1", QStringLiteral("Username"), page), 0, 0, Qt::AlignRight);
    grid->addWidget(user, 0, 1);
    grid->addWidget(label("StaticText2", QStringLiteral("Password"), page), 1, 0, Qt::AlignRight);
    grid->addWidget(pass, 1, 1);
    grid->addWidget(checkBox(C::anon, "anon", QStringLiteral("Upload Anonymously"), page), 2, 1);
    grid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 10, 19, 9);
    // These three have the page itself as their parent and so form one choice. Another radio
    // button put directly on this page would join it.
    layout->addWidget(radioButton(C::uploadopen, "uploadopen", QStringLiteral("Upload data on opening"), page));
    layout->addWidget(radioButton(C::uploadupdate, "uploadupdate", QStringLiteral("Upload data with patch"), page));
    layout->addWidget(radioButton(C::noupload, "noupload", QStringLiteral("Don't upload data"), page));
    layout->addSpacing(6);
    layout->addWidget(account);
    layout->addLayout(grid);
    layout->addStretch(1);
    return page;
}

QWidget* QtConfigWindowView::makeAdvancedTab() {
    auto* page = new QWidget;
    QCheckBox* advanced = checkBox(C::advancedfeatures, "advancedfeatures", QStringLiteral("Advanced features"), page);
    // Two groups are nested here: advancedgroup holds everything but the advancedfeatures box, and
    // loggroup inside it holds the two log menus. Each switch stands outside the group it heads,
    // so disabling the group does not lock its own switch.
    QGroupBox* group = groupBox("advancedgroup", QString(), page);
    put(C::advancedgroup, group);

    const QString help = lines(ConfigAdvancedPage::progressStepHelp());
    QCheckBox* stepBox =
        checkBox(C::updatenumcheck, "updatenumcheck", QStringLiteral("Update progress after nth file"), group);
    stepBox->setToolTip(help);
    auto* step = new QLineEdit(group);
    step->setObjectName(QStringLiteral("updatenum"));
    step->setAccessibleName(QStringLiteral("Update progress after this many files"));
    step->setToolTip(help);
    step->setMaximumWidth(90);
    put(C::updatenum, step);
    auto* stepRow = new QHBoxLayout;
    stepRow->addWidget(stepBox);
    stepRow->addWidget(step);
    stepRow->addStretch(1);

    QGroupBox* logGroup = groupBox("loggroup", QString(), group);
    put(C::loggroup, logGroup);
    // Starts disabled until setEnabled is called for loggroup. This state is the group's own:
    // disabling and enabling advancedgroup around it does not bring it back to life.
    logGroup->setEnabled(false);
    auto* levels = new QComboBox(logGroup);
    levels->setObjectName(QStringLiteral("PopupMenu1"));
    put(C::PopupMenu1, levels);
    auto* limits = new QComboBox(logGroup);
    limits->setObjectName(QStringLiteral("PopupMenu2"));
    put(C::PopupMenu2, limits);
    auto* logGrid = new QGridLayout(logGroup);
    logGrid->addWidget(label("StaticText4", QStringLiteral("Logging level"), logGroup), 0, 0);
    logGrid->addWidget(levels, 0, 1);
    logGrid->addWidget(label("StaticText5", QStringLiteral("Limit log to"), logGroup), 1, 0);
    logGrid->addWidget(limits, 1, 1);
    logGrid->setColumnStretch(1, 1);

    auto* inside = new QVBoxLayout(group);
    inside->addWidget(checkBox(C::hideprogresstext, "hideprogresstext", QStringLiteral("Hide progress text"), group));
    inside->addLayout(stepRow);
    inside->addSpacing(8);
    inside->addWidget(checkBox(C::logging, "logging", QStringLiteral("Enable log"), group));
    inside->addWidget(logGroup);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(26, 8, 30, 9);
    layout->addWidget(advanced);
    layout->addWidget(group);
    layout->addStretch(1);
    return page;
}

// For a radio button only true has a full effect: it also clears the others of the same choice. Qt
// ignores false on the marked button of such a choice, so to change it, check the new button
// instead of unchecking the old one.
void QtConfigWindowView::setChecked(Control control, bool checked) {
    if (auto* button = qobject_cast<QAbstractButton*>(widgetFor(control)))
        button->setChecked(checked);
}

// A control that is missing or is not a button counts as unchecked.
bool QtConfigWindowView::isChecked(Control control) const {
    const auto* button = qobject_cast<const QAbstractButton*>(widgetFor(control));
    return button && button->isChecked();
}

// Sets the widget's own state. Enabling a control inside a disabled group does not make it usable
// until the group is enabled too.
void QtConfigWindowView::setEnabled(Control control, bool enabled) {
    QWidget* widget = widgetFor(control);
    if (!widget)
        return;
    widget->setEnabled(enabled);
    // Goes through the labels on all pages and does not stop at the first match, since a field may
    // have several captions.
    for (QLabel* caption : findChildren<QLabel*>()) {
        if (caption->buddy() == widget)
            caption->setEnabled(enabled);
    }
}

// Reports the state given to the control itself, where QWidget::isEnabled would also count its
// parents. With advancedgroup disabled, an updatenum field that was never disabled itself still
// gives true here. The logic thus reads back what it set, whatever the groups around the control
// are doing.
bool QtConfigWindowView::isEnabled(Control control) const {
    const QWidget* widget = widgetFor(control);
    return widget && !widget->testAttribute(Qt::WA_ForceDisabled);
}

// Acts on the control alone: unlike setEnabled, it does not look for labels that have it as their
// buddy.
void QtConfigWindowView::setVisible(Control control, bool visible) {
    if (QWidget* widget = widgetFor(control))
        widget->setVisible(visible);
}

void QtConfigWindowView::setText(Control control, const QString& text) {
    if (auto* field = qobject_cast<QLineEdit*>(widgetFor(control))) {
        field->setText(text);
        // A shown path too long for its field keeps its end in view (the game folder's own name), and
        // tells the whole of it on hovering.
        if (field->isReadOnly()) {
            field->setCursorPosition(static_cast<int>(text.size()));
            field->setToolTip(text);
        } else {
            // QLineEdit::setText leaves the cursor at the end, which would scroll a long text out
            // of view at its start.
            field->setCursorPosition(0);
        }
    }
}

QString QtConfigWindowView::text(Control control) const {
    const auto* field = qobject_cast<const QLineEdit*>(widgetFor(control));
    return field ? field->text() : QString();
}

// Replaces the entries and leaves none selected, so setSelectedIndex has to come after this call;
// a selection made before it is lost.
void QtConfigWindowView::setItems(Control control, const QStringList& entries) {
    if (auto* menu = qobject_cast<QComboBox*>(widgetFor(control))) {
        menu->clear();
        menu->addItems(entries);
        // Adding entries to an empty combo box makes Qt select the first one. Without this line
        // selectedIndex would give 0 for a choice that nobody made.
        menu->setCurrentIndex(-1);
    }
}

QStringList QtConfigWindowView::items(Control control) const {
    QStringList entries;
    if (const auto* menu = qobject_cast<const QComboBox*>(widgetFor(control))) {
        for (int i = 0; i < menu->count(); ++i)
            entries.append(menu->itemText(i));
    }
    return entries;
}

// The index counts from 0 in the order given to setItems; -1 clears the selection.
void QtConfigWindowView::setSelectedIndex(Control control, qint32 index) {
    if (auto* menu = qobject_cast<QComboBox*>(widgetFor(control)))
        menu->setCurrentIndex(index);
}

// Gives -1 both when nothing is selected and when the control is not a menu, so the result must be
// checked before it is used as an index.
qint32 QtConfigWindowView::selectedIndex(Control control) const {
    const auto* menu = qobject_cast<const QComboBox*>(widgetFor(control));
    return menu ? menu->currentIndex() : -1;
}

// Leads the user to one control, for instance to a field whose contents need correcting. A
// disabled control does not take the focus, though its page still comes to the front.
void QtConfigWindowView::showControl(Tab tab, Control control) {
    // The page comes first, so that the control is not on a hidden page when it is given the
    // focus.
    PrefsPanel->setCurrentIndex(static_cast<int>(tab));
    if (QWidget* widget = widgetFor(control)) {
        widget->setFocus(Qt::OtherFocusReason);
        // With the old text selected, the user's typing replaces it.
        if (auto* field = qobject_cast<QLineEdit*>(widget))
            field->selectAll();
    }
}

// Qt keeps override cursors on a stack, where each one set needs one restore. Returning early on a
// repeated value keeps the two in step: true, true, false sets one cursor and restores one, where
// without the check a wait cursor would be left on the stack.
void QtConfigWindowView::setWaitCursor(bool wait) {
    if (wait == m_waiting)
        return;
    m_waiting = wait;
    if (wait)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// Returns only after done has ended the dialog's event loop. The result code is dropped, so the
// way the window was closed cannot be learned here.
void QtConfigWindowView::showModal() {
    exec();
}

// Runs through done, so a logic that calls this gets its own Close called before the call returns.
// The code is Accepted even when Cancel leads here, which makes no difference to showModal.
void QtConfigWindowView::closeWindow() {
    done(QDialog::Accepted);
}

// Close runs before QDialog::done, while the dialog is still open and its controls can still be
// read. It runs on each call, so a Close that called closeWindow again without a check of its own
// would come straight back here.
void QtConfigWindowView::done(int result) {
    // Every way of closing ends here (the buttons, Escape, the close box); only Ok and the file check
    // have saved before.
    if (m_logic)
        m_logic->Close();
    QDialog::done(result);
}
