#pragma once

#include <QPixmap>

/// The information symbol drawn in the Dep column of the addon lists: 18 by 18 pixels, drawn in code. It
/// needs a QGuiApplication.
namespace InfoPicture {

constexpr int size = 18;

/// The picture, made on first use and kept for the rest of the run.
const QPixmap& Info();

} // namespace InfoPicture
