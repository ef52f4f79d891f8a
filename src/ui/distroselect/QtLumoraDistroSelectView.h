#pragma once

#include <QDialog>

#include "windows/distroselect/LumoraDistroSelectView.h"

class LumoraPreferences;
class QComboBox;
class QLabel;
class QPushButton;

/// The Qt window of the distribution chooser ("Untitled", 382 x 118). Escape and the window's close box
/// act as the Done button.
class QtLumoraDistroSelectView : public QDialog, public LumoraDistroSelectView {
    Q_OBJECT
public:
    explicit QtLumoraDistroSelectView(QWidget* parent = nullptr);

    void attach(LumoraDistroSelect* logic) override { m_logic = logic; }
    void addRow(const QString& text) override;
    void selectRow(int row) override;
    int selectedRow() const override;
    void runModal() override;
    void closeWindow() override;

    QLabel* StaticText1 = nullptr;
    QComboBox* LumoraDists = nullptr;
    QPushButton* Done = nullptr;

    /// Shows the chooser for the preferences modally.
    static void showChooser(LumoraPreferences& prefs, QWidget* parent = nullptr);
    /// Makes the distribution fetch of a first start show this chooser (for the program-wide preferences).
    static void installAsChooser();

protected:
    void reject() override;

private:
    LumoraDistroSelect* m_logic = nullptr;
};
