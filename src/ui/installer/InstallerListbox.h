#pragma once

#include "ui/HoverListbox.h"

/// The installer's list: a HoverListbox whose rows are filled across their whole width (the indentation
/// included) with the colour its owner gives for the row (setRowColor), before the cells are drawn over it.
class InstallerListbox : public HoverListbox {
    Q_OBJECT
public:
    explicit InstallerListbox(QWidget* parent = nullptr);
};
