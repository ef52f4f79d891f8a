#pragma once

#include <QBitmap>
#include <QIcon>
#include <QPixmap>

/// The program's shared pictures, made on first use and kept for the rest of the run. They need a
/// QGuiApplication.
namespace Pictures {

/// The 18-pixel information icon drawn in the installer's and the addon manager's lists.
const QPixmap& Info();
/// Its transparency mask: set where the icon is drawn.
const QBitmap& InfoMask();
/// The program's icon (the one installed beside the desktop entry), drawn at the usual sizes: every
/// window shows it.
const QIcon& AppIcon();

} // namespace Pictures
