// Text runs: one text node broken into rows at blanks, behind word-wrap characters and at
// soft hyphens, measured in the calc pass and painted against those rows in the draw pass.
//
// Both passes hyphenate and break by one rule (the painting one), and count a row's
// indents once, at the break, so painted rows never outgrow the measured ones. A word
// that does not fit an empty row stays on it instead of leaving an empty row behind.

#include <algorithm>

#include "core/htmlchar.h"
#include "platform/text.h"
#include "renderer/browserlayout.h"
#include "renderer/keywords.h"
#include "renderer/layoutnumbers.h"
#include "renderer/printer.h"
#include "renderer/textattr.h"
#include "renderer/textmeasure.h"

using plat::ReplaceAll;

namespace {

constexpr std::string_view kSoftHyphen = "&shy;";

std::string TrimTrailingBlanks(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1));
}

bool ContainsWrapChar(std::string_view word, const std::vector<std::string>& wrap) {
  for (const std::string& c : wrap)
    if (!c.empty() && word.find(c) != std::string_view::npos) return true;
  return false;
}

// Cut at blanks and behind word-wrap entries; empty words stay. Letters that neither are a
// blank nor begin an entry are taken in spans, not one by one.
std::vector<std::string> CutWords(std::string_view text, const std::vector<std::string>& wrap) {
  bool starts[256] = {};
  starts[static_cast<unsigned char>(' ')] = true;
  for (const std::string& c : wrap)
    if (!c.empty()) starts[static_cast<unsigned char>(c[0])] = true;
  std::vector<std::string> words(1);
  for (size_t i = 0; i < text.size();) {
    size_t end = i;
    while (end < text.size() && !starts[static_cast<unsigned char>(text[end])]) ++end;
    if (end > i) {
      words.back().append(text, i, end - i);
      i = end;
      continue;
    }
    if (text[i] == ' ') {
      words.emplace_back();
      ++i;
      continue;
    }
    bool cut = false;
    for (const std::string& c : wrap) {
      if (!c.empty() && text.compare(i, c.size(), c) == 0) {
        words.back() += c;
        words.emplace_back();
        i += c.size();
        cut = true;
        break;
      }
    }
    if (!cut) words.back() += text[i++];
  }
  return words;
}

std::string WithoutSoftHyphens(std::string_view word) {
  std::string plain;
  plain.reserve(word.size());
  for (size_t at = 0; at < word.size();) {
    const size_t hyphen = std::min(word.find(kSoftHyphen, at), word.size());
    plain.append(word, at, hyphen - at);
    at = hyphen + kSoftHyphen.size();
  }
  return plain;
}

// Whether the word without its soft hyphens is at most room wide. A long word is tried by
// ever longer beginnings first, so a word many rows long is not measured whole, nor its
// soft hyphens taken out, for every row it is broken on.
bool FitsWithin(TCanvas& canvas, std::string_view word, const tPATTRsize& state, int64_t room) {
  constexpr size_t kTried = 256;
  for (size_t length = kTried; length < word.size(); length *= 2) {
    // A beginning does not end inside a soft hyphen.
    size_t end = length;
    const size_t amp = word.rfind('&', end);
    if (amp != std::string_view::npos && end - amp < kSoftHyphen.size() && word.substr(amp).starts_with(kSoftHyphen))
      end = amp + kSoftHyphen.size();
    if (TextWidthAttr(canvas, WithoutSoftHyphens(word.substr(0, end)), state) > room) return false;
  }
  return TextWidthAttr(canvas, WithoutSoftHyphens(word), state) <= room;
}

}  // namespace

