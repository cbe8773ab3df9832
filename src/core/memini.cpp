/*
 * Parses INI text into sections held in order, answers lookups from them and gives them back as
 * text. SetText hands each line to the section opened last; lookups find the section by name and
 * then use its index of folded keys. The typed readers and writers go through ReadString and
 * WriteString, so every value is stored as text. Changes stay in memory: nothing here writes the
 * file.
 */
#include "core/memini.h"

#include <unordered_map>
#include <utility>

#include "core/routines.h"
#include "platform/stringlist.h"
#include "platform/text.h"

using plat::AnsiLowerCase;
using plat::AnsiSameText;
using plat::Trim;

// The lines keep the order of the file, and the index beside them makes lookups quick. Positions
// are stored instead of pointers because the vector may move its lines as it grows. Appending
// keeps the index valid; removing a line needs Reindex.
struct TMemIniFile::Section {
  struct Line {
    bool isKey = false;
    std::string key;  // as written; only for keys
    std::string value;
    std::string text;  // a line without "=", as it stands
  };
  std::string name;
  std::vector<Line> lines;
  // Folded key -> index of its first line.
  std::unordered_map<std::string, size_t> first;

  void Reindex() {
    first.clear();
    // emplace leaves an existing entry alone, so with "a=1" at 0 and "A=2" at 1 the folded key
    // stays at 0.
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].isKey) first.emplace(AnsiLowerCase(lines[i].key), i);
  }
  const Line* Find(std::string_view ident) const {
    if (ident.empty()) return nullptr;
    auto it = first.find(AnsiLowerCase(ident));
    return it == first.end() ? nullptr : &lines[it->second];
  }
  void AddKey(std::string key, std::string value) {
    // Must come before the push: lines.size() is still the position the new line will get, and key
    // has not been moved from yet.
    first.emplace(AnsiLowerCase(key), lines.size());
    lines.push_back({true, std::move(key), std::move(value), {}});
  }
};

TMemIniFile::TMemIniFile() = default;

TMemIniFile::TMemIniFile(const std::string& fileName) : fileName_(fileName) {
  HBArray bytes = LoadFileToBytes(fileName);
  SetText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

TMemIniFile::~TMemIniFile() = default;

void TMemIniFile::Clear() { sections_.clear(); }

void TMemIniFile::SetText(std::string_view text) {
  Clear();
  // Lives outside the if because text points into it until the loop ends.
  std::string converted;
  if (text.starts_with("\xEF\xBB\xBF")) {
    converted = plat::Utf8ToCp1252(text.substr(3));
    text = converted;
  }
  Section* current = nullptr;
  size_t pos = 0;
  // The last line sets pos to size + 1, which ends the loop: for "a", end is 1 and pos becomes 2.
  while (pos <= text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string line = Trim(text.substr(pos, end - pos));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    pos = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      // The pointer stays good when later sections are added, since the vector owns each section
      // through its own allocation.
      current = &MakeSection(Trim(std::string_view(line).substr(1, line.size() - 2)));
      continue;
    }
    if (!current) continue;
    size_t equals = line.find('=');
    if (equals == std::string::npos) {
      current->lines.push_back({false, {}, {}, std::move(line)});
    } else {
      std::string_view view = line;
      // Only the first "=" splits: "a = b = c" gives key "a" and value "b = c".
      current->AddKey(Trim(view.substr(0, equals)), Trim(view.substr(equals + 1)));
    }
  }
}

const TMemIniFile::Section* TMemIniFile::FindSection(std::string_view section) const {
  for (const auto& s : sections_)
    if (AnsiSameText(s->name, section)) return s.get();
  return nullptr;
}

TMemIniFile::Section* TMemIniFile::FindSection(std::string_view section) {
  // Dropping const is allowed because this overload runs on a non-const object.
  return const_cast<Section*>(std::as_const(*this).FindSection(section));
}

TMemIniFile::Section& TMemIniFile::MakeSection(std::string_view section) {
  // Looking first keeps names unique regardless of case: "[A]" and a later "[a]" fill one section,
  // spelled "A".
  if (Section* found = FindSection(section)) return *found;
  sections_.push_back(std::make_unique<Section>());
  sections_.back()->name = std::string(section);
  return *sections_.back();
}

bool TMemIniFile::SectionExists(std::string_view section) const { return FindSection(section) != nullptr; }

bool TMemIniFile::ValueExists(std::string_view section, std::string_view ident) const {
  const Section* s = FindSection(section);
  return s && s->Find(ident);
}

std::string TMemIniFile::ReadString(std::string_view section, std::string_view ident,
                                    std::string_view defaultValue) const {
  const Section* s = FindSection(section);
  const Section::Line* line = s ? s->Find(ident) : nullptr;
  return std::string(line ? std::string_view(line->value) : defaultValue);
}

int32_t TMemIniFile::ReadInteger(std::string_view section, std::string_view ident, int32_t defaultValue) const {
  int32_t value = 0;
  return TryStrToInt(ReadString(section, ident, {}), value) ? value : defaultValue;
}

bool TMemIniFile::ReadBool(std::string_view section, std::string_view ident, bool defaultValue) const {
  // A stored "2" is true, while "yes" is no integer and gives the default.
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TMemIniFile::WriteString(std::string_view section, std::string_view ident, std::string_view value) {
  Section& s = MakeSection(section);
  if (const Section::Line* line = s.Find(ident)) {
    // Only the value changes, so the index needs no update.
    const_cast<Section::Line*>(line)->value = std::string(value);
    return;
  }
  s.AddKey(std::string(ident), std::string(value));
}

void TMemIniFile::WriteInteger(std::string_view section, std::string_view ident, int32_t value) {
  WriteString(section, ident, std::to_string(value));
}

void TMemIniFile::WriteBool(std::string_view section, std::string_view ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

void TMemIniFile::DeleteKey(std::string_view section, std::string_view ident) {
  Section* s = FindSection(section);
  if (!s) return;
  // Later duplicates must go too, or the next one would become the key's value.
  std::erase_if(s->lines, [&](const Section::Line& line) { return line.isKey && AnsiSameText(line.key, ident); });
  s->Reindex();
}

void TMemIniFile::ReadSections(TStringList& strings) const {
  strings.Clear();
  for (const auto& s : sections_) strings.Add(s->name);
}

void TMemIniFile::ReadSection(std::string_view section, TStringList& strings) const {
  strings.Clear();
  const Section* s = FindSection(section);
  if (!s) return;
  for (size_t i = 0; i < s->lines.size(); ++i) {
    const auto& line = s->lines[i];
    // Lists a key only at its indexed line: "a", "b", "A" gives "a", "b".
    if (line.isKey && s->first.at(AnsiLowerCase(line.key)) == i) strings.Add(line.key);
  }
}

void TMemIniFile::ReadSectionValues(std::string_view section, TStringList& strings) const {
  strings.Clear();
  const Section* s = FindSection(section);
  if (!s) return;
  for (const auto& line : s->lines) strings.Add(line.isKey ? line.key + "=" + line.value : line.text);
}

// Comments and lines before the first section were never stored, so they are missing here. A
// section A with k=v gives "[A]", "k=v" and an empty line.
std::string TMemIniFile::Text() const {
  std::string text;
  for (const auto& s : sections_) {
    text += "[" + s->name + "]\r\n";
    for (const auto& line : s->lines) text += (line.isKey ? line.key + "=" + line.value : line.text) + "\r\n";
    text += "\r\n";
  }
  return text;
}
