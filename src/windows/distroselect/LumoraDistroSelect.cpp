/*
 * Lets the user pick a distribution and stores its number, using the row position as the index
 * into the store's distributions.
 */
#include "windows/distroselect/LumoraDistroSelect.h"

#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"
#include "core/TextUtil.h"
#include "windows/distroselect/LumoraDistroSelectView.h"

LumoraDistroSelect::LumoraDistroSelect(LumoraDistroSelectView& view, LumoraPreferences& prefs)
    : m_view(view)
    , m_prefs(prefs) {}

void LumoraDistroSelect::ShowModal() {
    m_view.attach(this);
    Open();
    m_view.runModal();
    m_view.attach(nullptr);
}

void LumoraDistroSelect::Open() {
    m_view.selectRow(-1);
    // The bound is inclusive: a GetDistCount() of 2 gives the rows 0, 1 and 2. Rows are added
    // without gaps, since Done_Action passes the row number straight to GetDist.
    for (qint32 i = 0; i <= m_prefs.GetDistCount(); ++i) {
        const LumoraDistributionPtr dist = m_prefs.GetDist(i);
        m_view.addRow(dist->DistName);
        if (dist->DistValue == 1)
            m_view.selectRow(i);
    }
}

void LumoraDistroSelect::Done_Action() {
    const int row = m_view.selectedRow();
    if (row >= 0) {
        const LumoraDistributionPtr chosen = m_prefs.GetDist(row);
        const QString current =
            PreferenceKeys::UseDistribution.read(&m_prefs, PreferenceKeys::UseDistributionInTheChooser);
        // Confirming the current distribution changes nothing, so the list of installed files is
        // not emptied needlessly.
        if (chosen && chosen->DistValue != TextUtil::leadingNumber32(current)) {
            m_prefs.SetPref(PreferenceKeys::UseDistribution.key(), QString::number(chosen->DistValue));
            m_prefs.ClearFiles();
        }
    }
    m_view.closeWindow();
}
