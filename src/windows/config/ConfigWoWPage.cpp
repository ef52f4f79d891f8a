#include "windows/config/ConfigWoWPage.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

#include "addons/TocFlavor.h"
#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"
#include "install/InstallationFinder.h"
#include "layout/LumraFunctions.h"
#include "platform/Base64.h"
#include "platform/Prompter.h"

using C = ConfigWindowView::Control;
namespace K = PreferenceKeys;

// The third value of each row is the fallback for a missing preference. The launcher box uses a
// constant of its own instead of its key's general one.
QList<ConfigPage::CheckBox> ConfigWoWPage::checkBoxes() const {
    return {
        {C::wowLauncher, &K::UseLauncher, K::UseLauncherInTheConfigWindow},
        {C::windowed, &K::Windowed, K::Windowed.missing},
        {C::opengl, &K::OpenGL, K::OpenGL.missing},
        {C::muted, &K::Muted, K::Muted.missing},
        {C::wowtestserver, &K::UseTestServer, K::UseTestServer.missing},
        {C::autorun, &K::AutoRun, K::AutoRun.missing},
    };
}

// The three options are greyed out while the launcher box is ticked; their ticks are kept.
void ConfigWoWPage::applyEnabling() {
    const bool direct = !checked(C::wowLauncher);
    enable(C::muted, direct);
    enable(C::opengl, direct);
    enable(C::windowed, direct);
}

void ConfigWoWPage::loadGameFolder() {
    // The folder this run works on: the stored one, or one given for this run only.
    const QString running = LumoraContext::current().installation.wowPath;
    const QString stored = QString::fromUtf8(Base64::decode(read(K::WoWPath, K::WoWPath.missing).toLatin1()));
    WoWSavePath = running.isEmpty() ? stored : running;
    m_runOnlyFolder = running != stored ? running : QString();
    m_view.setText(C::WoWAppPath, FileItem::fromPath(WoWSavePath).absolutePath());
}

void ConfigWoWPage::loadFlavor() {
    QStringList flavors = TocFlavor::knownFlavors();
    const QString current = TocFlavor::stored(LumoraContext::current().installation.preferences);
    qint32 index = static_cast<qint32>(flavors.indexOf(current, 0));
    for (qint32 i = 0; i < flavors.size() && index < 0; ++i) {
        if (flavors.at(i).compare(current, Qt::CaseInsensitive) == 0)
            index = i;
    }
    // A flavour written by hand that the list does not know is kept as it is.
    if (index < 0) {
        flavors.append(current);
        index = static_cast<qint32>(flavors.size()) - 1;
    }
    m_view.setItems(C::tocflavor, flavors);
    m_view.setSelectedIndex(C::tocflavor, index);
}

void ConfigWoWPage::enableTestServer() {
    const FileItem test = Layout::GetWoWTestFolder(LumoraContext::current().installation);
    enable(C::wowtestserver, test && test.exists());
}

void ConfigWoWPage::saveMirroredFlags() {
    LumoraContext::current().runTestServer = checked(C::wowtestserver);
}

void ConfigWoWPage::saveGameFolder() {
    // Unchanged, a folder given for this run only is not made the stored one.
    if (!m_runOnlyFolder.isEmpty() && WoWSavePath == m_runOnlyFolder)
        return;
    // Replaced under the lock of every game-folder lookup, so none reads it half changed.
    static QRecursiveMutex fallback;
    QMutexLocker locker(LumoraContext::current().rollBackCritical ? LumoraContext::current().rollBackCritical
                                                                  : &fallback);
    m_prefs.SetPref(K::WoWPath.key(), QString::fromLatin1(Base64::encode(WoWSavePath.toUtf8(), false)),
                    Layout::WowPathComment());
    LumoraContext::current().installation.wowPath = WoWSavePath;
}

void ConfigWoWPage::saveFlavor() {
    const QStringList flavors = m_view.items(C::tocflavor);
    const qint32 index = m_view.selectedIndex(C::tocflavor);
    if (index < 0 || index >= flavors.size())
        return;
    const QString flavor = flavors.at(index);
    QString old;
    // With nothing stored, the default flavour is not written, so the preference stays absent
    // until the user picks another one. A stored value is replaced only by a different one.
    if (stored(K::TocFlavor, &old) ? old != flavor : flavor != TocFlavor::defaultFlavor())
        m_prefs.SetPref(K::TocFlavor.key(), flavor);
}

void ConfigWoWPage::Locate() {
    const FileItem chosen = Layout::SelectWowFolder(LumoraContext::current(), 1);
    if (!chosen)
        return;
    // Only a component named "Interface" is climbed out of: a game folder whose path merely holds the
    // word (".../interface-games/WoW") is taken as chosen.
    FileItem game = Layout::ClimbOutOfInterface(chosen);
    // The top World of Warcraft folder of several flavours is none of them: each is offered in turn.
    QList<InstallationFinder::Installation> flavours = InstallationFinder::flavorFoldersOf(game.absolutePath());
    flavours.removeIf([&game](const InstallationFinder::Installation& each) {
        return QDir::cleanPath(each.folder) == QDir::cleanPath(game.absolutePath());
    });
    QString flavor;
    for (qsizetype i = 0; i < flavours.size(); ++i) {
        const InstallationFinder::Installation& offered = flavours.at(i);
        MessageDialogRequest request;
        request.message = QStringLiteral("The folder %1 holds %2 installations of the game. Use the one in %3 (%4)?")
                              .arg(game.absolutePath())
                              .arg(flavours.size())
                              .arg(QFileInfo(offered.folder).fileName(), offered.flavor);
        request.explanation = QStringLiteral("Each installation has its own addons and settings; choose the one "
                                             "this profile updates.");
        request.actionCaption = QStringLiteral("Use It");
        request.cancelCaption = QStringLiteral("Cancel");
        if (i + 1 < flavours.size())
            request.alternateCaption = QStringLiteral("Next");
        const DialogButton answer = LumoraContext::current().platform.prompter().showMessageDialog(request);
        if (answer == DialogButton::Alternate)
            continue;
        if (answer != DialogButton::Action)
            return;
        game = FileItem::fromPath(offered.folder);
        flavor = offered.flavor;
        break;
    }
    if (!flavours.isEmpty() && flavor.isEmpty())
        return;
    WoWSavePath = game.absolutePath();
    m_view.setText(C::WoWAppPath, game.absolutePath());
    // The flavour goes with the installation chosen; it is stored with the rest on save.
    if (const qint32 index = static_cast<qint32>(m_view.items(C::tocflavor).indexOf(flavor)); index >= 0)
        m_view.setSelectedIndex(C::tocflavor, index);
}
