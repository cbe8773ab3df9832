/*
 * Applies two kinds of ini-file rules to text: a byte table that marks word separators, and
 * regular-expression replacements run through PCRE2. The table is one object for the whole
 * process; InitCharWrapTable resets it and LoadCharWrapTable turns further bytes into separators.
 * LoadReplaceRules fills a list with "pattern=replacement" lines, which ApplyReplaceRules runs in
 * order, each rule on the result of the one before. Compile supplies the patterns from a cache and
 * ReplaceAll does the matching; a rule that fails is logged and leaves the text as it was.
 */
#include "library/textanalysis/wordwrap.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <locale.h>

#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/logging.h"
#include "core/memini.h"
#include "platform/stringlist.h"
#include "platform/text.h"

using plat::AnsiLowerChar;
using plat::AnsiUpperChar;
using plat::ReplaceAll;
using plat::Trim;

namespace {

// --- Word-separator table ------------------------------------------------------------------

std::array<unsigned char, 256> DefaultTable() {
  // An entry holds the byte itself or a space for a separator. Entry 0 stays 0.
  std::array<unsigned char, 256> table{};
  for (int c = 1; c < 256; ++c) table[static_cast<size_t>(c)] = static_cast<unsigned char>(c);
  for (int c = 1; c <= 13; ++c) table[static_cast<size_t>(c)] = ' ';
  for (unsigned char c : std::string_view(" \"():;=?[]|")) table[c] = ' ';
  return table;
}

std::array<unsigned char, 256>& Table() {
  // Built at the first call, so code that runs during static initialization finds a filled table
  // too.
  static std::array<unsigned char, 256> table = DefaultTable();
  return table;
}

std::unique_ptr<TMemIniFile> LoadIni(const std::string& fileName, const std::string& text) {
  // A text that is not empty wins over the file name; with neither, the ini has no sections.
  if (text.empty()) return fileName.empty() ? std::make_unique<TMemIniFile>() : std::make_unique<TMemIniFile>(fileName);
  auto ini = std::make_unique<TMemIniFile>();
  ini->SetText(text);
  return ini;
}

// --- Replace rules ---------------------------------------------------------------------------

struct TCompiledPattern {
  pcre2_code* code = nullptr;
  uint32_t groups = 0;
  // pcre2_code_free accepts null, which is what a pattern that failed to compile holds.
  ~TCompiledPattern() { pcre2_code_free(code); }
};

std::string PcreMessage(int code) {
  PCRE2_UCHAR buffer[256];
  int length = pcre2_get_error_message(code, buffer, sizeof buffer);
  return length < 0 ? "error " + std::to_string(code) : std::string(reinterpret_cast<char*>(buffer));
}

// Character tables whose case rules are those of Windows-1252 (Ä and ä are one letter under
// "(?i)"), while \w, \d, \s and the POSIX classes stay ASCII. Built from the tables of the
// "C" locale, whatever locale the program runs in; null (PCRE2's own tables) should their
// layout ever differ from the one known here (lower-case table, then case-flip table).
const uint8_t* CaseTables() {
  static const uint8_t* tables = []() -> const uint8_t* {
    locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (!cLocale) return nullptr;
    // uselocale changes the calling thread only. The former locale must be back in place before
    // the "C" locale is freed.
    locale_t previous = uselocale(cLocale);
    const uint8_t* made = pcre2_maketables(nullptr);
    uselocale(previous);
    freelocale(cLocale);
    if (!made) return nullptr;
    auto* table = const_cast<uint8_t*>(made);
    // The layout is checked completely before the first byte is changed.
    for (int c = 0; c < 256; ++c) {
      const bool upper = c >= 'A' && c <= 'Z';
      const bool lower = c >= 'a' && c <= 'z';
      if (table[c] != (upper ? c + 32 : c) || table[256 + c] != (upper ? c + 32 : lower ? c - 32 : c)) {
        return nullptr;
      }
    }
    for (int c = 0; c < 256; ++c) {
      const unsigned char small = AnsiLowerChar(static_cast<unsigned char>(c));
      table[c] = small;
      // The second table holds the other case of a letter: Ä (0xC4) gives 0xE4 and ä gives 0xC4.
      table[256 + c] = small != c ? small : AnsiUpperChar(static_cast<unsigned char>(c));
    }
    return table;
  }();
  return tables;
}

pcre2_compile_context* CompileContext() {
  static pcre2_compile_context* context = [] {
    pcre2_compile_context* c = pcre2_compile_context_create(nullptr);
    // PCRE2 keeps the pointer and makes no copy, so the tables must outlive every pattern compiled
    // with them; they are never freed.
    if (c && CaseTables()) pcre2_set_character_tables(c, CaseTables());
    return c;
  }();
  return context;
}

// Patterns are compiled once. A pattern that fails is remembered as such, so its error is
// logged once and not on every search.
std::shared_ptr<const TCompiledPattern> Compile(const std::string& pattern) {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::shared_ptr<const TCompiledPattern>> cache;
  // Held during compiling as well, so two threads cannot compile the same pattern side by side.
  std::lock_guard lock(mutex);
  if (auto it = cache.find(pattern); it != cache.end()) return it->second;
  // Clearing drops only the cache's own references; a caller still matching keeps its pattern
  // through its shared_ptr. Remembered failures go too, so their errors can be logged again.
  if (cache.size() >= 1024) cache.clear();  // rule files are small; keep odd callers bounded

  auto compiled = std::make_shared<TCompiledPattern>();
  std::string error;
  if (pattern.empty()) {
    error = "empty expression";
  } else if (pattern.size() > kMaxReplacePattern) {
    error = "expression longer than " + std::to_string(kMaxReplacePattern) + " bytes";
  } else {
    // With the options below a dot also matches line breaks, and "$" matches only at the very end
    // of the text, not before a final line break.
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    // Bytes stay bytes whatever the pattern asks for: (*UTF) and (*UCP) are refused.
    compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_DOTALL | PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_UTF | PCRE2_NEVER_UCP, &errorCode,
                                   &errorOffset, CompileContext());
    if (!compiled->code) {
      error = PcreMessage(errorCode) + " at offset " + std::to_string(errorOffset);
    } else {
      pcre2_pattern_info(compiled->code, PCRE2_INFO_CAPTURECOUNT, &compiled->groups);
    }
  }
  if (!error.empty()) LogError("Replace rule " + pattern + ": " + error);
  std::shared_ptr<const TCompiledPattern> result = compiled;
  cache.emplace(pattern, result);
  // Never null: a failed pattern comes back as an object whose code is null, and that is what
  // callers must test.
  return result;
}

