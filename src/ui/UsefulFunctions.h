#pragma once

#include <QColor>

/// Helpers shared by the windows' lists.
namespace UsefulFunctions {

/// Background colour of selected list rows; set from the system's selection colour at start-up.
extern QColor gSelectedColor;

} // namespace UsefulFunctions
