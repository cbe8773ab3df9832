// The show actions of a window's controls.

#include "layout/showevents.h"

#include <QMenu>
#include <QObject>

#include "ui/checkbox.h"
#include "ui/combobox.h"
#include "layout/layoutpanes.h"
#include "ui/menuitem.h"
#include "ui/searchedit.h"

namespace {

void FireOwnShowEvent(QObject* object) {
  const TNotifyEvent* event = nullptr;
  if (auto* item = dynamic_cast<TQLMenuItem*>(object))
    event = &item->OnShow;
  else if (auto* edit = dynamic_cast<TSEdit*>(object))  // date fields too, once
    event = &edit->OnShow;
  else if (auto* check = dynamic_cast<TSCheckBox*>(object))
    event = &check->OnShow;
  else if (auto* combo = dynamic_cast<TQLComboBox*>(object))
    event = &combo->OnShow;
  else if (auto* words = dynamic_cast<ILayoutIndexWords*>(object))  // search box, key list
    event = &words->ShowEvent();
  else if (auto* label = dynamic_cast<TSLabel*>(object))
    event = &label->OnShow;
  if (event && *event) GuardedHandler(ControlName(object), [&] { (*event)(object); });
}

}  // namespace

void FireShowEventsOf(QObject* control) {
  FireOwnShowEvent(control);
  FireOnShowEvents(control);
  // A submenu belongs to its item but is no child of it.
  if (auto* item = dynamic_cast<TQLMenuItem*>(control); item && item->menu() && !item->menu()->parent())
    FireOnShowEvents(item->menu());
}

void FireOnShowEvents(QObject* component) {
  if (!component) return;
  // A show action may add or remove controls: walk a copy.
  const QObjectList children = component->children();
  for (QObject* child : children) FireShowEventsOf(child);
}
