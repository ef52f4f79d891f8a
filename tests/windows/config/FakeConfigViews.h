#pragma once

// A scripted stand-in for the configuration window's view: it records what the logic shows and lets a
// test act as the user would.

#include <functional>
#include <map>

#include <QList>
#include <QStringList>

#include "windows/config/ConfigWindow.h"
#include "windows/config/ConfigWindowView.h"

class FakeConfigView : public ConfigWindowView {
public:
    struct State {
        bool checked = false;
        bool enabled = true;
        bool visible = true;
        QString text;
        QStringList items;
        qint32 selected = -1;
    };

    FakeConfigView() {
        // As the window is made: the path field is never enabled, the log group starts disabled.
        controls[Control::WoWAppPath].enabled = false;
        controls[Control::loggroup].enabled = false;
    }

    void attach(ConfigWindow* attached) override { logic = attached; }
    void setChecked(Control control, bool checked) override {
        if (checked) {
            for (const QList<Control>& group : radioGroups()) {
                if (group.contains(control)) {
                    for (const Control other : group)
                        controls[other].checked = false;
                }
            }
        }
        controls[control].checked = checked;
    }
    bool isChecked(Control control) const override { return state(control).checked; }
    void setEnabled(Control control, bool enabled) override { controls[control].enabled = enabled; }
    bool isEnabled(Control control) const override { return state(control).enabled; }
    void setVisible(Control control, bool visible) override { controls[control].visible = visible; }
    void setText(Control control, const QString& text) override { controls[control].text = text; }
    QString text(Control control) const override { return state(control).text; }
    void setItems(Control control, const QStringList& items) override {
        controls[control].items = items;
        controls[control].selected = -1;
    }
    QStringList items(Control control) const override { return state(control).items; }
    void setSelectedIndex(Control control, qint32 index) override { controls[control].selected = index; }
    qint32 selectedIndex(Control control) const override { return state(control).selected; }
    void showControl(Tab tab, Control control) override {
        shownTab = tab;
        focused = control;
    }
    void setWaitCursor(bool wait) override {
        waitCursor = wait;
        cursorChanges.append(wait);
    }
    void showModal() override {
        open = true;
        ++shows;
        if (duringModal)
            duringModal(*this);
        // A script that pressed no closing button leaves by the close box.
        if (open)
            closeWindow();
    }
    bool isWindowVisible() const override { return open; }
    void closeWindow() override {
        open = false;
        ++closes;
        if (logic)
            logic->Close();
    }

    // ---- Acting as the user

    /// Clicks a check box (toggling it) or a radio button (selecting it), as the window reports clicks.
    void click(Control control) {
        bool radio = false;
        for (const QList<Control>& group : radioGroups())
            radio = radio || group.contains(control);
        setChecked(control, radio ? true : !isChecked(control));
        if (logic)
            logic->controlChanged(control);
    }
    /// Sets a check box to the state by clicking it when it differs.
    void setBox(Control control, bool checked) {
        if (isChecked(control) != checked)
            click(control);
    }
    void type(Control control, const QString& text) { controls[control].text = text; }
    void choose(Control control, qint32 index) { controls[control].selected = index; }
    QString chosenText(Control control) const {
        const State& s = state(control);
        return s.selected >= 0 && s.selected < s.items.size() ? s.items.at(s.selected) : QString();
    }

    static QList<QList<Control>> radioGroups() {
        return {{Control::deletecleaned, Control::deletemanual},
                {Control::uploadopen, Control::uploadupdate, Control::noupload}};
    }

    ConfigWindow* logic = nullptr;
    std::map<Control, State> controls;
    bool open = false;
    int shows = 0;
    int closes = 0;
    bool waitCursor = false;
    QList<bool> cursorChanges;
    Tab shownTab = Tab::Lumora;
    Control focused = Control::ok;
    std::function<void(FakeConfigView&)> duringModal;

private:
    const State& state(Control control) const {
        static const State none;
        const auto it = controls.find(control);
        return it == controls.end() ? none : it->second;
    }
};
