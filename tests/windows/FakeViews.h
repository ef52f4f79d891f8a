/*
 * Runs the logic of the windows in tests without widgets: a fake view stores what the logic sets
 * on it and hands the stored values back to the logic and the test. The logic reaches its view
 * through attach, and closing the view calls back into the logic's Close. A modal fake runs the
 * test's script inside runModal and returns when the script ends, so a test acts as the user from
 * there. FakeViewFactory hands such views to the main window and copies what they showed, with the
 * program state at that moment, into its own fields, which remain readable after a view is gone.
 */
#pragma once

// Scripted stand-ins for the windows' views: every control's visible flag, enabled flag and caption is
// recorded, and the modal windows run a script instead of an event loop.

#include <functional>
#include <map>
#include <memory>

#include <QList>
#include <QPoint>
#include <QSet>
#include <QStringList>

#include "core/LumoraContext.h"
#include "windows/ViewFactory.h"
#include "windows/about/AboutWindow.h"
#include "windows/about/AboutWindowView.h"
#include "windows/addonmanager/AddonManagerWinView.h"
#include "windows/changelog/ChangeLogWin.h"
#include "windows/changelog/ChangeLogWinView.h"
#include "windows/config/FakeConfigViews.h"
#include "windows/dependents/DependentsView.h"
#include "windows/distroselect/LumoraDistroSelectView.h"
#include "windows/installer/InstallerView.h"
#include "windows/main/LumoraMain.h"
#include "windows/main/LumoraMainView.h"
#include "windows/restore/FakeRestoreViews.h"
#include "windows/uninstall/UninstallWindow.h"
#include "windows/uninstall/UninstallWindowView.h"

// The defaults describe a plain control, visible, enabled and without a caption, so the main
// view's constructor sets just what differs.
struct FakeControl {
    bool visible = true;
    bool enabled = true;
    QString text;
    int redraws = 0;
};

class FakeChangeLogView : public ChangeLogWinView {
public:
    void attach(ChangeLogWin* attached) override { logic = attached; }
    void setChangeText(const QString& newText) override { text = newText; }
    QString changeText() const override { return text; }
    void runModal() override {
        // The flag is true while the script runs, unless the script closes the window first. It is
        // cleared afterwards even if the script closed nothing; in that case closes stays the same
        // and the logic gets no Close from here.
        open = true;
        if (duringModal)
            duringModal(*this);
        open = false;
    }
    // The flag is cleared before the logic hears of it, so Close already finds the view closed.
    // The null check allows closing a view that no logic has attached to.
    void closeWindow() override {
        ++closes;
        open = false;
        if (logic)
            logic->Close();
    }

    // Borrowed from the caller of attach and not deleted here; the logic has to stay alive as long
    // as the view may call it.
    ChangeLogWin* logic = nullptr;
    QString text;
    bool open = false;
    int closes = 0;
    std::function<void(FakeChangeLogView&)> duringModal;
};

class FakeAboutView : public AboutWindowView {
public:
    void attach(AboutWindow* attached) override { logic = attached; }
    void setControlText(Control control, const QString& text) override { texts[control] = text; }
    // Looks the control up with find, since operator[] would insert an entry and cannot be used in
    // a const method. A control whose text was not set yields a null QString, for which isEmpty is
    // true.
    QString controlText(Control control) const override {
        const auto it = texts.find(control);
        return it == texts.end() ? QString() : it->second;
    }
    // No open flag is kept here: whether the box was closed from the script shows in closes alone.
    void runModal() override {
        if (duringModal)
            duringModal(*this);
    }
    void closeWindow() override {
        ++closes;
        if (logic)
            logic->Close();
    }

    AboutWindow* logic = nullptr;
    std::map<Control, QString> texts;
    int closes = 0;
    std::function<void(FakeAboutView&)> duringModal;
};

class FakeUninstallView : public UninstallWindowView {
public:
    void attach(UninstallWindow* attached) override { logic = attached; }
    // Returns at once, unlike runModal, so a test acts during the uninstall through onText instead
    // of a modal script.
    void showWindow() override {
        ++shows;
        shown = true;
    }
    void closeWindow() override {
        ++closes;
        shown = false;
        if (logic)
            logic->Close();
    }
    // The text is stored before the callback runs, because the callback reads it back as
    // texts.last().
    void setUninstallText(const QString& text) override {
        texts.append(text);
        if (onText)
            onText(*this);
    }
    // Maxima are kept as a list so that a test can see each stage of the run, while the progress
    // value keeps just the latest.
    void setProgressMaximum(qint32 maximum) override { maxima.append(maximum); }
    void setProgressValue(qint32 value) override { progress = value; }
    // Counts the times the wait cursor is asked for, not the changes back: true, false, true
    // leaves waits at 2 and waitCursor true.
    void setWaitCursor(bool wait) override {
        waitCursor = wait;
        if (wait)
            ++waits;
    }

