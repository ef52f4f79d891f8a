#pragma once

#include "windows/config/ConfigPage.h"

/// The tab "Lumora 2": update and installer behaviour, the form the protection from updates is kept in
/// (one list file "NoPatch.nopatch", or marker files), which a save converts before it stores it, and the
/// snapshots of the saved variables taken before each update with how many and how much of them are kept.
class ConfigLumora2Page : public ConfigPage {
public:
    using ConfigPage::ConfigPage;

    /// The largest values the snapshot limits take; beyond them a typing slip is more likely than intent.
    static constexpr qint64 kMostSnapshots = 1000;
    static constexpr qint64 kMostSnapshotMegabytes = 1'000'000;

    ConfigWindowView::Tab tab() const override { return ConfigWindowView::Tab::Lumora2; }
    QList<CheckBox> checkBoxes() const override;
    void applyEnabling() override;

    void saveMirroredFlags();
    /// Converts the protection registry to the form nopatchfile shows (the registry still opens in the
    /// form stored so far), then stores the box.
    void saveProtectionForm();

    /// Shows the limits the next update keeps to: a stored value it would not use shows as the default.
    void loadSnapshotLimits();
    /// Stores a limit only when it differs from the one in effect, and only while snapshots are on: the
    /// disabled fields keep what is stored.
    void saveSnapshotLimits();
    /// What is wrong with the snapshot limits the fields show, as the message the user sees, and the field
    /// to mend; empty while snapshots are off or both can be stored.
    QString snapshotLimitsProblem(Control* field) const;
};
