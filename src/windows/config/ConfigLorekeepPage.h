#pragma once

#include "windows/config/ConfigPage.h"

/// The tab "Lorekeep": when game data is uploaded, and the account it is uploaded with. The password is
/// kept in the system's credential store (through the preference Password), never in the preferences file.
class ConfigLorekeepPage : public ConfigPage {
public:
    using ConfigPage::ConfigPage;

    static QString anonymousName() { return QStringLiteral("anonymous"); }
    static QString accountText();

    ConfigWindowView::Tab tab() const override { return ConfigWindowView::Tab::Lorekeep; }
    QList<CheckBox> checkBoxes() const override { return {}; }
    void applyEnabling() override;

    void loadAccount();
    void loadUploadSchedule();
    void saveAccount();
    /// Writes UploadData only when the chosen button's value differs from the stored text.
    void saveUploadSchedule();
};
