#pragma once

#include <QDialog>

#include "windows/distroselect/LumoraDistroSelectView.h"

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

protected:
    void reject() override;

private:
    LumoraDistroSelect* m_logic = nullptr;
};
