#pragma once

#include <QColor>

namespace UsefulFunctions {

/// The background colour of selected rows: the highlight colour of the application's palette.
QColor SelectedBkgColor();

} // namespace UsefulFunctions
