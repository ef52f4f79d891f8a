/*
 * Finds a text colour that can be read on a given background, blending the wanted one towards
 * black or white where its contrast falls short. readableOn drives the rest: contrastRatio weighs
 * both colours by luminance, and mix makes the candidates. Nothing is kept between calls.
 */
#include "windows/addonmanager/ContrastColors.h"

#include <cmath>

namespace {

double channel(quint32 value) {
    const double c = static_cast<double>(value & 0xFFu) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The amount must stay within 0 to 1, or a channel could spill into its neighbour. Blending 0x00
// to 0xFF by 0.5 gives 127.5, rounded to 0x80.
quint32 mix(quint32 from, quint32 to, double amount) {
    quint32 result = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double a = static_cast<double>((from >> shift) & 0xFFu);
        const double b = static_cast<double>((to >> shift) & 0xFFu);
        result |= static_cast<quint32>(std::lround(a + (b - a) * amount)) << shift;
    }
    return result;
}

} // namespace

double ContrastColors::relativeLuminance(quint32 color) {
    return 0.2126 * channel(color >> 16) + 0.7152 * channel(color >> 8) + 0.0722 * channel(color);
}

double ContrastColors::contrastRatio(quint32 a, quint32 b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

quint32 ContrastColors::readableOn(quint32 wanted, quint32 background, double minimum) {
    const quint32 opaque = wanted | 0xFF000000u;
    if (contrastRatio(opaque, background) >= minimum)
        return opaque;
    // Black and white are the two ends; on any background one of them gives at least 4.58, so the mix
    // towards the better end reaches any minimum up to that.
    const quint32 end =
        contrastRatio(0xFF000000u, background) >= contrastRatio(0xFFFFFFFFu, background) ? 0xFF000000u : 0xFFFFFFFFu;
    // Step 64 would be the end colour itself, so the loop stops at 63 and the end is returned
    // untested, even for a minimum it cannot reach.
    constexpr int steps = 64;
    for (int step = 1; step < steps; ++step) {
        const quint32 candidate = mix(opaque, end, static_cast<double>(step) / steps);
        if (contrastRatio(candidate, background) >= minimum)
            return candidate;
    }
    return end;
}
