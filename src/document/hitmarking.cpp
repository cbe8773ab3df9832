#include "document/hitmarking.h"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/busystrip.h"
#include "core/htmlchar.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/routines.h"
#include "core/settings.h"
#include "platform/stringlist.h"
#include "platform/text.h"

using plat::AnsiLowerCase;
using plat::AnsiLowerTable;
using plat::AnsiSameText;
using plat::AnsiUpperCase;
using plat::LowerChar;
using plat::ReplaceAll;
using plat::Trim;

namespace {

IQLXHitServices* Services = nullptr;

constexpr uint16_t kIndexFilter = 111;
constexpr uint16_t kIndexStart = 113;
constexpr uint16_t kIndexEnd = 114;
constexpr uint16_t kKeyword = 72;
constexpr uint16_t kImage = 69;
constexpr uint16_t kAttrId = 4106;
constexpr uint16_t kAttrLeader = 4152;
constexpr uint16_t kAttrSrc = 4161;
constexpr uint16_t kAttrIndex = 4175;
constexpr uint16_t kAttrFromId = 4198;

constexpr char kPhraseJoin = '\xFF';
constexpr char kSoftJoin = '\xFE';

const std::array<unsigned char, 256>& FallbackTable() {
  static const std::array<unsigned char, 256> table = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = static_cast<unsigned char>(c >= 1 && c <= 32 ? 32 : c);
    return t;
  }();
  return table;
}

const std::array<unsigned char, 256>& SeparatorTable() {
  return Services ? Services->SeparatorTable() : FallbackTable();
}

std::string Option(const char* name) { return GlobalTools ? GlobalTools->FOptions.Values(name) : std::string(); }

std::string ReplaceRules(const std::string& text) { return GlobalTools ? GlobalTools->ApplyReplaceRules(text) : text; }

int32_t IndexType(const std::string& name) { return Services ? Services->IndexType(name) : 0; }
bool IsWordIndex(const std::string& name) { return Services && Services->IsWordIndex(name); }

// The first occurrence from the position on, ASCII case ignored.
size_t FindNoCase(std::string_view text, std::string_view what, size_t from = 0) {
  if (what.empty()) return std::string_view::npos;
  const char lower = LowerChar(what[0]);
  const char first[2] = {lower, lower >= 'a' && lower <= 'z' ? static_cast<char>(lower - 32) : lower};
  const std::string_view firsts(first, 2);
  for (size_t i = text.find_first_of(firsts, from); i != std::string_view::npos && i + what.size() <= text.size();
       i = text.find_first_of(firsts, i + 1)) {
    size_t j = 1;
    while (j < what.size() && LowerChar(text[i + j]) == LowerChar(what[j])) ++j;
    if (j == what.size()) return i;
  }
  return std::string_view::npos;
}

// Every occurrence, ASCII case ignored, replaced by the given text.
void ReplaceAllNoCase(std::string& text, std::string_view what, const std::string& with) {
  if (what.empty() || text.size() < what.size()) return;
  size_t i = FindNoCase(text, what);
  if (i == std::string::npos) return;
  std::string out(text, 0, i);
  while (i < text.size()) {
    bool hit = i + what.size() <= text.size();
    for (size_t j = 0; hit && j < what.size(); ++j) hit = LowerChar(text[i + j]) == LowerChar(what[j]);
    if (hit) {
      out += with;
      i += what.size();
    } else {
      out += text[i++];
    }
  }
  text = std::move(out);
}

bool ContainsNoCase(const std::string& text, std::string_view what) {
  return FindNoCase(text, what) != std::string_view::npos;
}

// Each character outside entity references ("&" up to the next ";") put through the
// separator table; filter decides which characters are touched and what they become.
template <typename F>
std::string MapOutsideEntities(const std::string& text, F map) {
  std::string out(text);
  size_t i = 0;
  while (i < out.size()) {
    if (out[i] == '&') {
      const size_t end = out.find(';', i + 1);
      if (end != std::string::npos) {
        i = end + 1;
        continue;
      }
    }
    out[i] = map(static_cast<unsigned char>(out[i]));
    ++i;
  }
  return out;
}

// "&#" entries of the wrap names: numeric references that separate words.
std::vector<std::string> NumericWrapNames(const TStringList& names) {
  std::vector<std::string> result;
  for (int i = 0; i < names.Count(); ++i)
    if (names[i].starts_with("&#")) result.push_back(names[i]);
  return result;
}

// Entity encoding that leaves the placeholder byte as it is.
std::string EncodeKeeping(const std::string& text, char keep) {
  std::string out;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(keep, start);
    out +=
        EncodeEntities(std::string_view(text).substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    out += keep;
    start = at + 1;
  }
  return out;
}

std::string Phonetic(const std::string& text) { return GlobalTools ? GlobalTools->PhoneticText(text) : text; }
bool HasPhoneticIndex() { return GlobalTools && GlobalTools->HasPhoneticIndex(); }

// Words of the near check in their phonetic spelling.
std::string PhoneticWords(const std::string& text) {
  std::string cut = text;
  ReplaceAll(cut, " ", "\r ");
  std::string result;
  for (const std::string& line : TextLines(cut)) {
    if (line == " ") {
      result += ' ';
      continue;
    }
    result += ' ';
    result += EncodeEntities(Phonetic(DecodeEntities(Trim(line), true)));
  }
  return Trim(result);
}

// Words of the NST marking in their phonetic spelling; blanks and "&nbsp;" survive.
std::string PhoneticWordsNst(const std::string& text) {
  std::string cut = text;
  ReplaceAll(cut, " ", "\r \r");
  std::string result;
  for (std::string line : TextLines(cut)) {
    if (line == " ") {
      result += line;
      continue;
    }
    ReplaceAll(line, "&nbsp;", std::string(1, kSoftJoin));
    // The placeholder must not be encoded as the character it also is.
    std::string coded = EncodeKeeping(Phonetic(DecodeEntities(line, true)), kSoftJoin);
    ReplaceAll(coded, std::string(1, kSoftJoin), "&nbsp;");
    result += coded;
  }
  return result;
}

