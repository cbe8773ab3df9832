/*
 * Looks for a widget by climbing another widget's chain of parents.
 */
#include "core/gui/controls.h"

#include <QWidget>

bool IsControlOrParent(const QWidget* control, const QWidget* other) {
  if (!control) return false;
  for (const QWidget* w = other; w; w = w->parentWidget())
    if (w == control) return true;
  return false;
}
