#pragma once
// The parts of a layout that wait for the window's first paint: the contents of the page
// controls' hidden sheets and of the note and print windows, which that paint does not
// show. The build walk records them in place of building them; the main window builds them
// once it has painted, or at once when anything reaches into them before: a command, a
// look-up of one of their names, their sheet becoming the shown page.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "document/domnode.h"
#include "layout/layoutimages.h"
#include "layout/layoutloader.h"

struct TLayoutWaitingPart {
  // Children of an element of the layout tree the holder keeps.
  const std::vector<std::unique_ptr<tQLXDomNode>>* Nodes = nullptr;
  QPointer<QWidget> Container;
  // The window the part's controls take their colours from.
  QPointer<QWidget> Window;
  // The upper-case names its elements give.
  std::unordered_set<std::string> Names;
  // Some of its elements are named by the walk itself ("C" or "Node" and a number).
  bool Unnamed = false;
  // The pane-wiring steps (TPaneWiring) its panes, bars and labels belong to.
  unsigned Wiring = 0;
};

class TLayoutWaitingParts {
 public:
  TLayoutWaitingParts();
  ~TLayoutWaitingParts();

  bool Pending() const { return !parts_.empty(); }
  void Add(TLayoutWaitingPart part) { parts_.push_back(std::move(part)); }
  // Whether a waiting part gives that name (any case), or may, when the name is one the
  // walk makes up.
  bool Holds(const std::string& name) const;
  // Whether the control is the container of a waiting part.
  bool HoldsContainer(const QObject* container) const;
  // The pane-wiring steps that have something waiting.
  unsigned WaitingWiring() const;

  // The walk's load serves the parts built while it runs; afterwards the tree and a load of
  // the same layout are kept until the parts are built.
  void StartWalk(TLayoutLoad& load, int32_t& nameCounter);
  void EndWalk();
  void Keep(std::unique_ptr<tQLXDomNode> tree, const TLayoutLoad& load);
  // Null when the parts can no longer be built (their walk failed).
  TLayoutLoad* Load();
  // The walk's count of the names it makes up, which the parts' builds continue.
  int32_t& NameCounter() { return walkCounter_ ? *walkCounter_ : nameCounter_; }

  // The parts, in the walk's order, taken out for their build; while it runs the holder
  // reports itself busy.
  std::vector<TLayoutWaitingPart> Take() { return std::move(parts_); }
  bool Building() const { return building_; }
  void SetBuilding(bool value) { building_ = value; }
  // After the parts were built: the kept tree and load go.
  void ReleaseKept();
  // The layout is torn down: nothing waits any more.
  void Clear();

 private:
  std::vector<TLayoutWaitingPart> parts_;
  TLayoutLoad* walkLoad_ = nullptr;
  int32_t* walkCounter_ = nullptr;
  int32_t nameCounter_ = 0;
  bool building_ = false;
  std::unique_ptr<tQLXDomNode> tree_;
  std::unique_ptr<TLayoutLoadContext> context_;
  std::unique_ptr<TLayoutImageCache> images_;
  std::unique_ptr<TLayoutLoad> load_;
};
