// Word heads and tails across inline elements.

#include "renderer/textmeasure.h"

#include <algorithm>
#include <cstdlib>

#include "core/routines.h"
#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "platform/text.h"
#include "renderer/browserhost.h"
#include "renderer/layoutcontext.h"
#include "renderer/layoutdata.h"
#include "renderer/keywords.h"
#include "renderer/layoutnumbers.h"
#include "renderer/siblingindex.h"
#include "renderer/textattr.h"

using plat::AnsiLowerCase;

namespace {

// Used by WordWrapChars when the state has no context, so measuring without one still breaks
// behind hyphens.
const std::vector<std::string> kDefaultWordWrap{"-"};

// Type "on" inverts the test: a condition that is true then hides the node and a false one shows
// it. Without a context or browser the condition counts as false, so a plain filter is passed over
// and an "on" filter is measured.
bool ConditionHolds(const tQLXDomNode& node, const tPATTRsize& state) {
  bool invert = GetAttr(node.Attrs, QLXA_TYPE) == "on";
  bool holds =
      state.Context && state.Context->Browser && state.Context->Browser->TestCondition(GetAttr(node.Attrs, QLXA_ID));
  return holds != invert;
}

// What the scan does at an element: Stop ends the word there, Switch measures the children under a
// changed copy of the state, Children measures them under the same state, and Skip passes over the
// element while the word goes on behind it.
enum class TScan { Stop, Switch, Children, Skip };

TScan Classify(const tQLXDomNode& node, const tPATTRsize& state) {
  switch (node.Code) {
    case QLX_P:
    case QLX_LIST:
    case QLX_TABLE:
    case QLX_TR:
    case QLX_TRFIXED:
    case QLX_TD:
    case QLX_TDFIXED:
    case QLX_HR:
    case QLX_BR: return TScan::Stop;
    case QLX_PAGEBRK:
    // Under NoWrap these two do not end the word, so the scan runs on through them.
    case QLX_TAB: return state.NoWrap ? TScan::Children : TScan::Stop;
    case QLX_B:
    case QLX_I:
    case QLX_STRIKE:
    case QLX_U:
    case QLX_UDBL:
    case QLX_CAPS:
    case QLX_SCAPS:
    case QLX_SUB:
    case QLX_SUP:
    case QLX_EXPANDED:
    case QLX_NWW:
    case QLX_FONT:
    case QLX_SEARCHSTART:
    case QLX_SEARCHEND:
    case QLX_INDEX: return TScan::Switch;
    case QLX_TITLE:
    case QLX_PICTURE:
    case QLX_PICHEADLINE:
    case QLX_PICSUBLINE:
    case QLX_FORM:
    case QLX_SPAN:
    case QLX_INPUT:
    case QLX_TEXTAREA:
    case QLX_SELECT:
    case QLX_OPTION:
    case QLX_LINK:
    case QLX_BOOKMARK:
    case QLX_AREA:
    case QLX_SEARCHTEXT:
    case QLX_KEYWORD:
    case QLX_KWTEXT:
    case QLX_KWINDEX:
    case QLX_KWSUBENTRY:
    case QLX_ENTRYCMD:
    case QLX_EXITCMD:
    case QLX_COMMAND:
    case QLX_FUNCTION:
    case QLX_PARAM:
    case QLX_SCOPE: return TScan::Children;
    // The answer depends on the condition at the moment of measuring. Hidden content adds no width
    // and does not end the word, so text behind it still counts as the word's continuation.
    case QLX_FILTERCHAR:
    case QLX_FILTERBLOCK: return ConditionHolds(node, state) ? TScan::Children : TScan::Skip;
    case QLX_REPEATER: {
      auto* data = NodeData<TQLXRepeaterData>(&node);
      return data && data->Show ? TScan::Children : TScan::Skip;
    }
    // A code not listed here adds no width and no boundary. A new element that shows text or
    // breaks the line needs its own case, or tails come out too short or too long.
    default: return TScan::Skip;
  }
}

// The switches that change widths; colours and underlines change none and are left alone.
void ApplySwitch(TCanvas& canvas, const tQLXDomNode& node, tPATTRsize& state) {
  switch (node.Code) {
    case QLX_B: canvas.SetFontStyle(canvas.Font().Style | fsBold); break;
    case QLX_I: canvas.SetFontStyle(canvas.Font().Style | fsItalic); break;
    case QLX_STRIKE: canvas.SetFontStyle(canvas.Font().Style | fsStrikeOut); break;
    case QLX_CAPS: state.Caps = true; break;
    case QLX_SCAPS: state.SmallCaps = true; break;
    // NoWrap keeps blanks inside lowered or raised text from ending the word: MeasureWordHead then
    // measures the whole text and leaves found unset.
    case QLX_SUB: state.Sub = state.NoWrap = state.Glue = true; break;
    case QLX_SUP: state.Sup = state.NoWrap = state.Glue = true; break;
    case QLX_EXPANDED:
      state.Expanded = true;
      state.CharSpace = ParseExtent(GetAttr(node.Attrs, QLXA_CHARSPACE));
      break;
    case QLX_NWW: state.NoWrap = true; break;
    case QLX_FONT: {
      std::string face = GetAttr(node.Attrs, QLXA_FACE);
      if (!face.empty()) canvas.SetFontName(face);
      canvas.SetFontSize(FontElementSize(canvas.Font().Size, GetAttr(node.Attrs, QLXA_SIZE), state));
      break;
    }
    default: break;
  }
}

// Null without a context; callers then walk the sibling lists themselves.
TSiblingIndex* SiblingsOf(const tPATTRsize& state) { return state.Context ? &state.Context->Siblings : nullptr; }

// Adds the heads of nodes[start...] to width; true once a blank or a boundary ended the scan,
// or the width passed room.
bool ScanNodes(TCanvas& canvas, const std::vector<std::unique_ptr<tQLXDomNode>>& nodes, size_t start, tPATTRsize& state,
               int64_t& width, int64_t room, int depth) {
  TSiblingIndex* siblings = SiblingsOf(state);
  for (size_t i = start; i < nodes.size(); ++i) {
    // Elements that are always passed over are stepped across at once: a list of many
    // items would otherwise be walked to its end for every item's last word.
    if (siblings) {
      i = siblings->NextMeasured(nodes, i);
      if (i >= nodes.size()) break;
    }
    const tQLXDomNode* node = nodes[i].get();
    if (!node) continue;
    if (node->Kind == nkText) {
      if (node->Text.empty()) continue;
      bool found = false;
      width += MeasureWordHead(canvas, *node, state, found);
      // The head's width is added before this test, so the part in front of the blank is counted
      // even when the scan ends here.
      if (found || width > room) return true;
      continue;
    }
    TScan scan = Classify(*node, state);
    if (scan == TScan::Stop) return true;
    // Elements at the nesting limit are passed over like skipped ones, which bounds the recursion.
    if (scan == TScan::Skip || depth >= QLXMaxNesting) continue;
    if (scan == TScan::Children) {
      if (ScanNodes(canvas, node->Children, 0, state, width, room, depth + 1)) return true;
      continue;
    }
    TFontKeeper font(canvas);
    // The switches go into a copy, and the keeper restores the font at the end of this pass or on
    // the early return, so the next sibling is measured without this element's bold or size.
    tPATTRsize inner = state;
    ApplySwitch(canvas, *node, inner);
    bool ended = ScanNodes(canvas, node->Children, 0, inner, width, room, depth + 1);
    if (ended) return true;
  }
  return false;
}

}  // namespace

