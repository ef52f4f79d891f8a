#include "windows/config/ConfigLumora2Page.h"

#include <optional>

#include "addons/UnifiedNoPatch.h"
#include "core/LumoraConstants.h"
#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"
#include "layout/GameFolderGuard.h"

using C = ConfigWindowView::Control;
namespace K = PreferenceKeys;

QList<ConfigPage::CheckBox> ConfigLumora2Page::checkBoxes() const {
    return {
        {C::autopatch, &K::AutoPatch, K::AutoPatch.missing},
        {C::nopatchfile, &K::UnifiedNoPatch, K::UnifiedNoPatchInTheConfigWindow},
        {C::usepre, &K::UsePreUpdate, K::UsePreUpdateInTheConfigWindow},
        {C::showinstaller, &K::ShowInstaller, K::ShowInstallerInTheConfigWindow},
        {C::showchange, &K::ShowOnlyChanged, K::ShowOnlyChanged.missing},
        {C::supresschange, &K::DontShowChangeLog, K::DontShowChangeLog.missing},
        {C::dontupdate, &K::DontAutoUpdate, K::DontAutoUpdate.missing},
        {C::clearaddonsel, &K::ClearAddOnSelections, K::ClearAddOnSelections.missing},
        {C::removefileprotect, &K::RemoveFileProtection, K::RemoveFileProtection.missing},
        {C::installsetsnu, &K::InstallSetsProtected, K::InstallSetsProtected.missing},
    };
}

void ConfigLumora2Page::saveMirroredFlags() {
    LumoraConstants::gDontAutoUpdate = checked(C::dontupdate);
    LumoraConstants::gClearAddOnSelections = checked(C::clearaddonsel);
    LumoraConstants::gRemoveFileProtection = checked(C::removefileprotect);
}

void ConfigLumora2Page::saveProtectionForm() {
    const bool unified = checked(C::nopatchfile);
    // A new form writes markers into the addon folders and removes the list, or the reverse: not while
    // another instance works in the game folder, and then the form stays as it was.
    QString current;
    LumoraPreferences* prefs = LumoraConstants::gPreferences;
    const bool converts = !prefs || !prefs->GetPref(K::UnifiedNoPatch.key(), current) ||
                          current != (unified ? QStringLiteral("1") : QStringLiteral("0"));
    std::optional<GameFolderGuard> guard;
    if (converts) {
        guard.emplace(QStringLiteral("converting the update protection"),
                      QStringLiteral("The form of the update protection was not changed."));
        if (!guard->mayWrite())
            return;
    }
    UnifiedNoPatch registry;
    registry.OpenFile();
    registry.ConvertUnifiedNoPatch(unified);
    registry.CloseFile();
    SaveCheckBox({C::nopatchfile, &K::UnifiedNoPatch, K::UnifiedNoPatchInTheConfigWindow});
}