// The lines of the text with every blank cut out as a line of its own ("a b": "a", " ",
// "b"; line breaks of the text split too). Views into cut, which holds the cut text.
void WordsAndBlanks(const std::string& text, std::string& cut, std::vector<std::string_view>& parts) {
  cut.clear();
  cut.reserve(text.size() + text.size() / 2);
  for (char c : text)
    if (c == ' ')
      cut += "\r \r";
    else
      cut += c;
  parts.clear();
  const std::string_view all(cut);
  size_t start = 0;
  while (start < all.size()) {
    const size_t end = all.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      parts.push_back(all.substr(start));
      break;
    }
    parts.push_back(all.substr(start, end - start));
    start = end + 1;
    if (all[end] == '\r' && start < all.size() && all[start] == '\n') ++start;
  }
}

bool HasJoins(std::string_view w) {
  return std::any_of(w.begin(), w.end(), [](char c) { return c == kSoftJoin || c == kPhraseJoin; });
}

// A term line of the near check: a near pair or a phrase of two parts, or a plain term
// (A in lower case).
struct TNearTerm {
  enum TKind : uint8_t { kPlain, kPair, kPhrase } Kind = kPlain;
  std::string A, B;
};

// The text the near check collects from its first open mark on, and its words: the text
// with blanks as line breaks, split into lines. The check looks at it at every end mark, and
// a long run of marks that fail keeps all of it, so nothing is scanned twice: runs of blanks
// are collapsed once, word boundaries are kept as positions, and the search for a term's
// first word goes on from where it stopped the last time.
class TNearText {
 public:
  TNearText(size_t terms, bool phonetic) : found_(2 * terms), phonetic_(phonetic) {}

  void Clear() {
    buf_.clear();
    start_ = collapsed_ = scan_ = open_ = 0;
    lastBlank_ = std::string::npos;
    pendingCR_ = false;
    words_.clear();
    spelled_.clear();
    firstWord_ = 0;
    for (TFound& found : found_) found = TFound{};
  }

  void Append(std::string_view text) { buf_ += text; }

  // Collapses the runs of blanks appended since the last call and finds their words.
  void Settle() {
    size_t w = collapsed_;
    for (size_t r = collapsed_; r < buf_.size(); ++r) {
      if (buf_[r] == ' ' && w > start_ && buf_[w - 1] == ' ') continue;
      buf_[w++] = buf_[r];
    }
    buf_.resize(w);
    collapsed_ = w;
    // Words end at a blank, CR or LF; CR followed by a blank or LF is one break.
    for (size_t i = scan_; i < w; ++i) {
      const char c = buf_[i];
      if (pendingCR_) {
        pendingCR_ = false;
        if (c == ' ' || c == '\n') {
          if (c == ' ') lastBlank_ = i;
          open_ = i + 1;
          continue;
        }
      }
      if (c != ' ' && c != '\n' && c != '\r') continue;
      words_.push_back({open_, i});
      open_ = i + 1;
      if (c == ' ') lastBlank_ = i;
      pendingCR_ = c == '\r';
    }
    scan_ = w;
  }

  bool HasWords() const { return start_ < buf_.size(); }

  // The text begins with the lower-case term.
  bool BeginsWithLower(const std::string& lowerTerm) const {
    const std::string_view text = std::string_view(buf_).substr(start_);
    return lowerTerm.size() <= text.size() && AnsiLowerCase(text.substr(0, lowerTerm.size())) == lowerTerm;
  }

  // The index (from the first word of the text) of the first word that contains the part
  // (containing) or equals it ignoring case; -1 for none. slot: the part's own search state.
  int64_t FirstWord(size_t slot, const std::string& part, bool containing) {
    TFound& found = found_[slot];
    if (found.word < firstWord_) found = TFound{firstWord_, 0};
    const bool open = open_ < buf_.size();
    for (;;) {
      const size_t k = found.word;
      if (k > words_.size() || (k == words_.size() && !open)) return -1;
      const bool complete = k < words_.size();
      const size_t b = complete ? words_[k].first : open_;
      const size_t e = complete ? words_[k].second : buf_.size();
      bool hit;
      if (phonetic_) {
        const std::string spelled = complete ? Spelled(k) : PhoneticWords(buf_.substr(b, e - b));
        hit = containing ? spelled.find(part) != std::string::npos : AnsiSameText(spelled, part);
      } else if (containing) {
        const size_t from = std::max(found.from, b);
        hit = std::string_view(buf_).substr(from, e - from).find(part) != std::string_view::npos;
        if (!hit && !complete) found.from = e - b + 1 > part.size() ? e + 1 - part.size() : b;
      } else {
        hit = e - b == part.size() && AnsiSameText(std::string_view(buf_).substr(b, e - b), part);
      }
      if (hit) return static_cast<int64_t>(k - firstWord_);
      if (!complete) return -1;
      found = TFound{k + 1, 0};
    }
  }

  // The text loses everything up to and including its first blank.
  void CutAfterFirstBlank() {
    const size_t blank = buf_.find(' ', start_);
    if (blank == std::string::npos) {
      Clear();
      return;
    }
    CutAt(blank + 1);
  }

  // The text keeps only what follows its last blank.
  void CutAfterLastBlank() {
    if (lastBlank_ != std::string::npos && lastBlank_ >= start_) CutAt(lastBlank_ + 1);
  }

 private:
  struct TFound {
    size_t word = 0;  // index into words_ (words_.size(): the open word)
    size_t from = 0;  // open word: no occurrence starts before this position
  };

  void CutAt(size_t start) {
    start_ = start;
    while (firstWord_ < words_.size() && words_[firstWord_].first < start_) ++firstWord_;
    if (start_ > (size_t{1} << 16) && start_ > buf_.size() / 2) Compact();
  }

  // Drops the text before the start, so a long run of failing checks keeps no more memory
  // than the text it still looks at.
  void Compact() {
    const size_t shift = start_;
    buf_.erase(0, shift);
    words_.erase(words_.begin(), words_.begin() + static_cast<std::ptrdiff_t>(firstWord_));
    for (auto& word : words_) {
      word.first -= shift;
      word.second -= shift;
    }
    if (phonetic_)
      spelled_.erase(spelled_.begin(),
                     spelled_.begin() + static_cast<std::ptrdiff_t>(std::min(firstWord_, spelled_.size())));
    for (TFound& found : found_) {
      found.word = found.word >= firstWord_ ? found.word - firstWord_ : 0;
      found.from = found.from >= shift ? found.from - shift : 0;
    }
    firstWord_ = 0;
    start_ = 0;
    collapsed_ -= shift;
    scan_ -= shift;
    open_ -= shift;
    lastBlank_ = lastBlank_ != std::string::npos && lastBlank_ >= shift ? lastBlank_ - shift : std::string::npos;
  }

