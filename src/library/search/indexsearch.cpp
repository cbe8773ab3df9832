#include "library/search/indexsearch.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstring>
#include <limits>
#include <optional>

#include "core/busystrip.h"
#include "core/htmlchar.h"
#include "core/logging.h"
#include "core/memini.h"
#include "core/routines.h"
#include "core/settings.h"
#include "library/bookfiles/collation.h"
#include "platform/files.h"
#include "platform/filestream.h"
#include "platform/paths.h"
#include "platform/stringlist.h"
#include "platform/text.h"

using plat::AnsiLowerCase;
using plat::AnsiLowerChar;
using plat::AnsiUpperCase;
using plat::AnsiUpperChar;
using plat::Trim;

namespace {

constexpr int64_t kPageSize = 4096;
constexpr size_t kPageSlots = 32;
constexpr size_t kLinesPerPoll = 64;
// A damaged file may hold a line without end; beyond this the line is cut.
constexpr int64_t kMaxLineLength = 1 << 20;
// Levels of a lookup's bisection whose lines the key forms keep (32 KiB).
constexpr int kFormProbeLevels = 11;

bool IsLineEnd(int c) { return c == '\n' || c == '\r'; }

// The bytes before the first line end within most.
size_t LineLength(const char* from, size_t most) {
  const void* lf = std::memchr(from, '\n', most);
  const size_t length = lf ? static_cast<size_t>(static_cast<const char*>(lf) - from) : most;
  const void* cr = std::memchr(from, '\r', length);
  return cr ? static_cast<size_t>(static_cast<const char*>(cr) - from) : length;
}

class TOwnedFileSource : public TByteSource {
 public:
  // An index file is not written while the book is open: its size is asked once, not at every
  // posting list read.
  explicit TOwnedFileSource(std::unique_ptr<plat::TFileStream> file) : file_(std::move(file)), size_(file_->Size()) {}
  int64_t Size() const override { return size_; }
  int64_t ReadAt(int64_t offset, void* buffer, int64_t count) const override {
    return file_->ReadAt(offset, buffer, count);
  }
  // Mapped: a posting list is then searched in place instead of read whole.
  std::span<const uint8_t> Bytes() const override {
    const std::span<const uint8_t> bytes = file_->Map();
    return static_cast<int64_t>(bytes.size()) == size_ ? bytes : std::span<const uint8_t>();
  }

