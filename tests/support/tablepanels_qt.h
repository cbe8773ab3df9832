#pragma once
// The table panels a browser made for its page's tables.

#include <QWidget>

#include "browser/tablepanel.h"

namespace quilltest {

// The last table panel below the widget (the innermost or lowest table), or null.
inline TTablePanel* LastTablePanel(QWidget* under) {
  TTablePanel* panel = nullptr;
  for (QWidget* child : under->findChildren<QWidget*>())
    if (auto* found = dynamic_cast<TTablePanel*>(child)) panel = found;
  return panel;
}

}  // namespace quilltest