pcre2_match_context* MatchContext() {
  static pcre2_match_context* context = [] {
    pcre2_match_context* c = pcre2_match_context_create(nullptr);
    // A pattern that backtracks beyond these limits makes pcre2_match return an error, so the rule
    // is skipped instead of holding up the program.
    pcre2_set_match_limit(c, kReplaceMatchLimit);
    pcre2_set_depth_limit(c, kReplaceDepthLimit);
    pcre2_set_heap_limit(c, 16 * 1024);  // KiB
    return c;
  }();
  return context;
}

// The group a "$" of the replacement names, starting after the "$": "&", digits, or either
// in braces ("${}" is the whole match). -1 and pos unchanged when nothing valid follows.
long ParseGroupName(std::string_view replacement, size_t& pos) {
  size_t p = pos;
  const bool braced = p < replacement.size() && replacement[p] == '{';
  if (braced) ++p;
  long group = 0;
  if (p < replacement.size() && replacement[p] == '&') {
    ++p;
  } else {
    while (p < replacement.size() && replacement[p] >= '0' && replacement[p] <= '9') {
      // The cap prevents overflow. Further digits are read but not added, and the value stays far
      // above any group number PCRE2 allows, so it still names no group.
      if (group < 1000000) group = group * 10 + (replacement[p] - '0');
      ++p;
    }
  }
  if (braced) {
    if (p < replacement.size() && replacement[p] == '}') {
      ++p;
    } else {
      // An unclosed brace, as in "${12", takes back everything read, and the "$" is then copied as
      // plain text.
      p = pos;
    }
  }
  if (p == pos) return -1;
  pos = p;
  return group;
}

void Substitute(std::string_view replacement, const std::string& subject, const PCRE2_SIZE* ovector, uint32_t groups,
                std::string& out) {
  size_t pos = 0;
  while (pos < replacement.size()) {
    char ch = replacement[pos++];
    long group = ch == '$' ? ParseGroupName(replacement, pos) : -1;
    if (group >= 0) {
      // A group the pattern does not have, or one that took no part in the match, inserts nothing.
      if (group <= static_cast<long>(groups)) {
        PCRE2_SIZE start = ovector[2 * group];
        PCRE2_SIZE end = ovector[2 * group + 1];
        if (start != PCRE2_UNSET && end != PCRE2_UNSET && start <= end) out.append(subject, start, end - start);
      }
      continue;
    }
    // A backslash makes the next character plain, so "\$1" writes "$1". One at the very end stands
    // for itself.
    if (ch == '\\' && pos < replacement.size()) ch = replacement[pos++];
    out += ch;
  }
}

