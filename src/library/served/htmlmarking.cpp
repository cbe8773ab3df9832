#include "library/served/htmlmarking.h"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "core/globals.h"
#include "core/htmlchar.h"
#include "core/logging.h"
#include "core/memini.h"
#include "core/options.h"
#include "core/settings.h"
#include "library/textanalysis/wordwrap.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/stringlist.h"
#include "platform/text.h"

using plat::AnsiLowerCase;
using plat::AnsiUpperChar;
using plat::Trim;

namespace {

// Body text items: page characters (0-255) and markers. The markers live beside the
// characters, never as bytes, so a page that holds bytes 1, 2 or 254 keeps them.
using Item = uint16_t;
constexpr Item kBoundary = 256;  // a wrap element or reference stands here
constexpr Item kMarkStart = 257;
constexpr Item kMarkEnd = 258;

bool IsMark(Item item) { return item == kMarkStart || item == kMarkEnd; }

bool IsBoundary(Item item) {
  switch (item) {
    case 9:
    case 10:
    case 13:
    case 32:
    case '-':
    case 254:
    case kBoundary: return true;
    default: return false;
  }
}

// The body text while marks go in: a gap buffer, because the marks of one word are
// inserted from left to right and each insertion then costs only the distance moved.
class BodyText {
 public:
  void Append(Item item) {
    buf_.push_back(item);
    gapStart_ = gapEnd_ = buf_.size();
  }
  size_t Size() const { return buf_.size() - (gapEnd_ - gapStart_); }
  Item At(size_t k) const { return k < gapStart_ ? buf_[k] : buf_[k + (gapEnd_ - gapStart_)]; }

  void Insert(size_t k, Item item) {
    if (gapStart_ == gapEnd_) Grow();
    MoveGap(k);
    buf_[gapStart_++] = item;
  }

  // The items without the boundary markers, in order.
  std::vector<Item> WithoutBoundaries() const {
    std::vector<Item> items;
    items.reserve(Size());
    for (size_t k = 0; k < Size(); ++k)
      if (At(k) != kBoundary) items.push_back(At(k));
    return items;
  }

 private:
  void MoveGap(size_t k) {
    const size_t gap = gapEnd_ - gapStart_;
    if (k < gapStart_) {
      std::move_backward(buf_.begin() + k, buf_.begin() + gapStart_, buf_.begin() + gapEnd_);
    } else if (k > gapStart_) {
      std::move(buf_.begin() + gapEnd_, buf_.begin() + k + gap, buf_.begin() + gapStart_);
    }
    gapStart_ = k;
    gapEnd_ = k + gap;
  }

  void Grow() {
    const size_t extra = std::max<size_t>(64, Size() / 8);
    buf_.insert(buf_.begin() + gapEnd_, extra, 0);
    gapEnd_ += extra;
  }

  std::vector<Item> buf_;
  size_t gapStart_ = 0;
  size_t gapEnd_ = 0;
};

bool IsNameEnd(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '>'; }

// The walk over the page that both passes share: comments, tag depth, body and script.
class PageWalker {
 public:
  enum Kind { kOther, kTag, kBodyChar };

  explicit PageWalker(const std::string& page) : page_(page) {}

  // The kind of the character at p; for kTag the lower-case tag name.
  Kind Step(size_t p, std::string& tagName) {
    if (inComment_) {
      if (p >= 2 && page_.compare(p - 2, 3, "-->") == 0) inComment_ = false;
      return kOther;
    }
    if (page_.compare(p, 4, "<!--") == 0) {
      inComment_ = true;
      return kOther;
    }
    const char c = page_[p];
    if (c == '<') {
      size_t end = p + 1;
      while (end < page_.size() && !IsNameEnd(page_[end])) ++end;
      tagName = AnsiLowerCase(std::string_view(page_).substr(p + 1, end - p - 1));
      if (tagName == "body")
        inBody_ = true;
      else if (tagName == "/body")
        inBody_ = false;
      else if (tagName == "script")
        inScript_ = true;
      else if (tagName == "/script")
        inScript_ = false;
      ++depth_;
      return kTag;
    }
    if (c == '>') {
      if (depth_ > 0) --depth_;
      return kOther;
    }
    return inBody_ && !inScript_ && depth_ == 0 ? kBodyChar : kOther;
  }