  // The phonetic spelling of a complete word, worked out once.
  const std::string& Spelled(size_t k) {
    while (spelled_.size() <= k) {
      const auto& word = words_[spelled_.size()];
      spelled_.push_back(PhoneticWords(buf_.substr(word.first, word.second - word.first)));
    }
    return spelled_[k];
  }

  std::string buf_;
  size_t start_ = 0;      // the text is buf_ from here on
  size_t collapsed_ = 0;  // runs of blanks before this are collapsed
  size_t scan_ = 0;       // words are known up to here
  size_t open_ = 0;       // start of the word after the last break
  size_t lastBlank_ = std::string::npos;
  bool pendingCR_ = false;  // buf_[scan_ - 1] is a CR that a blank or LF would join
  // Complete words: begin, end. A deque, as the text can hold hundreds of thousands of
  // words: it grows without moving them and drops the first ones cheaply.
  std::deque<std::pair<size_t, size_t>> words_;
  std::deque<std::string> spelled_;  // phonetic spellings of words_
  size_t firstWord_ = 0;             // the text's first word in words_
  std::vector<TFound> found_;
  bool phonetic_;
};

// The index regions open at a point of the NST walk. A start opens its (index, id) pair
// unless it is open already; an end closes the earliest open region of its id, whatever its
// index. Each step costs the same however many regions a document leaves open.
class TOpenRegions {
 public:
  void Open(std::string index, std::string id) {
    std::string key = std::to_string(index.size()) + ':' + index + id;
    if (!pairs_.insert(std::move(key)).second) return;
    ++perIndex_[index];
    byId_[std::move(id)].push_back(std::move(index));
  }
  void Close(const std::string& id) {
    auto found = byId_.find(id);
    if (found == byId_.end() || found->second.empty()) return;
    std::string index = std::move(found->second.front());
    found->second.pop_front();
    pairs_.erase(std::to_string(index.size()) + ':' + index + id);
    auto count = perIndex_.find(index);
    if (--count->second == 0) perIndex_.erase(count);
  }
  // index in lower case, as Open was given it
  bool AnyOf(std::string_view index) const { return perIndex_.find(std::string(index)) != perIndex_.end(); }

 private:
  std::unordered_set<std::string> pairs_;
  std::unordered_map<std::string, std::deque<std::string>> byId_;  // index names in opening order
  std::unordered_map<std::string, int32_t> perIndex_;
};

class TQLXHitMarker : public TQLXHitMarking {
 public:
  explicit TQLXHitMarker(TQLXParser& parser) : parser_(parser) {}

  void BeginRun(TQLXParser& parser, const std::string& terms, int32_t& hits) override;
  void ElementAdded(TQLXParser& parser, tQLXDomNode& element) override;
  bool MarksText(TQLXParser& parser) override;
  void MarkText(TQLXParser& parser, tQLXDomNode& text, int32_t& hits) override;
  void EndCodeRead(TQLXParser& parser, uint16_t endCode) override;
  bool MarksAfterReading() override {
    return parser_.Vocabulary == vocDocument && Services && Services->MarkAfterReading();
  }
  void FinishParse(TQLXParser& parser, tQLXDomNode& root, const TQLXParseRequest& request, int32_t& hits) override;

 private:
  struct TTerm {
    std::string lower;  // phrase: blanks between the words; word: without its wildcards
    std::string word;   // word: without its wildcards, case kept
    char first = 0;     // of lower
    bool phrase = false;
    bool leftFree = false;
    bool rightFree = false;
  };
  struct TNodeText {
    const std::string* x;
    const std::string& n;
    bool aligned;
    size_t walkI = 0, walkQ = 0;
    bool walkFailed = false;
  };

  TTerm PrepareTerm(std::string term) const;
  // N of the text into n_; false when replace rules rewrote it.
  bool NormalizeText(const std::string& x);
  bool MapStart(TNodeText& node, size_t p, size_t& h) const;
  size_t Match(const TTerm& term, TNodeText& node, size_t p, size_t& h) const;
  void StopMarking() {
    marking_ = false;
    terms_.clear();
  }
  void PollCancel() {
    if (marking_ && BusyCancelled()) StopMarking();
  }

  void NearCheck(tQLXDomNode& root, const TQLXParseRequest& request);
  void KeywordMarks(tQLXDomNode& root, const std::string& anchor, const std::string& image);
  void NstMarking(tQLXDomNode& root, const TQLXParseRequest& request, int32_t& hits);
  bool WordMatch(std::string_view w, std::string_view t) const;
  // The synonym file's expansions of a word (Synonyms must be set); cached per document.
  const std::vector<std::string>& SynonymLines(std::string_view w, bool phonetic);

  TQLXParser& parser_;
  bool marking_ = false;
  std::vector<TTerm> terms_;
  // Per character of the text: the terms (in list order) whose first character is its lower case.
  // Whether a term may start at a character c of the text: [1] where a word starts, [0]
  // inside a word (phrases and terms with a leading wildcard only). Inline and small: a
  // large allocation per document makes the allocator sweep the last document's nodes.
  // Index c + 256 at a word start.
  std::array<bool, 512> mayStart_{};
  // Second characters (lower case, low six bits) that the words starting with a first
  // character (low six bits) may have: most candidates fail there without a term walk.
  std::array<uint64_t, 64> second_{};
  const std::array<unsigned char, 256>* lower_ = &AnsiLowerTable();
  bool wordOnly_ = true;  // no term may start inside a word
  bool wholeWords_ = false;
  bool inFilter_ = false;
  bool register_ = false;
  std::string indexName_;
  bool outside_ = true;
  const std::array<unsigned char, 256>* table_ = nullptr;
  std::vector<std::string> numericWraps_;
  std::unordered_map<std::string, std::vector<std::string>> synonymCache_;
  std::string n_;  // reused: a document has thousands of text nodes
};

// --- Marking while reading ----------------------------------------------------------------

