#pragma once

#include <QColor>

/// Colours chosen for a light window, made readable on whatever background the desktop's palette gives.
namespace ReadableColor {

/// The contrast ratio of two colours (1 for equal ones, 21 for black on white), from their luminance.
double contrast(const QColor& first, const QColor& second);

/// The wanted colour when it stands out enough from the background; otherwise a grey's mirror image in
/// lightness when that does, else the same hue made lighter (on a dark background) or darker (on a light
/// one) until it does, or as far as it goes.
QColor on(const QColor& wanted, const QColor& background, double leastContrast = 4.5);

/// Whether the colour is dark enough that light text goes on it.
bool isDark(const QColor& color);

} // namespace ReadableColor
