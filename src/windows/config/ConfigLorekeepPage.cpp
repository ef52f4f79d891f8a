/*
 * Moves the upload account and the upload schedule between the "Lorekeep" tab and the preferences.
 * An anonymous account has no flag of its own: it is the reserved user name from anonymousName(),
 * which loading and saving both have to use.
 */
#include "windows/config/ConfigLorekeepPage.h"

#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"

using C = ConfigWindowView::Control;
namespace K = PreferenceKeys;

QString ConfigLorekeepPage::accountText() {
    return QStringLiteral("If you don't have a Lorekeep account, this will create one.\rHint: don't use the same "
                          "login/pass combination you use for WoW - here or anywhere.");
}

void ConfigLorekeepPage::applyEnabling() {
    const bool account = !checked(C::anon);
    enable(C::user, account);
    enable(C::pass, account);
}

// A missing name counts as anonymous, and so does a user name typed as "anonymous". In that case
// the password is not read at all.
void ConfigLorekeepPage::loadAccount() {
    QString name;
    if (!stored(K::UserName, &name) || name == anonymousName()) {
        m_view.setChecked(C::anon, true);
        m_view.setText(C::user, QString());
        m_view.setText(C::pass, QString());
        return;
    }
    m_view.setChecked(C::anon, false);
    m_view.setText(C::user, name);
    m_view.setText(C::pass, read(K::Password, K::Password.missing));
}

// Each known text ticks one button. With another text no button is touched, so they stay as the
// view had them.
void ConfigLorekeepPage::loadUploadSchedule() {
    const QString value = read(K::UploadData, K::UploadData.missing);
    if (value == QStringLiteral("0"))
        m_view.setChecked(C::noupload, true);
    else if (value == QStringLiteral("1"))
        m_view.setChecked(C::uploadupdate, true);
    else if (value == QStringLiteral("2"))
        m_view.setChecked(C::uploadopen, true);
}

// Saving with the anonymous box ticked also drops a password stored earlier, because it leaves the
// password empty.
void ConfigLorekeepPage::saveAccount() {
    const bool anonymous = checked(C::anon);
    m_prefs.SetPref(K::UserName.key(), anonymous ? anonymousName() : m_view.text(C::user));
    const QString password = anonymous ? QString() : m_view.text(C::pass);
    // No password is no entry in the credential store, rather than an empty one.
    if (password.isEmpty())
        m_prefs.RemovePref(K::Password.key());
    else
        m_prefs.SetPref(K::Password.key(), password);
}

void ConfigLorekeepPage::saveUploadSchedule() {
    const QString value = read(K::UploadData, K::UploadData.missing);
    // Stays null when no button is ticked, and then the stored text is left alone. The comparison
    // uses the default for a missing key, so choosing the default's button writes no key.
    const char* chosen = nullptr;
    if (checked(C::noupload))
        chosen = "0";
    else if (checked(C::uploadupdate))
        chosen = "1";
    else if (checked(C::uploadopen))
        chosen = "2";
    if (chosen && value != QString::fromLatin1(chosen))
        m_prefs.SetPref(K::UploadData.key(), QString::fromLatin1(chosen));
}
