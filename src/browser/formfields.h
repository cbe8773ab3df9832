#pragma once
// Qt widgets for the form fields of a page (INPUT), made on the pane the field lies in.

#include <functional>
#include <memory>

#include "browser/browser.h"
#include "renderer/formcontrols.h"

class TFormFields final : public IFormControlFactory {
 public:
  // The clicks of submit and reset buttons.
  TFormFields(std::function<void()> submit, std::function<void()> reset);
  std::unique_ptr<TFormControl> CreateFormControl(const TFormControlSetup& setup, const TLayoutOwner* owner) override;

 private:
  std::function<void()> submit_;
  std::function<void()> reset_;
};
