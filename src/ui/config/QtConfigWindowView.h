#pragma once

#include <array>

#include <QDialog>

#include "windows/config/ConfigWindowView.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

/// The configuration window on screen: "Lumora Configuration", the tab panel PrefsPanel with its five tabs
/// and the three buttons below it. The controls keep the order and grouping of the window's design, laid
/// out so that no caption is clipped under a larger font; the window is never smaller than 450 x 480.
class QtConfigWindowView : public QDialog, public ConfigWindowView {
    Q_OBJECT
public:
    explicit QtConfigWindowView(QWidget* parent = nullptr);
    ~QtConfigWindowView() override;

    QWidget* widgetFor(Control control) const;

    // ConfigWindowView
    void attach(ConfigWindow* logic) override { m_logic = logic; }
    void setChecked(Control control, bool checked) override;
    bool isChecked(Control control) const override;
    void setEnabled(Control control, bool enabled) override;
    bool isEnabled(Control control) const override;
    void setVisible(Control control, bool visible) override;
    void setText(Control control, const QString& text) override;
    QString text(Control control) const override;
    void setItems(Control control, const QStringList& items) override;
    QStringList items(Control control) const override;
    void setSelectedIndex(Control control, qint32 index) override;
    qint32 selectedIndex(Control control) const override;
    void showControl(Tab tab, Control control) override;
    void setWaitCursor(bool wait) override;
    void showModal() override;
    bool isWindowVisible() const override { return isVisible(); }
    void closeWindow() override;

    QTabWidget* PrefsPanel = nullptr;
    QPushButton* Cancel = nullptr;
    QPushButton* PushButton2 = nullptr;
    QPushButton* ok = nullptr;

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeLumoraTab();
    QWidget* makeLumora2Tab();
    QWidget* makeWoWTab();
    QWidget* makeLorekeepTab();
    QWidget* makeAdvancedTab();
    QCheckBox* checkBox(Control control, const char* name, const QString& caption, QWidget* parent);
    QRadioButton* radioButton(Control control, const char* name, const QString& caption, QWidget* parent);
    QPushButton* pushButton(Control control, const char* name, const QString& caption, QWidget* parent);
    /// Hands a button's click to the logic's action for it.
    void pressed(Control control);
    static QGroupBox* groupBox(const char* name, const QString& title, QWidget* parent);
    void put(Control control, QWidget* widget);

    ConfigWindow* m_logic = nullptr;
    std::array<QWidget*, static_cast<size_t>(Control::ok) + 1> m_controls{};
    bool m_waiting = false;
};
