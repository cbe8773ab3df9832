#pragma once
// The layout's pane factory: the browsers, the split view, the note pane, the paging bars
// and the navigation panes. Each kind is made by one creator, so a pane's own class takes
// over from its stand-in in one place.

#include <cstdint>

#include "ui/layout/controlfactory.h"

class TBookSet;
class TTools;

class TPaneFactory : public ILayoutPaneFactory {
 public:
  // Neither is owned; the browsers read their documents and settings there.
  TPaneFactory(TBookSet* books, TTools* settings) : books_(books), settings_(settings) {}
  // Null for a code it does not make.
  QWidget* CreatePane(uint16_t code, QWidget* container, bool transparent) override;

 private:
  TBookSet* books_;
  TTools* settings_;
};
