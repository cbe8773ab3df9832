// The parts of a layout that wait for the first paint.

#include "layout/waitingparts.h"

#include "core/globals.h"
#include "core/settings.h"
#include "platform/text.h"

namespace {

// "C12", "Node7": the names the walk gives elements without one.
bool MadeUpName(const std::string& upper) {
  size_t digits = 0;
  if (upper.rfind("NODE", 0) == 0)
    digits = 4;
  else if (upper.rfind("C", 0) == 0)
    digits = 1;
  else
    return false;
  // A bare "C" or "NODE" has no number and is no made-up name.
  if (digits == upper.size()) return false;
  for (size_t i = digits; i < upper.size(); ++i)
    if (upper[i] < '0' || upper[i] > '9') return false;
  return true;
}

}  // namespace

TLayoutWaitingParts::TLayoutWaitingParts() = default;
TLayoutWaitingParts::~TLayoutWaitingParts() = default;

// The number a part's unnamed elements will get is not known before their build, so "C12" matches
// any part with Unnamed set. The answer may thus be true for a name that never appears.
bool TLayoutWaitingParts::Holds(const std::string& name) const {
  if (parts_.empty() || name.empty()) return false;
  const std::string upper = plat::AnsiUpperCase(name);
  const bool madeUp = MadeUpName(upper);
  for (const TLayoutWaitingPart& part : parts_)
    if (part.Names.count(upper) || (madeUp && part.Unnamed)) return true;
  return false;
}

bool TLayoutWaitingParts::HoldsContainer(const QObject* container) const {
  // A part's QPointer turns null when its container is destroyed; without this check a null
  // argument would match it.
  if (!container) return false;
  for (const TLayoutWaitingPart& part : parts_)
    if (part.Container == container) return true;
  return false;
}

unsigned TLayoutWaitingParts::WaitingWiring() const {
  unsigned steps = 0;
  for (const TLayoutWaitingPart& part : parts_) steps |= part.Wiring;
  return steps;
}

// Both are borrowed and must outlive the walk, up to EndWalk().
void TLayoutWaitingParts::StartWalk(TLayoutLoad& load, int32_t& nameCounter) {
  walkLoad_ = &load;
  walkCounter_ = &nameCounter;
}

void TLayoutWaitingParts::EndWalk() {
  // The count is saved before the pointer goes, so that later builds continue the numbering.
  if (walkCounter_) nameCounter_ = *walkCounter_;
  walkLoad_ = nullptr;
  walkCounter_ = nullptr;
}

void TLayoutWaitingParts::Keep(std::unique_ptr<tQLXDomNode> tree, const TLayoutLoad& load) {
  if (parts_.empty()) return;
  // The parts' Nodes point into this tree; moving the unique_ptr leaves the nodes where they are.
  tree_ = std::move(tree);
  context_ = std::make_unique<TLayoutLoadContext>(load.Context());
  // The halt belonged to the load that ran; a part's failures are logged.
  context_->Halt = nullptr;
  // The folder is copied into the lambda, which can outlive the walk's load.
  const std::string programDir = load.ProgramFolder();
  images_ = std::make_unique<TLayoutImageCache>(
      [programDir] { return LayoutImageDir.empty() ? programDir : LayoutImageDir; });
  load_ = std::make_unique<TLayoutLoad>(*context_, load.LayoutFileName(), *images_, nullptr);
}

TLayoutLoad* TLayoutWaitingParts::Load() {
  if (walkLoad_) return walkLoad_;
  return tree_ ? load_.get() : nullptr;
}

void TLayoutWaitingParts::ReleaseKept() {
  // Waiting parts still need the tree.
  if (!parts_.empty()) return;
  load_.reset();
  images_.reset();
  context_.reset();
  tree_.reset();
}

void TLayoutWaitingParts::Clear() {
  // This comes first, since ReleaseKept() does nothing while parts remain.
  parts_.clear();
  nameCounter_ = 0;
  ReleaseKept();
}