 private:
  std::unique_ptr<plat::TFileStream> file_;
  int64_t size_;
};

std::string ExpandEntities(const std::string& text) {
  return GlobalTools ? GlobalTools->ExpandKeyEntities(text) : text;
}

// The form in which a key is compared with a plain term without folding.
std::string ComparedKey(std::string_view key, bool collation) {
  std::string k = AnsiLowerCase(key);
  if (!collation) k = ExpandEntities(k);
  return AnsiUpperCase(k);
}

int OrdinalCompare(std::string_view a, std::string_view b) {
  int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int32_t ClampToInt32(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

bool KeepsInCleanedTerm(unsigned char c) {
  return c == '#' || c == '&' || c == '*' || (c >= '0' && c <= '9') || c == ';' || c == '<' || c == '=' || c == '>' ||
         (c >= 'A' && c <= 'Z') || c == '[' || c == ']' || c == '_' || (c >= 'a' && c <= 'z');
}

// The key of a line as the value-list scan sees it.
std::string ScanKey(std::string_view line) {
  std::string_view key = line.size() > 16 ? line.substr(16) : std::string_view();
  if (!key.empty() && key[0] == '\t') {
    key.remove_prefix(1);
    return std::string(key.substr(0, key.find('\t')));
  }
  return std::string(key.substr(0, key.find('\t')));
}

std::vector<std::string> SplitItems(const std::string& list) {
  std::vector<std::string> items;
  size_t start = 0;
  while (true) {
    size_t comma = list.find(',', start);
    items.push_back(Trim(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

struct TCaseTables {
  std::array<unsigned char, 256> lower{};
  std::array<unsigned char, 256> upper{};
  std::array<unsigned char, 256> fold{};  // a character's letter after encoding and folding
  // A character of a key without entities as it is compared: lower-cased and upper-cased,
  // folded or not.
  std::array<unsigned char, 256> plain{};
  std::array<unsigned char, 256> folded{};
};

const TCaseTables& CaseTables() {
  static const TCaseTables tables = [] {
    TCaseTables t;
    for (int c = 0; c < 256; ++c) {
      auto u = static_cast<unsigned char>(c);
      t.lower[u] = AnsiLowerChar(u);
      t.upper[u] = AnsiUpperChar(u);
      std::string folded = FoldEntities(std::string(1, static_cast<char>(u)));
      t.fold[u] = folded.size() == 1 ? static_cast<unsigned char>(folded[0]) : u;
    }
    for (int c = 0; c < 256; ++c) {
      t.plain[static_cast<size_t>(c)] = t.upper[t.lower[static_cast<size_t>(c)]];
      t.folded[static_cast<size_t>(c)] = t.upper[t.fold[t.lower[static_cast<size_t>(c)]]];
    }
    return t;
  }();
  return tables;
}

// Whether each "&" of a key begins an entity of letters and digits ("&auml;", "&#228;")
// closed by a ";": such a key folds entity by entity.
bool FoldsByEntity(std::string_view key) {
  for (size_t i = key.find('&'); i != std::string_view::npos; i = key.find('&', i)) {
    const size_t semicolon = key.find(';', i + 1);
    if (semicolon == std::string_view::npos || semicolon == i + 1) return false;
    for (size_t at = i + 1; at < semicolon; ++at) {
      const auto c = static_cast<unsigned char>(key[at]);
      if (!std::isalnum(c) && !(c == '#' && at == i + 1)) return false;
    }
    i = semicolon + 1;
  }
  return true;
}

}  // namespace

TIndexLine ParseIndexLine(std::string_view line) {
  TIndexLine result;
  result.offset = Hex8ToInt(line.substr(0, std::min<size_t>(8, line.size())));
  result.count = line.size() > 8 ? Hex8ToInt(line.substr(8, 8)) : 0;
  std::string_view rest = line.size() > 16 ? line.substr(16) : std::string_view();
  size_t tab = rest.find('\t');
  if (tab == 0) {
    result.keyBetweenTabs = true;
    rest.remove_prefix(1);
    tab = rest.find('\t');
  }
  result.key = std::string(rest.substr(0, tab));
  if (tab != std::string_view::npos) result.extra = std::string(rest.substr(tab + 1));
  return result;
}

bool CarriesPostings(std::string_view line) {
  int32_t offset = 0, count = 0;
  return CarriesPostings(line, offset, count);
}

bool CarriesPostings(std::string_view line, int32_t& offset, int32_t& count) {
  uint32_t first = 0, second = 0;
  if (line.size() < 16 || !ReadHex8(line.substr(0, 8), first) || !ReadHex8(line.substr(8, 8), second)) return false;
  offset = static_cast<int32_t>(first);
  count = static_cast<int32_t>(second);
  return offset >= 0 || count >= 0;
}

bool HoldsHitWord(std::string_view hitWords, std::string_view word) {
  const std::string_view fuzzy = FuzzyTermMarker;
  const std::array<unsigned char, 256>& lower = CaseTables().lower;
  auto same = [&lower](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (lower[static_cast<unsigned char>(a[i])] != lower[static_cast<unsigned char>(b[i])]) return false;
    }
    return true;
  };
  size_t start = 0;
  while (start <= hitWords.size()) {
    size_t end = hitWords.find('^', start);
    if (end == std::string_view::npos) end = hitWords.size();
    std::string_view item = hitWords.substr(start, end - start);
    if (same(item, word)) return true;
    if (item.starts_with(fuzzy) && !word.starts_with(fuzzy) && same(item.substr(fuzzy.size()), word)) return true;
    start = end + 1;
  }
  return false;
}

std::string FormatIndexLine(const TIndexLine& line) {
  std::string text = IntToHex8(line.offset);
  // The count field also carries an id, whose sign must survive.
  text += line.count < 0 ? std::string("FFFFFFFF") : IntToHex8(line.count);
  if (line.keyBetweenTabs) {
    text += '\t' + line.key + '\t' + line.extra;
  } else {
    text += line.key;
    if (!line.extra.empty()) text += '\t' + line.extra;
  }
  return text;
}

std::string IndexKeyForm(std::string_view key, TIndexKeyOrder order) {
  return ComparedKey(key, order == TIndexKeyOrder::Collation);
}

std::string IndexKeyForm(std::string_view key, TIndexKeyOrder order, const TStringList& entities) {
  std::string k = AnsiLowerCase(key);
  if (order != TIndexKeyOrder::Collation) k = ExpandKeyEntitiesWith(k, &entities);
  return AnsiUpperCase(k);
}

int CompareIndexKeyForms(std::string_view a, std::string_view b, TIndexKeyOrder order) {
  switch (order) {
    case TIndexKeyOrder::Numeric: {
      int64_t d = static_cast<int64_t>(ParseInt(a)) - ParseInt(b);
      return d < 0 ? -1 : d > 0 ? 1 : 0;
    }
    case TIndexKeyOrder::Collation: return RankCompare(a, b);
    case TIndexKeyOrder::Ansi: break;
  }
  return OrdinalCompare(a, b);
}

int CompareIndexKeys(std::string_view a, std::string_view b, TIndexKeyOrder order) {
  return CompareIndexKeyForms(IndexKeyForm(a, order), IndexKeyForm(b, order), order);
}

std::string FoldEntities(std::string_view text) {
  std::string encoded = EncodeEntities(DecodeEntities(text, true));
  std::string folded;
  folded.reserve(encoded.size());
  for (size_t i = 0; i < encoded.size();) {
    if (encoded[i] != '&') {
      folded += encoded[i++];
      continue;
    }
    size_t semicolon = encoded.find(';', i);
    if (semicolon == std::string::npos) break;
    if (i + 1 < semicolon) folded += encoded[i + 1];
    i = semicolon + 1;
  }
  return folded;
}

// --- TQLIndexSearch -----------------------------------------------------------------------

TQLIndexSearch::TQLIndexSearch(const std::string& bookName, const std::string& bookPath, const std::string& server,
                               int32_t port)
    : FServer(server), FPort(port), pages_(kPageSlots) {
  FBookName = bookName;
  FBookPath = ReplaceChar(bookPath, '/', '\\');
  ResetOperatorWords();
  FWildcards = GlobalTools ? GlobalTools->FOptions.Values("WILDCARDS") : std::string();
  if (FWildcards.empty()) FWildcards = "*";
  for (unsigned char c : FWildcards) FWildcardSet[c] = true;
  LoadIndexFileCache();
}

TQLIndexSearch::~TQLIndexSearch() = default;

void TQLIndexSearch::ResetOperatorWords() {
  // Run before every search: the words are set in place, without texts made on the way.
  const TQLLanguage* language = GlobalTools ? GlobalTools->FLanguage.get() : nullptr;
  auto set = [language](std::string& word, const char* key, const char* fallback) {
    if (language) {
      word = language->GetText(key, fallback);
    } else if (word != fallback) {
      word.assign(fallback);
    }
  };
  set(FAndWord, "b_VTS_UND", "UND");
  set(FOrWord, "b_VTS_ODER", "ODER");
  set(FNotWord, "b_VTS_NICHT", "NICHT");
  set(FNearWord, "b_VTS_NAHE", "NAHE");
  if (FAllWord != "ALL") FAllWord.assign("ALL");
  if (FExactWord != "EXAKT") FExactWord.assign("EXAKT");
}

std::string TQLIndexSearch::Folder() const {
  size_t slash = FBookPath.rfind('\\');
  return slash == std::string::npos ? std::string() : FBookPath.substr(0, slash + 1);
}

std::string TQLIndexSearch::Base() const {
  size_t slash = FBookPath.rfind('\\');
  return slash == std::string::npos ? FBookPath : FBookPath.substr(slash + 1);
}

std::unique_ptr<tIndexFileCache> TQLIndexSearch::OpenIndexFiles(const std::string& indexName) const {
  // Index names come from the book's configuration: they must not lead out of its folder.
  const std::string folder = plat::NativePath(Folder());
  const std::string stem = "QLB_" + Base() + "_" + indexName;
  std::optional<std::string> idxPath = plat::ConfinedJoin(folder, stem + ".idx");
  if (!idxPath || !plat::FileExists(*idxPath)) return nullptr;
  std::optional<std::string> datPath = plat::ConfinedJoin(folder, stem + ".dat");
  std::unique_ptr<plat::TFileStream> dat;
  if (datPath && plat::FileExists(*datPath)) dat = plat::TFileStream::Open(*datPath);
  if (!dat) {
    LogError("Index " + indexName + " of " + FBookName + " has no " + Folder() + stem + ".dat; it is not searched");
    return nullptr;
  }
  std::unique_ptr<plat::TFileStream> idx = plat::TFileStream::Open(*idxPath);
  if (!idx) return nullptr;
  // Mapped at open, not by the first query: every lookup bisects the .idx at scattered
  // places, so its page-table entries are made now too.
  idx->MapPopulated();
  dat->Map();
  auto cache = std::make_unique<tIndexFileCache>();
  cache->IdxStream = std::make_unique<TOwnedFileSource>(std::move(idx));
  cache->DatStream = std::make_unique<TOwnedFileSource>(std::move(dat));
  int64_t size = cache->IdxStream->Size();
  cache->IdxSize = size < 2 ? 0 : size;
  return cache;
}

void TQLIndexSearch::LoadIndexFileCache() {
  std::string cfg = plat::ResolveCaseInsensitive(plat::NativePath(Folder() + "mainbook.cfg"));
  if (cfg.empty() || !plat::FileExists(cfg)) return;
  TMemIniFile ini(plat::FromNativePath(cfg));
  TStringList names;
  ini.ReadSection("index", names);
  for (int i = 0; i < names.Count(); ++i) {
    if (HasIndex(names[i])) continue;
    if (auto cache = OpenIndexFiles(names[i])) FIndexFiles[AnsiLowerCase(names[i])] = std::move(cache);
  }
}

bool TQLIndexSearch::HasIndex(const std::string& indexName) const {
  return FIndexFiles.count(AnsiLowerCase(indexName)) != 0;
}

bool TQLIndexSearch::SelectIndex(const std::string& indexName) {
  ReleaseIndex();
  tIndexFileCache* files = selected_ != nullptr && indexName == selectedName_ ? selected_ : nullptr;
  if (files == nullptr) {
    std::string name = AnsiLowerCase(indexName);
    auto it = FIndexFiles.find(name);
    if (it == FIndexFiles.end()) {
      auto cache = OpenIndexFiles(indexName);
      if (!cache) return false;
      it = FIndexFiles.emplace(name, std::move(cache)).first;
    }
    files = it->second.get();
    selectedName_ = indexName;
    selected_ = files;
  }
  FIndexName = indexName;
  FIdxStream = files->IdxStream.get();
  FDatStream = files->DatStream.get();
  FIdxSize = files->IdxSize;
  FPos = 0;
  current_ = files;
  idxBytes_ = FIdxStream->Bytes();
  idxSource_ = FIdxStream;
  return true;
}

void TQLIndexSearch::ReleaseIndex() {
  FIdxStream = nullptr;
  FDatStream = nullptr;
  FIdxSize = 0;
  FPos = 0;
  page_ = nullptr;
  current_ = nullptr;
  idxBytes_ = {};
  idxSource_ = nullptr;
  ForgetRuleBoundTerms();
}

void TQLIndexSearch::ForgetRuleBoundTerms() {
  for (TPreparedTerm& prepared : prepared_)
    if (prepared.ruleBound) prepared.valid = false;
}

int TQLIndexSearch::ReadByte(int64_t pos) {
  if (FIdxStream == nullptr || pos < 0 || pos >= FIdxSize) return -1;
  if (FIdxStream == idxSource_ && !idxBytes_.empty())
    return pos < static_cast<int64_t>(idxBytes_.size()) ? idxBytes_[static_cast<size_t>(pos)] : -1;
  if (page_ == nullptr || page_->source != FIdxStream || pos < page_->start || pos >= page_->start + page_->length) {
    const int64_t start = pos - pos % kPageSize;
    TPage& page = pages_[static_cast<size_t>(start / kPageSize) % kPageSlots];
    if (page.source != FIdxStream || page.start != start) {
      page.bytes.resize(kPageSize);
      page.source = FIdxStream;
      page.start = start;
      page.length = std::max<int64_t>(0, FIdxStream->ReadAt(start, page.bytes.data(), kPageSize));
    }
    page_ = &page;
    if (pos >= page.start + page.length) return -1;
  }
  return page_->bytes[static_cast<size_t>(pos - page_->start)];
}

std::string TQLIndexSearch::ReadLineFrom(int64_t pos) {
  std::string line;
  ReadLineFrom(pos, line);
  return line;
}

std::span<const uint8_t> TQLIndexSearch::MappedIdx() const {
  if (idxBytes_.empty() || FIdxStream == nullptr || FIdxStream != idxSource_ || FIdxSize <= 0) return {};
  return idxBytes_.first(static_cast<size_t>(std::min<int64_t>(FIdxSize, static_cast<int64_t>(idxBytes_.size()))));
}

void TQLIndexSearch::ReadLineFrom(int64_t pos, std::string& line) {
  const std::string_view view = ViewLineFrom(pos, line);
  if (view.data() != line.data()) line.assign(view);
}

std::string TQLIndexSearch::ReadLineAt(bool forward) {
  std::string line;
  ReadLineAt(forward, line);
  return line;
}

void TQLIndexSearch::ReadLineAt(bool forward, std::string& line) {
  line.clear();
  if (FIdxSize < 2) return;
  MoveToLine(forward);
  ReadLineFrom(FPos, line);
}

std::string_view TQLIndexSearch::ViewLineAt(bool forward, std::string& buffer) {
  buffer.clear();
  if (FIdxSize < 2) return {};
  MoveToLine(forward);
  return ViewLineFrom(FPos, buffer);
}

std::string_view TQLIndexSearch::ViewLineFrom(int64_t pos, std::string& buffer) {
  buffer.clear();
  if (const std::span<const uint8_t> mapped = MappedIdx(); !mapped.empty() && pos >= 0) {
    // Mapped: the line is looked at where it is.
    const int64_t end = static_cast<int64_t>(mapped.size());
    if (pos >= end) return {};
    const auto* from = reinterpret_cast<const char*>(mapped.data()) + pos;
    const size_t most = static_cast<size_t>(std::min<int64_t>(end - pos, static_cast<int64_t>(kMaxLineLength)));
    return {from, LineLength(from, most)};
  }
  for (int c; buffer.size() < kMaxLineLength && (c = ReadByte(pos)) >= 0 && !IsLineEnd(c); ++pos) {
    buffer.push_back(static_cast<char>(c));
  }
  return buffer;
}

void TQLIndexSearch::MoveToLine(bool forward) {
  // Mapped: the bytes are looked at in place (what ReadByte gives, without its checks).
  const std::span<const uint8_t> mappedIdx = MappedIdx();
  const bool mapped = !mappedIdx.empty();
  const int64_t mappedEnd = static_cast<int64_t>(mappedIdx.size());
  const uint8_t* bytes = mappedIdx.data();
  if (forward && (FPos > 0 || !FSequentialRead)) {
    if (mapped && FPos >= 0) {
      if (FPos < mappedEnd)
        FPos += static_cast<int64_t>(
            LineLength(reinterpret_cast<const char*>(bytes) + FPos, static_cast<size_t>(mappedEnd - FPos)));
    } else {
      for (int c; FPos < FIdxSize && (c = ReadByte(FPos)) >= 0 && !IsLineEnd(c);) ++FPos;
    }
    ++FPos;
  }
  if (!forward || FPos >= FIdxSize) {
    if (FPos >= FIdxSize) FPos = FIdxSize - 2;
    if (FPos < 0) FPos = 0;
    if (mapped) {
      // Past the mapped bytes ReadByte gives -1, which is no line end.
      while (FPos > 0 && !(FPos < mappedEnd && IsLineEnd(bytes[FPos]))) --FPos;
    } else {
      while (FPos > 0 && !IsLineEnd(ReadByte(FPos))) --FPos;
    }
    if (FPos != 0) ++FPos;
  }
}

TQLIndexSearch::TPreparedTerm TQLIndexSearch::PrepareTerm(std::string term, bool cleaned, bool fold) const {
  TPreparedTerm prepared;
  if (cleaned) {
    std::string kept;
    for (unsigned char c : term) {
      if (KeepsInCleanedTerm(c) || FWildcardSet[c]) kept += static_cast<char>(c);
    }
    term = kept;
  }
  if (term.starts_with("<=")) {
    prepared.op = TOperator::LessEqual;
    term.erase(0, 2);
  } else if (term.starts_with(">=")) {
    prepared.op = TOperator::GreaterEqual;
    term.erase(0, 2);
  }
  for (auto [c, o] :
       {std::pair{'<', TOperator::Less}, std::pair{'>', TOperator::Greater}, std::pair{'=', TOperator::Equal}}) {
    if (!term.empty() && term[0] == c) {
      prepared.op = o;
      term.erase(0, 1);
    }
  }
  prepared.hitTerm = term;
  // Quotes come off before the entities are worked on: folding would read them as entities
  // of their own.
  const bool quoted = term.size() >= 2 && term.front() == '"' && term.back() == '"';
  if (quoted) term = term.substr(1, term.size() - 2);
  // A lower-case term of letters and whole entities takes the way of a key's form during a
  // lookup, which gives the same form without decoding and encoding the whole term again.
  const std::array<unsigned char, 256>& lower = CaseTables().lower;
  const bool plainTerm =
      !FUseCollation && findingKey_ && GlobalTools &&
      std::all_of(term.begin(), term.end(),
                  [&lower](char c) { return lower[static_cast<unsigned char>(c)] == static_cast<unsigned char>(c); }) &&
      FoldsByEntity(term);
  if (plainTerm) {
    std::string form;
    KeyForm(term, fold, true, form);
    if (fold || !prepared.hitTerm.starts_with("&") || !(form.empty() || form == "*")) {
      prepared.hasBlank = form.find(' ') != std::string::npos;
      prepared.length = static_cast<int64_t>(form.size()) + (quoted ? 2 : 0);
      prepared.prefix = !form.empty() && FWildcardSet[static_cast<unsigned char>(form.back())];
      if (prepared.prefix) form.pop_back();
      prepared.term = std::move(form);
      return prepared;
    }
  }
  if (!FUseCollation) {
    if (fold) {
      term = FoldEntities(term);
    } else {
      std::string expanded = ExpandEntities(term);
      if (prepared.hitTerm.starts_with("&") && (expanded.empty() || expanded == "*")) {
        prepared.expandKey = false;
      } else {
        term = expanded;
      }
    }
  }
  term = AnsiUpperCase(term);
  prepared.hasBlank = term.find(' ') != std::string::npos;
  prepared.length = static_cast<int64_t>(term.size()) + (quoted ? 2 : 0);
  prepared.prefix = !term.empty() && FWildcardSet[static_cast<unsigned char>(term.back())];
  if (prepared.prefix) term.pop_back();
  prepared.term = std::move(term);
  return prepared;
}

// The expansion of the entity of that name (without "&" and ";"), upper-cased; remembered
// while the lookup runs.
const std::string& TQLIndexSearch::ExpandedEntity(std::string_view entity) const {
  const TCaseTables& tables = CaseTables();
  std::string& name = entityName_;
  name.clear();
  for (char c : entity) name.push_back(static_cast<char>(tables.lower[static_cast<unsigned char>(c)]));
  auto known =
      std::find_if(entityForms_.begin(), entityForms_.end(), [&](const auto& entry) { return entry.first == name; });
  if (known == entityForms_.end()) {
    const TStringList* entities = GlobalTools ? GlobalTools->FKeyEntities.get() : nullptr;
    std::string expansion = entities ? entities->Values(name) : std::string();
    for (char& e : expansion) e = static_cast<char>(tables.upper[static_cast<unsigned char>(e)]);
    known = entityForms_.emplace(entityForms_.end(), name, std::move(expansion));
  }
  return known->second;
}

// The folded, upper-cased form of an entity ("&auml;"); remembered while the lookup runs.
const std::string& TQLIndexSearch::FoldedEntity(std::string_view entity) const {
  const TCaseTables& tables = CaseTables();
  std::string& name = entityName_;
  name.assign(entity);
  for (char& n : name) n = static_cast<char>(tables.lower[static_cast<unsigned char>(n)]);
  auto known =
      std::find_if(foldForms_.begin(), foldForms_.end(), [&](const auto& entry) { return entry.first == name; });
  if (known == foldForms_.end()) {
    std::string folded = AnsiUpperCase(FoldEntities(name));
    known = foldForms_.emplace(foldForms_.end(), name, std::move(folded));
  }
  return known->second;
}

// The key as it is compared: lower-cased, its entities folded or expanded, upper-cased.
void TQLIndexSearch::KeyForm(std::string_view key, bool fold, bool expand, std::string& form) const {
  const TCaseTables& tables = CaseTables();
  form.clear();
  if (key.find('&') == std::string_view::npos) {
    // Neither expanding nor decoding changes such a key, and folding works byte by byte.
    for (unsigned char c : key) {
      unsigned char lower = tables.lower[c];
      form.push_back(static_cast<char>(tables.upper[fold && !FUseCollation ? tables.fold[lower] : lower]));
    }
    return;
  }
  if (!FUseCollation && !fold && expand && GlobalTools && findingKey_) {
    // Lower-cased, expanded and upper-cased in one pass (ExpandKeyEntities' rules: an "&"
    // without a ";" after it is dropped, an entity is replaced by its expansion or nothing);
    // a lookup meets the same few entities again and again.
    for (size_t i = 0; i < key.size();) {
      const auto c = static_cast<unsigned char>(key[i]);
      if (c != '&') {
        form.push_back(static_cast<char>(tables.upper[tables.lower[c]]));
        ++i;
        continue;
      }
      const size_t semicolon = key.find(';', i + 1);
      if (semicolon == std::string_view::npos) {
        ++i;
        continue;
      }
      form += ExpandedEntity(key.substr(i + 1, semicolon - i - 1));
      i = semicolon + 1;
    }
    return;
  }
  if (!FUseCollation && fold && findingKey_ && FoldsByEntity(key)) {
    // Folded entity by entity: a lookup meets the same few again and again. Each entity
    // alone folds as it does within the key, and a character outside one by the table.
    for (size_t i = 0; i < key.size();) {
      const auto c = static_cast<unsigned char>(key[i]);
      if (c != '&') {
        form.push_back(static_cast<char>(tables.upper[tables.fold[tables.lower[c]]]));
        ++i;
        continue;
      }
      const size_t semicolon = key.find(';', i + 1);
      form += FoldedEntity(key.substr(i, semicolon + 1 - i));
      i = semicolon + 1;
    }
    return;
  }
  std::string lower = AnsiLowerCase(key);
  if (!FUseCollation) lower = fold ? FoldEntities(lower) : expand ? ExpandEntities(lower) : lower;
  form = AnsiUpperCase(lower);
}

int32_t TQLIndexSearch::CompareKey(std::string_view line, const std::string& term, bool fold) {
  size_t slot = 0;
  const int64_t d = KeyDifference(line, term, fold, slot);
  return Matched(line, prepared_[slot], d);
}

TQLIndexSearch::TPreparedTerm& TQLIndexSearch::PreparedFor(const std::string& term, bool cleaned, bool fold,
                                                           size_t& slot) {
  // Every line of a lookup is compared with the same term.
  slot = (cleaned ? 2 : 0) + (fold ? 1 : 0);
  TPreparedTerm& prepared = prepared_[slot];
  if (!prepared.valid || prepared.source != term || prepared.collation != FUseCollation ||
      prepared.finding != findingKey_ || prepared.tools != GlobalTools) {
    prepared = PrepareTerm(term, cleaned, fold);
    prepared.source = term;
    prepared.collation = FUseCollation;
    prepared.finding = findingKey_;
    prepared.tools = GlobalTools;
    prepared.ruleBound = term.find('&') != std::string::npos;
    prepared.valid = true;
  }
  return prepared;
}

int64_t TQLIndexSearch::FormDifference(const TKeyForms& forms, int64_t start, std::string_view line,
                                       const std::string& term, bool fold, size_t& slot) {
  const int64_t at = forms.LineAt(start);
  if (at < 0) return KeyDifference(line, term, fold, slot);
  const TKeyForms::TLine& entry = forms.lines[static_cast<size_t>(at)];
  const TPreparedTerm& prepared = PreparedFor(term, (entry.flags & TKeyForms::kCleaned) != 0, fold, slot);
  // Where KeyDifference compares otherwise than form against term (numbers, the ids' blanks,
  // a quoted prefix) or on another form (entities not expanded), it is asked.
  const bool kept = (entry.flags & TKeyForms::kFormed) != 0 && !FNumericIndex &&
                    !(prepared.hasBlank && FIndexName == "qlid") &&
                    (!prepared.prefix || prepared.length - 1 == static_cast<int64_t>(prepared.term.size())) &&
                    (fold || (entry.flags & TKeyForms::kEntities) == 0 || prepared.expandKey);
  if (!kept) return KeyDifference(line, term, fold, slot);
  const std::string_view form(forms.forms.data() + entry.form + (fold ? entry.plain : 0),
                              fold ? entry.folded : entry.plain);
  const std::string& want = prepared.term;
  // CompareFormStepwise's result: the first difference; a form the term begins matches a
  // prefix and sorts after a word.
  const size_t common = std::min(form.size(), want.size());
  if (common > 0) {
    const int c = std::memcmp(form.data(), want.data(), common);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  if (form.size() == want.size()) return 0;
  if (form.size() < want.size()) return -1;
  return prepared.prefix ? 0 : 1;
}

int64_t TKeyForms::LineAt(int64_t pos) const {
  if (pos < 0 || pos / kBucket >= static_cast<int64_t>(buckets.size())) return -1;
  size_t at = buckets[static_cast<size_t>(pos / kBucket)];
  while (at < lines.size() && lines[at].start < pos) ++at;
  return at < lines.size() && lines[at].start == pos ? static_cast<int64_t>(at) : -1;
}

int64_t TKeyForms::LineBackward(const char* bytes, int64_t size, int64_t pos) const {
  const auto count = static_cast<int64_t>(lines.size());
  pos = std::clamp<int64_t>(pos >= size ? size - 2 : pos, 0, size - 1);
  if (pos == 0) return 0;
  if (pos + 1 == size && bytes[pos] == '\n') return -1;
  auto line = static_cast<int64_t>(
      buckets[static_cast<size_t>(std::clamp<int64_t>((pos + 1) / kBucket, 0, static_cast<int64_t>(buckets.size()) - 1))]);
  while (line < count && lines[static_cast<size_t>(line)].start <= pos + 1) ++line;
  --line;
  return lines[static_cast<size_t>(line)].start == 1 ? 0 : line;
}

int64_t TKeyForms::LineForward(const char* bytes, int64_t size, int64_t pos) const {
  if (pos < 0) return -1;
  const auto count = static_cast<int64_t>(lines.size());
  auto line = static_cast<int64_t>(
      buckets[static_cast<size_t>(std::clamp<int64_t>((pos + 1) / kBucket, 0, static_cast<int64_t>(buckets.size()) - 1))]);
  while (line < count && lines[static_cast<size_t>(line)].start <= pos) ++line;
  return line < count ? line : LineBackward(bytes, size, size - 2);
}

void TKeyForms::MakeProbes(const char* bytes, int64_t size, int levels) {
  probes.clear();
  if (lines.empty() || buckets.empty() || size < 2) return;
  probes.resize(size_t{1} << levels);
  // FindKeyByForms's steps: the first probe at the middle, taken backward; each after it
  // half the step further, forward after a line below the term, backward after one above.
  struct TNode {
    size_t node;
    int64_t probe, step;
  };
  std::vector<TNode> open = {{1, (size + 1) / 2, (size + 1) / 2}};
  probes[1] = {open[0].probe, LineBackward(bytes, size, open[0].probe)};
  while (!open.empty()) {
    const TNode at = open.back();
    open.pop_back();
    if (at.step < 2 || probes[at.node].line < 0) continue;
    const int64_t step = at.step / 2;
    for (const bool below : {false, true}) {
      const size_t node = at.node * 2 + (below ? 1 : 0);
      const int64_t probe = at.probe + (below ? step : -step);
      if (node >= probes.size() || probe < 0 || probe >= size) continue;
      probes[node] = {probe, below ? LineForward(bytes, size, probe) : LineBackward(bytes, size, probe)};
      open.push_back({node, probe, step});
    }
  }
}

bool TKeyForms::MadeUnder(const TStringList* entities) const {
  if (entities == nullptr) return !rulesPresent;
  const uint64_t stamp = entities->Stamp();
  if (entities == rulesList && stamp == rulesStamp) return true;
  if (!rulesPresent || static_cast<size_t>(entities->Count()) != rules.size() ||
      entities->CaseSensitive() != rulesCaseSensitive || entities->Sorted() != rulesSorted)
    return false;
  size_t i = 0;
  for (const std::string& rule : *entities)
    if (rule != rules[i++]) return false;
  rulesList = entities;
  rulesStamp = stamp;
  return true;
}

void TQLIndexSearch::MakeKeyForms() {
  if (current_ == nullptr) return;
  current_->KeyForms.reset();
  const std::span<const uint8_t> mapped = MappedIdx();
  if (!GlobalTools) return;
  current_->KeyFormsUnfit = true;
  if (mapped.empty() || static_cast<int64_t>(mapped.size()) != FIdxSize ||
      mapped.size() >= std::numeric_limits<uint32_t>::max())
    return;
  const auto* bytes = reinterpret_cast<const char*>(mapped.data());
  const size_t size = mapped.size();
  // A line end of "\r" or a line cut at its greatest length is read otherwise than split at
  // "\n" here.
  if (std::memchr(bytes, '\r', size) != nullptr) return;
  auto forms = std::make_unique<TKeyForms>();
  const TStringList* rules = GlobalTools->FKeyEntities.get();
  forms->rulesPresent = rules != nullptr;
  if (rules) {
    forms->rulesCaseSensitive = rules->CaseSensitive();
    forms->rulesSorted = rules->Sorted();
    forms->rules.assign(rules->begin(), rules->end());
    forms->rulesList = rules;
    forms->rulesStamp = rules->Stamp();
  }
  struct TMaking {
    TQLIndexSearch& search;
    bool collation;
    bool finding;
    ~TMaking() {
      search.FUseCollation = collation;
      search.findingKey_ = finding;
      search.entityForms_.clear();
      search.foldForms_.clear();
    }
  } making{*this, FUseCollation, findingKey_};
  // The forms of a lookup without the collation, the entities' forms kept as a lookup keeps them.
  FUseCollation = false;
  findingKey_ = true;
  entityForms_.clear();
  foldForms_.clear();
  const TCaseTables& tables = CaseTables();
  // KeyForm's forms made here in one pass, each entity's forms looked up once by its text:
  // an index holds few entities, met again and again.
  struct TEntityForms {
    std::string_view text;
    std::string plain, folded;
  };
  std::array<TEntityForms, 64> entities;
  // Entities of letters and digits, each closed by a ";": FoldsByEntity without asking the
  // locale for most keys.
  auto lettersByEntity = [](std::string_view key) {
    for (size_t i = key.find('&'); i != std::string_view::npos; i = key.find('&', i)) {
      const size_t semicolon = key.find(';', i + 1);
      if (semicolon == std::string_view::npos || semicolon == i + 1) return false;
      for (size_t at = i + 1; at < semicolon; ++at) {
        const char c = key[at];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
      }
      i = semicolon + 1;
    }
    return true;
  };
  forms->lines.reserve(size / 16 + 1);
  forms->forms.reserve(size);
  std::string plain, folded;
  // Lines are short: each is walked byte by byte once, its end, TABs and "&" noted on the way.
  for (size_t start = 0; start < size;) {
    size_t end = start;
    while (end < size && bytes[end] != '\n') ++end;
    if (end - start >= static_cast<size_t>(kMaxLineLength)) return;
    // The key as KeyDifference takes it.
    std::string_view key =
        end - start > 16 ? std::string_view(bytes + start + 16, end - start - 16) : std::string_view();
    size_t tab = 0;
    while (tab < key.size() && key[tab] != '\t') ++tab;
    const bool cleaned = tab < key.size() && tab != 0;
    if (tab == 0 && !key.empty()) {
      key.remove_prefix(1);
      key = key.substr(0, key.find('\t'));
    } else if (cleaned) {
      key = key.substr(0, tab);
    }
    TKeyForms::TLine entry;
    entry.start = static_cast<uint32_t>(start);
    bool withEntities = false;
    for (char c : key) withEntities |= c == '&';
    entry.flags = (cleaned ? TKeyForms::kCleaned : 0) | (withEntities ? TKeyForms::kEntities : 0);
    entry.form = static_cast<uint32_t>(forms->forms.size());
    if (!withEntities && key.size() <= 255) {
      // Most keys: each byte by the tables, straight into the forms.
      forms->forms.resize(entry.form + 2 * key.size());
      char* out = forms->forms.data() + entry.form;
      for (size_t i = 0; i < key.size(); ++i) {
        const auto c = static_cast<unsigned char>(key[i]);
        out[i] = static_cast<char>(tables.plain[c]);
        out[key.size() + i] = static_cast<char>(tables.folded[c]);
      }
      entry.plain = entry.folded = static_cast<uint8_t>(key.size());
      entry.flags |= TKeyForms::kFormed;
      forms->lines.push_back(entry);
      start = end + 1;
      continue;
    }
    plain.clear();
    folded.clear();
    const bool byEntity = lettersByEntity(key) || FoldsByEntity(key);
    for (size_t i = 0; i < key.size();) {
      const auto c = static_cast<unsigned char>(key[i]);
      if (c != '&') {
        plain.push_back(static_cast<char>(tables.plain[c]));
        folded.push_back(static_cast<char>(tables.folded[c]));
        ++i;
        continue;
      }
      const size_t semicolon = key.find(';', i + 1);
      if (semicolon == std::string_view::npos) {
        ++i;
        continue;
      }
      const std::string_view entity = key.substr(i, semicolon + 1 - i);
      const size_t slot = (entity.size() * 31 + static_cast<unsigned char>(entity[1]) * 7 +
                           static_cast<unsigned char>(entity[entity.size() / 2])) %
                          entities.size();
      TEntityForms& known = entities[slot];
      if (known.text != entity) {
        known.text = entity;
        known.plain = ExpandedEntity(entity.substr(1, entity.size() - 2));
        known.folded = FoldedEntity(entity);
      }
      plain += known.plain;
      folded += known.folded;
      i = semicolon + 1;
    }
    if (!byEntity) KeyForm(key, true, true, folded);
    if (plain.size() <= 255 && folded.size() <= 255) {
      entry.flags |= TKeyForms::kFormed;
      entry.plain = static_cast<uint8_t>(plain.size());
      entry.folded = static_cast<uint8_t>(folded.size());
      forms->forms += plain;
      forms->forms += folded;
    }
    forms->lines.push_back(entry);
    start = end + 1;
  }
  const size_t bucketCount = static_cast<size_t>((FIdxSize + TKeyForms::kBucket - 1) / TKeyForms::kBucket);
  forms->buckets.resize(bucketCount);
  size_t line = 0;
  for (size_t b = 0; b < bucketCount; ++b) {
    while (line < forms->lines.size() && forms->lines[line].start < b * TKeyForms::kBucket) ++line;
    forms->buckets[b] = static_cast<uint32_t>(line);
  }
  forms->MakeProbes(bytes, static_cast<int64_t>(size), kFormProbeLevels);
  current_->KeyForms = std::move(forms);
  current_->KeyFormsUnfit = false;
}

const TKeyForms* TQLIndexSearch::UsableKeyForms() {
  if (current_ == nullptr || current_->KeyFormsUnfit || FUseCollation || !GlobalTools || MappedIdx().empty())
    return nullptr;
  const TKeyForms* forms = current_->KeyForms.get();
  if (forms == nullptr && current_->LookupsWithoutForms < tIndexFileCache::kLookupsWithoutForms) {
    ++current_->LookupsWithoutForms;
    return nullptr;
  }
  if (forms == nullptr || !forms->MadeUnder(GlobalTools->FKeyEntities.get())) {
    MakeKeyForms();
    forms = current_->KeyForms.get();
  }
  return forms;
}

int64_t TQLIndexSearch::KeyDifference(std::string_view line, const std::string& term, bool fold, size_t& slot) {
  std::string_view key = line.size() > 16 ? line.substr(16) : std::string_view();
  size_t tab = key.find('\t');
  const bool cleaned = tab != std::string_view::npos && tab != 0;
  if (tab == 0) {
    key.remove_prefix(1);
    key = key.substr(0, key.find('\t'));
  } else if (cleaned) {
    key = key.substr(0, tab);
  }

  TPreparedTerm& prepared = PreparedFor(term, cleaned, fold, slot);

  // The key's form compared as it is made, up to the first difference: the keys the
  // bisection meets mostly differ from the term in their first letters. Where KeyForm makes
  // the form by its own rules (collation, numbers, entities it cannot take one by one), the
  // whole form is made first.
  const bool entities = key.find('&') != std::string_view::npos;
  const bool stepwise =
      !FUseCollation && !FNumericIndex && !(prepared.hasBlank && FIndexName == "qlid") &&
      (!prepared.prefix || prepared.length - 1 == static_cast<int64_t>(prepared.term.size())) &&
      (!entities || (fold ? findingKey_ && FoldsByEntity(key) : !prepared.expandKey || (GlobalTools && findingKey_)));
  int64_t d;
  if (stepwise) {
    d = CompareFormStepwise(key, prepared, fold, entities && (fold || prepared.expandKey));
  } else {
    CompareForm(key, prepared, fold, d);
  }
  return d;
}

int TQLIndexSearch::CompareFormStepwise(std::string_view key, const TPreparedTerm& prepared, bool fold,
                                        bool entities) const {
  const std::array<unsigned char, 256>& map = fold ? CaseTables().folded : CaseTables().plain;
  const std::string& want = prepared.term;
  size_t at = 0;
  int result = 0;
  // False when the byte of the form decides the comparison (result then holds it).
  auto take = [&](unsigned char c) {
    if (at == want.size()) {
      result = prepared.prefix ? 0 : 1;
      return false;
    }
    const auto w = static_cast<unsigned char>(want[at++]);
    if (c == w) return true;
    result = c < w ? -1 : 1;
    return false;
  };
  for (size_t i = 0; i < key.size();) {
    const auto c = static_cast<unsigned char>(key[i]);
    if (c != '&' || !entities) {
      if (!take(map[c])) return result;
      ++i;
      continue;
    }
    const size_t semicolon = key.find(';', i + 1);
    if (semicolon == std::string_view::npos) {
      ++i;  // expanding drops an "&" without a ";" (folding never meets one here)
      continue;
    }
    const std::string& form =
        fold ? FoldedEntity(key.substr(i, semicolon + 1 - i)) : ExpandedEntity(key.substr(i + 1, semicolon - i - 1));
    for (char f : form)
      if (!take(static_cast<unsigned char>(f))) return result;
    i = semicolon + 1;
  }
  return at == want.size() ? 0 : -1;
}

void TQLIndexSearch::CompareForm(std::string_view key, const TPreparedTerm& prepared, bool fold, int64_t& d) {
  std::string& form = keyForm_;
  KeyForm(key, fold, prepared.expandKey, form);
  if (FIndexName == "qlid" && prepared.hasBlank) std::replace(form.begin(), form.end(), '-', ' ');

  auto compare = [this](std::string_view a, std::string_view b) -> int64_t {
    return FUseCollation ? CollationCompare(a, b) : OrdinalCompare(a, b);
  };
  // The collation bounds wildcards and quotes as the plain order does, so that "ab*" finds
  // the keys beginning with AB in books sorted by rank too.
  if (prepared.prefix) {
    int64_t n = std::clamp<int64_t>(prepared.length - 1, 0, static_cast<int64_t>(form.size()));
    d = compare(std::string_view(form).substr(0, static_cast<size_t>(n)), prepared.term);
    if (d != 0) d = compare(form, prepared.term);
  } else if (FNumericIndex && !FUseCollation) {
    d = static_cast<int64_t>(ParseInt(form)) - ParseInt(prepared.term);
  } else {
    d = compare(form, prepared.term);
  }
}

int32_t TQLIndexSearch::Matched(std::string_view line, const TPreparedTerm& prepared, int64_t d) {
  int32_t result = ClampToInt32(d);
  switch (prepared.op) {
    case TOperator::Less: result = d < 0 ? 0 : 1; break;
    case TOperator::LessEqual: result = d <= 0 ? 0 : result; break;
    case TOperator::Greater: result = d > 0 ? 0 : -1; break;
    case TOperator::GreaterEqual: result = d >= 0 ? 0 : result; break;
    case TOperator::Equal: break;
  }

  // Key mode looks up the words of an inner wildcard, whose hit words are replaced by the
  // words found; collecting them here would only cost time.
  if (FCollectHitWords && result == 0 && !FKeyMode) {
    const std::string& hitTerm = prepared.hitTerm;
    if (!FWordIndex) {
      std::string& word = hitWord_;
      word.clear();
      if (!FIndexName.empty()) word.append(FIndexName).push_back(':');
      word += FReversed ? TTools::ReverseKeepEntities(hitTerm) : hitTerm;
      AddHitWord(word);
    } else if (!FInExactGroup) {
      if (FReversed) {
        AddHitWord(TTools::ReverseKeepEntities(hitTerm));
      } else if (FKeyMode) {
        std::string text(line.size() > 16 ? line.substr(16) : std::string_view());
        bool wild = std::any_of(text.begin(), text.end(),
                                [this](char c) { return FWildcardSet[static_cast<unsigned char>(c)]; });
        AddHitWord(wild ? hitTerm : text);
      } else {
        AddHitWord(hitTerm);
      }
    }
  }
  return result;
}

void TQLIndexSearch::AddHitWord(const std::string& word) {
  // The word just added, met again as a lookup reads its lines: held, as the walk below
  // would find.
  if (!word.empty() && word.find('^') == std::string::npos && FHitWords.ends_with(word) &&
      (FHitWords.size() == word.size() || FHitWords[FHitWords.size() - word.size() - 1] == '^'))
    return;
  // A word that merely ends a hit word ("ga" after "düga") is a word of its own.
  if (HoldsHitWord(FHitWords, word)) return;
  if (!FHitWords.empty() && !FHitWords.ends_with("^")) FHitWords += '^';
  FHitWords += word;
}

std::vector<std::string> TQLIndexSearch::FindKey(std::string term) {
  std::vector<std::string> lines;
  ForgetRuleBoundTerms();
  // The entity expansions met are kept while this lookup runs: the rules cannot change in it.
  entityForms_.clear();
  foldForms_.clear();
  findingKey_ = true;
  struct TFinding {
    bool& flag;
    const TKeyForms*& forms;
    ~TFinding() {
      flag = false;
      forms = nullptr;
    }
  } finding{findingKey_, keyForms_};
  if (!FUseCollation && !term.empty() && FWildcardSet[static_cast<unsigned char>(term[0])]) term.erase(0, 1);
  if (term.empty() || FIdxStream == nullptr || FIdxSize < 2) return lines;
  keyForms_ = UsableKeyForms();
  if (keyForms_ && !FNumericIndex && FIndexName != "qlid") {
    if (FindKeyByForms(*keyForms_, term, lines)) {
      std::sort(lines.begin(), lines.end());
      return lines;
    }
    lines.clear();
  }

  // A lookup meets some lines more than once (the bisection's last probes fall into one
  // line, the scans read its match again): a line's comparison is made once, and a match
  // met again notes its hit word as the comparison would.
  struct TCompared {
    int64_t start;
    bool fold;
    size_t slot;
    int64_t d;
    std::string_view text;  // in the mapping; empty when not mapped or not ended by a line end
  };
  std::array<TCompared, 8> compared;
  size_t comparedCount = 0;
  auto known = [&](int64_t start, bool fold) -> const TCompared* {
    for (size_t i = 0; i < std::min(comparedCount, compared.size()); ++i)
      if (compared[i].start == start && compared[i].fold == fold) return &compared[i];
    return nullptr;
  };
  const std::span<const uint8_t> mappedIdx = MappedIdx();
  const bool mapped = !mappedIdx.empty();
  const int64_t mappedEnd = static_cast<int64_t>(mappedIdx.size());
  auto compare = [&](std::string_view text, bool fold) {
    const int64_t start = FPos;
    if (const TCompared* met = known(start, fold)) return Matched(text, prepared_[met->slot], met->d);
    size_t slot = 0;
    const int64_t d =
        keyForms_ ? FormDifference(*keyForms_, start, text, term, fold, slot) : KeyDifference(text, term, fold, slot);
    const int64_t end = start + static_cast<int64_t>(text.size());
    const bool ended = mapped && start >= 0 && end < mappedEnd &&
                       text.data() == reinterpret_cast<const char*>(idxBytes_.data()) + start &&
                       IsLineEnd(idxBytes_[static_cast<size_t>(end)]);
    compared[comparedCount++ % compared.size()] = {start, fold, slot, d, ended ? text : std::string_view()};
    return Matched(text, prepared_[slot], d);
  };
  // A probe within a line compared already: the line it leads to, when that was compared
  // too (backward the line itself, forward the next one); null otherwise.
  auto probedBefore = [&](int64_t at, bool forward) -> const TCompared* {
    for (size_t i = 0; i < std::min(comparedCount, compared.size()); ++i) {
      const TCompared& line = compared[i];
      if (line.fold || line.text.empty()) continue;
      const int64_t end = line.start + static_cast<int64_t>(line.text.size());
      if (!forward && line.start <= at && at < end) return &line;
      if (forward && line.start <= at && at <= end && end + 1 < FIdxSize) return known(end + 1, false);
    }
    return nullptr;
  };
  auto probeAndCompare = [&](int64_t at, bool forward, int64_t step) {
    if (const TCompared* met = at > 0 ? probedBefore(at, forward) : nullptr; met && !met->text.empty()) {
      FPos = met->start;
      return Matched(met->text, prepared_[met->slot], met->d);
    }
    return compare(ProbeLine(at, forward, step), false);
  };

  // Bisection over byte offsets. The probes' lines are looked at where they are kept, not
  // copied.
  int64_t step = (FIdxSize + 1) / 2;
  int64_t probe = step;
  int32_t c = probeAndCompare(probe, false, step);
  while (c != 0 && step >= 2) {
    step /= 2;
    bool below = c < 0;
    probe += below ? step : -step;
    if (probe < 0 || probe >= FIdxSize) break;
    c = probeAndCompare(probe, below, step);
  }
  std::string buffer;
  bool sequential = false;
  if (c != 0 && FIndexName == "qlid") {
    LogError("ACHTUNG: kann id " + term + " nicht finden, starte squenzielle Suche!");
    sequential = true;
    FPos = 1;
  }
  FPos = std::clamp<int64_t>(FPos, 0, FIdxSize - 1);

  // Backward to the first key below the term.
  for (size_t step = 1;; ++step) {
    const std::string_view line = ViewLineAt(false, buffer);
    int32_t r = compare(line, false);
    if (r < 0) break;
    if (r == 0) lines.emplace_back(line);
    FPos -= 2;
    if (FPos < 0 || PolledCancelled(step, kLinesPerPoll)) break;
  }
  // Forward, bounded by the folded comparison; the exact one selects the lines. A range up
  // to a bound ends at the bound in the file's own order: folded, a bound with umlauts
  // ("do" for "dö") would end it before keys that sort below the bound.
  const bool upToBound = term.starts_with('<');
  FPos += 2;
  int64_t lastStart = -1;
  for (size_t step = 0; FPos < FIdxSize && !PolledCancelled(step, kLinesPerPoll); ++step) {
    const std::string_view line = ViewLineAt(true, buffer);
    if (FPos <= lastStart) break;
    lastStart = FPos;
    const int32_t exact = compare(line, false);
    if ((upToBound ? exact : compare(line, true)) > 0 && !sequential) break;
    if (exact == 0) lines.emplace_back(line);
    FPos += static_cast<int64_t>(line.size());
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

bool TQLIndexSearch::FindKeyByForms(const TKeyForms& forms, const std::string& term, std::vector<std::string>& lines) {
  const std::span<const uint8_t> mapped = MappedIdx();
  const auto* bytes = reinterpret_cast<const char*>(mapped.data());
  const int64_t size = FIdxSize;
  const std::vector<TKeyForms::TLine>& table = forms.lines;
  const auto count = static_cast<int64_t>(table.size());
  if (count == 0 || static_cast<int64_t>(mapped.size()) != size) return false;
  if (forms.buckets.empty()) return false;
  auto startOf = [&](int64_t line) { return static_cast<int64_t>(table[static_cast<size_t>(line)].start); };
  auto view = [&](int64_t line) {
    const int64_t start = startOf(line);
    const int64_t end = line + 1 < count ? startOf(line + 1) - 1 : (bytes[size - 1] == '\n' ? size - 1 : size);
    return std::string_view(bytes + start, static_cast<size_t>(end - start));
  };
  auto backward = [&](int64_t pos) { return forms.LineBackward(bytes, size, pos); };
  auto forward = [&](int64_t pos) { return forms.LineForward(bytes, size, pos); };
  // The first probes' lines as the forms keep them; a probe they do not hold is found.
  auto landed = [&](size_t node, int64_t probe, bool below) {
    if (node < forms.probes.size() && forms.probes[node].pos == probe && forms.probes[node].line >= 0)
      return forms.probes[node].line;
    return below ? forward(probe) : backward(probe);
  };
  // KeyDifference's comparison with the term and Matched's result. The bisection's last
  // probes fall into lines it compared already, whose result is taken again.
  TPreparedTerm* preparedBy[4] = {};
  struct TCompared {
    int64_t line = -1;
    int32_t result = 0;
  };
  std::array<TCompared, 4> compared;
  size_t comparedCount = 0;
  auto compareOnce = [&](int64_t line, bool fold) -> int32_t {
    const TKeyForms::TLine& entry = table[static_cast<size_t>(line)];
    const bool cleaned = (entry.flags & TKeyForms::kCleaned) != 0;
    size_t slot = (cleaned ? 2 : 0) + (fold ? 1 : 0);
    TPreparedTerm*& prepared = preparedBy[slot];
    if (prepared == nullptr) prepared = &PreparedFor(term, cleaned, fold, slot);
    const bool kept = (entry.flags & TKeyForms::kFormed) != 0 &&
                      (!prepared->prefix || prepared->length - 1 == static_cast<int64_t>(prepared->term.size())) &&
                      (fold || (entry.flags & TKeyForms::kEntities) == 0 || prepared->expandKey);
    if (!kept) return CompareKey(view(line), term, fold);
    const std::string_view form(forms.forms.data() + entry.form + (fold ? entry.plain : 0),
                                fold ? entry.folded : entry.plain);
    const std::string& want = prepared->term;
    const size_t common = std::min(form.size(), want.size());
    size_t same = 0;
    while (same < common && form[same] == want[same]) ++same;
    int64_t d = 0;
    if (same < common) {
      d = static_cast<unsigned char>(form[same]) < static_cast<unsigned char>(want[same]) ? -1 : 1;
    } else if (form.size() != want.size()) {
      d = form.size() < want.size() ? -1 : prepared->prefix ? 0 : 1;
    }
    // Matched gives a plain term's difference as it is and notes nothing for it.
    if (d != 0 && prepared->op == TOperator::Equal) return static_cast<int32_t>(d);
    return Matched(view(line), *prepared, d);
  };
  auto compare = [&](int64_t line, bool fold) -> int32_t {
    if (fold) return compareOnce(line, true);
    // A match's hit word was noted when it was first compared.
    for (const TCompared& met : compared)
      if (met.line == line) return met.result;
    const int32_t result = compareOnce(line, false);
    compared[comparedCount++ % compared.size()] = {line, result};
    return result;
  };

  // A term is mostly in one line, met by both scans.
  lines.reserve(4);
  // FindKey's bisection over byte offsets.
  int64_t step = (size + 1) / 2;
  int64_t probe = step;
  size_t node = 1;
  int64_t at = landed(node, probe, false);
  if (at < 0) return false;
  int32_t c = compare(at, false);
  while (c != 0 && step >= 2) {
    step /= 2;
    const bool below = c < 0;
    probe += below ? step : -step;
    if (probe < 0 || probe >= size) break;
    node = node * 2 + (below ? 1 : 0);
    at = landed(node, probe, below);
    if (at < 0) return false;
    c = compare(at, false);
  }
  // Backward to the first key below the term.
  int64_t pos = startOf(at);
  for (size_t scanned = 1;; ++scanned) {
    at = backward(pos);
    if (at < 0) return false;
    pos = startOf(at);
    const int32_t r = compare(at, false);
    if (r < 0) break;
    if (r == 0) lines.emplace_back(view(at));
    pos -= 2;
    if (pos < 0 || PolledCancelled(scanned, kLinesPerPoll)) break;
  }
  // Forward, bounded by the folded comparison.
  const bool upToBound = term.starts_with('<');
  pos += 2;
  int64_t lastStart = -1;
  for (size_t scanned = 0; pos < size && !PolledCancelled(scanned, kLinesPerPoll); ++scanned) {
    at = forward(pos);
    if (at < 0) return false;
    pos = startOf(at);
    if (pos <= lastStart) break;
    lastStart = pos;
    const int32_t exact = compare(at, false);
    if ((upToBound ? exact : compare(at, true)) > 0) break;
    const std::string_view line = view(at);
    if (exact == 0) lines.emplace_back(line);
    pos += static_cast<int64_t>(line.size());
  }
  FPos = pos;
  return true;
}

std::string_view TQLIndexSearch::ProbeLine(int64_t probe, bool forward, int64_t step) {
  constexpr size_t kMaxProbes = 1 << 14;
  FPos = probe;
  // Near probes share pages with the lines around them; only far ones are kept. With the
  // key forms the file is mapped: its lines are looked at where they are.
  if (current_ == nullptr || step < kPageSize || keyForms_ != nullptr) return ViewLineAt(forward, probeLine_);
  const int64_t key = probe * 2 + (forward ? 1 : 0);
  auto it = current_->Probes.find(key);
  if (it != current_->Probes.end()) {
    FPos = it->second.first;
    return it->second.second;
  }
  ReadLineAt(forward, probeLine_);
  if (current_->Probes.size() < kMaxProbes && probeLine_.size() < 4096)
    return current_->Probes.emplace(key, std::make_pair(FPos, probeLine_)).first->second.second;
  return probeLine_;
}

std::vector<std::string> TQLIndexSearch::ScanIndex(std::string term, bool& numbered) {
  // Timed on every way, the lookup of listed words included.
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::string> lines = ScanIndexLines(std::move(term), numbered);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  LogDebug("time for SearchAll:" + std::to_string(lines.size()) + " : " + std::to_string(ms));
  return lines;
}

std::vector<std::string> TQLIndexSearch::ScanIndexLines(std::string term, bool& numbered) {
  numbered = false;
  std::vector<std::string> lines;
  if (term.starts_with("[")) term.erase(0, 1);
  if (term.ends_with("]")) term.pop_back();
  term = Trim(term);
  bool all = term.empty() || term == "*";
  int32_t n = 0;
  int32_t m = 0;
  if (!all && term[0] == '#') {
    numbered = true;
    size_t range = term.find("...#");
    if (range != std::string::npos) {
      n = ParseInt(term.substr(1, range - 1));
      m = ParseInt(term.substr(range + 4));
    } else {
      m = ParseInt(term.substr(1));
    }
    if (m > 0) all = true;
  }
  std::vector<std::string> items;
  if (!all && !numbered) items = SplitItems(AnsiLowerCase(term));
  // An item given twice finds the same lines twice, which the result holds once.
  std::sort(items.begin(), items.end());
  items.erase(std::unique(items.begin(), items.end()), items.end());
  if (!all && !numbered && std::any_of(term.begin(), term.end(), [](char c) {
        return c == '&' || std::isalpha(static_cast<unsigned char>(c));
      })) {
    for (const std::string& item : items) {
      for (std::string& line : FindKey(item)) lines.push_back(std::move(line));
    }
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
  }
  if (FIdxStream == nullptr || FIdxSize < 2) return lines;

  FSequentialRead = true;
  FPos = 0;
  int64_t k = 0;
  int64_t taken = 0;
  int64_t lastStart = -1;
  for (size_t step = 0; FPos < FIdxSize && !PolledCancelled(step, kLinesPerPoll); ++step) {
    std::string line = ReadLineAt(true);
    if (FPos <= lastStart) break;
    lastStart = FPos;
    if (++k > n) {
      std::string key = AnsiLowerCase(ScanKey(line));
      if (all || std::binary_search(items.begin(), items.end(), key)) {
        lines.push_back(line);
        if (numbered && ++taken > static_cast<int64_t>(m) - n) break;
      }
    }
    FPos += static_cast<int64_t>(line.size());
  }
  FSequentialRead = false;
  return lines;
}