 private:
  const std::string& page_;
  bool inComment_ = false;
  bool inBody_ = false;
  bool inScript_ = false;
  int depth_ = 0;
};

bool IsWrapName(const std::vector<std::string>& names, const std::string& name) {
  return std::binary_search(names.begin(), names.end(), name);
}

// Pass 1: the body text with boundary markers.
BodyText CollectBodyText(const std::string& page, const std::vector<std::string>& wrapNames) {
  BodyText body;
  PageWalker walker(page);
  std::string tag;
  for (size_t p = 0; p < page.size(); ++p) {
    switch (walker.Step(p, tag)) {
      case PageWalker::kTag:
        if (tag != "body" && tag != "script" && !tag.empty() && tag[0] != '/' && IsWrapName(wrapNames, tag))
          body.Append(kBoundary);
        break;
      case PageWalker::kBodyChar:
        if (page[p] == '&') {
          size_t end = p + 1;
          while (end < page.size() && page[end] != ';' && !IsNameEnd(page[end])) ++end;
          if (end < page.size() && page[end] == ';') ++end;
          if (IsWrapName(wrapNames, AnsiLowerCase(std::string_view(page).substr(p, end - p)))) body.Append(kBoundary);
        }
        body.Append(static_cast<unsigned char>(page[p]));
        break;
      case PageWalker::kOther: break;
    }
  }
  return body;
}

// First position from `from` where the upper-case core stands; markers match nothing and
// a boundary marker reads as the byte it stands for.
size_t Find(const BodyText& body, const std::string& core, size_t from) {
  const size_t n = body.Size();
  const size_t m = core.size();
  for (size_t k = from; k + m <= n; ++k) {
    size_t t = 0;
    for (; t < m; ++t) {
      Item item = body.At(k + t);
      if (item == kBoundary) item = 254;
      if (IsMark(item) || AnsiUpperChar(static_cast<unsigned char>(item)) != static_cast<unsigned char>(core[t])) break;
    }
    if (t == m) return k;
  }
  return std::string::npos;
}

// At most mostMarks marks are placed.
int PlaceMarks(BodyText& body, const std::string& words, bool wholeWords, size_t mostMarks) {
  TStringList lines;
  lines.SetText(Trim(words));
  int count = 0;
  std::vector<std::string> done;
  for (int l = 0; l < lines.Count() && static_cast<size_t>(count) < mostMarks; ++l) {
    std::string word = EncodeEntities(Trim(lines.Strings(l)));
    if (const size_t colon = word.find(':'); colon != std::string::npos) word.erase(0, colon + 1);
    const size_t star = word.find('*');
    if (star != std::string::npos && star != 0 && star != word.size() - 1) continue;
    std::string core;
    for (char c : word)
      if (c != '*') core += static_cast<char>(AnsiUpperChar(static_cast<unsigned char>(c)));
    if (core.empty()) continue;
    const bool openStart = word.front() == '*';
    const bool openEnd = word.back() == '*';
    // The same word again (in another case, say) would find the places it marked.
    const std::string kind = std::string(openStart ? "*" : "") + core + (openEnd ? "*" : "");
    if (std::find(done.begin(), done.end(), kind) != done.end()) continue;
    done.push_back(kind);

    size_t from = 0;
    while (static_cast<size_t>(count) < mostMarks) {
      size_t i = Find(body, core, from);
      if (i == std::string::npos) break;
      size_t j = i + core.size() - 1;
      bool accepted = true;
      if (openStart && !openEnd) accepted = j + 1 == body.Size() || IsBoundary(body.At(j + 1));
      if (openEnd && !openStart) accepted = i == 0 || IsBoundary(body.At(i - 1));
      if (!accepted) {
        from = j + 1;
        continue;
      }
      if (wholeWords) {
        while (i > 0 && !IsBoundary(body.At(i - 1))) --i;
        while (j + 1 < body.Size() && !IsBoundary(body.At(j + 1))) ++j;
      }
      // Marked already (the same word again, or one that differs only in its stars): a
      // second wrap would show nothing new and make the page grow with every repeat.
      if (i > 0 && j + 1 < body.Size() && body.At(i - 1) == kMarkStart && body.At(j + 1) == kMarkEnd) {
        from = j + 2;
        continue;
      }
      body.Insert(j + 1, kMarkEnd);
      body.Insert(i, kMarkStart);
      from = j + 3;
      ++count;
    }
  }
  return count;
}

// Pass 2: the page again, with the markup of the marks after the body character before
// them (before the first body character for marks in front of it).
// Empty when the walk does not meet every item: marks are then left out, never half set.
std::string Rebuild(const std::string& page, const std::vector<Item>& items, const std::string& spanStart) {
  std::string out;
  out.reserve(page.size() + page.size() / 8);
  int anchor = 0;
  size_t q = 0;
  auto emitMarks = [&] {
    for (; q < items.size() && IsMark(items[q]); ++q) {
      if (items[q] == kMarkStart)
        out += MarkHtmlAnchor(++anchor) + spanStart;
      else
        out += MarkHtmlSpanEnd;
    }
  };
  PageWalker walker(page);
  std::string tag;
  for (size_t p = 0; p < page.size(); ++p) {
    if (walker.Step(p, tag) == PageWalker::kBodyChar) {
      emitMarks();
      out += page[p];
      ++q;
      emitMarks();
    } else {
      out += page[p];
    }
  }
  if (q < items.size()) return {};
  return out;
}

}  // namespace