void TQLXHitMarker::BeginRun(TQLXParser& parser, const std::string& terms, int32_t&) {
  marking_ = false;
  terms_.clear();
  inFilter_ = false;
  register_ = false;
  indexName_.clear();
  outside_ = true;
  if (parser.Vocabulary != vocDocument || Trim(terms).empty()) return;
  marking_ = true;
  table_ = &SeparatorTable();
  numericWraps_ = NumericWrapNames(parser.WrapNames);
  wholeWords_ = Option(Opt::MARKWHOLEWORDS) == "1";
  const bool registerOption = Option(Opt::MARKREGISTERELEMENT) == "1";

  // Documents keep accented letters as entities; so must the terms.
  const bool asIs = terms.find('&') != std::string::npos;
  TStringList list;
  for (std::string line : TextLines(terms)) {
    if (!asIs) line = EncodeEntities(line);
    const size_t colon = line.find(':');
    if (colon != std::string::npos && colon > 0) {
      const std::string name = line.substr(0, colon);
      line.erase(0, colon + 1);
      if (registerOption && IndexType(name) != 3) {
        register_ = true;
        indexName_ = name;
        outside_ = true;
      }
    }
    list.Add(std::move(line));
  }

  const std::string marker = FuzzyTermMarker;
  bool fuzzy = false;
  for (int i = 0; i < list.Count() && !fuzzy; ++i) {
    const size_t eq = list[i].find('=');
    fuzzy =
        eq != std::string::npos && list[i].compare(0, eq, marker, 0, marker.size() - 1) == 0 && eq == marker.size() - 1;
  }
  if (wholeWords_ && list.Count() > 1 && fuzzy) {
    auto stars = [](std::string s) {
      s.erase(std::remove(s.begin(), s.end(), '*'), s.end());
      return s;
    };
    for (int i = 0; i < list.Count(); ++i) {
      std::string s = stars(list[i]);
      if (s.starts_with(marker)) s.erase(0, marker.size());
      list.SetString(i, s);
      for (int j = 0; j < list.Count();) {
        if (j != i && list[j].find(s) != std::string::npos && stars(list[j]) != s) {
          list.Delete(j);
          if (j < i) --i;
        } else {
          ++j;
        }
      }
    }
    for (int i = 0; i < list.Count();) {
      list.SetString(i, "*" + stars(list[i]) + "*");
      if (i > 0 && list[i] == list[i - 1])
        list.Delete(i);
      else
        ++i;
    }
    list.Sort();
    LogDebug("Mark on Page:" + list.Text());
  }
  if (GlobalTools) GlobalTools->ExpandSynonyms(&list);

  terms_.reserve(static_cast<size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) {
    TTerm term = PrepareTerm(list[i]);
    if (!term.lower.empty()) terms_.push_back(std::move(term));
  }
  if (terms_.empty()) marking_ = false;
  const auto& lower = AnsiLowerTable();
  mayStart_.fill(false);
  second_.fill(0);
  wordOnly_ = std::none_of(terms_.begin(), terms_.end(), [](const TTerm& t) { return t.phrase || t.leftFree; });
  for (TTerm& term : terms_) {
    term.first = term.lower[0];
    for (size_t c = 0; c < 256; ++c) {
      if (lower[c] != static_cast<unsigned char>(term.first)) continue;
      mayStart_[c + 256] = true;
      if (term.phrase || term.leftFree) mayStart_[c] = true;
    }
    uint64_t& seconds = second_[static_cast<unsigned char>(term.first) & 63];
    if (term.phrase || term.lower.size() < 2)
      seconds = ~uint64_t{0};
    else
      seconds |= uint64_t{1} << (static_cast<unsigned char>(term.lower[1]) & 63);
  }
}

TQLXHitMarker::TTerm TQLXHitMarker::PrepareTerm(std::string text) const {
  const std::string marker = FuzzyTermMarker;
  if (text.starts_with(marker)) text.erase(0, marker.size());
  text = ReplaceRules(text);
  const auto& table = *table_;
  text = MapOutsideEntities(text, [&](unsigned char c) {
    return !parser_.WildcardSet[c] && table[c] == 32 ? kPhraseJoin : static_cast<char>(c);
  });
  TTerm term;
  term.phrase = text.find(kPhraseJoin) != std::string::npos;
  std::replace(text.begin(), text.end(), kPhraseJoin, ' ');
  if (term.phrase) {
    term.lower = AnsiLowerCase(text);
    return term;
  }
  if (!text.empty() && parser_.WildcardSet[static_cast<unsigned char>(text.front())]) {
    term.leftFree = true;
    text.erase(0, 1);
  }
  if (!text.empty() && parser_.WildcardSet[static_cast<unsigned char>(text.back())]) {
    term.rightFree = true;
    text.pop_back();
  }
  term.word = text;
  term.lower = AnsiLowerCase(text);
  return term;
}

bool TQLXHitMarker::NormalizeText(const std::string& x) {
  const auto& table = *table_;
  std::string& n = n_;
  const size_t size = x.size();
  n.resize(size);
  // Map every byte, then put entity references back as they were: no branch per byte.
  {
    const unsigned char* from = reinterpret_cast<const unsigned char*>(x.data());
    char* to = n.data();
    for (size_t i = 0; i < size; ++i) to[i] = static_cast<char>(table[from[i]]);
  }
  bool shy = false, numeric = false;
  for (size_t i = x.find('&'); i != std::string::npos; i = x.find('&', i + 1)) {
    shy = shy || (i + 4 < size && x[i + 1] == 's' && x[i + 2] == 'h' && x[i + 3] == 'y' && x[i + 4] == ';');
    numeric = numeric || (i + 1 < size && x[i + 1] == '#');
    const size_t end = x.find(';', i + 1);
    if (end == std::string::npos) continue;  // no reference: the '&' stays mapped
    std::copy(x.begin() + static_cast<std::ptrdiff_t>(i), x.begin() + static_cast<std::ptrdiff_t>(end + 1),
              n.begin() + static_cast<std::ptrdiff_t>(i));
    i = end;
  }
  bool unchanged = true;
  if (GlobalTools && GlobalTools->FReplaceRules && !GlobalTools->FReplaceRules->Empty()) {
    std::string rewritten = ReplaceRules(n);
    unchanged = rewritten == n;
    n = std::move(rewritten);
  }
  if (!unchanged) {  // the rules may have written references of their own
    shy = n.find("&shy;") != std::string::npos;
    numeric = n.find("&#") != std::string::npos;
  }
  if (shy) ReplaceAllNoCase(n, "&shy;", std::string(5, ' '));
  if (numeric)
    for (const std::string& name : numericWraps_)
      if (ContainsNoCase(n, name)) ReplaceAllNoCase(n, name, std::string(name.size(), ' '));
  // Runs of blanks stay blanks: matching treats their placeholder as a blank again.
  return unchanged;
}