// Leaves out only nodes that Classify skips under every state. An element whose class hangs on a
// condition must be listed in this switch, because the default state used below could wrongly
// report it as skipped.
bool TailMayMeasure(const tQLXDomNode* node) {
  if (!node) return false;
  if (node->Kind == nkText) return !node->Text.empty();
  switch (node->Code) {
    case QLX_PAGEBRK:
    case QLX_TAB:
    case QLX_FILTERCHAR:
    case QLX_FILTERBLOCK:
    case QLX_REPEATER: return true;  // as the state or a condition says
    default: break;
  }
  tPATTRsize plain;
  return Classify(*node, plain) != TScan::Skip;
}

const std::vector<std::string>& WordWrapChars(const tPATTRsize& state) {
  return state.Context ? state.Context->WordWrapChars : kDefaultWordWrap;
}

bool HasWordWrapChar(std::string_view text, const tPATTRsize& state) {
  for (const std::string& entry : WordWrapChars(state)) {
    if (!entry.empty() && text.find(entry) != std::string_view::npos) return true;
  }
  return false;
}

// Example: with the entry "-", "well-known-fact" becomes "well- known- fact". Entries are applied
// in turn, each to the result of the one before. Matches are found in a lower-case copy but cut
// from the original, so the offsets hold only while folding keeps the byte length.
std::string ExpandWordWrap(std::string_view text, const tPATTRsize& state) {
  std::string result(text);
  for (const std::string& entry : WordWrapChars(state)) {
    // An empty entry would match at every place without moving on, and the loop below would never
    // end.
    if (entry.empty()) continue;
    std::string folded = AnsiLowerCase(result);
    std::string key = AnsiLowerCase(entry);
    std::string out;
    out.reserve(result.size() + 8);
    size_t from = 0;
    for (size_t at = folded.find(key); at != std::string::npos; at = folded.find(key, from)) {
      out.append(result, from, at + key.size() - from);
      out += ' ';
      from = at + key.size();
    }
    out.append(result, from, std::string::npos);
    result.swap(out);
  }
  return result;
}

