/*
 * Takes the selection colours from the application's palette on each call, so a changed theme
 * shows at the next paint without anything being stored.
 */
#include "ui/SelectedBkgColor.h"

#include <QGuiApplication>
#include <QPalette>

#include "ui/ReadableColor.h"

namespace UsefulFunctions {

QColor SelectedBkgColor() {
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
}

QColor SelectedTextColor() {
    const QPalette palette = QGuiApplication::palette();
    return ReadableColor::on(palette.color(QPalette::Active, QPalette::HighlightedText), SelectedBkgColor());
}

} // namespace UsefulFunctions