// Where N[p] stands in X. The walk only moves forward, so it goes on from the last call.
bool TQLXHitMarker::MapStart(TNodeText& node, size_t p, size_t& h) const {
  if (node.aligned) {
    h = p;
    return p < node.x->size();
  }
  const std::string& x = *node.x;
  const std::string& n = node.n;
  if (p + 1 < node.walkI) {  // an earlier start: walk afresh
    node.walkI = node.walkQ = 0;
    node.walkFailed = false;
  }
  while (!node.walkFailed && node.walkI <= p) {
    const size_t i = node.walkI;
    if (i >= x.size()) {
      node.walkFailed = true;
      break;
    }
    if (node.walkQ < x.size() && (x[node.walkQ] == n[i] || n[i] == ' ')) {
      ++node.walkQ;
    } else if (n[i] == ' ') {
      ++node.walkQ;
    } else {
      const size_t at = x.find(n[i], node.walkQ);
      if (at == std::string::npos) {
        node.walkFailed = true;
        break;
      }
      node.walkQ = at + 1;
    }
    ++node.walkI;
  }
  if (node.walkFailed || node.walkQ == 0) return false;
  h = node.walkQ - 1;
  return h < x.size();
}

// The hit length in X at position p of N (0 for none); h the hit start in X.
size_t TQLXHitMarker::Match(const TTerm& term, TNodeText& node, size_t p, size_t& h) const {
  const auto& lower = *lower_;
  auto low = [&](char c) { return static_cast<char>(lower[static_cast<unsigned char>(c)]); };
  const std::string& t = term.lower;
  if (term.phrase) {
    // A run of blanks in the text matches a blank of the term; every term character must
    // be matched, so a phrase cut off by the end of the text is no hit.
    std::string_view s = std::string_view(node.n).substr(p);
    if (s.empty() || low(s[0]) != t[0]) return 0;
    size_t i = 0, j = 0, k = 1;
    while (i < s.size() && j < t.size()) {
      while (i > 0 && s[i] == ' ' && i + 1 < s.size()) ++i, ++k;
      while (j > 0 && t[j] == ' ' && j + 1 < t.size()) ++j;
      if (low(s[i]) != t[j]) return 0;
      ++i, ++j, ++k;
    }
    if (j < t.size() || k - 1 < t.size()) return 0;
    h = p;
    return std::min(k - 1, node.x->size() > p ? node.x->size() - p : 0);
  }

  const std::string& n = node.n;
  const size_t len = t.size();
  if (p + len > n.size()) return 0;
  if (!term.leftFree && p > 0 && n[p - 1] != ' ') return 0;
  if (!term.rightFree && p + len < n.size() && n[p + len] != ' ') return 0;
  for (size_t i = 0; i < len; ++i)
    if (low(n[p + i]) != t[i]) return 0;
  if (!MapStart(node, p, h)) return 0;

  const std::string& x = *node.x;
  size_t k = 0;
  if (wholeWords_) {
    bool inRef = false;
    for (size_t i = p; i < n.size() && i < x.size(); ++i, ++k) {
      if (h + k < x.size() && x[h + k] != n[i] && n[i] != ' ')
        while (h + k < x.size() && x[h + k] != n[i]) ++k;
      if (n[i] == '&')
        inRef = true;
      else if (n[i] == ';')
        inRef = false;
      else if (!inRef && n[i] == ' ')
        break;
    }
  } else {
    for (char c : term.word) {
      if (h + k >= x.size()) break;
      const char lc = LowerChar(c);
      if (LowerChar(x[h + k]) == lc) {
        ++k;
        continue;
      }
      size_t at = h + k;
      while (at < x.size() && LowerChar(x[at]) != lc) ++at;
      if (at >= x.size()) break;
      k = at - h + 1;
    }
  }
  return std::min(k, x.size() - h);
}

void TQLXHitMarker::ElementAdded(TQLXParser&, tQLXDomNode& element) {
  PollCancel();
  if (element.Code == kIndexFilter) {
    inFilter_ = true;
  } else if (element.Code == kIndexStart && register_) {
    if (AnsiLowerCase(GetAttr(element.Attrs, kAttrIndex)) == AnsiLowerCase(indexName_)) outside_ = false;
  }
}

bool TQLXHitMarker::MarksText(TQLXParser&) {
  PollCancel();
  return marking_ && !inFilter_ && (!register_ || !outside_);
}

void TQLXHitMarker::EndCodeRead(TQLXParser&, uint16_t endCode) {
  if (endCode == kIndexFilter)
    inFilter_ = false;
  else if (endCode == kIndexEnd)
    outside_ = true;
}

void TQLXHitMarker::MarkText(TQLXParser& parser, tQLXDomNode& text, int32_t& hits) {
  tQLXDomNode* parent = text.Parent;
  std::string x = std::move(text.Text);  // the node gets its text back, or the piece before the first hit
  // Without rewriting, N is X with blanks for separators: positions need no mapping.
  bool aligned = NormalizeText(x);
  if (!aligned && n_.size() == x.size()) {
    aligned = true;
    for (size_t i = 0; aligned && i < x.size(); ++i) aligned = n_[i] == x[i] || n_[i] == ' ';
  }
  TNodeText node{&x, n_, aligned};

  auto append = [&](uint8_t kind, uint16_t code, std::string_view content) {
    tQLXDomNode* added = parent->AddChild(kind, code, content);
    added->SeqNo = parser.NextSeqNo();
    return added;
  };

  const auto& lowerTable = *lower_;
  const char* const ns = node.n.data();
  const size_t nsize = node.n.size();
  size_t pos = 0, cut = 0;
  bool emitted = false;
  while (pos < nsize && cut < x.size()) {
    // Only terms that begin with the character at pos can hit there, and a word that
    // needs a boundary only where a word starts.
    size_t blank = pos == 0 || ns[pos - 1] == ' ' ? 256 : 0;
    while (!mayStart_[blank + static_cast<unsigned char>(ns[pos])]) {
      blank = ns[pos] == ' ' ? 256 : 0;
      if (++pos == nsize) break;
    }
    if (pos == nsize) break;
    const unsigned char c = static_cast<unsigned char>(ns[pos]);
    const bool wordStart = blank != 0;
    size_t a = 0, h = 0;
    const char lc = static_cast<char>(lowerTable[c]);
    if (pos + 1 < nsize &&
        !(second_[static_cast<unsigned char>(lc) & 63] >> (lowerTable[static_cast<unsigned char>(ns[pos + 1])] & 63) &
          1)) {
      ++pos;
      continue;
    }
    for (const TTerm& term : terms_) {
      if (term.first != lc || (!wordStart && !term.phrase && !term.leftFree)) continue;
      a = Match(term, node, pos, h);
      if (a > 0 && h < cut) a = 0;  // would cut into a piece already emitted
      if (a > 0) break;
    }
    if (a == 0) {
      ++pos;
      continue;
    }
    ++hits;
    if (!emitted)
      text.Text.assign(x, cut, h - cut);
    else
      append(nkText, 0, std::string_view(x).substr(cut, h - cut));
    emitted = true;
    append(nkElement, QLXHitStartCode, {})->Attrs.push_back(TQLAttr{QLXAttrVisible, "YES"});
    append(nkText, 0, std::string_view(x).substr(h, a));
    append(nkElement, QLXHitEndCode, {});
    cut = h + a;
    pos += a;
  }
  if (!emitted)
    text.Text = std::move(x);
  else if (cut < x.size())
    append(nkText, 0, std::string_view(x).substr(cut));
  if (parser.FirstHitOnly && hits > 0) StopMarking();
}

