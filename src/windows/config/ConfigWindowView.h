#pragma once

#include <QString>
#include <QStringList>

class ConfigWindow;

/// What the configuration window's logic needs of its window. Controls keep their names from the
/// window's design; the update server field, the flavour pop-up and the saved-variables snapshot controls
/// are this program's own. Setting a
/// control from the logic reports nothing back; the user's clicks on check boxes and radio buttons are
/// reported through ConfigWindow::controlChanged, the buttons through their actions.
class ConfigWindowView {
public:
    enum class Control {
        // "Lumora"
        LumoraDists,
        keepclean,
        cleanoptions,
        cleanblizzard,
        deletecleaned,
        deletemanual,
        RestoreClean,
        deletecleannow,
        filecheck,
        alwayscomplete,
        skipmissing,
        updateserver,
        // "Lumora 2"
        autopatch,
        nopatchfile,
        usepre,
        showinstaller,
        showchange,
        supresschange,
        dontupdate,
        clearaddonsel,
        removefileprotect,
        installsetsnu,
        snapshots,
        snapshotcount,
        snapshotmaxsize,
        // "WoW"
        wowLauncher,
        windowed,
        opengl,
        muted,
        wowtestserver,
        WoWAppPath,
        PushButton1,
        autorun,
        tocflavor,
        // "Lorekeep"
        uploadopen,
        uploadupdate,
        noupload,
        user,
        pass,
        anon,
        // "Advanced"
        advancedfeatures,
        advancedgroup,
        hideprogresstext,
        updatenumcheck,
        updatenum,
        logging,
        loggroup,
        PopupMenu1,
        PopupMenu2,
        // Below the tabs
        Cancel,
        PushButton2,
        ok,
    };
    /// The tabs of PrefsPanel, in their order.
    enum class Tab { Lumora, Lumora2, WoW, Lorekeep, Advanced };

    virtual ~ConfigWindowView() = default;

    virtual void attach(ConfigWindow* logic) = 0;

    /// Check boxes and radio buttons (selecting a radio button clears the others of its group).
    virtual void setChecked(Control control, bool checked) = 0;
    virtual bool isChecked(Control control) const = 0;
    virtual void setEnabled(Control control, bool enabled) = 0;
    /// The control's own enabled flag (a control inside a disabled group keeps its own).
    virtual bool isEnabled(Control control) const = 0;
    virtual void setVisible(Control control, bool visible) = 0;
    /// The text of a text field.
    virtual void setText(Control control, const QString& text) = 0;
    virtual QString text(Control control) const = 0;
    /// The entries of a pop-up menu; no entry is selected afterwards.
    virtual void setItems(Control control, const QStringList& items) = 0;
    virtual QStringList items(Control control) const = 0;
    /// The selected entry of a pop-up menu, -1 for none.
    virtual void setSelectedIndex(Control control, qint32 index) = 0;
    virtual qint32 selectedIndex(Control control) const = 0;

    /// Brings the tab to the front and puts the focus on the control (to show a setting that needs mending).
    virtual void showControl(Tab tab, Control control) = 0;
    virtual void setWaitCursor(bool wait) = 0;

    /// Shows the window modally; returns once it has been closed.
    virtual void showModal() = 0;
    virtual bool isWindowVisible() const = 0;
    /// Closes the window; closing reports the logic's Close.
    virtual void closeWindow() = 0;
};
