#include "ui/ReadableColor.h"

#include <algorithm>
#include <cmath>

namespace ReadableColor {

namespace {

double channel(double value) {
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& color) {
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

} // namespace

double contrast(const QColor& first, const QColor& second) {
    const double a = luminance(first);
    const double b = luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

bool isDark(const QColor& color) {
    // Where black and white text stand out equally.
    return luminance(color) < 0.179;
}

QColor on(const QColor& wanted, const QColor& background, double leastContrast) {
    if (!wanted.isValid() || !background.isValid() || contrast(wanted, background) >= leastContrast)
        return wanted;
    // A grey meant for a light background becomes its mirror on a dark one (black text turns white), so
    // that greys of different lightness stay as far apart as designed.
    const QColor hsl = wanted.toHsl();
    if (hsl.hslSaturation() < 30) {
        const QColor mirrored = QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), 255 - hsl.lightness(), hsl.alpha());
        if (contrast(mirrored, background) >= leastContrast)
            return mirrored.toRgb();
    }
    const bool lighten = isDark(background);
    QColor best = wanted;
    for (int step = 1; step <= 20; ++step) {
        const float lightness = hsl.lightnessF();
        const float share = static_cast<float>(step) / 20.0f;
        const float moved = lighten ? lightness + (1.0f - lightness) * share : lightness * (1.0f - share);
        best = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), std::clamp(moved, 0.0f, 1.0f), wanted.alphaF());
        if (contrast(best, background) >= leastContrast)
            break;
    }
    return best.toRgb();
}

} // namespace ReadableColor