void TQLBrowserLayout::LayoutTextRun(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state,
                                     bool init, bool calc) {
  if (init) {
    node.Text = DecodeEntities(node.Text, true);
    return;
  }
  const bool draw = !calc;
  std::string text = node.Text;
  if (text.empty()) return;
  if (state.NoWrap) std::replace(text.begin(), text.end(), ' ', HardSpace);

  if (text[0] == 'W' && state.X == 0) state.X = 2;
  if (state.RowCount == 0) NextRow(state);
  const bool printRows = state.Printing && !state.HeaderFooter && !state.InBridge && !state.InFraction;
  if (draw) {
    if (printRows) state.Y = CurrentRow(state).RowY;
    canvas.SetTransparentText(!state.TextBackground);
  }
  tQLTextInfo* entry = nullptr;
  if (draw && !state.Printing && !state.InBridge && !state.InFraction) {
    entry = &DisplayList.Entry(canvas, &node);
    entry->Kind = dkWords;
    entry->Bounds = {state.X, state.Y, state.X, state.Y};
    entry->Items.clear();
  }

  auto rightEdge = [&state]() { return state.Left + state.RowWidth - CurrentRow(state).IndentRight; };
  // Places a run that starts a row: right or centred rows begin where they end up.
  auto alignRowStart = [&state](bool first) {
    const tDRow& row = CurrentRow(state);
    if (state.Align == alRight) {
      state.X = state.Left + state.RowWidth - row.Width;
    } else if (state.Align == alCenter) {
      state.X = Div(state.RowWidth - row.Width, 2) + state.Left - (first ? 10 : 0);
      if (first && state.X < state.Left) {
        if (state.InTable)
          state.X = state.Left;
        else
          state.Left = state.X;
      }
    }
  };
  auto wordTop = [&state](int32_t h) {
    const tDRow& row = CurrentRow(state);
    const int32_t offset = RowTextOffset(state);
    if (h >= row.Height) return state.Y + offset;
    if (row.RowKind == 6) return state.Y + Div(row.Height - h, 2);
    return state.Y + offset + row.Height - h;
  };
  // A screen's paint walks on below its exposed part (up to a second screen): words there,
  // and above it, are recorded but not drawn. Pictures of references and raised or lowered
  // text may reach past the word's cell, so only plain text is left out, with a cell of
  // room on either side.
  const TRect& exposed = canvas.ClipRect();
  const bool clipWords = draw && !state.Printing && !exposed.Empty() && !state.Sup && !state.Sub;
  auto skipsRow = [&](int32_t y, int32_t h, std::string_view piece) {
    return clipWords && (int64_t{y} + 2 * int64_t{h} <= exposed.Top || int64_t{y} - h >= exposed.Bottom) &&
           piece.find('&') == std::string_view::npos;
  };
  auto paint = [&](const std::string& piece, int32_t w, int32_t h, bool raise) {
    if (printRows && CurrentRow(state).RowY != 0) state.Y = CurrentRow(state).RowY;
    int32_t top = wordTop(h);
    const int32_t wordIndex = entry ? static_cast<int32_t>(entry->Items.size()) : 0;
    if (!skipsRow(top - state.CanvasOffsetY, h, piece) &&
        !ApplyWordMark(canvas, node, owner, state, wordIndex, piece, h, w, top, state.X))
      DrawTextAttr(canvas, state.X, top - state.CanvasOffsetY, state, piece);
    if (entry) DisplayList.RecordWordItem(*entry, canvas, state, piece, top, state.X);
    if (raise) CurrentRow(state).Height = std::max(CurrentRow(state).Height, h);
    int32_t rowHeight = CurrentRow(state).Height;
    if (state.LinkNode)
      HotRegions.AddHotRegion(canvas, state.LinkNode, {state.X, state.Y, state.X + w, state.Y + rowHeight}, {}, false);
    state.X += w;
    if (entry) {
      entry->Bounds.Right = std::max(entry->Bounds.Right, state.X);
      entry->Bounds.Bottom = std::max(entry->Bounds.Bottom, state.Y + rowHeight);
    }
  };
  // Ends the current row and starts the next one.
  auto lineBreak = [&](bool splitRun, int32_t h) {
    if (calc) {
      if (state.X - state.Left > state.RowRight) state.RowRight = state.X;
      state.MaxRight = std::max(state.MaxRight, state.RowRight);
    }
    const tDRow previous = CurrentRow(state);
    state.X = previous.IndentLeft + state.Left;
    if ((draw && !splitRun) || state.Printing || previous.IndentLeft > 0)
      state.Y += previous.Height;
    else
      state.Y = state.Top + SumStateRows(state, state.RowCount - 1);
    NextRow(state);
    EnsureRows(state);
    tDRow& row = CurrentRow(state);
    if (draw && splitRun) row.Height = std::max(row.Height, h);
    if (state.Y < previous.IndentUntil) {
      row.IndentUntil = previous.IndentUntil;
      row.IndentLeft = previous.IndentLeft;
      row.IndentRight = previous.IndentRight;
    } else {
      state.X = state.Left;
      row.IndentLeft = row.IndentRight = 0;
    }
    if (calc) {
      state.RunWidth = std::max({state.RunWidth, row.IndentLeft, row.IndentRight});
      row.Width += row.IndentLeft + row.IndentRight;
    }
  };
  // The pen has not left the row's start (aligned rows that overflow start left of it).
  auto rowIsEmpty = [&state]() { return state.X <= state.Left + CurrentRow(state).IndentLeft; };
  // A word's tail wider than what is left of the row ends the row (or leaves no room for a
  // syllable) however much wider it is: it is measured no further.
  auto tailRoom = [&]() { return std::max<int64_t>(0, int64_t{rightEdge()} - state.X); };

  const std::vector<std::string>& wrap = WordWrapChars(state);
  const bool split = !state.NoWrap && text.size() >= 2 &&
                     (text.find(' ') != std::string::npos || HasWordWrapChar(text, state) ||
                      text.find(kSoftHyphen) != std::string::npos);

  if (!split) {
    if (draw && state.X == state.Left) alignRowStart(true);
    bool trimmed = state.X == state.Left && (draw || state.Align == alLeft);
    std::string_view measured = text;
    if (trimmed) measured.remove_prefix(std::min(measured.find_first_not_of(' '), measured.size()));
    int32_t w = TextWidthAttr(canvas, measured, state);
    int32_t h = TextHeightAttr(canvas, text, state);
    if (!state.Glue && !rowIsEmpty()) {
      int32_t tail = MeasureWordTail(canvas, node, state, tailRoom());
      const int64_t need = int64_t{state.X} + std::max(w, w + tail);
      if (calc && WidthWindow) WidthWindow->Wrap(rightEdge(), need);
      if (rightEdge() < need) lineBreak(false, h);
    }
    if (calc) {
      tDRow& row = CurrentRow(state);
      row.Height = std::max(row.Height, h);
      if (printRows && state.Printer) row.RowY = state.Y;
      if ((state.X != state.Left && !state.TextBackground) || state.Sup || state.Sub || state.NoWrap)
        state.RunWidth += w;
      else
        state.RunWidth = std::max(state.RunWidth, w);
      state.X += w;
      row.Width += w;
      state.MaxRight += w;
      ++row.Items;
    } else {
      paint(text, w, h, false);
    }
  } else {
    bool endsWithBlank = text.back() == ' ';
    if (state.InTable) ReplaceAll(text, kSoftHyphen, "- ");
    if (state.X == state.Left) text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
    std::vector<std::string> words = CutWords(text, wrap);
    // A line end at the very end makes no word of its own, as a list of lines would not.
    if (words.size() > 1 && words.back().empty()) words.pop_back();
    if (PrintSelection && state.Printing) {
      // Only the selected words of the first and the last node are printed.
      int32_t first = -1;
      int32_t last = -1;
      Host.SelectionWords(node, first, last);
      if (last >= 0 && static_cast<size_t>(last) + 1 < words.size()) {
        words.resize(static_cast<size_t>(last) + 1);
        endsWithBlank = true;
      }
      if (first > 0) words.erase(words.begin(), words.begin() + std::min<std::ptrdiff_t>(first, std::ssize(words)));
      if (words.empty()) return;
    }
    for (size_t i = 0; i < words.size(); ++i) {
      bool last = i + 1 == words.size();
      if ((!last && !ContainsWrapChar(words[i], wrap)) || (last && endsWithBlank)) words[i] += ' ';
    }
    if (draw && state.X == state.Left) alignRowStart(true);

    // A word cut at a soft hyphen goes on from `from` in the same entry: its rest is
    // neither copied nor searched again for every row it is broken on.
    size_t from = 0;
    size_t lastBreak = std::string::npos;
    for (size_t i = 0; i < words.size(); i += from == 0 ? 1 : 0) {
      const std::string_view word = std::string_view(words[i]).substr(from);
      const bool last = i + 1 == words.size();
      if (last && from == 0) lastBreak = LastWordBreak(words[i], state);
      const bool endsAtBlank = lastBreak != std::string::npos && lastBreak >= from;
      int32_t tail = last ? MeasureRunTail(canvas, node, words, i, endsAtBlank, state, tailRoom()) : 0;
      std::string cut;       // the piece placed now, when it is not the whole word
      bool whole = true;     // the piece is words[i] as it stands
      size_t restFrom = 0;   // where the rest placed next starts, 0 when none is left
      if (word.find(kSoftHyphen) != std::string::npos) {
        if (calc && WidthWindow) WidthWindow->Exact();  // where a word is cut depends on the room
        const int64_t room = int64_t{rightEdge()} - state.X - tail;
        whole = false;
        if (FitsWithin(canvas, word, state, room)) {
          cut = WithoutSoftHyphens(word);
        } else {
          // Syllables are taken from the front while they fit; each but the last shows a
          // hyphen. Only the syllables that are tried are cut out, so a long word costs
          // no more per row than the row holds.
          std::string prefix;
          size_t next = 0;     // where the next syllable starts
          bool allTaken = false;
          while (true) {
            const size_t at = word.find(kSoftHyphen, next);
            const bool lastSyllable = at == std::string_view::npos;
            std::string syllable(lastSyllable ? word.substr(next) : word.substr(next, at - next));
            if (!lastSyllable) syllable += '-';
            if (room < TextWidthAttr(canvas, prefix + syllable, state)) break;
            prefix += syllable.substr(0, syllable.size() - 1);
            if (lastSyllable) {
              allTaken = true;
              break;
            }
            next = at + kSoftHyphen.size();
          }
          if (allTaken) {
            cut = WithoutSoftHyphens(word);
          } else if (!prefix.empty()) {
            cut = prefix + "-";
            restFrom = from + next;
          } else {
            const size_t at = word.find(kSoftHyphen);
            std::string_view first = word.substr(0, at);
            while (!first.empty() && first.back() == '-') first.remove_suffix(1);
            cut = std::string(first) + "-";
            restFrom = from + at + kSoftHyphen.size();
          }
        }
      } else if (from != 0) {
        whole = false;
        cut = std::string(word);
      }
      from = restFrom;
      const std::string& piece = whole ? words[i] : cut;
      const bool isLast = last && from == 0;
      if (!isLast) tail = 0;
      int32_t w = TextWidthAttr(canvas, piece, state);
      int32_t h = TextHeightAttr(canvas, piece, state);
      int32_t wt = TextWidthAttr(canvas, TrimTrailingBlanks(piece), state);

      const int64_t need = int64_t{state.X} + wt + tail;
      if (calc && WidthWindow && !state.Glue && !rowIsEmpty()) WidthWindow->Wrap(rightEdge(), need);
      if (!state.Glue && !rowIsEmpty() && rightEdge() < need) {
        lineBreak(true, h);
        if (draw) {
          const tDRow& row = CurrentRow(state);
          if (state.Align == alRight)
            state.X = state.Left + state.RowWidth - row.Width;
          else if (state.Align == alCenter)
            state.X = Div(state.RowWidth - row.Width, 2) + state.Left;
          state.X = std::max(state.X, row.IndentLeft + state.Left);
          if (!piece.empty() && piece[0] == 'W' && state.X == 0) state.X = 2;
          if (entry) entry->Bounds.Left = std::min(entry->Bounds.Left, state.X);
        }
      }
      if (calc) {
        tDRow& row = CurrentRow(state);
        if (printRows && state.Printer) row.RowY = state.Y;
        row.Height = std::max(row.Height, h);
        state.X += w;
        row.Width += w;
        state.MaxRight += w;
        ++row.Items;
        state.RunWidth = std::max(state.RunWidth, w);
      } else {
        paint(piece, w, h, true);
      }
    }
  }
  if (state.NoWrap) state.Glue = true;
}
