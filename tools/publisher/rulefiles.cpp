// Writers of the rule files the reader loads from the program folder.
#include <stdexcept>

#include "core/htmlchar.h"
#include "core/settings.h"
#include "library/bookfiles/collation.h"
#include "library/textanalysis/wordwrap.h"
#include "platform/text.h"
#include "publisher/writers.h"

using plat::AnsiLowerChar;
using plat::AnsiUpperChar;
using plat::Trim;

namespace publisher {

namespace {

// Does not return, so the checks that call it need no result to test.
void Reject(const std::string& what, const std::string& text) {
  throw std::invalid_argument(what + " cannot be written: \"" + text + "\"");
}

void CheckLine(const std::string& text) {
  // The length 3 is needed: built from the bare literal, the string would end before the NUL and
  // the NUL would go unchecked.
  if (text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) Reject("a line end or NUL", text);
}

// A key of an INI section: the reader trims it, skips ";" lines and takes "[...]" as a section.
void CheckIniKey(const std::string& key) {
  CheckLine(key);
  // An "=" would move the split between key and value, and outer blanks would be lost on reading,
  // so the key would come back changed.
  if (key.empty() || key.find('=') != std::string::npos || Trim(key) != key || key[0] == ';' ||
      (key.front() == '[' && key.back() == ']')) {
    Reject("the key", key);
  }
}

void CheckIniValue(const std::string& value) {
  CheckLine(value);
  if (Trim(value) != value) Reject("the value", value);
}

void Section(std::string& text, const std::string& name, const std::vector<std::string>& lines) {
  // No lines, no heading: a model without rules gives an empty text, which WriteRuleFiles takes as
  // no file to write.
  if (lines.empty()) return;
  if (name.find_first_of("[]") != std::string::npos) Reject("the section name", name);
  text += "[" + name + "]\r\n";
  for (const auto& line : lines) text += line + "\r\n";
  text += "\r\n";
}

}  // namespace

std::string FormatKeyEntities(const TRuleFilesModel& rules) {
  std::string text;
  for (const auto& [name, value] : rules.keyEntities) {
    CheckLine(name);
    CheckLine(value);
    if (name.empty() || name.find_first_of("=&;") != std::string::npos) Reject("the entity name", name);
    text += name + "=" + value + "\r\n";
  }
  return text;
}

std::string FormatPhoneticRules(const TRuleFilesModel& rules) {
  std::string text;
  for (const auto& [from, to] : rules.phonetic) {
    CheckLine(from);
    CheckLine(to);
    if (from.empty() || from.find('=') != std::string::npos) Reject("the phonetic rule", from);
    text += from + "=" + to + "\r\n";
  }
  return text;
}

std::string FormatWordWrapRules(const TRuleFilesModel& rules) {
  std::string text;
  for (const auto& line : rules.charWrap) {
    const size_t equals = line.find('=');
    // A line without "=" is checked whole as a key. Otherwise the first "=" splits it: in "a=b=c"
    // the key is "a" and the value "b=c".
    CheckIniKey(equals == std::string::npos ? line : line.substr(0, equals));
    if (equals != std::string::npos) CheckIniValue(line.substr(equals + 1));
  }
  Section(text, "CharWrap", rules.charWrap);
  std::vector<std::string> replace;
  for (const auto& [pattern, replacement] : rules.replace) {
    CheckIniKey(pattern);
    CheckIniValue(replacement);
    replace.push_back(pattern + "=" + replacement);
  }
  Section(text, "Replace", replace);
  // These lines are written whole, not as pairs, so only line ends and NUL are refused.
  for (const auto& line : rules.wrap) CheckLine(line);
  Section(text, "Wrap", rules.wrap);
  return text;
}

std::string FormatSynonyms(const TRuleFilesModel& rules) {
  std::vector<std::string> lines;
  for (const auto& [key, value] : rules.synonyms) {
    CheckIniKey(key);
    CheckIniValue(value);
    lines.push_back(key + "=" + value);
  }
  std::string text;
  Section(text, rules.synonymSection, lines);
  return text;
}

std::string FormatCharRanks() {
  std::string text;
  for (const std::string& line : BuiltInRankLines()) text += line + "\r\n";
  return text;
}

bool WriteRuleFiles(const TRuleFilesModel& rules, const std::string& nativeFolder, std::string* error) {
  std::string root = nativeFolder;
  if (!root.empty() && root.back() != '/') root += '/';
  // All four texts are made before the first file is written, so a rule that cannot be written
  // throws while the folder is still untouched.
  const std::pair<const char*, std::string> files[] = {
      {KeyEntityFileName, FormatKeyEntities(rules)},
      {PhoneticFileName, FormatPhoneticRules(rules)},
      {WordWrapFileName, FormatWordWrapRules(rules)},
      {SynonymFileName, FormatSynonyms(rules)},
  };
  for (const auto& [name, text] : files) {
    // An empty text is skipped, which leaves a file already there as it was. The first failed
    // write ends the loop, and files written before it stay.
    if (!text.empty() && !WriteBookFile(root + name, text, error)) return false;
  }
  return true;
}

std::vector<TRulePair> LetterKeyEntities() {
  std::vector<TRulePair> rules;
  for (const TEntityRow& row : EntityTable) {
    const unsigned char c = row.character;
    // Names compare without case, so &Ouml; and &ouml; are one rule: the small letter's.
    const bool letter = c == 0xDF || (AnsiUpperChar(c) != c && AnsiLowerChar(c) == c);
    if (letter) rules.push_back({row.name, std::string(1, static_cast<char>(c))});
  }
  return rules;
}

}  // namespace publisher
