#include "windows/config/ConfigWoWPage.h"

#include <QMutexLocker>

#include "addons/TocFlavor.h"
#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"
#include "layout/LumraFunctions.h"
#include "platform/Base64.h"

using C = ConfigWindowView::Control;
namespace K = PreferenceKeys;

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

void ConfigWoWPage::applyEnabling() {
    const bool direct = !checked(C::wowLauncher);
    enable(C::muted, direct);
    enable(C::opengl, direct);
    enable(C::windowed, direct);
}

void ConfigWoWPage::loadGameFolder() {
    WoWSavePath = QString::fromUtf8(Base64::decode(read(K::WoWPath, K::WoWPath.missing).toLatin1()));
    m_view.setText(C::WoWAppPath, FileItem::fromPath(WoWSavePath).absolutePath());
}

void ConfigWoWPage::loadFlavor() {
    QStringList flavors = TocFlavor::knownFlavors();
    const QString current = TocFlavor::stored();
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
    const FileItem test = LumraFunctions::GetWoWTestFolder(LumoraContext::current().installation);
    enable(C::wowtestserver, test && test.exists());
}

void ConfigWoWPage::saveMirroredFlags() {
    LumoraContext::current().runTestServer = checked(C::wowtestserver);
}

void ConfigWoWPage::saveGameFolder() {
    // Replaced under the lock of every game-folder lookup, so none reads it half changed.
    static QRecursiveMutex fallback;
    QMutexLocker locker(LumoraContext::current().rollBackCritical ? LumoraContext::current().rollBackCritical
                                                                  : &fallback);
    m_prefs.SetPref(K::WoWPath.key(), QString::fromLatin1(Base64::encode(WoWSavePath.toUtf8(), false)),
                    LumraFunctions::WowPathComment());
    LumoraContext::current().installation.wowPath = WoWSavePath;
}

void ConfigWoWPage::saveFlavor() {
    const QStringList flavors = m_view.items(C::tocflavor);
    const qint32 index = m_view.selectedIndex(C::tocflavor);
    if (index < 0 || index >= flavors.size())
        return;
    const QString flavor = flavors.at(index);
    QString old;
    if (stored(K::TocFlavor, &old) ? old != flavor : flavor != TocFlavor::defaultFlavor())
        m_prefs.SetPref(K::TocFlavor.key(), flavor);
}

void ConfigWoWPage::Locate() {
    const FileItem chosen = LumraFunctions::SelectWowFolder(LumoraContext::current(), 1);
    if (!chosen)
        return;
    // Only a component named "Interface" is climbed out of: a game folder whose path merely holds the
    // word (".../interface-games/WoW") is taken as chosen.
    const FileItem game = LumraFunctions::ClimbOutOfInterface(chosen);
    WoWSavePath = game.absolutePath();
    m_view.setText(C::WoWAppPath, game.absolutePath());
}
