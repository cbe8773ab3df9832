// The text rules of the settings object: key entities, word-wrap characters, replace rules
// and phonetic spelling.
#include <algorithm>

#include "core/logging.h"
#include "core/options.h"
#include "core/settings.h"

namespace {

// Separate from the search-term pointer of the same name, as both have internal linkage. Null
// until installed; not deleted here.
ITextRuleMachines* Machines = nullptr;

// Takes an unsigned char because a plain char may be signed, and 0xE4 would then be negative and
// match no case.
bool IsPhoneticLetter(unsigned char c) {
  switch (c) {
    case 0xC4:
    case 0xD6:
    case 0xDC:
    case 0xE4:
    case 0xF6:
    case 0xFC:
    case 0xDF:  // ÄÖÜäöüß
      return true;
    default: return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  }
}

}  // namespace

void SetTextRuleMachines(ITextRuleMachines* machines) { Machines = machines; }

// Copies the text and puts the listed value in place of each "&name;": with x=1, "a&x;b" becomes
// "a1b". Without a list the entities simply vanish.
std::string ExpandKeyEntitiesWith(const std::string& text, const TStringList* entities) {
  std::string result;
  std::string_view rest = text;
  for (size_t amp = rest.find('&'); amp != std::string_view::npos; amp = rest.find('&')) {
    result.append(rest.substr(0, amp));
    rest.remove_prefix(amp + 1);
    size_t semicolon = rest.find(';');
    // With no semicolon left, the ampersand is dropped and the text behind it is kept.
    if (semicolon == std::string_view::npos) continue;
    if (entities) result += entities->Values(rest.substr(0, semicolon));
    rest.remove_prefix(semicolon + 1);
  }
  result.append(rest);
  return result;
}

std::string TTools::ExpandKeyEntities(const std::string& text) const {
  return ExpandKeyEntitiesWith(text, FKeyEntities.get());
}

// Splits the option into single characters and entities. "-&shy;/" gives "-", "shy;" and "/": an
// entity is stored without its ampersand but with its semicolon. One that is never closed is not
// added.
void TTools::LoadWordWrapChars() {
  FWordWrapChars.Clear();
  const std::string option = FOptions.Values(Opt::WORDWRAP);
  bool inEntity = false;
  std::string entity;
  for (char c : option) {
    if (c == '&') {
      inEntity = true;
      entity.clear();
    } else if (inEntity) {
      entity += c;
      if (c == ';') {
        FWordWrapChars.Add(entity);
        inEntity = false;
      }
    } else {
      FWordWrapChars.Add(std::string(1, c));
    }
  }
}

std::string TTools::ApplyReplaceRules(const std::string& text) const {
  // Tested before the engine, so a missing engine is logged only when there are rules to apply.
  if (!FReplaceRules || FReplaceRules->Empty()) return text;
  if (!Machines) {
    LogError("Replace rules not applied: no rule engine installed");
    return text;
  }
  return Machines->ApplyReplaceRules(*FReplaceRules, text);
}

bool TTools::HasPhoneticIndex() const { return FPhoneticIndex != nullptr; }

// Respells each run of letters as a whole and copies digits, blanks and signs between the runs
// unchanged.
std::string TTools::PhoneticText(const std::string& text) const {
  if (!FPhoneticIndex || !FBookSet || !Machines) return text;
  std::string result;
  size_t i = 0;
  while (i < text.size()) {
    if (!IsPhoneticLetter(static_cast<unsigned char>(text[i]))) {
      result += text[i++];
      continue;
    }
    // text[i] is a letter here, so the run holds at least one character and the outer loop moves
    // on.
    size_t end = i;
    while (end < text.size() && IsPhoneticLetter(static_cast<unsigned char>(text[end]))) ++end;
    result += Machines->PhoneticSpelling(*FPhoneticIndex, text.substr(i, end - i));
    i = end;
  }
  return result;
}

std::string TTools::ReverseText(const std::string& text) { return std::string(text.rbegin(), text.rend()); }

// Turns each entity round first, so that reversing the whole text sets it right again: "a&amp;b"
// becomes "a;pma&b" and then "b&amp;a".
std::string TTools::ReverseKeepEntities(const std::string& text) {
  std::string result = text;
  for (size_t amp = result.find('&'); amp != std::string::npos; amp = result.find('&', amp)) {
    size_t semicolon = result.find(';', amp);
    size_t end = semicolon == std::string::npos ? result.size() : semicolon + 1;
    std::reverse(result.begin() + static_cast<std::ptrdiff_t>(amp), result.begin() + static_cast<std::ptrdiff_t>(end));
    // The ampersand now stands at the end of its entity; searching from there on keeps it from
    // being found again.
    amp = end;
  }
  return ReverseText(result);
}
