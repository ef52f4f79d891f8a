#pragma once

#include <QtGlobal>

/// Text colours that stay readable on their background: the contrast of two colours as the WCAG 2 formula
/// gives it (1 to 21), and the nearest colour of a wanted hue that reaches a contrast. Colours are
/// 0xAARRGGBB; alpha is ignored.
class ContrastColors {
public:
    /// The contrast that normal text needs (WCAG AA).
    static constexpr double textMinimum = 4.5;

    /// The relative luminance of the colour, 0 (black) to 1 (white).
    static double relativeLuminance(quint32 color);
    /// (lighter + 0.05) / (darker + 0.05), 1 for equal luminances, 21 for black on white.
    static double contrastRatio(quint32 a, quint32 b);
    /// The wanted colour when it reaches the minimum on the background; otherwise the wanted colour mixed
    /// towards black or white (whichever side has more room on this background) just far enough to reach
    /// it, so the hue still shows. Opaque.
    static quint32 readableOn(quint32 wanted, quint32 background, double minimum = textMinimum);
    /// True when the colour is closer to black than to white, as dark palettes' backgrounds are.
    static bool isDark(quint32 color) { return relativeLuminance(color) < 0.18; }
};
