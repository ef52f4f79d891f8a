#include "windows/config/ConfigLumora2Page.h"

#include "addons/UnifiedNoPatch.h"
#include "core/LumoraConstants.h"
#include "core/PreferenceKeys.h"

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
    UnifiedNoPatch registry;
    registry.OpenFile();
    registry.ConvertUnifiedNoPatch(checked(C::nopatchfile));
    registry.CloseFile();
    SaveCheckBox({C::nopatchfile, &K::UnifiedNoPatch, K::UnifiedNoPatchInTheConfigWindow});
}
