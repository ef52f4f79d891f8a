/*
 * Gives the tabs their shared access to controls and preferences. Subclasses read the store
 * through read() and stored() and the controls through checked(), and SetCheckBox and SaveCheckBox
 * join the two for plain flags. The page holds references only, so the view and the store must
 * outlive it.
 */
#include "windows/config/ConfigPage.h"

#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"

ConfigPage::ConfigPage(ConfigWindowView& view, LumoraPreferences& prefs)
    : m_view(view)
    , m_prefs(prefs) {}

ConfigPage::~ConfigPage() = default;

QString ConfigPage::read(const PreferenceKey& key, const char* missing) const {
    return key.read(&m_prefs, missing);
}

// The value is emptied for a missing key, so no earlier text survives in it; null asks for
// presence alone.
bool ConfigPage::stored(const PreferenceKey& key, QString* value) const {
    QString text;
    const bool present = m_prefs.GetPref(key.key(), text);
    if (value)
        *value = present ? text : QString();
    return present;
}

bool ConfigPage::checked(Control control) const {
    return m_view.isChecked(control);
}

void ConfigPage::enable(Control control, bool enabled) {
    m_view.setEnabled(control, enabled);
}

void ConfigPage::SetCheckBox(const CheckBox& setting) {
    m_view.setChecked(setting.box, read(*setting.key, setting.missing) == QStringLiteral("1"));
}

void ConfigPage::SaveCheckBox(const CheckBox& setting) {
    const QString value = checked(setting.box) ? QStringLiteral("1") : QStringLiteral("0");
    QString old;
    // A missing key is written even when the box shows its default.
    if (!stored(*setting.key, &old) || old != value)
        m_prefs.SetPref(setting.key->key(), value);
}
