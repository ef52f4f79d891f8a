#include "ui/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace ScreenFit {

namespace {

// What a desktop's title bar and borders take, before the window is shown and its frame is known.
constexpr int kFrameAllowance = 32;

} // namespace

QSize room(const QWidget* window) {
    const QWidget* anchor = window->parentWidget() ? window->parentWidget()->window() : window;
    const QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QSize available = screen->availableGeometry().size();
    return QSize(available.width() - kFrameAllowance / 4, available.height() - kFrameAllowance);
}

void resizeWithin(QWidget* window, const QSize& wanted) {
    const QSize fitted = wanted.boundedTo(room(window)).expandedTo(window->minimumSize());
    window->resize(fitted);
}

} // namespace ScreenFit
