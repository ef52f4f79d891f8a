#pragma once

#include <QSize>

class QWidget;

/// Window sizes kept within the screen a window opens on, so that a large scale factor or font never puts
/// its buttons below the screen's edge.
namespace ScreenFit {

/// The room on the window's screen (the primary one before it is shown) for a window with its frame.
QSize room(const QWidget* window);

/// Resizes the window to the wanted size, no larger than the room, and never below its minimum size.
void resizeWithin(QWidget* window, const QSize& wanted);

} // namespace ScreenFit