    UninstallWindow* logic = nullptr;
    bool shown = false;
    int shows = 0;
    int closes = 0;
    QStringList texts;
    QList<qint32> maxima;
    qint32 progress = 0;
    bool waitCursor = false;
    int waits = 0;
    /// Runs after each text, while the uninstall is under way.
    std::function<void(FakeUninstallView&)> onText;
};

class FakeLumoraMainView : public LumoraMainView {
public:
    FakeLumoraMainView() {
        // As the window is made: captions of the design, the progress bar and uploaddata hidden, patch off.
        const std::pair<Control, const char*> captions[] = {
            {Control::patch, "Patch Lumora"},
            {Control::uninstalllumora, "Uninstall Lumora"},
            {Control::Configure, "Configure"},
            {Control::uploaddata, "Upload Data"},
            {Control::quitButton, "Exit"},
            {Control::addonmanager, "Manage AddOns"},
            {Control::runtest, "Run Test WoW"},
            {Control::runwow, "Run WoW"},
            {Control::urllink, "Lumora Home"},
            {Control::StaticText2, "Lorekeep website"},
            {Control::StaticText1, "Users Guide"},
            {Control::autoruncancel, "WoW Autorun canceled"},
            {Control::autorunkey, "Hit k to cancel autorun"},
        };
        // Gives every value from 0 to lumoraVersion an entry. The getters use at(), which throws
        // std::out_of_range for a missing one, so a control added with a higher value than
        // lumoraVersion needs this bound moved.
        for (int i = 0; i <= static_cast<int>(Control::lumoraVersion); ++i)
            controls[static_cast<Control>(i)] = FakeControl{};
        // Has to follow the loop above, which assigns a fresh FakeControl to each entry and would
        // wipe the captions.
        for (const auto& [control, caption] : captions)
            controls[control].text = QString::fromLatin1(caption);
        controls[Control::LumoraProgress].visible = false;
        controls[Control::uploaddata].visible = false;
        controls[Control::patch].enabled = false;
    }

    void attach(LumoraMain* attached) override { logic = attached; }
    void setControlVisible(Control control, bool visible) override { controls[control].visible = visible; }
    bool isControlVisible(Control control) const override { return controls.at(control).visible; }
    void setControlEnabled(Control control, bool enabled) override { controls[control].enabled = enabled; }
    bool isControlEnabled(Control control) const override { return controls.at(control).enabled; }
    void setControlText(Control control, const QString& text) override { controls[control].text = text; }
    QString controlText(Control control) const override { return controls.at(control).text; }
    void redraw(Control control) override { ++controls[control].redraws; }
    void setStandingText(const QString& text) override { standings.append(text); }
    // Counts every call, even one that repeats the same maximum, so a test can tell a maximum set
    // anew from the initial 100.
    void setProgressMaximum(qint32 maximum) override {
        progressMax = maximum;
        ++progressMaximumSets;
    }
    qint32 progressMaximum() const override { return progressMax; }
    void setProgressValue(qint32 value) override { progress = value; }
    qint32 progressValue() const override { return progress; }
    // The state is read at the moment of the call, so MainState has to be changed before the
    // cursor is set to show up here. Before attach there is no logic to read, and nothing is
    // recorded.
    void setWindowCursor(MouseCursor shape) override {
        cursor = shape;
        // Every SetButtonStates sets the cursor first: a record of the states the window went through.
        if (logic)
            statesSeen.append(logic->MainState);
    }
    MouseCursor windowCursor() const override { return cursor; }
    void showWindow() override { shown = true; }
    bool isWindowShown() const override { return shown; }
    void moveWindow(qint32 left, qint32 top) override {
        position = QPoint(left, top);
        // Tells a window moved to (0, 0) from one that was not moved, since position starts out as
        // (0, 0) too.
        moved = true;
    }
    QSize windowSize() const override { return size; }
    QList<QRect> screenGeometries() const override { return screens; }
    // The letter is lowered before the lookup, so heldKeys must hold lower-case letters: with 'k'
    // in the set both 'k' and 'K' count as held, while a 'K' in the set is not found.
    bool isKeyHeld(QChar letter) const override { return heldKeys.contains(letter.toLower()); }
    void setQuitMenuEnabled(bool enabled) override { quitMenuEnabled = enabled; }
    // The call is counted and returns, so the logic carries on with whatever follows it.
    void quitProgram() override { ++quitCalls; }

