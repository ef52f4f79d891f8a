#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "core/LumoraContext.h"
#include "install/InstallationFinder.h"
#include "install/ProfileStore.h"

class LumoraContext;

/// Which of the kept game installations (profiles) the main window works on, and what its Installation
/// menu offers. A switch is made by closing the window's logic, which saves the preferences, and opening
/// it again in the context the new profile was handed to (into), so that everything is read afresh.
class InstallationChoice {
public:
    struct Item {
        QString name;
        /// As the menu shows it: the name and its flavour, or why it cannot be chosen.
        QString text;
        bool current = false;
        /// Only a profile whose game folder is there can be switched to.
        bool enabled = true;
    };

    /// The profiles of the store; the current one by name (the first while empty or unknown).
    explicit InstallationChoice(const ProfileStore& store = ProfileStore(LumoraContext::current()),
                                const QString& current = QString());

    /// Reads the profiles again (one added, renamed or relocated meanwhile).
    void reload();
    QList<Item> items() const;
    QString current() const;
    std::optional<ProfileStore::Profile> currentProfile() const;
    /// "Lumora Patcher", and with several profiles "Lumora Patcher - NAME".
    QString windowTitle() const;

    /// Why the window cannot switch to that profile now: an activity is running (not idle), no profile
    /// has that name, or its game folder is not there. Empty when it can.
    QString switchRefusal(const QString& name, bool idle) const;
    /// Makes that profile the current one; false with the reason (see switchRefusal).
    bool choose(const QString& name, bool idle, QString* why);

    /// The installations found on this computer (InstallationFinder); those no profile keeps yet are
    /// offered to add.
    void setFound(const QList<InstallationFinder::Installation>& found);
    /// The menu texts of the installations to add, in the order addFound takes them.
    QStringList addable() const;
    /// Keeps the index'th installation to add as a profile, named after its flavour (made unique), with how
    /// its game is started; false with the reason. The current profile stays the current one.
    bool addFound(qsizetype index, QString* added, QString* why);

    /// Sets the context back to its defaults (its platform services stay) and hands it the profile.
    static void enter(const ProfileStore::Profile& profile, LumoraContext& context);

private:
    const ProfileStore::Profile* find(const QString& name) const;

    ProfileStore m_store;
    QList<ProfileStore::Profile> m_profiles;
    QString m_current;
    QList<InstallationFinder::Installation> m_found;
    QList<InstallationFinder::Installation> m_addable;
};