std::string MarkHtmlAnchor(int number) { return "<a name=\"QuillariumMark" + std::to_string(number) + "\"></a>"; }

std::string MarkHtmlSpanStart(TColor background, TColor text) {
  return "<span style=\"color:#" + ColorToHex(text) + "; background:#" + ColorToHex(background) + "\">";
}

TMarkHtmlRules ReadMarkHtmlRules() {
  TMarkHtmlRules rules;
  rules.WholeWords = GlobalTools && GlobalTools->FOptions.Values(Opt::MARKWHOLEWORDS) == "1";
  if (ProgramDir.empty()) return rules;
  const std::string file = ProgramDir + WordWrapFileName;
  if (!plat::FileExists(plat::NativePath(file))) return rules;
  try {
    TMemIniFile ini(file);
    TStringList keys;
    ini.ReadSection("wrap", keys);
    for (int k = 0; k < keys.Count(); ++k) rules.WrapNames.push_back(AnsiLowerCase(keys.Strings(k)));
  } catch (const std::exception&) {
    // What was read so far serves; the rest of the boundaries are missing.
  }
  std::sort(rules.WrapNames.begin(), rules.WrapNames.end());
  return rules;
}

int MarkHtmlHits(std::string& page, const std::string& words, TColor background, TColor text) {
  return MarkHtmlHits(page, words, background, text, ReadMarkHtmlRules());
}

int MarkHtmlHits(std::string& page, const std::string& words, TColor background, TColor text,
                 const TMarkHtmlRules& rules) {
  std::vector<std::string> wrapNames = rules.WrapNames;
  std::sort(wrapNames.begin(), wrapNames.end());
  BodyText body = CollectBodyText(page, wrapNames);
  if (body.Size() == 0) return 0;

  std::string spanStart;
  try {
    spanStart = MarkHtmlSpanStart(background, text);
  } catch (const std::exception& e) {
    LogError(std::string("Fehler bei HTML Markierung:") + e.what());
    spanStart.clear();
  }
  // However many words and places, the marks add at most eight times the page (at least
  // 1 MB): a word in every few characters still gets its marks, a flood of them stops there.
  const size_t markBytes = MarkHtmlAnchor(INT32_MAX).size() + spanStart.size() + sizeof MarkHtmlSpanEnd - 1;
  const size_t mostMarks = std::max<size_t>(size_t{1} << 20, 8 * page.size()) / markBytes;
  if (PlaceMarks(body, words, rules.WholeWords, mostMarks) == 0) return 0;
  const std::vector<Item> items = body.WithoutBoundaries();
  std::string marked = Rebuild(page, items, spanStart);
  if (marked.empty()) {
    LogDebug("HTML Markierung: page left unmarked");
    return 0;
  }
  page = std::move(marked);
  return static_cast<int>(std::count(items.begin(), items.end(), kMarkStart));
}