// --- Passes over the finished tree ------------------------------------------------------------

void TQLXHitMarker::FinishParse(TQLXParser& parser, tQLXDomNode& root, const TQLXParseRequest& request, int32_t& hits) {
  if (parser.Vocabulary != vocDocument) return;
  table_ = &SeparatorTable();
  if (request.MarkAfterReading && !Trim(request.Terms).empty()) NstMarking(root, request, hits);
  if (request.NearCheck) NearCheck(root, request);
  const std::string image = Option(Opt::KEYHITMARK);
  if (!request.Anchor.empty() && !image.empty()) KeywordMarks(root, request.Anchor, image);
}

bool StartsVisible(const tQLXDomNode* mark) {
  return !mark->Attrs.empty() && mark->Attrs[0].Code == QLXAttrVisible && mark->Attrs[0].Value == "YES";
}

void TQLXHitMarker::NearCheck(tQLXDomNode& root, const TQLXParseRequest& request) {
  int32_t nearCount = GlobalTools ? ParseInt(Option(Opt::SEARCHNAHEWORDCOUNT)) : 0;
  if (nearCount == 0) nearCount = 1;

  const std::string& unsplit = request.Terms;
  const size_t question = unsplit.find('?');
  const bool asIs = question != std::string::npos && question < unsplit.find(';');
  std::vector<std::string> lines = TextLines(unsplit);
  if (!asIs)
    for (std::string& line : lines) line = EncodeEntities(line);

  std::vector<std::string> pairs;
  for (char c : parser_.Wildcards) pairs.push_back(std::string{kPhraseJoin, c, kPhraseJoin});
  auto nearPair = [&](const std::string& line) {
    for (const std::string& pair : pairs)
      if (line.find(pair) != std::string::npos) return true;
    return false;
  };

  // The term lines taken apart once.
  std::vector<TNearTerm> terms;
  for (const std::string& line : lines) {
    TNearTerm term;
    std::string l = line;
    if (nearPair(l)) {
      term.Kind = TNearTerm::kPair;
      for (const std::string& pair : pairs) ReplaceAll(l, pair, "\n");
    } else if (l.find(kPhraseJoin) != std::string::npos) {
      term.Kind = TNearTerm::kPhrase;
      std::replace(l.begin(), l.end(), kPhraseJoin, '\n');
    } else {
      term.Kind = TNearTerm::kPlain;
      term.A = AnsiLowerCase(l);
      terms.push_back(std::move(term));
      continue;
    }
    const std::vector<std::string> parts = TextLines(l);
    term.A = parts.empty() ? std::string() : parts[0];
    term.B = parts.size() > 1 ? parts[1] : std::string();
    if (term.Kind == TNearTerm::kPair) {
      if (size_t star = term.A.find('*'); star != std::string::npos) term.A.erase(star, 1);
      if (size_t star = term.B.find('*'); star != std::string::npos) term.B.erase(star, 1);
    }
    terms.push_back(std::move(term));
  }

  const bool phonetic = MarksAfterReading() && HasPhoneticIndex();
  const auto& table = *table_;
  const std::vector<std::string> numericWraps = NumericWrapNames(parser_.WrapNames);
  std::unordered_map<uint16_t, bool> wraps;  // by element code
  TNearText t(terms.size(), phonetic);

  tQLXDomNode* first = nullptr;
  tQLXDomNode* second = nullptr;
  auto hide = [](tQLXDomNode* mark) { mark->Attrs[0].Value = "NO"; };

  auto check = [&] {
    t.Settle();
    bool ok = false;
    for (size_t li = 0; li < terms.size() && t.HasWords(); ++li) {
      const TNearTerm& term = terms[li];
      if (term.Kind == TNearTerm::kPlain) {
        if (t.BeginsWithLower(term.A)) ok = true;
        continue;
      }
      const bool pair = term.Kind == TNearTerm::kPair;
      const int64_t ia = t.FirstWord(2 * li, term.A, pair);
      const int64_t ib = t.FirstWord(2 * li + 1, term.B, pair);
      if (ia >= 0 && ib > 0 && ia + (pair ? nearCount : 0) + 1 >= ib) {
        ok = true;
        first = second = nullptr;
        break;
      }
    }
    if (!ok) {
      hide(first);
      first = second;
      second = nullptr;
      t.CutAfterFirstBlank();
    } else {
      first = second;
      second = nullptr;
      t.CutAfterLastBlank();
    }
  };

  std::string clean;
  for (tQLXDomNode* node : root.Flatten()) {
    if (node->Kind == nkElement && node->Code == QLXHitStartCode) {
      if (first) {
        second = node;
      } else {
        t.Clear();
        first = node;
      }
    } else if (node->Kind == nkElement && node->Code == QLXHitEndCode) {
      if (first && second && StartsVisible(first) && StartsVisible(second)) check();
    } else if (node->Kind == nkElement && node != &root) {
      if (!first) continue;
      auto wrap = wraps.find(node->Code);
      if (wrap == wraps.end())
        wrap = wraps
                   .emplace(node->Code,
                            parser_.WrapNames.IndexOf(AnsiLowerCase(ElementNameOf(vocDocument, node->Code))) >= 0)
                   .first;
      if (wrap->second) t.Append(" ");
    } else if (node->Kind == nkText && first) {
      clean =
          MapOutsideEntities(AnsiLowerCase(node->Text), [&](unsigned char c) { return static_cast<char>(table[c]); });
      ReplaceAll(clean, "&nbsp;", " ");
      for (const std::string& name : numericWraps)
        if (ContainsNoCase(clean, name)) ReplaceAllNoCase(clean, name, "\r");
      t.Append(clean);
    }
  }
  if (first && StartsVisible(first)) {
    bool keep = false;
    for (const TNearTerm& term : terms)
      if (term.Kind == TNearTerm::kPlain && t.BeginsWithLower(term.A)) keep = true;
    if (!keep) hide(first);
  }
}

