#pragma once

class LumoraDistroSelectView;
class LumoraPreferences;

/// The distribution chooser: lists the stored distributions with the one numbered 1 selected, and on
/// Done stores the chosen number in "UseDistribution". Choosing another distribution than the stored one
/// empties the stored list of installed files, because that list belongs to the other distribution.
class LumoraDistroSelect {
public:
    LumoraDistroSelect(LumoraDistroSelectView& view, LumoraPreferences& prefs);

    /// Fills the window and shows it modally; returns once it has closed.
    void ShowModal();

    /// The window's open handler.
    void Open();
    /// The Done button (also the cancel button, and closing the window).
    void Done_Action();

private:
    LumoraDistroSelectView& m_view;
    LumoraPreferences& m_prefs;
};
