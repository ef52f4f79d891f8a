#pragma once

#include <array>

#include <QMainWindow>
#include <QPointer>

#include "windows/main/LumoraMainView.h"

class LinkLabel;
class LumraMenu;
class QLabel;
class QProgressBar;
class QPushButton;

/// The main window on screen: "Lumora Patcher", every control at its place.
class QtLumoraMainView : public QMainWindow, public LumoraMainView {
    Q_OBJECT
public:
    explicit QtLumoraMainView(QWidget* parent = nullptr);
    ~QtLumoraMainView() override;

    /// Installs the application's menu bar in the window.
    void setLumraMenu(LumraMenu* menu);

    QWidget* widgetFor(Control control) const;

    // LumoraMainView
    void attach(LumoraMain* logic) override { m_logic = logic; }
    void setControlVisible(Control control, bool visible) override;
    bool isControlVisible(Control control) const override;
    void setControlEnabled(Control control, bool enabled) override;
    bool isControlEnabled(Control control) const override;
    void setControlText(Control control, const QString& text) override;
    QString controlText(Control control) const override;
    void redraw(Control control) override;
    void setProgressMaximum(qint32 maximum) override;
    qint32 progressMaximum() const override { return m_progressMaximum; }
    void setProgressValue(qint32 value) override;
    qint32 progressValue() const override { return m_progressValue; }
    void setWindowCursor(MouseCursor cursor) override;
    MouseCursor windowCursor() const override;
    void showWindow() override;
    bool isWindowShown() const override { return isVisible(); }
    void moveWindow(qint32 left, qint32 top) override;
    QSize windowSize() const override;
    QList<QRect> screenGeometries() const override;
    bool isKeyHeld(QChar letter) const override;
    void setQuitMenuEnabled(bool enabled) override;
    void quitProgram() override;
    std::optional<quint32> selectedRowColor() const override;
    void setStandingText(const QString& text) override;

    // The controls, by their names.
    QProgressBar* LumoraProgress = nullptr;
    QLabel* ProgressText = nullptr;
    QLabel* status = nullptr;
    QPushButton* patch = nullptr;
    QPushButton* uninstalllumora = nullptr;
    QPushButton* Configure = nullptr;
    QPushButton* uploaddata = nullptr;
    QPushButton* quitButton = nullptr;
    QPushButton* addonmanager = nullptr;
    QPushButton* runtest = nullptr;
    QPushButton* runwow = nullptr;
    LinkLabel* urllink = nullptr;
    LinkLabel* StaticText2 = nullptr;
    LinkLabel* StaticText1 = nullptr;
    QLabel* autoruncancel = nullptr;
    QLabel* autorunkey = nullptr;
    QLabel* lumoraVersion = nullptr;
    /// Where things stand: the last check or update; shown while nothing is in progress.
    QLabel* standing = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Qt calls this for objects on which this window was installed as event filter; returning true
    // stops the event from reaching the watched object.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitTopRowFont();
    void fitButtonFont();
    /// Places every control for the content's width (the design's places at the design's width).
    void placeControls(int width);
    void keepDesignHeight();
    /// How much larger than designed the window's places are, for fonts that need more room.
    void zoomForFont();
    void showStanding();

    LumoraMain* m_logic = nullptr;
    LumraMenu* m_menu = nullptr;
    std::array<QWidget*, static_cast<size_t>(Control::lumoraVersion) + 1> m_controls{};
    double m_zoom = 1.0;
    qint32 m_progressMaximum = 100;
    qint32 m_progressValue = 0;
    /// The button that had the focus when a busy state disabled it.
    QPointer<QWidget> m_parkedFocus;
};
