// Checking candidate documents of a search for nearness (NAHE) and phrases (EXAKT): the
// document is read from its book's container, its text extracted through the QLX reader in
// callback mode with its sub-documents, separators turned into blanks, and searched.

#include <algorithm>
#include <exception>
#include <optional>

#include "core/htmlchar.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/routines.h"
#include "core/settings.h"
#include "document/vocabulary.h"
#include "library/bookset/bookset.h"
#include "library/search/docverify.h"
#include "library/textanalysis/wordwrap.h"
#include "platform/text.h"

using plat::AnsiLowerCase;
using plat::Trim;

namespace {

// Decides whether one candidate document really satisfies a phrase or nearness search.
// VerifyDocument works out book and site id, asks the word places in FKeptTexts first, and turns
// to the text from DocumentText only when those cannot tell. The reader's callbacks write into
// FDocText and FSubDocs, and the matchers read FCheckedText, so only one check may run at a time.
// BeginDocTextCache and EndDocTextCache bracket a search: within it texts are remembered by
// document, outside it settings and containers are looked at again for each check.
constexpr uint16_t kSubDocCode = 118;

// An option that is set but empty counts as not set and yields the fallback too.
std::string Option(const char* name, const char* fallback) {
  if (!GlobalTools) return fallback;
  std::string value = GlobalTools->FOptions.Values(name);
  return value.empty() ? std::string(fallback) : value;
}

std::string OrWord() {
  return GlobalTools && GlobalTools->FLanguage ? GlobalTools->FLanguage->GetText("b_VTS_ODER", "ODER")
                                               : std::string("ODER");
}

// Whether the text already consists of phonetic codes: its own phonetic text.
bool IsPhoneticCode(std::string text) {
  // Asterisks are dropped first, so a word with a wildcard can still be recognised. The text
  // counts as a code when coding it again changes nothing but case. GlobalTools must exist; the
  // caller tests it before.
  std::erase(text, '*');
  if (text.empty()) return false;
  return AnsiLowerCase(text) == AnsiLowerCase(GlobalTools->PhoneticText(text));
}

// Empty items are kept: "[a,,b]" gives "a", "" and "b", and an empty list gives one empty item.
// ScannAllFindNahe skips them.
std::vector<std::string> SplitList(std::string list) {
  if (!list.empty() && list.front() == '[') list.erase(0, 1);
  if (!list.empty() && list.back() == ']') list.pop_back();
  std::vector<std::string> items;
  size_t start = 0;
  while (true) {
    const size_t comma = list.find(',', start);
    items.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

bool IsValueList(const std::string& word) { return word.size() >= 2 && word.front() == '[' && word.back() == ']'; }

// Book index in the upper half, site id in the lower: book 2 and site 5 give 0x0000000200000005.
// The step through uint32_t keeps a negative site id from spreading its sign bits into the book's
// half.
uint64_t TextKey(int bookIndex, int32_t siteId) {
  return static_cast<uint64_t>(static_cast<uint32_t>(bookIndex)) << 32 | static_cast<uint32_t>(siteId);
}

}  // namespace

// Calls may nest; only the outermost one opens a new round. The round number tells VerifyDocument
// and KeptTextsValid that what they looked up belongs to an earlier search.
void TBookSet::BeginDocTextCache() {
  if (FDocTextCacheDepth++ == 0) {
    ++FDocTextRound;
    FKeptTexts.BeginSearch();
  }
}

// An end without a beginning is ignored. The outermost end frees the cached texts, so pointers
// DocumentText returned from the cache end here.
void TBookSet::EndDocTextCache() {
  if (FDocTextCacheDepth > 0 && --FDocTextCacheDepth == 0) FDocTextCache.clear();
}

// The text arrives through the callbacks, which append to FDocText; the caller must reset that
// first.
void TBookSet::ReadTextOf(HBArray data) {
  FTextReader->SetData(std::move(data));
  TQLXReadState state;
  state.SkipAttributes = true;
  int32_t hits = 0;
  FTextReader->ReadElements(0, state, std::string(), hits);
}

bool TBookSet::ExtractDocumentText(TBook& book, int32_t siteId, std::string& text) {
  HBArray data;
  book.BReader->ReadItem(siteId, std::string(), data);
  if (data.empty()) return false;

  // The reader is built once and reused. Its callbacks capture this and read the members when they
  // run, so resetting FDocText and FSubDocs is enough to prepare the next document.
  if (!FTextReader) {
    FTextReader = std::make_unique<TQLXParser>(vocDocument);
    FTextReader->SetBasePath(FProgramDir);
    FWrapCodes.clear();
    for (const std::string& name : FTextReader->WrapNames) {
      const int32_t code = ElementCodeOf(vocDocument, name);
      if (code >= 0) FWrapCodes.push_back(static_cast<uint16_t>(code));
    }
    auto wraps = [this](uint16_t code) {
      return std::find(FWrapCodes.begin(), FWrapCodes.end(), code) != FWrapCodes.end();
    };
    FTextReader->OnStartElement = [this, wraps](uint16_t code, std::unique_ptr<TStringList> attributes,
                                                TQLXReadState&) {
      if (code == kSubDocCode && attributes) {
        // The place is noted before the element's own blank is added, so the sub-document's text
        // will go in front of that blank.
        const std::string src = Trim(attributes->Values("SRC"));
        if (!src.empty()) FSubDocs.emplace_back(src, FDocText.size());
      }
      if (wraps(code)) FDocText += ' ';
    };
    FTextReader->OnEndElement = [this, wraps](uint16_t code, TQLXReadState&) {
      if (wraps(code)) FDocText += ' ';
    };
    FTextReader->OnText = [this](const std::string& run, TQLXReadState&) { FDocText += run; };
  }

  // The leading blank lets a first word be found as a whole word. It is also why a size of 1
  // further down means that no text came.
  FDocText = " ";
  FSubDocs.clear();
  ReadTextOf(std::move(data));
  if (!FSubDocs.empty()) {
    // A copy, because reading a sub-document runs the same callbacks and may append to FSubDocs
    // during the loop. References found inside sub-documents are therefore not followed.
    const auto subDocs = FSubDocs;
    std::string whole = std::move(FDocText);
    // Each insertion moves the places recorded after it.
    size_t shift = 0;
    // With places 10 and 20 and a first text of 5 characters, the second text goes in at 25. An
    // empty or textless sub-document is skipped and shifts nothing.
    for (const auto& [name, at] : subDocs) {
      std::string file = name + ".xml";
      HBArray sub;
      book.BReader->LoadFile(file, sub);
      if (sub.empty()) continue;
      FDocText.clear();
      ReadTextOf(std::move(sub));
      if (FDocText.empty()) continue;
      const size_t place = at + shift;
      if (at > 0 && place < whole.size()) {
        whole.insert(place, FDocText);
        shift += FDocText.size();
      } else {
        whole += FDocText;
      }
    }
    FDocText = std::move(whole);
  }
  if (FDocText.size() <= 1) return false;
  // A blank at the end as at the start: the last word is then found as a whole word.
  FDocText += ' ';
  text = MapSeparatorsOutsideEntities(FDocText);
  return true;
}

// Tells whether texts kept from earlier searches may be used for this book. They hold only while
// the reader, its open container stream and the character table for word wrapping are the same as
// when they were kept. The index must be a valid one in FBooks.
bool TBookSet::KeptTextsValid(int bookIndex) {
  const auto at = static_cast<size_t>(bookIndex);
  if (FKeptBooks.size() <= at) FKeptBooks.resize(at + 1);
  TKeptBook& kept = FKeptBooks[at];
  // Once in a search; every time outside one.
  if (FDocTextCacheDepth > 0 && kept.round == FDocTextRound) return kept.reader != nullptr;
  kept.round = FDocTextRound;
  TQLBReader* reader = FBooks[at]->BReader.get();
  // With the reader unset, the short cut above answers no for the rest of the search as well.
  if (!reader || reader->Remote()) {
    kept.reader = nullptr;
    return false;
  }
  // Reopens a container file that changed on its medium.
  reader->CheckOpen();
  const std::shared_ptr<plat::TFileStream> dat = reader->DatStream();
  // The stream is held weakly, so remembering it does not keep a replaced container open.
  // Comparing through lock also prevents a new stream at a reused address from passing for the old
  // one.
  const bool same = kept.reader == reader && dat && !kept.dat.expired() && kept.dat.lock() == dat &&
                    FKeptWrapTable == CharWrapTable();
  if (!same) {
    // Rare (another medium, other rules): every book's texts go.
    if (FKeptTexts.Count() > 0) {
      FKeptTexts.Clear();
      // The store is cleared as a whole, so the other books lose their texts too. Those already
      // checked in this search then answer no until the next round.
      for (TKeptBook& other : FKeptBooks) other.reader = nullptr;
    }
    FKeptWrapTable = CharWrapTable();
    // Without a stream there is nothing to recognise the container by later, so nothing is kept
    // for the book.
    kept.reader = dat ? reader : nullptr;
    kept.dat = dat;
  }
  return kept.reader != nullptr;
}

// The book set owns the returned text. FKeptText and FUncachedText are single slots that a later
// call may overwrite, so a caller must be done with the pointer before asking for another
// document. Null means the document could not be read or has no text.
TBookSet::TDocText* TBookSet::DocumentText(int bookIndex, int32_t siteId, bool withText) {
  const uint64_t key = TextKey(bookIndex, siteId);
  if (FDocTextCacheDepth > 0) {
    auto found = FDocTextCache.find(key);
    if (found != FDocTextCache.end()) return found->second.get();
  }
  const bool keeping = KeptTextsValid(bookIndex);
  // The store holds only the lowered text. A caller that needs the original, as phonetic coding
  // does, passes withText and has the document read again. The slot's other fields are reset
  // because they may belong to the document before.
  if (keeping && !withText && FKeptTexts.Find(key, FKeptText.Lowered)) {
    FKeptText.Text.clear();
    FKeptText.PhoneticLowered.clear();
    FKeptText.PhoneticDone = false;
    return &FKeptText;
  }
  TBook& book = *FBooks[static_cast<size_t>(bookIndex)];
  std::string text;
  bool read = false;
  // A failure while reading is logged and treated like a document without text, so one damaged
  // record does not end the search.
  try {
    read = book.BReader && ExtractDocumentText(book, siteId, text);
  } catch (const std::exception& e) {
    LogDebug("VerifyDocument " + book.Key + "/" + std::to_string(siteId) + ": " + e.what());
  }
  std::unique_ptr<TDocText> entry;
  if (read) {
    entry = std::make_unique<TDocText>();
    entry->Lowered = LowerDocumentText(text);
    entry->Text = std::move(text);
    // Only a record of the container: a loose file or a sub-document may change beside it.
    int32_t length = 0;
    bool compressed = false;
    // FSubDocs still describes the document just extracted, since reading and this test follow
    // each other directly. With withText the lowered text is kept as well, but the entry goes on
    // to the search's cache so that its original text survives.
    if (keeping && FSubDocs.empty() && book.BReader->ReadRecordHeader(siteId, length, compressed) && length > 0 &&
        FKeptTexts.Keep(key, entry->Lowered) && !withText) {
      FKeptText = std::move(*entry);
      return &FKeptText;
    }
  }
  // A document that cannot be read is remembered too: it fails every check of the search.
  if (FDocTextCacheDepth > 0) return (FDocTextCache[key] = std::move(entry)).get();
  if (!entry) return nullptr;
  FUncachedText = std::move(*entry);
  return &FUncachedText;
}

// Leaves found false whenever the document cannot be checked: another check running, unknown book,
// bad site id or unreadable text. For nearness both terms count, for an exact phrase only first.
void TBookSet::VerifyDocument(TQLIndexSearch* sender, const std::string& item, const std::string& first,
                              const std::string& second, bool& found, bool exact) {
  found = false;
  // The text reader is shared by every check.
  if (FVerifying) {
    LogError("VerifyDocument: a check is already running");
    return;
  }
  // What stays the same for every document of a search is looked up once in it.
  if (FDocTextCacheDepth == 0 || FVerifyRound != FDocTextRound) {
    // Outside a search the depth is 0, so the word count is read anew for each check. The prepared
    // near pairs were built with the old count and must go with it.
    FVerifyRound = FDocTextRound;
    FNearWordCount = ParseInt(Option(Opt::SEARCHNAHEWORDCOUNT, "5"));
    FKeptNearValid = false;
  }
  int bookIndex = -1;
  for (size_t i = 0; i < FBooks.size() && bookIndex < 0; ++i)
    if (FBooks[i]->IndexSearch.get() == sender) bookIndex = static_cast<int>(i);
  // An index-key reference names the book its site id belongs to.
  std::string entry = item.substr(0, item.find('#'));
  entry = entry.substr(0, entry.find('?'));
  if (const size_t slash = entry.rfind('/'); slash != std::string::npos) {
    const int named = IndexOfBook(entry.substr(0, slash));
    if (named >= 0) bookIndex = named;
    entry.erase(0, slash + 1);
  }
  int32_t siteId = 0;
  if (bookIndex < 0 || !TryStrToInt(entry, siteId)) return;

  // Set only after the early returns; from here the guard resets it on each way out, exceptions
  // included.
  FVerifying = true;
  struct TGuard {
    bool& flag;
    ~TGuard() { flag = false; }
  } guard{FVerifying};

  // One term that is already a code is enough to compare against the coded document text.
  const bool phonetic =
      FNST && GlobalTools && GlobalTools->HasPhoneticIndex() && (IsPhoneticCode(first) || IsPhoneticCode(second));
  // A kept text is checked on its words' places where they tell, without making it again.
  const uint64_t key = TextKey(bookIndex, siteId);
  // An empty result means the kept places cannot decide, and the text itself must be searched.
  auto decideKept = [&]() -> std::optional<bool> {
    if (!exact) return NearMatchKept(first, second, key);
    // Kept from search to search: its sets of the store's words stay valid.
    if (!FKeptPhrase || FKeptPhraseText != first || FKeptPhraseTable != CharWrapTable()) {
      FKeptPhrase = std::make_unique<TPhraseWords>(MapSeparatorsOutsideEntities(first));
      FKeptPhraseText = first;
      FKeptPhraseTable = CharWrapTable();
    }
    return FKeptPhrase->Match(FKeptTexts, key);
  };
  // Phonetic checks bypass the store, which holds no coded text.
  const bool keeping = !phonetic && KeptTextsValid(bookIndex);
  if (keeping) {
    if (const std::optional<bool> decided = decideKept()) {
      found = *decided;
      return;
    }
  }
  // Must be asked before DocumentText, which may add the text. If it was held already, decideKept
  // has just failed on it and a second try would bring nothing new.
  const bool heldBefore = keeping && FKeptTexts.Holds(key);
  // The loop over FNearPairs below needs the pairs of these terms, and NearMatchKept prepares them
  // only when its own copy is out of date.
  if (!exact) PrepareNearPairs(first, second);
  TDocText* text = DocumentText(bookIndex, siteId, phonetic);
  if (!text) return;
  // A text kept just now has its words' places found at once: the next search reads only them.
  if (keeping && !heldBefore && FKeptTexts.Holds(key)) {
    if (const std::optional<bool> decided = decideKept()) {
      found = *decided;
      return;
    }
  }

  FCheckedText = text;
  FCheckedPhonetic = phonetic;
  // Coded once for a cached text, however many checks of the search use it.
  if (phonetic && !text->PhoneticDone) {
    text->PhoneticLowered = LowerDocumentText(PhoneticDocumentText(text->Text));
    text->PhoneticDone = true;
  }

  if (exact) {
    // The phrase gets the same separator mapping as the document, so that blanks meet blanks.
    found = PhraseMatch(MapSeparatorsOutsideEntities(first));
  } else {
    for (const auto& [a, b] : FNearPairs) {
      const std::string left = AnsiLowerCase(a), right = AnsiLowerCase(b);
      found = IsValueList(left) || IsValueList(right) ? ScannAllFindNahe(left, right, false)
                                                      : NearMatch(left, right, false);
      if (found) break;
    }
  }
  // The text lives in a slot or cache that later calls change, so no pointer to it is left behind.
  FCheckedText = nullptr;
}

std::optional<bool> TBookSet::NearMatchKept(const std::string& first, const std::string& second, uint64_t key) {
  if (!FKeptNearValid || FKeptNearFirst != first || FKeptNearSecond != second) {
    PrepareNearPairs(first, second);
    FKeptNear.clear();
    for (const auto& [a, b] : FNearPairs) {
      const std::string left = AnsiLowerCase(a), right = AnsiLowerCase(b);
      // A value list gets an empty place holder, which keeps the pairs in their order.
      if (IsValueList(left) || IsValueList(right))
        FKeptNear.emplace_back(std::nullopt);
      else
        FKeptNear.emplace_back(TKeptNearPair{TNearWords(left, right, FNearWordCount, false, FWildcards),
                                             NearHitWord(left, right, FWildcards)});
    }
    FKeptNearFirst = first;
    FKeptNearSecond = second;
    FKeptNearValid = true;
  }
  // In the order of the checks on the text, which stop at the first pair that passes.
  for (std::optional<TKeptNearPair>& pair : FKeptNear) {
    // A list reached before any pair has passed hands the whole decision to the text; a passing
    // pair in front of it has already returned true.
    if (!pair) return std::nullopt;
    const std::optional<bool> near = pair->words.Match(FKeptTexts, key);
    if (!near) return std::nullopt;
    if (*near) {
      AddNearHitWord(pair->hitWord);
      return true;
    }
  }
  return false;
}

bool TBookSet::PhraseMatch(const std::string& phrase) {
  if (!FCheckedText) return false;
  return PhraseMatchText(FCheckedPhonetic ? FCheckedText->PhoneticLowered : FCheckedText->Lowered, phrase);
}

// Works on the text VerifyDocument set in FCheckedText and answers false without one. The hit word
// is recorded only for a match.
bool TBookSet::NearMatch(const std::string& first, const std::string& second, bool single) {
  if (!FCheckedText) return false;
  std::string hitWord;
  const bool near = NearMatchText(FCheckedPhonetic ? FCheckedText->PhoneticLowered : FCheckedText->Lowered, first,
                                  second, FNearWordCount, single, FWildcards, &hitWord);
  if (near && !hitWord.empty()) AddNearHitWord(hitWord);
  return near;
}

bool TBookSet::ScannAllFindNahe(const std::string& first, const std::string& second, bool single) {
  try {
    const std::vector<std::string> left = SplitList(first);
    const std::vector<std::string> right = SplitList(second);
    LogDebug("ScannAllFindNahe f\xFCr " + std::to_string(left.size()) + " Words NAHE " + std::to_string(right.size()) +
             " Words");
    // Tries each word of one list with each of the other: [a,b] near [c,d] tests a-c, a-d, b-c and
    // b-d, ending at the first match. A single word passes as a list of one.
    for (const std::string& a : left) {
      if (a.empty()) continue;
      for (const std::string& b : right)
        if (!b.empty() && NearMatch(a, b, single)) return true;
    }
  } catch (const std::exception& e) {
    LogError("Exception in ScannAllfindNahe(" + first + "," + second + "," + (single ? "1" : "0") + "):" + e.what());
  }
  return false;
}

void TBookSet::PrepareNearPairs(const std::string& first, const std::string& second) {
  FNearPairs = PairNearWords(first, second, OrWord());
}

std::string TBookSet::PhoneticDocumentText(const std::string& text) const {
  if (!GlobalTools) return text;
  std::string result;
  result.reserve(text.size() + text.size() / 4);
  size_t i = 0;
  while (i < text.size()) {
    // Searching from i + 1 makes a piece start with its own blank and guarantees progress: " ab cd
    // " splits into " ab", " cd" and " ".
    const size_t next = text.find(' ', i + 1);
    const size_t end = next == std::string::npos ? text.size() : next;
    const std::string_view piece(text.data() + i, end - i);
    if (piece == " ") {
      result += ' ';
    } else {
      // Entities are decoded so that the coding sees real characters, and encoded again because
      // the searched text carries them.
      std::string coded = GlobalTools->PhoneticText(DecodeEntities(piece, true));
      EncodeEntitiesInPlace(coded);
      result += ' ';
      result += coded;
    }
    i = end;
  }
  // Blanks at both ends as in the text: padded words are found at the ends too.
  return " " + Trim(result) + " ";
}

void TBookSet::AddNearHitWord(const std::string& word) {
  if (word.empty()) return;
  const std::string lower = AnsiLowerCase(word);
  if (AnsiLowerCase(FHitWords).find(lower + "^") != std::string::npos) return;
  if (FHitWords.size() >= lower.size() && FHitWords.compare(FHitWords.size() - lower.size(), lower.size(), lower) == 0)
    return;
  // Words are joined by '^': "a" and "b" give "a^b", and a list that already ends in '^' gets no
  // second one.
  if (!FHitWords.empty() && FHitWords.back() != '^') FHitWords += '^';
  FHitWords += word;
}
