#pragma once

#include <QList>
#include <QString>

#include "windows/config/ConfigWindowView.h"

class LumoraPreferences;
struct PreferenceKey;

/// One tab of the configuration window: its controls, how they are filled from the preferences store,
/// how they are stored back and which of them are enabled. The window calls the pages' steps in the order
/// of its LoadValues and SaveValues; every setting is read and written through its key in PreferenceKeys.
class ConfigPage {
public:
    using Control = ConfigWindowView::Control;

    /// A check box that shows one flag: checked exactly when the stored text is "1".
    struct CheckBox {
        Control box;
        const PreferenceKey* key;
        /// What a missing key shows; the key's missing value unless the window's own default differs.
        const char* missing;
    };

    ConfigPage(ConfigWindowView& view, LumoraPreferences& prefs);
    virtual ~ConfigPage();
    ConfigPage(const ConfigPage&) = delete;
    ConfigPage& operator=(const ConfigPage&) = delete;

    virtual ConfigWindowView::Tab tab() const = 0;
    /// The page's check boxes that are loaded and stored the plain way.
    virtual QList<CheckBox> checkBoxes() const = 0;
    /// Makes the page's enabling rules true for what the controls show now.
    virtual void applyEnabling() = 0;

    /// Checks the box exactly when the stored text (or, for a missing key, the default) is "1".
    void SetCheckBox(const CheckBox& setting);
    /// Writes "1" or "0" when the key is missing or holds another text; an unchanged setting keeps its
    /// exact stored text.
    void SaveCheckBox(const CheckBox& setting);

protected:
    /// The stored text, or the default when the key is missing.
    QString read(const PreferenceKey& key, const char* missing) const;
    /// Whether the key is stored, and its text.
    bool stored(const PreferenceKey& key, QString* value) const;
    bool checked(Control control) const;
    void enable(Control control, bool enabled);

    ConfigWindowView& m_view;
    LumoraPreferences& m_prefs;
};
