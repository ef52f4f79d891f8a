/*
 * Fills the advanced page of the configuration window, greys out what does not apply, and moves
 * the progress step between its controls and the preferences. That step is one stored number shown
 * as a tick box and a text field, so it has its own load and save methods, and saving also updates
 * the running program's step.
 */
#include "windows/config/ConfigAdvancedPage.h"

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"
#include "core/TextUtil.h"

using C = ConfigWindowView::Control;
namespace K = PreferenceKeys;

QString ConfigAdvancedPage::progressStepHelp() {
    return QStringLiteral("This controls how often DoEvents is called while the updater is running inside of it's "
                          "search and compare loops.\rBy settting this number large the GUI will become less "
                          "responsive during the update process, however the update process will be sped up.");
}

QStringList ConfigAdvancedPage::logLevels() {
    return {QStringLiteral("Basic"),
            QStringLiteral("Enter Functions"),
            QStringLiteral("Exit Functions"),
            QStringLiteral("Function Variables"),
            QStringLiteral("General Detail Messages"),
            QStringLiteral("Super Detail Messages")};
}

QStringList ConfigAdvancedPage::logLimits() {
    return {QStringLiteral("None"),           QStringLiteral("Preferences"),    QStringLiteral("Configure Window"),
            QStringLiteral("AddOn Manager"),  QStringLiteral("Install Window"), QStringLiteral("Main Window"),
            QStringLiteral("Restore Window"), QStringLiteral("Upload Data"),    QStringLiteral("Fetch File Info")};
}

// The tick box of the progress step is left out because it has no preference of its own:
// loadProgressStep derives it from the stored number.
QList<ConfigPage::CheckBox> ConfigAdvancedPage::checkBoxes() const {
    return {
        {C::hideprogresstext, &K::HideProgressText, K::HideProgressText.missing},
        {C::advancedfeatures, &K::UseAdvanceFeatures, K::UseAdvanceFeatures.missing},
    };
}

// Hiding the progress text disables both step controls, even if the step's box is ticked;
// otherwise the number can be edited only while that box is ticked.
void ConfigAdvancedPage::applyEnabling() {
    const bool hide = checked(C::hideprogresstext);
    enable(C::advancedgroup, checked(C::advancedfeatures));
    enable(C::updatenumcheck, !hide);
    enable(C::updatenum, checked(C::updatenumcheck) && !hide);
    enable(C::loggroup, checked(C::logging));
}

void ConfigAdvancedPage::setUp() {
    m_view.setItems(C::PopupMenu1, logLevels());
    m_view.setSelectedIndex(C::PopupMenu1, 0);
    m_view.setItems(C::PopupMenu2, logLimits());
    m_view.setSelectedIndex(C::PopupMenu2, 0);
    if (LumoraContext::current().disableLogging) {
        for (const Control control : {C::logging, C::loggroup})
            m_view.setVisible(control, false);
    }
}

// A stored "25" ticks the box and shows 25, while "0" clears the box and leaves the field blank.
void ConfigAdvancedPage::loadProgressStep() {
    const QString value = read(K::FileUpdateNum, K::FileUpdateNumInTheConfigWindow);
    const bool on = TextUtil::leadingNumber(value) > 0;
    m_view.setText(C::updatenum, on ? value : QString());
    m_view.setChecked(C::updatenumcheck, on);
}

void ConfigAdvancedPage::saveProgressStep() {
    // With the advanced features off, both stored values are removed and the step returns to 1,
    // whatever the disabled controls still show.
    if (!checked(C::advancedfeatures)) {
        m_prefs.RemovePref(K::HideProgressText.key());
        m_prefs.RemovePref(K::FileUpdateNum.key());
        LumoraContext::current().fileProgressMod = 1;
        return;
    }
    SaveCheckBox({C::hideprogresstext, &K::HideProgressText, K::HideProgressText.missing});
    if (checked(C::hideprogresstext) || !checked(C::updatenumcheck)) {
        m_prefs.RemovePref(K::FileUpdateNum.key());
        LumoraContext::current().fileProgressMod = 1;
        return;
    }
    QString value = m_view.text(C::updatenum);
    // An empty field or a number below 1 is stored as "0", which the next load shows as an
    // unticked box.
    if (value.isEmpty() || TextUtil::leadingNumber(value) < 1)
        value = QStringLiteral("0");
    m_prefs.SetPref(K::FileUpdateNum.key(), value);
    const qint32 step = TextUtil::leadingNumber32(value);
    // The step in use never drops below 1: "50" gives 50, but a stored "0" gives 1.
    LumoraContext::current().fileProgressMod = step < 1 ? 1 : step;
}
