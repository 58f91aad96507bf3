/*
 * Hands wheel events to the nearest enclosing QAbstractScrollArea by sending a copy to its
 * viewport, position remapped into viewport coordinates, and copies the acceptance back to the
 * original event; with no such ancestor the base canvas handles the wheel.
 */
#include "ui/widgets/scrollable_figure_canvas.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QWheelEvent>

namespace skv::ui {

void ScrollableFigureCanvas::wheelEvent(QWheelEvent* event) {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    auto* area = qobject_cast<QAbstractScrollArea*>(w);
    if (!area) continue;
    // The same wheel event, its position taken in the scroll area's viewport.
    QWidget* viewport = area->viewport();
    const QPointF pos = viewport->mapFromGlobal(event->globalPosition());
    QWheelEvent copy(pos, event->globalPosition(), event->pixelDelta(), event->angleDelta(), event->buttons(),
                     event->modifiers(), event->phase(), event->inverted(), event->source());
    QCoreApplication::sendEvent(viewport, &copy);
    event->setAccepted(copy.isAccepted());
    return;
  }
  FigureCanvas::wheelEvent(event);
}

}  // namespace skv::ui
