/*
 * Defines the shared selection colour, black until other code sets it.
 */
#include "ui/UsefulFunctions.h"

namespace UsefulFunctions {

QColor gSelectedColor = QColor(0, 0, 0);

} // namespace UsefulFunctions