void TQLXHitMarker::KeywordMarks(tQLXDomNode& root, const std::string& anchor, const std::string& image) {
  std::string idText = AnsiLowerCase(anchor);
  std::replace(idText.begin(), idText.end(), '^', '\n');
  const std::vector<std::string> ids = TextLines(idText);
  auto known = [&](const std::string& value) {
    return std::find(ids.begin(), ids.end(), AnsiLowerCase(value)) != ids.end();
  };
  for (tQLXDomNode* node : root.Flatten()) {
    if (node->Kind != nkElement || node->Code != kKeyword || node->Attrs.empty()) continue;
    bool mark = false;
    for (const TQLAttr& attr : node->Attrs) {
      if (attr.Code == kAttrId) {
        mark = known(attr.Value);
        break;
      }
      if (attr.Code == kAttrFromId) {
        std::string values = attr.Value;
        std::replace(values.begin(), values.end(), '^', '\n');
        for (const std::string& value : TextLines(values)) mark = mark || known(value);
        break;
      }
    }
    if (!mark) continue;
    auto picture = std::make_unique<tQLXDomNode>();
    picture->Code = kImage;
    picture->Attrs.push_back(TQLAttr{kAttrSrc, image});
    node->AddChild(std::move(picture));
  }
}

bool TQLXHitMarker::WordMatch(std::string_view w, std::string_view t) const {
  if (!t.empty() && parser_.WildcardSet[static_cast<unsigned char>(t.front())]) t.remove_prefix(1);
  bool containing = false;
  if (!t.empty() && parser_.WildcardSet[static_cast<unsigned char>(t.back())]) {
    t.remove_suffix(1);
    containing = true;
  }
  if (t.empty()) return false;  // a lone wildcard would mark every word
  if (std::none_of(w.begin(), w.end(), [](char c) { return c == kSoftJoin || c == kPhraseJoin; }))
    return containing ? w.find(t) != std::string_view::npos : w.ends_with(t);
  std::string cleaned;
  if (w.find(kSoftJoin) != std::string_view::npos) {
    cleaned.assign(w);
    cleaned.erase(std::remove(cleaned.begin(), cleaned.end(), kSoftJoin), cleaned.end());
    w = cleaned;
  }
  size_t start = 0;
  while (start <= w.size()) {
    size_t end = w.find(kPhraseJoin, start);
    if (end == std::string_view::npos) end = w.size();
    const std::string_view piece = w.substr(start, end - start);
    if (containing ? piece.find(t) != std::string_view::npos : piece.ends_with(t)) return true;
    start = end + 1;
  }
  return false;
}

const std::vector<std::string>& TQLXHitMarker::SynonymLines(std::string_view w, bool phonetic) {
  const std::string key = AnsiLowerCase(w);
  auto found = synonymCache_.find(key);
  if (found == synonymCache_.end()) {
    std::vector<std::string> lines = TextLines(parser_.Synonyms->ExpandTerm(key));
    if (phonetic)
      for (std::string& line : lines) line = PhoneticWordsNst(line);
    found = synonymCache_.emplace(key, std::move(lines)).first;
  }
  return found->second;
}

