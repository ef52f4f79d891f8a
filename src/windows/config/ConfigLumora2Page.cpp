/*
 * Ties the tab's check boxes to their preference keys and handles what a plain "1" or "0" cannot
 * express: the two snapshot limits and the form of the update protection. The table kLimits drives
 * the enabling, loading, checking and storing of both limits, and limitInEffect is the value a
 * field is compared with. ConfigWindow asks snapshotLimitsProblem before it saves, because
 * saveSnapshotLimits skips an unusable number without a word. saveProtectionForm needs the
 * UnifiedNoPatch text from before the save, so it stores that box itself.
 */
#include "windows/config/ConfigLumora2Page.h"

#include <optional>

#include "addons/UnifiedNoPatch.h"
#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"
#include "install/SavedVariablesSnapshots.h"
#include "layout/GameFolderGuard.h"

using C = ConfigWindowView::Control;
namespace K = PreferenceKeys;

// For a missing key, nopatchfile, usepre and showinstaller show a default of the window's own; the
// other boxes show the key's general one. The order of the rows has no effect, since ConfigWindow
// looks each box up by its control.
QList<ConfigPage::CheckBox> ConfigLumora2Page::checkBoxes() const {
    return {
        {C::autopatch, &K::AutoPatch, K::AutoPatch.missing},
        {C::nopatchfile, &K::UnifiedNoPatch, K::UnifiedNoPatchInTheConfigWindow},
        {C::usepre, &K::UsePreUpdate, K::UsePreUpdateInTheConfigWindow},
        {C::showinstaller, &K::ShowInstaller, K::ShowInstallerInTheConfigWindow},
        {C::showchange, &K::ShowOnlyChanged, K::ShowOnlyChanged.missing},
        {C::supresschange, &K::DontShowChangeLog, K::DontShowChangeLog.missing},
        {C::dontupdate, &K::DontAutoUpdate, K::DontAutoUpdate.missing},
        {C::clearaddonsel, &K::ClearAddOnSelections, K::ClearAddOnSelections.missing},
        {C::removefileprotect, &K::RemoveFileProtection, K::RemoveFileProtection.missing},
        {C::installsetsnu, &K::InstallSetsProtected, K::InstallSetsProtected.missing},
        {C::snapshots, &K::Snapshots, K::Snapshots.missing},
    };
}

namespace {

// Decimal, not 1,048,576: a retention of 500,000,000 bytes shows as 500. The division in
// limitInEffect drops a remainder.
constexpr qint64 kMegabyte = 1'000'000;

struct Limit {
    C field;
    const PreferenceKey* key;
    const char* what;
    qint64 most;
};

const Limit kLimits[] = {
    {C::snapshotcount, &K::SnapshotCount, "The number of snapshots to keep", ConfigLumora2Page::kMostSnapshots},
    {C::snapshotmaxsize, &K::SnapshotMaxSize, "The megabytes all snapshots may take",
     ConfigLumora2Page::kMostSnapshotMegabytes},
};

// The typed number, or 0 when the text is not a whole number from 1 to the limit's most.
qint64 typedLimit(const QString& text, const Limit& limit) {
    bool ok = false;
    // An empty text, "12a" or a number too large for qint64 leaves ok false. 0 can stand for
    // failure because valid limits start at 1: for the snapshot count "1000" gives 1000 and "1001"
    // gives 0.
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok && value >= 1 && value <= limit.most ? value : 0;
}

qint64 limitInEffect(LumoraPreferences& prefs, const Limit& limit) {
    const SavedVariablesSnapshots::Retention retention = SavedVariablesSnapshots::retention(&prefs);
    return limit.field == C::snapshotcount ? retention.count : retention.maxBytes / kMegabyte;
}

} // namespace

void ConfigLumora2Page::applyEnabling() {
    for (const Limit& limit : kLimits)
        enable(limit.field, checked(C::snapshots));
}

void ConfigLumora2Page::loadSnapshotLimits() {
    for (const Limit& limit : kLimits)
        m_view.setText(limit.field, QString::number(limitInEffect(m_prefs, limit)));
}

void ConfigLumora2Page::saveSnapshotLimits() {
    if (!checked(C::snapshots))
        return;
    for (const Limit& limit : kLimits) {
        const qint64 value = typedLimit(m_view.text(limit.field), limit);
        // Compares numbers, not texts: with 10 in effect, "010" writes nothing. A limit that
        // merely shows its default thus gets no key of its own.
        if (value > 0 && value != limitInEffect(m_prefs, limit))
            m_prefs.SetPref(limit.key->key(), QString::number(value));
    }
}

QString ConfigLumora2Page::snapshotLimitsProblem(Control* field) const {
    if (!checked(C::snapshots))
        return {};
    for (const Limit& limit : kLimits) {
        const QString text = m_view.text(limit.field).trimmed();
        // A limit beyond the range that was stored by hand and is left as shown is no slip of the user's.
        if (typedLimit(text, limit) > 0 || text == QString::number(limitInEffect(m_prefs, limit)))
            continue;
        // Set only when a problem is reported, and for the first bad limit in table order, so the
        // count comes before the size. The caller may pass null.
        if (field)
            *field = limit.field;
        return QStringLiteral("%1, \"%2\" on the Lumora 2 tab, cannot be used: it is not a whole number from 1 to %3.")
            .arg(QLatin1String(limit.what), text)
            .arg(limit.most);
    }
    return {};
}

void ConfigLumora2Page::saveMirroredFlags() {
    LumoraContext::current().dontAutoUpdate = checked(C::dontupdate);
    LumoraContext::current().clearAddOnSelections = checked(C::clearaddonsel);
    LumoraContext::current().removeFileProtection = checked(C::removefileprotect);
}

void ConfigLumora2Page::saveProtectionForm() {
    const bool unified = checked(C::nopatchfile);
    // A new form writes markers into the addon folders and removes the list, or the reverse: not while
    // another instance works in the game folder, and then the form stays as it was.
    QString current;
    LumoraPreferences* prefs = LumoraContext::current().installation.preferences;
    // A missing key, or a text other than "1" and "0", counts as a conversion too. With "1" stored
    // and the box ticked, no guard is needed.
    const bool converts = !prefs || !prefs->GetPref(K::UnifiedNoPatch.key(), current) ||
                          current != (unified ? QStringLiteral("1") : QStringLiteral("0"));
    // Declared outside the block so that the guard lives until the method ends, which covers the
    // conversion and the storing of the box.
    std::optional<GameFolderGuard> guard;
    if (converts) {
        guard.emplace(LumoraContext::current(), QStringLiteral("converting the update protection"),
                      QStringLiteral("The form of the update protection was not changed."));
        if (!guard->mayWrite())
            return;
    }
    UnifiedNoPatch registry(LumoraContext::current());
    registry.OpenFile();
    registry.ConvertUnifiedNoPatch(unified);
    registry.CloseFile();
    // Stored last: had the box been saved before OpenFile, the registry would open in the new form
    // while the protection is still kept in the old one.
    SaveCheckBox({C::nopatchfile, &K::UnifiedNoPatch, K::UnifiedNoPatchInTheConfigWindow});
}
