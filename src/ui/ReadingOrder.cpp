/*
 * Collects the visible controls that Tab stops at, sorts them by their place in the container and
 * chains them in that order.
 */
#include "ui/ReadingOrder.h"

#include <algorithm>

#include <QList>
#include <QRect>
#include <QWidget>

namespace ReadingOrder {

void apply(QWidget* container) {
    if (!container)
        return;
    QList<QWidget*> stops;
    for (QWidget* widget : container->findChildren<QWidget*>()) {
        // A widget with a focus proxy hands its focus on, so only the proxy counts as a stop.
        if ((widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy() && widget->isVisibleTo(container))
            stops.append(widget);
    }
    const auto place = [container](const QWidget* widget) {
        // Controls may have different parents, so their places are compared in the container's
        // coordinates.
        return QRect(widget->mapTo(container, QPoint()), widget->size());
    };
    std::stable_sort(stops.begin(), stops.end(), [&place](const QWidget* first, const QWidget* second) {
        const QRect a = place(first);
        const QRect b = place(second);
        // Tops 10 and 14 with heights 20 and 12 overlap (10 < 25 and 14 < 29), so the left edge
        // decides.
        const bool sameLine = a.top() < b.bottom() && b.top() < a.bottom();
        return sameLine ? a.left() < b.left() : a.top() < b.top();
    });
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops.at(i - 1), stops.at(i));
}

} // namespace ReadingOrder