// "well-known fact" is expanded to "well- known fact" and cut at index 5, so "well-" is measured
// without the blank. found is only ever set, never cleared; the caller initialises it.
int32_t MeasureWordHead(TCanvas& canvas, const tQLXDomNode& textNode, const tPATTRsize& state, bool& found) {
  std::string text = state.Sup || state.Sub ? textNode.Text : ExpandWordWrap(textNode.Text, state);
  if (size_t blank = text.find(' '); blank != std::string::npos && !state.NoWrap) {
    found = true;
    text.resize(blank);
  }
  return TextWidthAttr(canvas, text, state);
}

// Unlike MeasureWordHead this keeps the blank in the width and does not look at NoWrap;
// MeasureRunTail calls it only when NoWrap is off.
int32_t MeasureListWordHead(TCanvas& canvas, std::string_view word, const tPATTRsize& state, bool& found) {
  std::string text = ExpandWordWrap(word, state);
  if (size_t blank = text.find(' '); blank != std::string::npos) {
    found = true;
    text.resize(blank + 1);
  }
  return TextWidthAttr(canvas, text, state);
}

int32_t MeasureFollowingNodes(TCanvas& canvas, const std::vector<std::unique_ptr<tQLXDomNode>>& nodes, size_t start,
                              const tPATTRsize& state, int64_t room) {
  TFontKeeper font(canvas);
  // The scan works on a copy, so the caller's state stays as it was, while the keeper above does
  // the same for the canvas font.
  tPATTRsize copy = TextSwitches(state);
  int64_t width = 0;
  ScanNodes(canvas, nodes, start, copy, width, room, 0);
  return Clamp32(width);
}

// Climbs from the node until some level has a later sibling, then measures from that sibling on.
// For the text in <b>wo</b>rd the bold element has no second child, so the climb goes one level up
// and "rd" is the tail.
int32_t MeasureWordTail(TCanvas& canvas, const tQLXDomNode& textNode, const tPATTRsize& state, int64_t room) {
  if (!textNode.Parent || state.InFraction) return 0;
  tPATTRsize copy = TextSwitches(state);
  // The node's own NoWrap must not reach the text behind it, or blanks there would not end the
  // tail. Elements met in the scan switch it on again for their own content.
  copy.NoWrap = false;
  const tQLXDomNode* node = &textNode;
  while (const tQLXDomNode* parent = node->Parent) {
    const auto& siblings = parent->Children;
    size_t index = 0;
    // The index spares a walk through the siblings; without a context they are searched in order.
    // A node that is not found leaves the index at the list's end, and the climb goes on.
    if (TSiblingIndex* known = SiblingsOf(state))
      index = known->IndexOf(siblings, node);
    else
      while (index < siblings.size() && siblings[index].get() != node) ++index;
    if (index + 1 < siblings.size()) return MeasureFollowingNodes(canvas, siblings, index + 1, copy, room);
    node = parent;
    // The tail does not leave a marginal element, and there is nothing to measure behind the
    // topmost node.
    if ((node->Kind == nkElement && node->Code == QLX_MARGINAL) || !node->Parent) return 0;
    // A cell's last word ends with the cell, not with the text after its table.
    if (node->Kind == nkElement && (node->Code == QLX_TD || node->Code == QLX_TDFIXED)) return 0;
  }
  return 0;
}

