/*
 * Looks the colour up on every call, so a changed palette takes effect.
 */
#include "ui/SelectedBkgColor.h"

#include <QGuiApplication>
#include <QPalette>

namespace UsefulFunctions {

QColor SelectedBkgColor() {
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
}

} // namespace UsefulFunctions
