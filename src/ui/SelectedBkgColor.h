#pragma once

#include <QColor>

namespace UsefulFunctions {

/// The background colour of selected rows: the highlight colour of the application's palette.
QColor SelectedBkgColor();
/// The text on selected rows: the palette's highlighted text, made readable on SelectedBkgColor (a
/// theme's dark highlight with dark text would hide it).
QColor SelectedTextColor();

} // namespace UsefulFunctions
