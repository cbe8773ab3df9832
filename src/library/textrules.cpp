#include "library/textrules.h"

#include "core/uglobal.h"
#include "core/utools.h"
#include "library/phonetic.h"
#include "library/ustartup.h"
#include "library/wordwrap.h"

namespace {

class TLibraryRuleMachines : public ITextRuleMachines {
 public:
  std::string ApplyReplaceRules(const TStringList& rules, const std::string& text) override {
    return ::ApplyReplaceRules(rules, text);
  }
  std::string PhoneticSpelling(TPhoneticIndex& index, const std::string& word) override {
    return index.ReverseCode(index.GetCode(word));
  }
};

}  // namespace

void InstallTextRuleMachines() {
  static TLibraryRuleMachines machines;
  SetTextRuleMachines(&machines);
  InstallSearchTermMachines();
}

void LoadTextRules(TTools& tools) {
  InstallLibraryMachines();
  tools.LoadRuleFiles();
}