void TQLXHitMarker::NstMarking(tQLXDomNode& root, const TQLXParseRequest& request, int32_t& hits) {
  synonymCache_.clear();
  std::string termText = request.ReadTerms;
  if (request.Terms.find('&') == std::string::npos) termText = EncodeEntities(termText);
  const bool registerOption = Option(Opt::MARKREGISTERELEMENT) == "1";
  std::vector<std::string> terms;
  for (std::string line : TextLines(AnsiLowerCase(termText))) {
    const size_t colon = line.find(':');
    // A word index holds every word of the text, not a region of it: its terms are marked
    // wherever they stand, as marking while reading does. Kept, its name would wait for an
    // INDEXSTART that no page writes for it, and a search of the shown page marked nothing.
    if (colon != std::string::npos && colon > 0 && (registerOption || IsWordIndex(line.substr(0, colon))))
      line.erase(0, colon + 1);
    terms.push_back(std::move(line));
  }
  const bool phonetic = HasPhoneticIndex();
  const auto& table = *table_;
  const std::vector<std::string> numericWraps = NumericWrapNames(parser_.WrapNames);

  bool allowed = true;
  TOpenRegions regions;
  struct TNstTerm {
    std::string_view t;
    std::string_view core;  // without its wildcards
    bool containing;        // a trailing wildcard
  };
  std::vector<TNstTerm> nodeTerms;
  std::string wordText, pwordText, lowerWordText, lowerPwordText;
  std::vector<std::string_view> words, pwords, lowerWords, lowerPwords;
  // Inserting each piece into the parent's children at once would move the siblings after
  // it every time: a paragraph of many lines grew with the square of its length.
  std::unordered_map<const tQLXDomNode*, std::vector<std::unique_ptr<tQLXDomNode>>> following;
  std::unordered_set<const tQLXDomNode*> placed;
  std::vector<tQLXDomNode*> parents;
  for (tQLXDomNode* node : root.Flatten()) {
    if (node->Kind == nkElement) {
      if (node->Code == kIndexFilter) {
        allowed = GetAttr(node->Attrs, kAttrLeader) != "on";
      } else if (node->Code == kIndexStart) {
        regions.Open(AnsiLowerCase(GetAttr(node->Attrs, kAttrIndex)), AnsiUpperCase(GetAttr(node->Attrs, kAttrId)));
      } else if (node->Code == kIndexEnd) {
        regions.Close(AnsiUpperCase(GetAttr(node->Attrs, kAttrFromId)));
      }
      continue;
    }
    if (!allowed || Trim(node->Text).empty()) continue;

    std::string p = MapOutsideEntities(
        node->Text, [&](unsigned char c) { return c != ' ' && table[c] == 32 ? kPhraseJoin : static_cast<char>(c); });
    // The words as written, their separators cut as in P: sound codes drop the cut, and
    // "Seite." at the end of a sentence was no word "seite".
    const std::string separated = AnsiLowerCase(p);
    p = ReplaceRules(p);
    if (phonetic) p = PhoneticWordsNst(p);
    ReplaceAllNoCase(p, "&shy;", std::string(5, kSoftJoin));
    for (const std::string& name : numericWraps)
      if (ContainsNoCase(p, name)) ReplaceAllNoCase(p, name, std::string(name.size(), kPhraseJoin));

    WordsAndBlanks(node->Text, wordText, words);
    WordsAndBlanks(p, pwordText, pwords);
    // The terms come in lower case; compared with the words as written, a capitalised word
    // (every noun, every first word of a sentence) was never marked.
    WordsAndBlanks(separated, lowerWordText, lowerWords);
    WordsAndBlanks(AnsiLowerCase(p), lowerPwordText, lowerPwords);
    tQLXDomNode* parent = node->Parent;
    node->Text.clear();
    tQLXDomNode* pending = node;
    bool firstPiece = true;
    // The pieces that follow the node; they join the parent's children after the walk.
    std::vector<std::unique_ptr<tQLXDomNode>>* pieces = nullptr;
    auto insert = [&](uint8_t kind, uint16_t code, std::string_view content) {
      auto added = std::make_unique<tQLXDomNode>(parent);
      added->Kind = kind;
      added->Code = code;
      added->Text = std::string(content);
      tQLXDomNode* raw = added.get();
      if (!pieces) {
        pieces = &following[node];
        if (placed.insert(parent).second) parents.push_back(parent);
      }
      pieces->push_back(std::move(added));
      return raw;
    };

    // The terms that apply here (their regions are the same for every word of the node).
    nodeTerms.clear();
    for (const std::string& l : terms) {
      std::string_view t;
      const size_t colon = l.find(':');
      if (colon == std::string::npos) {
        t = l;
      } else {
        const std::string_view name = std::string_view(l).substr(0, colon);
        if (regions.AnyOf(name)) t = std::string_view(l).substr(colon + 1);  // the terms are in lower case
      }
      if (t.empty()) continue;
      TNstTerm term{t, t, false};
      if (!term.core.empty() && parser_.WildcardSet[static_cast<unsigned char>(term.core.front())])
        term.core.remove_prefix(1);
      if (!term.core.empty() && parser_.WildcardSet[static_cast<unsigned char>(term.core.back())]) {
        term.core.remove_suffix(1);
        term.containing = true;
      }
      if (!term.core.empty()) nodeTerms.push_back(term);  // a lone wildcard marks nothing
    }

    const size_t count = std::min(words.size(), pwords.size());
    for (size_t i = 0; i < count; ++i) {
      bool hit = false, synonym = false;
      std::string matched;
      if (!(words[i] == " " && pwords[i] == " ")) {
        const std::vector<std::string>* pSynonyms = nullptr;
        const std::vector<std::string>* wSynonyms = nullptr;
        bool looked = false;
        // Replace rules and sound codes may part P into more words than the text holds: past
        // the text's own, a word of P is compared alone.
        const std::string_view lowerWord = i < lowerWords.size() ? lowerWords[i] : std::string_view();
        const bool pPlain = !HasJoins(lowerPwords[i]), wPlain = !HasJoins(lowerWord);
        auto direct = [&](std::string_view w, bool plain, const TNstTerm& term) {
          if (!plain) return WordMatch(w, term.t);
          return term.containing ? w.find(term.core) != std::string_view::npos : w.ends_with(term.core);
        };
        for (const TNstTerm& term : nodeTerms) {
          const std::string_view t = term.t;
          if (direct(lowerPwords[i], pPlain, term) || direct(lowerWord, wPlain, term)) {
            hit = true;
          } else if (parser_.Synonyms) {
            if (!looked) {  // one look-up per word, not one per term
              pSynonyms = &SynonymLines(lowerPwords[i], phonetic);
              wSynonyms = &SynonymLines(lowerWord, phonetic);
              looked = true;
            }
            auto any = [&](const std::vector<std::string>& lines) {
              return std::any_of(lines.begin(), lines.end(),
                                 [&](const std::string& line) { return WordMatch(line, t); });
            };
            hit = synonym = any(*pSynonyms) || any(*wSynonyms);
          }
          if (hit) {
            matched.assign(t);
            break;
          }
        }
      }
      if (!hit) {
        firstPiece = false;
        if (!pending) pending = insert(nkText, 0, {});
        pending->Text += words[i];
        continue;
      }
      ++hits;
      if (LogDebugEnabled)
        LogDebug("for key \"" + matched + "\" find check \"" + std::string(pwords[i]) + "\" word \"" +
                 std::string(words[i]) + "\"");
      TQLAttrs attrs{TQLAttr{QLXAttrVisible, "YES"}};
      if (synonym) attrs.push_back(TQLAttr{QLXAttrSynonym, "YES"});
      if (firstPiece || !parent) {
        node->Kind = nkElement;
        node->Code = QLXHitStartCode;
        node->Attrs = std::move(attrs);
        node->Text.clear();
        firstPiece = false;
      } else {
        insert(nkElement, QLXHitStartCode, {})->Attrs = std::move(attrs);
      }
      if (!parent) break;  // a root text node has nowhere to put its pieces
      insert(nkText, 0, words[i]);
      insert(nkElement, QLXHitEndCode, {});
      pending = nullptr;
    }
  }

  for (tQLXDomNode* parent : parents) {
    std::vector<std::unique_ptr<tQLXDomNode>> children;
    children.reserve(parent->Children.size());
    for (std::unique_ptr<tQLXDomNode>& child : parent->Children) {
      auto pieces = following.find(child.get());
      children.push_back(std::move(child));
      if (pieces == following.end()) continue;
      for (std::unique_ptr<tQLXDomNode>& piece : pieces->second) children.push_back(std::move(piece));
    }
    parent->Children = std::move(children);
  }
}

}  // namespace

void SetQLXHitServices(IQLXHitServices* services) { Services = services; }

std::unique_ptr<TQLXHitMarking> NewQLXHitMarker(TQLXParser& parser) { return std::make_unique<TQLXHitMarker>(parser); }

void InstallQLXHitMarking() { SetQLXHitMarkingFactory(NewQLXHitMarker); }
