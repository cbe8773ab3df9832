#pragma once
// Qt widgets for the form fields of a page (INPUT), made on the pane the field lies in.

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "browser/browser.h"
#include "renderer/formcontrols.h"

// The TAB order of the fields of one container: each field made goes last, one with a
// TABINDEX moves to that place among the fields made before it (behind the last when the
// number is larger). Worked out for all the fields a layout made at once, in n log n.
class TTabStops {
 public:
  // A field made; order < 0: none given.
  void Add(QWidget* field, int order);
  bool Pending() const { return !pending_.empty(); }
  bool Ordered() const { return ordered_; }
  // The fields still there in their order; the pending ones take their places.
  std::vector<QWidget*> Settle();

 private:
  std::vector<QPointer<QWidget>> settled_;
  std::vector<std::pair<QPointer<QWidget>, int>> pending_;
  size_t live_ = 0;       // settled fields at the last count
  bool ordered_ = false;  // a field had a TABINDEX: the container's chain is set
};

class TFormFields final : public IFormControlFactory {
 public:
  // The clicks of submit and reset buttons.
  TFormFields(std::function<void()> submit, std::function<void()> reset);
  std::unique_ptr<TFormControl> CreateFormControl(const TFormControlSetup& setup, const TLayoutOwner* owner) override;
  // Chains the fields made since the last time in their TAB order (done by itself once the
  // event loop turns).
  void ApplyTabOrders();

 private:
  void PlaceInTabOrder(QWidget* field, int order);

  std::function<void()> submit_;
  std::function<void()> reset_;
  std::map<QWidget*, std::pair<QPointer<QWidget>, TTabStops>> tabStops_;  // by container
  bool applyPosted_ = false;
  QObject posts_;  // the target of the posted apply: gone with the factory
};
