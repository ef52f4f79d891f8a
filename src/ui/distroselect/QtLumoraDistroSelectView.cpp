#include "ui/distroselect/QtLumoraDistroSelectView.h"

#include <algorithm>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "windows/distroselect/LumoraDistroSelect.h"

QtLumoraDistroSelectView::QtLumoraDistroSelectView(QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Untitled"));

    StaticText1 = new QLabel(QStringLiteral("Please Select the Lumora Distribution you wish to use"), this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    // The design's places, wider and lower by what a larger font needs for the question.
    const int width = std::max(342, StaticText1->sizeHint().width());
    const int extra = width - 342;
    const int down = std::max(0, StaticText1->sizeHint().height() - 20);
    setFixedSize(382 + extra, 118 + down);
    StaticText1->setGeometry(20, 14, width, 20 + down);

    LumoraDists = new QComboBox(this);
    LumoraDists->setObjectName(QStringLiteral("LumoraDists"));
    LumoraDists->setAccessibleName(QStringLiteral("Lumora Distribution"));
    const int listHeight = std::max(20, LumoraDists->sizeHint().height());
    LumoraDists->setGeometry(20, 46 + down - (listHeight - 20) / 2, width, listHeight);

    Done = new QPushButton(QStringLiteral("Done"), this);
    Done->setObjectName(QStringLiteral("Done"));
    // This platform's controls are taller than 20 points: keep each centred on its row.
    const int buttonHeight = std::max(20, Done->sizeHint().height());
    Done->setGeometry(263 + extra, 78 + down - (buttonHeight - 20) / 2, 99, buttonHeight);
    Done->setAutoDefault(false);
    // The window's only button is its default too: Return presses it, as Escape does.
    Done->setDefault(true);
    connect(Done, &QPushButton::clicked, this, [this] {
        if (m_logic)
            m_logic->Done_Action();
        else
            QDialog::reject();
    });
}

void QtLumoraDistroSelectView::addRow(const QString& text) {
    LumoraDists->addItem(text);
    if (LumoraDists->count() == 1)
        LumoraDists->setCurrentIndex(-1); // adding the first row must not select it by itself
}

void QtLumoraDistroSelectView::selectRow(int row) {
    LumoraDists->setCurrentIndex(row);
}

int QtLumoraDistroSelectView::selectedRow() const {
    return LumoraDists->currentIndex();
}

void QtLumoraDistroSelectView::runModal() {
    exec();
}

void QtLumoraDistroSelectView::closeWindow() {
    done(QDialog::Accepted);
}

void QtLumoraDistroSelectView::reject() {
    // Escape and the close box press Done.
    if (m_logic)
        m_logic->Done_Action();
    else
        QDialog::reject();
}
