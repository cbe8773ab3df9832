// Search terms of the shown page and paging through its marked hits; the result list a
// generated result view is built from.

#include <algorithm>

#include "browser/browser.h"
#include "core/htmlchar.h"
#include "core/options.h"
#include "document/vocabulary_document.h"
#include "platform/text.h"

namespace {

bool StartsWith(const std::string& text, const std::string& head) {
  return text.size() >= head.size() && text.compare(0, head.size(), head) == 0;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  // The length test comes first: for a tail longer than the text the subtraction would wrap and
  // compare would throw.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// One term against one word, both lower case; "*" stands for any characters at the ends,
// or once inside.
bool TermMatches(const std::string& term, const std::string& word) {
  const size_t first = term.find('*');
  if (first == std::string::npos) return word == term;
  const size_t last = term.rfind('*');
  std::string bare = term;
  bare.erase(std::remove(bare.begin(), bare.end(), '*'), bare.end());
  const bool leading = first == 0;
  const bool trailing = last == term.size() - 1;
  // A term of stars alone has nothing left to look for and matches no word; "*ship*" finds "ship"
  // anywhere in a word.
  if (leading && trailing) return !bare.empty() && word.find(bare) != std::string::npos;
  if (leading) return EndsWith(word, bare);
  if (trailing) return StartsWith(word, bare);
  return StartsWith(word, term.substr(0, first)) && EndsWith(word, term.substr(first + 1));
}

}  // namespace

void TQLBrowser::SetSearchTerms(const std::string& text) {
  std::string lines = text;
  std::replace(lines.begin(), lines.end(), '^', '\n');
  FSearchTerms = TextLines(lines);
}

std::string TQLBrowser::GetSearchTerms() const {
  std::string text;
  for (size_t i = 0; i < FSearchTerms.size(); ++i) text += (i ? "^" : "") + FSearchTerms[i];
  return text;
}

bool TQLBrowser::MatchesSearchTerms(const std::string& text) const {
  if (FSearchTerms.empty()) return false;
  std::string words = plat::AnsiLowerCase(text);
  // The text may offer several words split by bars. They are cut before the entities are decoded,
  // so a bar that decoding brings in does not split a word.
  std::replace(words.begin(), words.end(), '|', '\n');
  const std::vector<std::string> candidates = TextLines(DecodeEntities(words, true));
  for (const std::string& written : FSearchTerms) {
    std::string term = plat::AnsiLowerCase(DecodeEntities(written, true));
    const size_t colon = term.find(':');
    // Whatever stands before the first colon is dropped: "title:foo" is compared as "foo", and
    // "title:" becomes empty and is passed over.
    if (colon != std::string::npos) term.erase(0, colon + 1);
    // An empty term would mark every word of the page.
    if (term.empty()) continue;
    for (const std::string& word : candidates)
      if (TermMatches(term, word)) return true;
  }
  return false;
}

// An element is a target by its own ID or by one of the names in fromId, split at '^'. A name
// counts if it is the anchor, lies within an anchor that holds several names, or is among
// FAnchorIds.
bool TQLBrowser::IsAnchorTarget(const std::string& id, const std::string& fromId) const {
  const auto target = [this](const std::string& name) {
    // Elements without an ID are never targets, whatever the anchor holds.
    if (name.empty()) return false;
    if (name == FAnchor) return true;
    const bool several = FAnchor.find('#') != std::string::npos || FAnchor.find('^') != std::string::npos;
    if (several && FAnchor.find(name) != std::string::npos) return true;
    return FAnchorIds.count(name) > 0;
  };
  if (target(id)) return true;
  if (fromId.empty()) return false;
  size_t start = 0;
  while (start <= fromId.size()) {
    // The last part has no caret behind it and ends with the text. For "a^b" the parts end at 1
    // and 3, then start = 4 ends the loop; target rejects empty parts.
    const size_t caret = std::min(fromId.find('^', start), fromId.size());
    if (target(fromId.substr(start, caret - start))) return true;
    start = caret + 1;
  }
  return false;
}

// Walks the tree in document order and stops once limit hits are counted. The root is visited
// before the limit is tested, so it may count even with a limit of 0.
int32_t TQLBrowser::CountPageHits(tQLXDomNode* root, int32_t limit) {
  if (!root) return 0;
  const bool anchored = !FAnchor.empty() || !FAnchorIds.empty();
  std::vector<std::string> parts;
  if (FAnchor.find('#') != std::string::npos) parts = plat::SplitSkippingEmpty(FAnchor, '#');
  int32_t count = 0;
  const auto visit = [&](const tQLXDomNode& node) {
    if (node.Kind != nkElement) return;
    if (node.Code == QLX_SEARCHSTART) {
      count += GetAttr(node.Attrs, QLXA_VISIBLE) == "YES";
    } else if (node.Code == QLX_KEYWORD && anchored) {
      const std::string id = GetAttr(node.Attrs, QLXA_ID);
      if (!IsAnchorTarget(id, GetAttr(node.Attrs, QLXA_FROMID))) return;
      // With an anchor such as "a#b" the keyword's own ID must be one of the parts: one with ID
      // "c" and FROMID "a" is a target but adds nothing here.
      count += parts.empty() || std::find(parts.begin(), parts.end(), id) != parts.end();
    }
  };
  // One entry per level, not per waiting child: a long table's rows cost no stack.
  std::vector<std::pair<const tQLXDomNode*, size_t>> path;
  visit(*root);
  path.emplace_back(root, 0);
  while (!path.empty() && count < limit) {
    auto& [node, next] = path.back();
    if (next == node->Children.size()) {
      path.pop_back();
      continue;
    }
    const tQLXDomNode* child = node->Children[next++].get();
    if (!child) continue;
    visit(*child);
    // Adding a level may move the vector's entries, so node and next must not be used after this;
    // the loop binds them again.
    if (!child->Children.empty()) path.emplace_back(child, 0);
  }
  return count;
}

namespace {
enum class THitStep { First, Last, Next, Prior };

// The anchor list also holds the page's links; the hit moves pass over them.
bool IsLinkAnchor(const std::string& name) { return name.rfind("QL7q7Link", 0) == 0; }

std::vector<const tIDPos*> HitRecords(TQLBrowser& browser) {
  std::vector<const tIDPos*> records;
  for (const auto& [name, record] : browser.Layout().HitAnchors)
    if (!IsLinkAnchor(name)) records.push_back(record);
  return records;
}
}  // namespace

// Turns an index into the anchor list into one among the hits alone: with hit, link, hit, index 2
// gives 1. An index past the end gives the number of hits.
int32_t TQLBrowser::HitOrdinal(int32_t anchorIndex) const {
  int32_t ordinal = 0;
  const auto& anchors = FLayout->HitAnchors;
  for (int32_t i = 0; i < anchorIndex && i < static_cast<int32_t>(anchors.size()); ++i)
    ordinal += !IsLinkAnchor(anchors[static_cast<size_t>(i)].first);
  return ordinal;
}

int32_t TQLBrowser::HitCount() const {
  int32_t count = 0;
  for (const auto& entry : FLayout->HitAnchors) count += !IsLinkAnchor(entry.first);
  return count;
}

// The conditions are cleared before the hits are counted, so on a page without hits neither stays
// set; with a single hit both are set. Next and Prior stop at the ends instead of going round.
static void StepHit(TQLBrowser& browser, THitStep step) {
  browser.FHitPaging = true;
  browser.ClearCondition("FirstOnPage");
  browser.ClearCondition("LastOnPage");
  const std::vector<const tIDPos*> anchors = HitRecords(browser);
  const auto count = static_cast<int32_t>(anchors.size());
  if (count == 0) return;
  int32_t& index = browser.FHitIndex;
  switch (step) {
    case THitStep::First: index = 0; break;
    case THitStep::Last: index = count - 1; break;
    case THitStep::Next:
      if (index < count - 1) ++index;
      break;
    case THitStep::Prior:
      if (index > 0) --index;
      break;
  }
  if (index == 0) browser.SetCondition("FirstOnPage");
  if (index >= count - 1) browser.SetCondition("LastOnPage");
  // The index may have come in outside the list, and one step need not bring it back; nothing is
  // scrolled then.
  if (index >= 0 && index < count)
    if (const tIDPos* record = anchors[static_cast<size_t>(index)])
      browser.ScrollToPosition(*record, record->X, record->Y);
}

void TQLBrowser::FirstHit() { StepHit(*this, THitStep::First); }
void TQLBrowser::LastHit() { StepHit(*this, THitStep::Last); }
void TQLBrowser::NextHit() { StepHit(*this, THitStep::Next); }
void TQLBrowser::PriorHit() { StepHit(*this, THitStep::Prior); }

void TQLBrowser::SetResultStart(int32_t index) {
  // Stored before the event is raised, so a handler that reads the start finds the new one.
  FResultStart = index;
  if (FResultList) Fire(OnResultPage, this);
}

int32_t TQLBrowser::ResultPageSize() const { return ParseInt(Option(Opt::BROWSERSEARCHRESULTS)); }

int32_t TQLBrowser::GetResultCount() const {
  // A count other than 0 goes before the list's own; with neither a count nor a list the result is
  // 0.
  if (FResultCount != 0) return FResultCount;
  return FResultList ? FResultList->Count() : 0;
}
