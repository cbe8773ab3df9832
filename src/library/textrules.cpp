/*
 * Connects the text-rule interfaces to the library's own code and fills the program's tools from
 * rule files in the program folder. LoadTextRules installs the machines first, then loads key
 * entities, word separators, replace rules and the phonetic index. Without phonetic rules the
 * index stays null.
 */
#include "library/textrules.h"

#include "core/uglobal.h"
#include "core/utools.h"
#include "library/hitmarking.h"
#include "library/phonetic.h"
#include "library/wordwrap.h"

namespace {

class TLibraryRuleMachines : public ITextRuleMachines {
 public:
  std::string ApplyReplaceRules(const TStringList& rules, const std::string& text) override {
    // The leading :: picks the free function; without it the method would call itself without end.
    return ::ApplyReplaceRules(rules, text);
  }
  std::string PhoneticSpelling(TPhoneticIndex& index, const std::string& word) override {
    return index.ReverseCode(index.GetCode(word));
  }
};

}  // namespace

void InstallTextRuleMachines() {
  // Static, so the address handed out below stays valid after this function returns.
  static TLibraryRuleMachines machines;
  SetTextRuleMachines(&machines);
  InstallSearchTermMachines();
}

void LoadTextRules(TTools& tools) {
  InstallTextRuleMachines();
  InstallHitMarking();
  const std::string& folder = tools.FProgramDir;

  tools.FKeyEntities = std::make_unique<TStringList>();
  tools.FKeyEntities->SetSorted(true);
  tools.FReplaceRules = std::make_unique<TStringList>();
  const std::string entities = LoadFileToString(folder + KeyEntityFileName);
  if (!entities.empty()) tools.FKeyEntities->SetText(entities);

  LoadCharWrapTable(folder + WordWrapFileName, "");
  LoadReplaceRules(tools.FReplaceRules.get(), folder + WordWrapFileName, "");

  tools.FPhoneticIndex.reset();
  const std::string phonetic = LoadFileToString(folder + PhoneticFileName);
  if (!phonetic.empty()) {
    auto* index = new TPhoneticIndex();
    tools.FPhoneticIndex = TakeOwnership(index);
    index->SetRules(phonetic);
  }
}
