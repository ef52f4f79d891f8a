#pragma once

#include <QString>

#include "windows/config/ConfigPage.h"

/// The tab "WoW": the game's start options, the game folder (changed with "Locate", stored on save) and
/// the game's flavour, which picks an addon's .toc among its flavour files.
class ConfigWoWPage : public ConfigPage {
public:
    using ConfigPage::ConfigPage;

    ConfigWindowView::Tab tab() const override { return ConfigWindowView::Tab::WoW; }
    QList<CheckBox> checkBoxes() const override;
    void applyEnabling() override;

    void loadGameFolder();
    void loadFlavor();
    /// The test-server box can only be used when the game folder holds the test client.
    void enableTestServer();

    void saveMirroredFlags();
    /// Stores WoWSavePath as the game folder: the preference WoWPath (Base64) and the installation's wowPath.
    void saveGameFolder();
    void saveFlavor();

    /// "Locate": asks for the game folder once; a folder inside "Interface" stands for the game folder
    /// above it. Nothing is stored before the next save.
    void Locate();

    /// The saved reference of the game folder as last loaded or chosen with "Locate".
    QString WoWSavePath;
};