    /// Sets every control of the table to one visible flag, enabled flag and caption.
    void setAll(bool visible, bool enabled, const QString& caption) {
        // Redraw counts are left alone, so a test can spoil the controls and still see which ones
        // are redrawn later.
        for (auto& [control, state] : controls) {
            state.visible = visible;
            state.enabled = enabled;
            state.text = caption;
        }
    }

    LumoraMain* logic = nullptr;
    std::map<Control, FakeControl> controls;
    /// Every text the logic gave for where things stand, in order.
    QStringList standings;
    qint32 progressMax = 100;
    qint32 progress = 0;
    int progressMaximumSets = 0;
    MouseCursor cursor = MouseCursor::Standard;
    QList<qint32> statesSeen;
    bool shown = false;
    bool moved = false;
    QPoint position;
    // With this size and the single screen below, the window lies wholly on the screen for a left
    // edge from 0 to 488 and a top edge from 0 to 565.
    QSize size{536, 203};
    QList<QRect> screens{QRect(0, 0, 1024, 768)};
    QSet<QChar> heldKeys;
    bool quitMenuEnabled = true;
    int quitCalls = 0;
};

/// The views of the windows the main window opens. The update report, the about box and the uninstall
/// window are scripted stand-ins that record what they showed; every other window comes from its function when the test
/// sets one, and cannot be shown otherwise.
class FakeViewFactory : public ViewFactory {
public:
    std::unique_ptr<InstallerView> createInstallerView() override { return installer ? installer() : nullptr; }
    std::unique_ptr<ChangeLogWinView> createChangeLogView() override {
        auto view = std::make_unique<FakeChangeLogView>();
        // The text is copied when the modal run begins, so the logic must have set it by then. The
        // script captures the factory, which therefore has to outlive the views it hands out. It
        // closes nothing, and runModal simply returns.
        view->duringModal = [this](FakeChangeLogView& shownView) {
            changeLogsShown.append(shownView.text);
            programStateWhileChangeLogOpen = LumoraContext::current().programState;
        };
        return view;
    }
    std::unique_ptr<AboutWindowView> createAboutView() override {
        // Without a function from the test the about box has no script, so its modal run ends
        // immediately.
        return about ? about() : std::make_unique<FakeAboutView>();
    }
    std::unique_ptr<LumoraDistroSelectView> createDistroSelectView() override {
        return distroSelect ? distroSelect() : nullptr;
    }
    std::unique_ptr<DependentsView> createDependentsView() override { return dependents ? dependents() : nullptr; }
    std::unique_ptr<UninstallWindowView> createUninstallView() override {
        auto view = std::make_unique<FakeUninstallView>();
        // Runs once for each text: uninstallTexts grows over every uninstall window made here,
        // while the program state is overwritten and ends as the one seen at the last text.
        view->onText = [this](FakeUninstallView& shownView) {
            uninstallTexts.append(shownView.texts.last());
            programStateWhileUninstalling = LumoraContext::current().programState;
        };
        return view;
    }
    std::unique_ptr<ConfigWindowView> createConfigView() override { return config ? config() : nullptr; }
    std::unique_ptr<RestoreCleanWinView> createRestoreCleanView() override {
        return restoreClean ? restoreClean() : nullptr;
    }
    std::unique_ptr<RestoreReplaceWinView> createRestoreReplaceView() override {
        return restoreReplace ? restoreReplace() : nullptr;
    }
    std::unique_ptr<AddonManagerWinView> createAddonManagerView() override {
        return addonManager ? addonManager() : nullptr;
    }

    std::function<std::unique_ptr<InstallerView>()> installer;
    std::function<std::unique_ptr<AboutWindowView>()> about;
    std::function<std::unique_ptr<LumoraDistroSelectView>()> distroSelect;
    std::function<std::unique_ptr<DependentsView>()> dependents;
    std::function<std::unique_ptr<ConfigWindowView>()> config;
    std::function<std::unique_ptr<RestoreCleanWinView>()> restoreClean;
    std::function<std::unique_ptr<RestoreReplaceWinView>()> restoreReplace;
    std::function<std::unique_ptr<AddonManagerWinView>()> addonManager;
    QStringList changeLogsShown;
    // Stays -1 until a report is shown; 0 would be ambiguous, because that is the program state
    // with no window open.
    qint32 programStateWhileChangeLogOpen = -1;
    QStringList uninstallTexts;
    qint32 programStateWhileUninstalling = -1;
};
