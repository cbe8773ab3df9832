// Register lines: splitting, places, tokens, folding and the virtual list's levels.

#include "panes/registerlines.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/htmlchar.h"
#include "core/routines.h"
#include "platform/text.h"

namespace {

// Cuts the lines of a register file, by position and TAB, into sixteen hex characters, sort word,
// caption and anchor, and derives from them hit counts, locations, display words and query tokens.
// Fields does the cutting with views into the line, so the functions built on it copy what they
// return. ExpandRegisterLevels works on a whole list before it is shown: it inserts header lines
// for caption levels and folds runs of equal captions into one line, whose further places
// MergedPlaces then reads.
constexpr size_t kHexLength = 16;

std::string_view Rest(std::string_view line) { return line.size() > kHexLength ? line.substr(kHexLength) : ""; }

struct TFields {
  std::string_view sortWord, caption, anchor;
};

// The views point into the line, which must outlive them. A third TAB is not a separator: whatever
// follows the second one belongs to the anchor.
TFields Fields(std::string_view line) {
  TFields f;
  const std::string_view rest = Rest(line);
  const size_t tab = rest.find('\t');
  if (tab == std::string_view::npos) {
    f.caption = rest;
    return f;
  }
  f.sortWord = rest.substr(0, tab);
  const std::string_view after = rest.substr(tab + 1);
  const size_t second = after.find('\t');
  f.caption = after.substr(0, second);
  if (second != std::string_view::npos) f.anchor = after.substr(second + 1);
  return f;
}

// Empty parts are kept, so "1--2" gives three parts and an empty text gives one empty part.
std::vector<std::string> SplitAtDash(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t dash = text.find('-'); dash != std::string::npos; dash = text.find('-', start)) {
    parts.push_back(text.substr(start, dash - start));
    start = dash + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

TRegisterLine SplitRegisterLine(std::string_view line) {
  TRegisterLine result;
  result.hex = std::string(line.substr(0, std::min(line.size(), kHexLength)));
  const TFields f = Fields(line);
  result.sortWord = std::string(f.sortWord);
  result.caption = DecodeEntities(plat::Trim(f.caption), true);
  result.anchor = std::string(f.anchor);
  return result;
}

// A line too short to hold the eight offset characters counts as one hit as well.
int32_t RegisterHitCount(std::string_view line) {
  if (line.size() < 8 || Hex8ToInt(line.substr(0, 8)) == -1) return 1;
  return Hex8ToInt(line.substr(8, std::min<size_t>(8, line.size() - 8)));
}

std::string RegisterLocation(const std::string& prefix, std::string_view line) {
  std::string location = prefix + "$" + std::string(line.substr(0, std::min(line.size(), kHexLength)));
  const std::string_view anchor = Fields(line).anchor;
  if (!anchor.empty()) location += "#" + std::string(anchor);
  return location;
}

std::string DisplayWord(std::string_view line) { return DecodeEntities(plat::Trim(Fields(line).caption), true); }

// With "A", "B" and "C" joined by marks, skip 0 gives "A", skip 1 gives "B", and skip 3 gives an
// empty string because the marks run out.
std::string WordLevel(const std::string& word, int32_t skip) {
  if (skip < 0) return word;
  size_t start = 0;
  for (int32_t i = 0; i < skip; ++i) {
    const size_t mark = word.find(kLevelMark, start);
    if (mark == std::string::npos) return {};
    start = mark + 1;
  }
  const size_t end = word.find(kLevelMark, start);
  return word.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string SearchBoxToken(std::string_view line) {
  if (line.empty()) return {};
  const size_t first = line.find('\t');
  if (first == std::string_view::npos) return "#idxkey#" + std::string(line) + "##";
  const size_t last = line.rfind('\t');
  return "#idxkey#" + std::string(line.substr(0, first + 1)) + std::string(line.substr(last + 1)) + "##";
}

std::string MakeIndexKeyToken(std::string_view line) {
  if (line.empty()) return {};
  std::string token = SearchBoxToken(line);
  token.erase(std::remove(token.begin(), token.end(), ' '), token.end());
  return token;
}

// Works on single-byte Windows-1252 text. Because one byte replaces one byte, length and positions
// stay the same, which the lookup table of the register search depends on.
std::string FoldUmlauts(bool flag, std::string text) {
  if (!flag) return text;
  for (char& c : text) {
    switch (static_cast<unsigned char>(c)) {
      case 0xC4: c = 'A'; break;
      case 0xD6: c = 'O'; break;
      case 0xDC: c = 'U'; break;
      case 0xE4: c = 'a'; break;
      case 0xF6: c = 'o'; break;
      case 0xFC: c = 'u'; break;
      case 0xDF: c = 's'; break;
      default: break;
    }
  }
  return text;
}

// Stops at the end of a or at its first empty part, so the result is not symmetric: "1-2-10"
// against "1-2" gives 1, while "1-2" against "1-2-10" gives 0.
int32_t CompareGroupedNumbers(const std::string& a, const std::string& b) {
  const std::vector<std::string> left = SplitAtDash(a);
  const std::vector<std::string> right = SplitAtDash(b);
  for (size_t i = 0; i < left.size() && !left[i].empty(); ++i) {
    const int64_t x = ParseInt(left[i]);
    const int64_t y = i < right.size() ? ParseInt(right[i]) : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool ExpandRegisterLevels(TStringList& lines) {
  std::vector<std::string> parts(10);
  std::string_view previous;
  bool havePrevious = false;
  bool levels = false;
  // The list is copied only once a line is inserted or merged: a register without levels or
  // runs stays as it was read.
  std::unique_ptr<TStringList> out;
  // Must run before the first change at line i: it copies the i unchanged lines before it, after
  // which every further line has to be added to out by the loop.
  auto changeAt = [&](int i) {
    if (out) return;
    out = std::make_unique<TStringList>();
    out->Reserve(lines.Count() + 16);
    for (int k = 0; k < i; ++k) out->Add(lines[k]);
  };
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string& line = lines[i];
    const TFields f = Fields(line);
    const std::string_view caption = f.caption;
    const size_t count = static_cast<size_t>(std::count(caption.begin(), caption.end(), kLevelMark));
    if (count > 0) levels = true;
    if (parts.size() < count + 1) parts.resize(count + 1);
    size_t start = 0;
    for (size_t j = 0; j <= count; ++j) {
      const size_t end = caption.find(kLevelMark, start);
      const std::string_view part = caption.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
      start = end == std::string_view::npos ? caption.size() : end + 1;
      // Parts hold the level path of the lines so far. A level that repeats needs no new header; a
      // changed one clears the levels below it, so that an equal name under another parent gets
      // its own header.
      if (part == parts[j]) continue;
      parts[j] = std::string(part);
      if (j < count) {
        changeAt(i);
        // The header borrows the hex characters, sort word and anchor of the first line below it,
        // so it leads to that line's place. Its j leading marks give its depth.
        std::string header = std::string(line.substr(0, std::min(line.size(), kHexLength))) + std::string(f.sortWord) +
                             "\t" + std::string(j, kLevelMark) + std::string(part);
        if (!f.anchor.empty()) header += "\t" + std::string(f.anchor);
        out->Add(std::move(header));
        // The last line of out is now a header, which must not take the places of a following line
        // as if it were an equal caption.
        havePrevious = false;
      }
      for (size_t k = j + 1; k < parts.size(); ++k) parts[k].clear();
    }
    if (havePrevious && caption == previous) {
      changeAt(i);
      // The last line of out is the kept line of the run, since a header in between would have
      // reset havePrevious.
      auto* places = out->OwnedAs<TStringList>(out->Count() - 1);
      if (!places) {
        auto made = std::make_shared<TStringList>();
        places = made.get();
        out->SetOwnedObject(out->Count() - 1, made);
      }
      const std::string hex(line.substr(0, std::min(line.size(), kHexLength)));
      places->Add(f.anchor.empty() ? hex : hex + "#" + std::string(f.anchor));
      continue;
    }
    if (out) out->Add(line);
    // A view into lines, valid because lines is not replaced until the loop is over.
    previous = caption;
    havePrevious = true;
  }
  if (out) lines = std::move(*out);
  return levels;
}

const TStringList* MergedPlaces(const TStringList& lines, int index) {
  if (index < 0 || index >= lines.Count()) return nullptr;
  return lines.OwnedAs<TStringList>(index);
}