// For "a-b c" the blank is at 3 and the hyphen at 1, so the result is 3. LayoutTextRun compares
// this with the start of the word's rest: a break at or behind that start means the rest ends at a
// blank and has no tail.
size_t LastWordBreak(std::string_view word, const tPATTRsize& state) {
  size_t last = word.rfind(' ');
  const std::string folded = AnsiLowerCase(word);
  for (const std::string& entry : WordWrapChars(state)) {
    if (entry.empty()) continue;
    const size_t at = folded.rfind(AnsiLowerCase(entry));
    if (at != std::string::npos && (last == std::string::npos || at > last)) last = at;
  }
  return last;
}

int32_t MeasureRunTail(TCanvas& canvas, const tQLXDomNode& textNode, const std::vector<std::string>& words,
                       size_t index, const tPATTRsize& state) {
  // An index past the end counts as having no break, so the node's tail is measured.
  const bool endsAtBlank = index < words.size() && LastWordBreak(words[index], state) != std::string::npos;
  return MeasureRunTail(canvas, textNode, words, index, endsAtBlank, state);
}

// With room 50, a next word 20 wide without a blank and then one 25 wide with a blank give 45, and
// the following nodes are not looked at. If no blank turns up, they are measured within the room
// that remains. Under NoWrap the words are passed by and only the following nodes are asked.
int32_t MeasureRunTail(TCanvas& canvas, const tQLXDomNode& textNode, const std::vector<std::string>& words,
                       size_t index, bool endsAtBlank, const tPATTRsize& state, int64_t room) {
  int64_t width = 0;
  bool found = false;
  if (!state.NoWrap) {
    // The word itself only tells whether it ends at a blank: its width is not part of its
    // tail, and a long word is not measured for every row it is broken on.
    found = endsAtBlank;
    for (size_t i = index + 1; i < words.size() && !found && width <= room; ++i)
      width += MeasureListWordHead(canvas, words[i], state, found);
  }
  if (!found && width <= room) width += MeasureWordTail(canvas, textNode, state, room - width);
  return Clamp32(width);
}

int32_t FontElementSize(int32_t current, std::string_view sizeAttr, const tPATTRsize& state) {
  if (!sizeAttr.empty() && (sizeAttr.front() == '+' || sizeAttr.front() == '-')) {
    int32_t step = ParseExtent(sizeAttr);
    // Steps of nested FONT elements add up: the size stays within the extents.
    current = std::clamp(current, -MaxExtent, MaxExtent);
    // Printing sizes are in print units while the step is in points, so the size is converted to
    // points, stepped and converted back: 10 points with "+2" becomes 12 points in print units.
    if (state.Printing) return Round((std::abs(current) / PrintUnitsPerPoint + step) * PrintUnitsPerPoint);
    return current + step;
  }
  int32_t size = ParseExtent(sizeAttr);
  // A missing, zero or negative absolute size keeps the current one.
  if (size <= 0) return current;
  // A base text size of 8 leaves the size as written; with a base of 10, size 10 becomes 12. The
  // sum is formed in 64 bits so a large size cannot overflow before it is clamped.
  if (state.Context && state.Context->Browser && state.Context->Browser->Fonts().BaseText)
    size = Clamp32(int64_t{size} + state.Context->Browser->Fonts().BaseText->Size - 8);
  if (state.ScalePrintFonts) size = Round(std::abs(size) * PrintUnitsPerPoint);
  return size;
}
