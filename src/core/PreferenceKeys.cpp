/*
 * Looks up an option's text, starting from a default.
 */
#include "core/PreferenceKeys.h"

#include "core/LumoraPreferences.h"

QString PreferenceKey::read(LumoraPreferences* prefs) const {
    return read(prefs, missing);
}

QString PreferenceKey::read(LumoraPreferences* prefs, const char* readerDefault) const {
    // A null default, as RunSetup's missing value, becomes a null string.
    QString value = QString::fromLatin1(readerDefault);
    if (prefs)
        prefs->GetPref(key(), value);
    return value;
}