// Every match replaced, as the replace-all of the rules' dialect does it: an empty match
// moves the search on by one character. False with an error text when matching fails.
bool ReplaceAll(const TCompiledPattern& pattern, std::string_view replacement, const std::string& subject,
                std::string& out, std::string& error) {
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
      pcre2_match_data_create_from_pattern(pattern.code, nullptr), &pcre2_match_data_free);
  if (!data) {
    error = "out of memory";
    return false;
  }
  out.clear();
  size_t copied = 0;
  size_t offset = 0;
  // The end of the text is a valid offset too, since an empty match can lie there.
  while (offset <= subject.size()) {
    // The whole subject is passed with an offset, not the remainder, so lookbehind sees the text
    // before it and "^" does not match anew after each replacement.
    int rc = pcre2_match(pattern.code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), offset, 0,
                         data.get(), MatchContext());
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc < 0) {
      error = PcreMessage(rc);
      return false;
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    const size_t start = ovector[0];
    const size_t end = ovector[1];
    if (start < copied || end < start) {  // only \K tricks could do this
      error = "match outside the searched text";
      return false;
    }
    out.append(subject, copied, start - copied);
    Substitute(replacement, subject, ovector, pattern.groups, out);
    copied = end;
    // After an empty match only offset moves on; copied stays behind, so the next append brings
    // the skipped character over. With "x*" and "-", "ax" becomes "-a--".
    offset = end == start ? end + 1 : end;
    // Checked after each match, so a replacement that makes the text grow is stopped early.
    if (out.size() > kMaxReplaceText) {
      error = "result longer than " + std::to_string(kMaxReplaceText) + " bytes";
      return false;
    }
  }
  out.append(subject, copied, std::string::npos);
  if (out.size() > kMaxReplaceText) {
    error = "result longer than " + std::to_string(kMaxReplaceText) + " bytes";
    return false;
  }
  return true;
}

}  // namespace

// --- Word-separator table ------------------------------------------------------------------

const std::array<unsigned char, 256>& CharWrapTable() { return Table(); }

void InitCharWrapTable() { Table() = DefaultTable(); }

void LoadCharWrapTable(const std::string& fileName, const std::string& text) {
  TStringList lines;
  LoadIni(fileName, text)->ReadSectionValues("CharWrap", lines);
  // Bytes are only added as separators here, never taken back; a fresh start needs
  // InitCharWrapTable first.
  auto& table = Table();
  if (lines.Empty()) {
    // Without any lines, everything but ASCII letters, digits and "_" separates, including the
    // bytes of ä, ö, ü and ß.
    for (int c = 1; c < 256; ++c) {
      const bool wordChar = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
      if (!wordChar) table[static_cast<size_t>(c)] = ' ';
    }
    return;
  }
  for (const std::string& raw : lines) {
    std::string line = Trim(raw);
    std::string key = line;
    std::string flag = "1";
    if (size_t equals = line.find('='); equals != std::string::npos) {
      key = Trim(std::string_view(line).substr(0, equals));
      flag = Trim(std::string_view(line).substr(equals + 1));
    }
    // Only the first byte of the key counts. A line without "=" works like one with "=1"; any
    // other flag leaves the entry as it is, so "(=0" does not turn a separator back into a word
    // character.
    if (!key.empty() && flag == "1") table[static_cast<unsigned char>(key[0])] = ' ';
  }
}

// --- Replace rules ---------------------------------------------------------------------------

void LoadReplaceRules(TStringList* list, const std::string& fileName, const std::string& text) {
  if (!list) return;
  LoadIni(fileName, text)->ReadSectionValues("Replace", *list);
}

std::string ApplyReplaceRules(const TStringList& rules, const std::string& text) {
  if (Trim(text).empty() || rules.Empty()) return text;
  if (text.size() > kMaxReplaceText) {
    LogError("Replace rules not applied: the text has " + std::to_string(text.size()) + " bytes, more than " +
             std::to_string(kMaxReplaceText));
    return text;
  }
  std::string current = text;
  std::string next;
  for (const std::string& rule : rules) {
    // Split at the first "=": "a=b=c" replaces "a" with "b=c". A pattern that needs an equals sign
    // can write it as \x3D.
    const size_t equals = rule.find('=');
    if (equals == std::string::npos) continue;  // not a rule line
    const std::string pattern = rule.substr(0, equals);
    auto compiled = Compile(pattern);
    if (!compiled->code) continue;
    std::string error;
    if (ReplaceAll(*compiled, std::string_view(rule).substr(equals + 1), current, next, error)) {
      // Swapped only on success. A failed rule may leave half a result in next, which ReplaceAll
      // clears before it writes again.
      current.swap(next);
    } else {
      LogError("Replace rule " + pattern + " skipped: " + error);
    }
  }
  return current;
}
