#pragma once
// Phonetic codes: words that sound alike get the same code. The books' phonetic indexes
// (_Phon.idx, _RPhon.idx) hold the codes their publishing tool computed, so every rule here
// must give exactly those codes, or index entries become unreachable.
// Texts are Windows-1252 bytes.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/stringlist.h"

// The vowels of the coding rules (lower case only): aeiouäöüàáâãåæèéêëìíîïòóôõøùúû.
bool IsPhoneticVowel(unsigned char c);

// The rule table of KeyPhonetic.cfg: lines "from=to". Only a line with a non-empty part
// before its first "=" is a rule; the first line of a name wins (names ignore case).
class TStrMapper : public TObjectBase {
 public:
  explicit TStrMapper(std::string_view ruleText);

  // Case-insensitive exact name.
  bool Lookup(std::string_view name, std::string& value) const;
  // The name of the first rule, in sorted-name order, whose value equals the value exactly.
  bool ReverseLookup(std::string_view value, std::string& name) const;
  int Count() const { return names_.Count(); }
  // The longest name, so a prefix search need not try longer ones.
  size_t MaxNameLength() const { return maxNameLength_; }

 private:
  TStringList names_;                // sorted, duplicates ignored
  std::vector<std::string> values_;  // aligned with names_
  size_t maxNameLength_ = 0;
};

class TPhoneticIndex : public TObjectBase {
 public:
  // Empty index, no rules.
  TPhoneticIndex();
  ~TPhoneticIndex() override;

  // A text equal to the current one changes nothing; a blank text removes the table.
  void SetRules(const std::string& ruleText);
  const std::string& Rules() const { return ruleText_; }
  const TStrMapper* RuleTable() const { return ruleTable_.get(); }

  // In the slot order of the coder's description.
  virtual std::string BuiltInCode(const std::string& word);
  virtual std::string RuleCode(const std::string& word);
  // Into the word index under its code; nothing for an empty code.
  virtual void AddWord(const std::string& word);
  // The words under the word's code (or, when absent, under the code at the place it
  // would stand, the last one past the end) replace the list's content; a null list is
  // created. False when the index is empty or the code absent; an error clears the list.
  virtual bool FindSimilar(const std::string& word, std::unique_ptr<TStringList>& list);
  // The rule table's code, or the built-in one without a table or when the table fails.
  virtual std::string GetCode(const std::string& word);
  virtual bool IsVowel(unsigned char c);
  virtual std::string PostProcessCode(const std::string& rawCode);

  // Each code character spelled back by the first rule (sorted-name order) giving it;
  // "*", 254 and 255 stay, others without a rule are dropped. Empty without a table.
  std::string ReverseCode(const std::string& code) const;

  // Codes in the word index.
  int CodeCount() const { return codes_.Count(); }

 private:
  TStringList codes_;  // sorted, ignoring case; each line owns its sorted word list
  std::string ruleText_;
  std::unique_ptr<TStrMapper> ruleTable_;
};
