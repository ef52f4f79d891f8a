#pragma once

#include <QStringList>

#include "windows/config/ConfigPage.h"

/// The tab "Advanced": how often the progress text is drawn during the long loops of an update, and the
/// run log's controls, which are shown but neither loaded nor stored (the run log keeps its own settings).
class ConfigAdvancedPage : public ConfigPage {
public:
    using ConfigPage::ConfigPage;

    static QString progressStepHelp();
    static QStringList logLevels();
    static QStringList logLimits();

    ConfigWindowView::Tab tab() const override { return ConfigWindowView::Tab::Advanced; }
    QList<CheckBox> checkBoxes() const override;
    void applyEnabling() override;

    /// Fills the two log pop-ups; the log controls are hidden while logging is off for the whole run.
    void setUp();
    void loadProgressStep();
    /// HideProgressText and FileUpdateNum with the context's fileProgressMod, which never drops below 1; both keys are
    /// removed while the advanced features are off.
    void saveProgressStep();
};
