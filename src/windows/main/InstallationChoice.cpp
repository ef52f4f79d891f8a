/*
 * Keeps the list of stored installations, which of them is current, and which found ones could
 * still be added. reload rebuilds all three from the store and the last search result, and runs
 * after each change to either. A switch goes through choose, which asks switchRefusal first and
 * then only moves m_current; enter is the separate step that puts a profile into the context.
 */
#include "windows/main/InstallationChoice.h"

#include <algorithm>

#include <QDir>

#include "core/LumoraContext.h"
#include "windows/app/ProfileOption.h"

InstallationChoice::InstallationChoice(const ProfileStore& store, const QString& current)
    : m_store(store) {
    // With no current name yet, reload settles on the first profile; the requested one replaces it
    // only if it exists, so an unknown name leaves the first selected.
    reload();
    if (const ProfileStore::Profile* profile = find(current))
        m_current = profile->name;
}

void InstallationChoice::reload() {
    m_profiles = m_store.list();
    const ProfileStore::Profile* kept = find(m_current);
    // The current installation survives a reload while its name is still stored; otherwise the
    // first takes its place, or an empty name when there are none.
    m_current = kept ? kept->name : m_profiles.isEmpty() ? QString() : m_profiles.first().name;
    m_addable.clear();
    for (const InstallationFinder::Installation& found : std::as_const(m_found)) {
        const bool known =
            std::any_of(m_profiles.cbegin(), m_profiles.cend(), [&found](const ProfileStore::Profile& p) {
                // Cleaned paths make "/games/a/" and "/games/a" the same folder, so a stored
                // installation is not offered again.
                return !p.gameFolder.isEmpty() && QDir::cleanPath(p.gameFolder) == QDir::cleanPath(found.folder);
            });
        if (!known)
            m_addable.append(found);
    }
}

void InstallationChoice::setFound(const QList<InstallationFinder::Installation>& found) {
    m_found = found;
    reload();
}

QStringList InstallationChoice::addable() const {
    QStringList texts;
    for (const InstallationFinder::Installation& found : m_addable)
        texts.append(
            QStringLiteral("%1 (%2%3)")
                .arg(found.folder, found.flavor, found.testRealm ? QStringLiteral(", test realm") : QString()));
    return texts;
}

bool InstallationChoice::addFound(qsizetype index, QString* added, QString* why) {
    // The index counts in the order of addable(), which lists the same m_addable; a reload in
    // between can shift it.
    if (index < 0 || index >= m_addable.size()) {
        *why = QStringLiteral("There is no such installation to add.");
        return false;
    }
    const InstallationFinder::Installation found = m_addable.at(index);
    const QString base = found.flavor + (found.testRealm ? QStringLiteral(" Test") : QString());
    QString name = base;
    // Tries the plain name first and then numbers from 2: with "Era" and "Era 2" taken, the new
    // one is "Era 3". find ignores case, so "era" counts as taken too.
    for (int n = 2; find(name); ++n)
        name = QStringLiteral("%1 %2").arg(base).arg(n);
    QString error;
    if (!m_store.add(name, found.folder, found.flavor, &error) ||
        (!found.launch.isNull() && !m_store.setLaunch(name, found.launch, &error))) {
        *why = QStringLiteral("The installation %1 could not be added: %2.").arg(found.folder, error);
        // Needed after a failure as well, since add may have stored the profile before setLaunch
        // failed.
        reload();
        return false;
    }
    *added = name;
    reload();
    return true;
}

// The pointer leads into m_profiles and is valid only until the next reload replaces that list.
const ProfileStore::Profile* InstallationChoice::find(const QString& name) const {
    for (const ProfileStore::Profile& profile : m_profiles) {
        if (!name.isEmpty() && profile.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return &profile;
    }
    return nullptr;
}

QList<InstallationChoice::Item> InstallationChoice::items() const {
    QList<Item> items;
    for (const ProfileStore::Profile& profile : m_profiles) {
        Item item;
        item.name = profile.name;
        item.current = profile.name == m_current;
        // The current installation stays enabled whatever its state; the others must be ready.
        item.enabled = item.current || profile.state == ProfileStore::State::Ready;
        item.text = profile.state == ProfileStore::State::Ready
                        ? QStringLiteral("%1 (%2)").arg(profile.name, profile.flavor)
                        : QStringLiteral("%1 (%2)").arg(profile.name, ProfileStore::stateText(profile.state));
        items.append(item);
    }
    return items;
}

QString InstallationChoice::current() const {
    return m_current;
}

std::optional<ProfileStore::Profile> InstallationChoice::currentProfile() const {
    if (const ProfileStore::Profile* profile = find(m_current))
        return *profile;
    return std::nullopt;
}

QString InstallationChoice::windowTitle() const {
    // With the one installation there always was, the window looks as it always did.
    if (m_profiles.size() < 2 || m_current.isEmpty())
        return QStringLiteral("Lumora Patcher");
    return QStringLiteral("Lumora Patcher - ") + m_current;
}

QString InstallationChoice::switchRefusal(const QString& name, bool idle) const {
    const ProfileStore::Profile* profile = find(name);
    if (!profile)
        return QStringLiteral("There is no installation named \"%1\".").arg(name);
    // An empty answer means allowed. Choosing the current installation changes nothing, so it
    // passes even while an activity runs or its folder is not usable.
    if (profile->name == m_current)
        return {};
    if (!idle)
        return QStringLiteral("The installation cannot be changed to %1 while an activity is running; wait until it "
                              "has ended, or cancel it.")
            .arg(profile->name);
    if (const QString why = ProfileOption::refusal(*profile, ProfileOption::Needs::GameFolder); !why.isEmpty())
        return why.left(1).toUpper() + why.mid(1) + u'.';
    return {};
}

bool InstallationChoice::choose(const QString& name, bool idle, QString* why) {
    *why = switchRefusal(name, idle);
    if (!why->isEmpty())
        return false;
    // find cannot return null here, as switchRefusal has already refused unknown names. The stored
    // spelling is taken, since items() compares names exactly.
    m_current = find(name)->name;
    return true;
}

void InstallationChoice::enter(const ProfileStore::Profile& profile, LumoraContext& context) {
    // The reset has to come first; after apply it could undo the values just set.
    context.resetToDefaults();
    ProfileOption::apply(profile, context.installation);
}
