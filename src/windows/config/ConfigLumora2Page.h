#pragma once

#include "windows/config/ConfigPage.h"

/// The tab "Lumora 2": update and installer behaviour, and the form the protection from updates is kept
/// in (one list file "NoPatch.nopatch", or marker files), which a save converts before it stores it.
class ConfigLumora2Page : public ConfigPage {
public:
    using ConfigPage::ConfigPage;

    ConfigWindowView::Tab tab() const override { return ConfigWindowView::Tab::Lumora2; }
    QList<CheckBox> checkBoxes() const override;
    void applyEnabling() override {}

    void saveMirroredFlags();
    /// Converts the protection registry to the form nopatchfile shows (the registry still opens in the
    /// form stored so far), then stores the box.
    void saveProtectionForm();
};
