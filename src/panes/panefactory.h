#pragma once
// The layout's pane factory: the browsers, the split view, the note pane, the paging bars
// and the navigation panes. Each kind is made by one creator, so a pane's own class takes
// over from its stand-in in one place.

#include <cstdint>

#include "ui/layout/controlfactory.h"

class IContentsOpener;
class TBookSet;
class TTools;

class TPaneFactory : public ILayoutPaneFactory {
 public:
  // None is owned; the browsers read their documents and settings there, and the contents
  // pane hands the pages it opens to the opener (nothing opens without one).
  TPaneFactory(TBookSet* books, TTools* settings, IContentsOpener* opener = nullptr)
      : books_(books), settings_(settings), opener_(opener) {}
  // Null for a code it does not make.
  QWidget* CreatePane(uint16_t code, QWidget* container, bool transparent) override;

 private:
  QWidget* CreateContentsPane(QWidget* container, bool transparent) const;

  TBookSet* books_;
  TTools* settings_;
  IContentsOpener* opener_;
};
