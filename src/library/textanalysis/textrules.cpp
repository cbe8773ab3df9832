/*
 * Connects the settings object's text rules to this library's engines. One adapter object passes
 * the calls on, and LoadTextRules installs the machines before it has the rule files loaded.
 */
#include "library/textanalysis/textrules.h"

#include "core/routines.h"
#include "core/settings.h"
#include "library/librarymachines.h"
#include "library/textanalysis/phonetic.h"
#include "library/textanalysis/wordwrap.h"

namespace {

class TLibraryRuleMachines : public ITextRuleMachines {
 public:
  std::string ApplyReplaceRules(const TStringList& rules, const std::string& text) override {
    // Without the leading "::" the name would mean this method, which would call itself endlessly.
    return ::ApplyReplaceRules(rules, text);
  }
  std::string PhoneticSpelling(TPhoneticIndex& index, const std::string& word) override {
    return index.ReverseCode(index.GetCode(word));
  }
};

}  // namespace

void InstallTextRuleMachines() {
  // Static, because only its address is handed over.
  static TLibraryRuleMachines machines;
  SetTextRuleMachines(&machines);
  InstallSearchTermMachines();
}

void LoadTextRules(TTools& tools) {
  InstallLibraryMachines();
  tools.LoadRuleFiles();
}
