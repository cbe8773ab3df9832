// The RTF export's walk: element words, text runs with their character references, lists,
// the page header, the font and colour tables, and the plain text built alongside.

#include "output/rtfexport.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/busystrip.h"
#include "core/htmlchar.h"
#include "core/logging.h"
#include "core/routines.h"
#include "core/settings.h"
#include "document/vocabulary_document.h"
#include "output/rtfpictures.h"
#include "output/rtfwriter.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "renderer/layoutdata.h"
#include "renderer/layoutnumbers.h"
#include "renderer/textattr.h"

namespace {

// Walks the document tree once and builds RTF and plain text side by side. Run numbers the nodes,
// works out what a selection covers and starts ExportRtfNodes, which opens an element's group,
// recurses into its children and closes the group again; text passes through WriteRtfTextNode to
// WriteRtfText. Fonts and colours are gathered during the walk, so their tables are put in front
// of the body afterwards. A header met on the way is kept aside and later takes the place of this
// marker. FIncluded tells whether the current node is to be written.
constexpr std::string_view kHeaderMarker = "###QuillariumHeader###";

// Stand-ins inside a text run between its steps: each quote keeps the blank that follows
// its control word, so blank runs and word counts see what the written words hold.
constexpr char kOpenQuote = '\x01';   // "\ldblquote "
constexpr char kCloseQuote = '\x02';  // "\rdblquote "
constexpr char kHardSpace = '\x03';   // "\~" for a character 255 of the text
constexpr char kSpacing = '\x04';     // "\~" put between EXPANDED letters

// The pointers are borrowed from the tree, and null children are left out.
std::vector<tQLXDomNode*> ChildList(tQLXDomNode& node) {
  std::vector<tQLXDomNode*> list;
  list.reserve(node.Children.size());
  for (auto& child : node.Children)
    if (child) list.push_back(child.get());
  return list;
}

// A null node gives false, so callers need no test of their own.
bool IsElement(const tQLXDomNode* node, uint16_t code) { return node && node->Kind == nkElement && node->Code == code; }

// Keeps the first blank of each run. Tabs and line ends are not blanks here and stay as they are.
void CollapseBlanks(std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
  text.swap(out);
}

// A run of blanks at the end reduced to one.
void TrimTrailingBlankRun(std::string& text) {
  size_t n = text.size();
  while (n >= 2 && text[n - 1] == ' ' && text[n - 2] == ' ') --n;
  text.resize(n);
}

bool EndsWithParClose(const std::string& text) {
  size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  constexpr std::string_view close = "\\par }";
  return n >= close.size() && plat::SameText(std::string_view(text).substr(n - close.size(), close.size()), close);
}

// Numeric reference text after "&#": decimal, or "x" and hexadecimal. False when unreadable.
bool ReadNumericReference(std::string_view digits, int64_t& value) {
  int base = 10;
  if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
    base = 16;
    digits.remove_prefix(1);
  }
  // Ten digits at most keep the value within 64 bits, in hexadecimal as well as in decimal.
  if (digits.empty() || digits.size() > 10) return false;
  value = 0;
  for (char c : digits) {
    int digit = base == 16 ? plat::HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit < 0) return false;
    // For "x41" the base is 16 and the value grows from 4 to 4 * 16 + 1 = 65.
    value = value * base + digit;
  }
  return true;
}

void AppendUnicodeWord(std::string& out, int64_t unit) {
  out += "\\u";
  out += std::to_string(static_cast<int16_t>(static_cast<uint16_t>(unit)));
  out += "\xFF ";
}

}  // namespace

void AppendRtfEscaped(std::string& out, std::string_view text) {
  static const char digits[] = "0123456789abcdef";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '{': out += "\\{"; break;
      case '}': out += "\\}"; break;
      case kOpenQuote: out += "\\ldblquote"; break;
      case kCloseQuote: out += "\\rdblquote"; break;
      case kHardSpace:
      case kSpacing: out += "\\~"; break;
      default:
        if (byte > 127) {
          out += "\\'";
          out += digits[byte >> 4];
          out += digits[byte & 15];
        } else {
          out += c;
        }
    }
  }
}

std::string TrimBlanks(std::string_view text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return std::string(text.substr(first, last - first));
}

// The conditions are kept as a pointer, so the vector must outlive the writer. Null means that no
// conditions were given.
TRtfWriter::TRtfWriter(const TRtfExportContext& context, std::string bookKey,
                       const std::vector<std::string>* conditions)
    : FContext(context), FBookKey(std::move(bookKey)), FConditions(conditions) {}

// Appends the text unescaped and without looking at FIncluded. Callers pass finished RTF and
// decide themselves whether it is wanted.
void TRtfWriter::Write(const TRtfState& state, std::string_view text) { Target(state) += text; }

// The position in FFonts is the number written after "\f". Faces are added at the end, so numbers
// already in the body stay valid, and Run writes the table in the same order.
int TRtfWriter::FontIndex(const std::string& face) {
  for (size_t i = 0; i < FFonts.size(); ++i)
    if (plat::AnsiSameText(FFonts[i], face)) return static_cast<int>(i);
  FFonts.push_back(face);
  return static_cast<int>(FFonts.size() - 1);
}

// Returns a position from 0, while the colour table begins with an empty default entry. Callers
// add 1, so the first colour is written as "\cf1".
int TRtfWriter::ColorIndex(const std::string& color) {
  for (size_t i = 0; i < FColors.size(); ++i)
    if (plat::AnsiSameText(FColors[i], color)) return static_cast<int>(i);
  FColors.push_back(color);
  return static_cast<int>(FColors.size() - 1);
}

// Without settings the answer is false whatever value is asked for; callers choose the value to
// test so that this gives the default they want.
bool TRtfWriter::Option(const char* name, const char* value) const {
  return FContext.Settings && FContext.Settings->FOptions.Values(name) == value;
}

// A node counts when it lies between the ends of the selection, in the top part added to it, or
// among the extra blocks collected by Run. A node without a position is left out.
bool TRtfWriter::IsIncluded(const tQLXDomNode* node) const {
  auto found = FPositions.find(node);
  if (found == FPositions.end()) return false;
  const int32_t pos = found->second;
  if (pos >= FStartPos && pos <= FEndPos) return true;
  if (FTopStart >= 0 && pos >= FTopStart && pos <= FTopEnd) return true;
  return FExtraPositions.count(pos) != 0;
}

bool TRtfWriter::Progress(const tQLXDomNode& node) {
  // Busy display and cancel request are looked at once in 50 sequence numbers; in between the last
  // known answer is returned. With 600 nodes, number 150 shows 25%. The size test also guards the
  // division.
  if (node.SeqNo % 50 != 0 || FFlatSize == 0) return FCancelled;
  UpdateBusy(std::to_string(static_cast<int64_t>(node.SeqNo) * 100 / static_cast<int64_t>(FFlatSize)) + "%", true);
  if (BusyCancelled()) FCancelled = true;
  return FCancelled;
}

void TRtfWriter::WriteRtfTextNode(std::string text, TRtfState& state, int32_t startWordOffset,
                                  int32_t endWordIndex) {
  text = DecodeEntities(text, true);
  for (char& c : text)
    if (c >= kOpenQuote && c <= kSpacing) c = ' ';
  if (state.Caps) text = plat::AnsiUpperCase(text);
  // Applied after the upper case, so small letters win when both flags are set.
  if (state.SCaps) text = plat::AnsiLowerCase(text);
  if (state.Expanded) {
    for (size_t pos = 2; pos < text.size(); pos += 2) text.insert(pos - 1, 1, kSpacing);
  }
  {
    // Straight quotes become opening and closing ones in turn. FQuoteOpens lasts from one text run
    // to the next and also changes in runs outside the selection, so a quotation that starts
    // before the selection still closes with the right sign.
    std::string quoted;
    quoted.reserve(text.size() + 8);
    for (char c : text) {
      if (c == '"') {
        quoted += FQuoteOpens ? kOpenQuote : kCloseQuote;
        quoted += ' ';
        FQuoteOpens = !FQuoteOpens;
      } else if (c == '\xFF') {
        quoted += kHardSpace;
      } else {
        quoted += c;
      }
    }
    text.swap(quoted);
  }
  if (FContext.Settings) {
    const TStringList& wraps = FContext.Settings->FWordWrapChars;
    for (int i = 0; i < wraps.Count(); ++i) {
      const std::string& entry = wraps[i];
      // An empty entry would turn into a bare "&" below and put a blank behind the "&" of every
      // reference.
      if (entry.empty() || entry == " ") continue;
      // A single character stands for itself, a longer entry for the reference text that begins
      // with "&".
      const std::string what = entry.size() == 1 ? entry : "&" + entry;
      // The search goes on behind the inserted blank, so an occurrence is handled once.
      for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size() + 1))
        text.insert(pos + what.size(), 1, ' ');
    }
  }
  // Needed after the wrap step, whose blanks may stand next to blanks already in the text.
  CollapseBlanks(text);
  // At the start of a paragraph leading blanks are dropped; a run of nothing but blanks becomes
  // empty.
  if (FParaCount == 0 && text.find(' ') != std::string::npos) {
    size_t first = text.find_first_not_of(' ');
    text.erase(0, first == std::string::npos ? text.size() : first);
  }
  if (startWordOffset >= 1 || endWordIndex >= 0) {
    // Each word keeps the blank that ends it, so joining words again gives the text unchanged:
    // "one two three" splits into "one ", "two " and "three".
    std::vector<std::string> words;
    for (size_t pos = 0; pos < text.size();) {
      size_t blank = text.find(' ', pos);
      size_t end = blank == std::string::npos ? text.size() : blank + 1;
      words.push_back(text.substr(pos, end - pos));
      pos = end;
    }
    size_t first = 0;
    if (startWordOffset >= 1) {
      // An offset beyond the last word is held to the word count, which leaves nothing to write.
      first = std::min(words.size(), static_cast<size_t>(startWordOffset));
      for (size_t i = 0; i < first; ++i)
        if (endWordIndex >= 2 && !TrimBlanks(words[i]).empty()) --endWordIndex;
    }
    size_t last = words.size();
    // The end index was counted from the start of the run and has been lowered for skipped words.
    // With offset 3 and end index 5 over full words it falls to 2, so words 3 to 5 counted from 0
    // remain.
    if (endWordIndex >= 0) last = std::min(last, first + static_cast<size_t>(endWordIndex) + 1);
    text.clear();
    for (size_t i = first; i < last; ++i) text += words[i];
  }
  // The plain text is taken from the run after the cut, so it holds the same words as the RTF.
  // Quotes turn back into straight ones without the blank that ends their control word, and the
  // blanks between EXPANDED letters are dropped.
  if (FIncluded) {
    std::string plain;
    plain.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c == kOpenQuote || c == kCloseQuote) {
        plain += '"';
        if (i + 1 < text.size() && text[i + 1] == ' ') ++i;
      } else if (c == kHardSpace) {
        plain += '\xFF';
      } else if (c != kSpacing) {
        plain += c;
      }
    }
    FPlain += plain;
  }
  WriteRtfText(text, state);
}

void TRtfWriter::WriteRtfText(std::string_view text, TRtfState& state) {
  std::string& out = Target(state);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t amp = text.find('&', pos);
    // Without an "&", or without a ";" behind it, the rest of the text is ordinary.
    size_t semi = amp == std::string_view::npos ? amp : text.find(';', amp + 1);
    // Only what is written counts toward the paragraph: a selection that starts inside one
    // starts it anew.
    if (semi == std::string_view::npos) {
      if (!FIncluded) return;
      FParaCount += static_cast<int32_t>(text.size() - pos);
      AppendRtfEscaped(out, text.substr(pos));
      return;
    }
    const std::string_view name = text.substr(amp + 1, semi - amp - 1);
    // A blank or a second "&" before the ";" rules out a reference. In "R&D &#8364;" the first
    // candidate is "D &#8364", so "R&" is written as text and the search resumes behind it, where
    // the real reference is found.
    if (name.empty() || name.find_first_of(" &") != std::string_view::npos) {
      // Not a reference: the "&" is an ordinary character.
      if (FIncluded) {
        FParaCount += static_cast<int32_t>(amp + 1 - pos);
        AppendRtfEscaped(out, text.substr(pos, amp + 1 - pos));
      }
      pos = amp + 1;
      continue;
    }
    if (FIncluded) {
      FParaCount += static_cast<int32_t>(amp - pos);
      AppendRtfEscaped(out, text.substr(pos, amp - pos));
    }
    pos = semi + 1;
    if (name[0] == '#') {
      int64_t value = 0;
      // An unreadable number is dropped without a trace; its text has already been stepped over.
      if (!ReadNumericReference(name.substr(1), value) || !FIncluded) continue;
      ++FParaCount;
      if (value <= 0xFFFF) {
        AppendUnicodeWord(out, value);
      } else if (value <= 0x10FFFF) {
        // Beyond the 16 bits of "\u": a surrogate pair.
        const int64_t rest = value - 0x10000;
        // For 0x1F600 the rest is 0xF600, which gives the pair 0xD83D and 0xDE00.
        AppendUnicodeWord(out, 0xD800 + (rest >> 10));
        AppendUnicodeWord(out, 0xDC00 + (rest & 0x3FF));
      }
      continue;
    }
    // With no glyph table, or no glyph of that name, the reference leaves nothing in the RTF.
    if (!FIncluded || !FContext.Glyphs) continue;
    if (const TQLBitmap* glyph = FContext.Glyphs->Find("u10_" + std::string(name)))
      out += RtfPictureText(*glyph, 0, 0, FJpeg, FScale);
  }
}

// Writes the list as one group with a hanging indent: the text stands at the indent and the first
// line starts back by the same amount, which leaves room for the bullet. Selected lists are cut
// item by item.
void TRtfWriter::ExportRtfList(tQLXDomNode& list, TRtfState& state) {
  auto* data = NodeData<TQLXListData>(&list);
  // The indent comes from the layout data; a list without it is left out.
  if (!data) return;
  int32_t enclosingLeft = 0;
  // The nearest enclosing list decides the starting position, so the search stops at the first one
  // found.
  for (tQLXDomNode* parent = list.Parent; parent; parent = parent->Parent)
    if (IsElement(parent, QLX_LIST)) {
      if (auto* outer = NodeData<TQLXListData>(parent)) enclosingLeft = outer->Left;
      break;
    }
  // The left edge of the outer list and the width of the bullet are added as pixels and converted
  // in one rounding.
  const int32_t indent = Round((static_cast<double>(enclosingLeft) + data->DotWidth) * RtfPixelUnits);
  const std::string n = std::to_string(indent);
  // "\fi" twice: readers take the last one.
  Write(state, "{\\fi" + std::to_string(-static_cast<int64_t>(indent)) + "\\fi-" + n + "\\li" + n + "\\fi-" + n + "\r");

  // The items work on a copy, so InList and other changes to the state end with this list. InList
  // makes a line break inside an item a "\line" instead of a new paragraph.
  TRtfState local = state;
  local.InList = true;
  // Positions follow document order, so the first node past the end of the selection means that
  // the rest of the list is past it too.
  auto afterEnd = [&](const tQLXDomNode* node) {
    if (!FSelection) return false;
    auto found = FPositions.find(node);
    return found != FPositions.end() && found->second > FEndPos;
  };
  bool stop = false;
  for (auto& child : list.Children) {
    tQLXDomNode* item = child.get();
    if (stop || FCancelled) break;
    if (!IsElement(item, QLX_LI)) continue;
    if (afterEnd(item)) {
      FIncluded = false;
      break;
    }
    // The item's own node may lie before the start of a selection that begins in its text, so the
    // nodes below it decide. An item with none of them included is skipped.
    if (FSelection) {
      bool any = false;
      for (const tQLXDomNode* below : item->Flatten())
        if (below != item && IsIncluded(below)) {
          any = true;
          break;
        }
      if (!any) continue;
    }
    for (auto& partPtr : item->Children) {
      tQLXDomNode* part = partPtr.get();
      if (!part) continue;
      if (afterEnd(part)) {
        FIncluded = false;
        stop = true;
        break;
      }
      // The bullet gets its own group, closed behind the tab that leads to the item's text; its
      // formatting does not reach that text.
      if (IsElement(part, QLX_LIDOT)) {
        Write(local, "{");
        ExportRtfNodes({part}, local);
        Write(local, "\\tab}");
      } else if (IsElement(part, QLX_LITEXT)) {
        ExportRtfNodes({part}, local);
        if (!EndsWithParClose(Target(local))) Write(local, "\\par ");
      } else {
        ExportRtfNodes({part}, local);
      }
    }
    if (!FSelection || IsIncluded(item)) FPlain += "\r\n";
  }
  // Leaving the loops early also comes through here, so the group opened for the list is closed.
  Write(state, "}");
}

// Runs the ordinary walk with state.Header set and FPlain moved aside, so the header is collected
// apart from the body. On an exception the flag and the body's plain text are put back before it
// is passed on.
void TRtfWriter::ExportRtfHeader(tQLXDomNode& node, TRtfState& state) {
  std::string saved = std::move(FPlain);
  FHeaderBuffer.clear();
  FPlain.clear();
  state.Header = true;
  try {
    ExportRtfNodes(ChildList(node), state);
  } catch (...) {
    state.Header = false;
    FPlain = std::move(saved);
    throw;
  }
  state.Header = false;
  FHeaderText = FHeaderBuffer;
  FHeaderPlain = FPlain;
  FHeaderBuffer.clear();
  FPlain = std::move(saved);
  FHeaderExported = true;
  // The plain header replaces the marker at the start of the text. When the header is empty the
  // marker stays, and Run removes it.
  if (!FHeaderPlain.empty())
    if (size_t at = FPlain.find(kHeaderMarker); at != std::string::npos)
      FPlain.replace(at, kHeaderMarker.size(), FHeaderPlain);
}

namespace {

// Flatten also reaches the cells of nested tables, so a selection inside an inner table counts for
// the outer one.
bool HasIncludedCell(const TRtfWriter& writer, tQLXDomNode& table) {
  for (const tQLXDomNode* node : table.Flatten())
    if ((IsElement(node, QLX_TD) || IsElement(node, QLX_TDFIXED)) && writer.IsIncluded(node)) return true;
  return false;
}

// Every cell laid out: the grid is filled and no part of it waits for the deferred layout.
bool TableLaidOut(const TQLXTableData& table) {
  if (table.Cells.empty() || table.ColCount <= 0 || table.RowsWaiting) return false;
  // Empty grid positions are passed over; one cell that is still deferred is enough for false.
  for (const tCellArray& row : table.Cells)
    for (const TQLXCellData* cell : row)
      if (cell && cell->Deferred) return false;
  return true;
}

// A type beginning with "!" is a placeholder resolved by the settings; other types name an entry
// in a file's version information. The result is also stored in the node's Text.
std::string VersInfoText(tQLXDomNode& node, const TRtfExportContext& context) {
  auto* info = NodeData<TQLXInfoData>(&node);
  // Data is created just for a node that has none. Data of another kind is left alone, and the
  // attributes are read directly instead.
  if (!info && !node.Data) {
    auto made = std::make_unique<TQLXInfoData>();
    made->Source = GetAttr(node.Attrs, QLXA_SRC);
    made->InfoName = GetAttr(node.Attrs, QLXA_TYPE);
    info = made.get();
    // Moving the pointer hands over ownership without moving the object, so info stays valid.
    node.Data = std::move(made);
  }
  const std::string type = info ? info->InfoName : GetAttr(node.Attrs, QLXA_TYPE);
  const std::string source = info ? info->Source : GetAttr(node.Attrs, QLXA_SRC);
  std::string text;
  if (!type.empty() && type[0] == '!') {
    if (context.Settings) text = context.Settings->ResolvePlaceholder(type);
  } else if (!type.empty()) {
    // A source that is empty or does not exist falls back to the program's own file.
    const std::string file = !source.empty() && plat::FileExists(source) ? source : plat::ProgramFile();
    if (!GetFileVersionString(file, type, text)) text.clear();
  }
  node.Text = text;
  return text;
}

}  // namespace

// Handles nodes in document order: one switch writes what opens an element, the children follow by
// recursion, and a second switch writes what closes it. Cases that write their children themselves
// clear the children flag so that nothing appears twice.
void TRtfWriter::ExportRtfNodes(const std::vector<tQLXDomNode*>& nodes, TRtfState& state) {
  for (tQLXDomNode* node : nodes) {
    if (FCancelled) return;
    if (!node) continue;
    if (FSelection) FIncluded = IsIncluded(node);
    // The recursion changes FIncluded. This copy makes the closing switch decide as the opening
    // one did, which keeps the braces paired.
    const bool included = FIncluded;

    if (node->Kind == nkText) {
      if (!node->Text.empty())
        WriteRtfTextNode(node->Text, state, node == FStartNode ? FStartWordOffset : -1,
                         node == FEndNode ? FEndWordIndex : -1);
      // The last selected text ends its paragraph here, since the closing part of the enclosing
      // paragraph may lie outside the selection.
      if (node == FEndNode) {
        Write(state, "\\par ");
        FPlain += "\r\n";
      }
      continue;
    }
    // Returning here can leave groups open; that does no harm because Run discards the body after
    // a cancel.
    if (Progress(*node)) return;

    bool children = true;
    const uint16_t code = node->Code;
    const TQLAttrs& attrs = node->Attrs;
    switch (code) {
      case QLX_PANECENTER:
      case QLX_P: {
        // A table written as running text gets no paragraph groups of its own.
        const bool open = code == QLX_PANECENTER ? included : included && !state.FlatTable;
        if (open) {
          Write(state, "{");
          if (code == QLX_P) {
            const std::string align = GetAttr(attrs, QLXA_ALIGN);
            if (plat::SameText(align, "right"))
              Write(state, "\\qr ");
            else if (plat::SameText(align, "center"))
              Write(state, "\\qc \\adjustright ");
            else if (plat::SameText(align, "left"))
              Write(state, "\\ql ");
          }
          std::string color = GetAttr(attrs, QLXA_BGCOLOR);
          // The "#" is removed before the lookup because Run reads the colour digits from position
          // 0.
          color.erase(std::remove(color.begin(), color.end(), '#'), color.end());
          if (!color.empty()) Write(state, "\\cfpat" + std::to_string(ColorIndex(color) + 1) + " ");
        }
        if (code == QLX_P) {
          if (!state.InCell && !state.InList && !state.FlatTable && included &&
              (FPlain.empty() || (FPlain.back() != '\t' && FPlain.back() != '\n')))
            FPlain += "\r\n";
          // Tells WriteRtfTextNode that a paragraph begins, so leading blanks of the next text are
          // dropped.
          FParaCount = 0;
        }
        break;
      }
      case QLX_COMMENT: children = Option("EXPORTWITHCOMMENT", "1"); break;
      case QLX_LIST:
        FPlain += "\r\n";
        ExportRtfList(*node, state);
        children = false;
        break;
      case QLX_LITEXT:
        if (included) FPlain += '\t';
        break;
      case QLX_TABLE: {
        FPlain += "\r\n";
        children = false;
        try {
          auto* data = NodeData<TQLXTableData>(node);
          if (data && data->ErrorMark) {
            // The logged message says that the table is faulty and is not copied; the walk
            // continues behind it.
            LogError("Tabelle ist fehlerhaft, wird nicht kopiert!");
          } else if (data) {
            // When the selection reaches no cell, or the layout is incomplete, the content is
            // written as running text. FlatTable and InCell then hold back paragraph groups and
            // line breaks.
            if ((FSelection && !HasIncludedCell(*this, *node)) || !TableLaidOut(*data)) {
              state.InCell = true;
              state.FlatTable = true;
              ExportRtfNodes(ChildList(*node), state);
            } else {
              ExportRtfTable(*node, state);
            }
          } else if (!FSelection || HasIncludedCell(*this, *node)) {
            ExportRtfTable(*node, state);
          } else {
            ExportRtfNodes(ChildList(*node), state);
          }
        } catch (...) {
        }
        break;
      }
      case QLX_CAPTION:
        if (included) Write(state, "{");
        break;
      case QLX_TD:
        // In running text a hard space keeps the contents of neighbouring cells apart.
        if (state.FlatTable && included) {
          FPlain += ' ';
          Write(state, "\\~");
        }
        break;
      case QLX_PAGEBRK:
        if (included) {
          FPlain += "\r\n\r\n";
          Write(state, "\\page ");
        }
        break;
      case QLX_BR:
        if (included) {
          // "\line" keeps the break inside the list item's paragraph and so under its indent. In a
          // cell the plain text gets no break, which keeps the row on one line.
          if (state.InList) {
            Write(state, "\\line ");
            FPlain += "\r\n";
          } else {
            Write(state, "\\par ");
            if (!state.InCell) FPlain += "\r\n";
          }
        }
        FParaCount = 0;
        break;
      case QLX_B:
        if (included) Write(state, "{\\b ");
        break;
      case QLX_I:
        if (included) Write(state, "{\\i ");
        break;
      case QLX_STRIKE:
        if (included) Write(state, "{\\strike ");
        break;
      case QLX_U:
        if (included) Write(state, "{\\ul ");
        break;
      case QLX_SUB:
        if (included) Write(state, "{\\sub ");
        break;
      case QLX_SUP:
        if (included) Write(state, "{\\super ");
        break;
      // The three letter flags write no control words; WriteRtfTextNode changes the text itself
      // while they are set.
      case QLX_CAPS: state.Caps = true; break;
      case QLX_SCAPS: state.SCaps = true; break;
      case QLX_EXPANDED: state.Expanded = true; break;
      case QLX_TAB:
        if (included) {
          FPlain += '\t';
          Write(state, "\\tab ");
        }
        break;
      case QLX_IMAGE:
      case QLX_FRACTION:
        if (included) WriteRtfImage(*node, state);
        children = false;
        break;
      // Unlike an image, a bridge also has its children written after the picture.
      case QLX_BRIDGE:
        if (included) WriteRtfImage(*node, state);
        break;
      case QLX_OBJECT:
        // Without a picture the children are written in the object's place.
        if (auto* object = NodeData<TQLXObjectData>(node); object && object->Picture) {
          if (included) WriteShownPicture(*object->Picture, *node, state);
          children = false;
        }
        break;
      // Opened whether or not the node is included, and closed likewise, so text selected inside a
      // font element keeps its look although the element starts before the selection.
      case QLX_FONT: {
        Write(state, "{");
        // "\fs" counts half points: size 8 gives "\fs20", which is 10 points.
        if (std::string size = GetAttr(attrs, QLXA_SIZE); !size.empty())
          Write(state, "\\fs" + std::to_string(static_cast<int64_t>(ParseInt(size)) + 12) + " ");
        if (std::string face = GetAttr(attrs, QLXA_FACE); !face.empty())
          Write(state, "\\f" + std::to_string(FontIndex(face)) + " ");
        std::string color = GetAttr(attrs, QLXA_COLOR);
        color.erase(std::remove(color.begin(), color.end(), '#'), color.end());
        if (!color.empty()) Write(state, "\\cf" + std::to_string(ColorIndex(color) + 1) + " ");
        break;
      }
      case QLX_FILTERCHAR:
      case QLX_FILTERBLOCK: {
        // An "on" block is dropped when its condition is given, and a block of another type is
        // written just in that case. With "Copy" among the conditions, the "Copy" block marked
        // "off" is exported and the one marked "on" is not. Without a condition list, "on" blocks
        // are the ones written.
        const bool on = GetAttr(attrs, QLXA_TYPE) == "on";
        if (!FConditions) {
          children = on;
        } else {
          const std::string id = plat::AnsiLowerCase(GetAttr(attrs, QLXA_ID));
          bool condition = false;
          for (const std::string& name : *FConditions)
            if (plat::AnsiSameText(name, id)) condition = true;
          children = on ? !condition : condition;
        }
        break;
      }
      case QLX_ROWNR:
        if (included && !node->Text.empty()) WriteRtfTextNode(node->Text, state, -1, -1);
        break;
      case QLX_VERSINFO:
        if (included) {
          std::string text = VersInfoText(*node, FContext);
          if (!text.empty()) WriteRtfTextNode(text, state, -1, -1);
        }
        break;
      case QLX_HDRFTR:
        // A node with another position value is walked in place as ordinary content.
        if (plat::SameText(GetAttr(attrs, QLXA_POSITION), "haeder")) {
          ExportRtfHeader(*node, state);
          children = false;
        }
        break;
      case QLX_REPEATER:
        // Without repeater data the children are written.
        if (auto* repeater = NodeData<TQLXRepeaterData>(node)) children = repeater->Show;
        break;
      default: break;
    }

    if (children) {
      ExportRtfNodes(ChildList(*node), state);
      // Children that end in blanks can leave a run of them at the end of the buffer; one is kept.
      TrimTrailingBlankRun(Target(state));
    }
    if (FCancelled) return;

    switch (code) {
      case QLX_PANECENTER:
        if (included) {
          Write(state, "\\par }\r\n");
          if (!state.InCell) FPlain += "\r\n";
        }
        break;
      case QLX_P:
        if (!state.FlatTable) {
          if (included) {
            Write(state, "\\par }\r\n");
            if (!state.InCell) FPlain += "\r\n";
          }
          FParaCount = 0;
        }
        break;
      case QLX_LI:
        if (included) FPlain += "\r\n";
        break;
      case QLX_TABLE:
        // Reached after a caught exception as well, so running-text mode does not spread to what
        // follows the table.
        state.FlatTable = false;
        state.InCell = false;
        break;
      case QLX_CAPTION:
        if (included) Write(state, "\\par }\r\n");
        break;
      case QLX_B:
      case QLX_I:
      case QLX_STRIKE:
      case QLX_U:
      case QLX_SUB:
      case QLX_SUP:
        if (included) Write(state, "}");
        break;
      case QLX_CAPS: state.Caps = false; break;
      case QLX_SCAPS: state.SCaps = false; break;
      case QLX_EXPANDED: state.Expanded = false; break;
      case QLX_FONT: Write(state, "}\r\n"); break;
      default: break;
    }
    // Covers a selection whose last node is an element; text nodes have done the same above and
    // not come this far.
    if (node == FEndNode) {
      Write(state, "\\par ");
      FPlain += "\r\n";
    }
  }
}

// Both results are cleared first and set at the very end, so a cancel leaves them empty. The body
// is built before the tables because the fonts and colours are not known until the walk is over.
// Members are appended to without being cleared, so a writer serves one run.
void TRtfWriter::Run(tQLXDomNode* root, tQLXDomNode* startNode, int32_t startWordOffset, tQLXDomNode* endNode,
                     int32_t endWordIndex, const TCanvasFont* baseFont, std::string& rtf, std::string& plain) {
  rtf.clear();
  plain.clear();
  // Both options are tested against the value that turns them off, so JPEG and large images are
  // the default without settings.
  FJpeg = !Option("RTFIMAGESASJPG", "0");
  FLargeImages = !Option("COPYSMALLIMAGES", "1");
  if (!root) {
    // No root still gives a complete, empty RTF document.
    rtf = "{\\rtf1 {\\fonttbl}\r\n{\\colortbl;}\r\n }";
    return;
  }
  try {
    if (baseFont) {
      // Size 10 gives "\fs20". The size may be negative, so its absolute value is used, taken in
      // 64 bits to avoid overflow.
      FBody += "{\\fs" + std::to_string(2 * std::abs(static_cast<int64_t>(baseFont->Size))) + " ";
      if (!baseFont->Name.empty()) FBody += "\\f" + std::to_string(FontIndex(baseFont->Name)) + " ";
    }
    // The header is not known until the walk meets it, so the marker keeps its place at the front
    // of both texts.
    FBody += kHeaderMarker;
    FPlain = kHeaderMarker;

    const std::vector<tQLXDomNode*> flat = root->Flatten();
    FFlatSize = flat.size();
    FPositions.reserve(flat.size());
    // The index in the flattened tree is the node's position; all comparisons with the selection
    // rest on this order.
    for (size_t i = 0; i < flat.size(); ++i) FPositions.emplace(flat[i], static_cast<int32_t>(i));
    // A selection needs both ends; with one missing the whole document is exported.
    FSelection = startNode && endNode;
    if (FSelection) {
      FStartNode = startNode;
      FEndNode = endNode;
      FStartWordOffset = startWordOffset;
      FEndWordIndex = endWordIndex;
      auto position = [&](const tQLXDomNode* node) {
        auto found = FPositions.find(node);
        return found == FPositions.end() ? -1 : found->second;
      };
      FStartPos = position(startNode);
      FEndPos = position(endNode);
      // If asked for, the top part goes along with a selection, up to the node before the middle
      // part. With the top at 3 and the middle at 40, positions 3 to 39 are added.
      if (Option("SCRTOPINSELECTION", "1")) {
        int32_t top = -1;
        int32_t middle = -1;
        for (size_t i = 0; i < flat.size(); ++i) {
          if (top < 0 && IsElement(flat[i], QLX_SCRTOP)) top = static_cast<int32_t>(i);
          if (middle < 0 && IsElement(flat[i], QLX_SCRMIDDLE)) middle = static_cast<int32_t>(i);
        }
        if (top >= 0 && middle >= 0) {
          FTopStart = top;
          FTopEnd = middle - 1;
        }
      }
      // Blocks marked "off" for "Copy" or "Save" are added with everything below them, wherever
      // they stand. ExportRtfNodes still applies the condition test to them.
      for (tQLXDomNode* node : flat) {
        if (!IsElement(node, QLX_FILTERBLOCK) && !IsElement(node, QLX_FILTERCHAR)) continue;
        const std::string id = GetAttr(node->Attrs, QLXA_ID);
        if ((plat::SameText(id, "Copy") || plat::SameText(id, "Save")) && GetAttr(node->Attrs, QLXA_TYPE) == "off")
          for (const tQLXDomNode* below : node->Flatten()) FExtraPositions.insert(position(below));
      }
    } else {
      FStartNode = FEndNode = nullptr;
    }

    TRtfState state;
    ExportRtfNodes(ChildList(*root), state);

    bool copying = false;
    if (FConditions)
      for (const std::string& name : *FConditions) copying = copying || plat::SameText(name, "Copy");
    if (size_t at = FBody.find(kHeaderMarker); at != std::string::npos) {
      // When copying, the header goes into an ordinary group and so becomes part of the body text;
      // otherwise it is a real RTF page header. Both forms open two groups, closed by the same
      // "}}".
      if (FHeaderExported)
        FBody.replace(at, kHeaderMarker.size(),
                      (copying ? std::string("{ { ") : std::string("{\\header { ")) + FHeaderText + " }} ");
      else
        FBody.erase(at, kHeaderMarker.size());
    }
    // The marker is still there when no header text has replaced it.
    if (size_t at = FPlain.find(kHeaderMarker); at != std::string::npos) FPlain.erase(at, kHeaderMarker.size());
    if (baseFont) FBody += "}\r\n";

    std::string tables = "{\\fonttbl";
    for (size_t i = 0; i < FFonts.size(); ++i) {
      tables += "{\\f" + std::to_string(i) + " ";
      AppendRtfEscaped(tables, FFonts[i]);
      tables += "}";
    }
    // The lone ";" is the default colour, number 0; the gathered colours follow from number 1.
    tables += "}\r\n{\\colortbl;";
    for (const std::string& color : FColors) {
      // Reads two hexadecimal digits and gives 0 when one is missing or unreadable: "FF80" becomes
      // red 255, green 128, blue 0.
      auto pair = [&](size_t at) {
        int high = at < color.size() ? plat::HexDigit(color[at]) : -1;
        int low = at + 1 < color.size() ? plat::HexDigit(color[at + 1]) : -1;
        return high < 0 || low < 0 ? 0 : high * 16 + low;
      };
      tables += "\\red" + std::to_string(pair(0)) + "\\green" + std::to_string(pair(2)) + "\\blue" +
                std::to_string(pair(4)) + ";";
    }
    tables += "}\r\n";

    // Turns the placeholders of AppendUnicodeWord into blanks. This must follow the last trimming
    // and the insertion of the header, which may hold placeholders too.
    std::replace(FBody.begin(), FBody.end(), '\xFF', ' ');

    // Plain text: references dropped, blank runs reduced, character 255 as a blank.
    std::string clean;
    clean.reserve(FPlain.size());
    // Text from "&" to ";" is dropped, so "a&alpha;b" becomes "ab". When a blank or another "&"
    // comes first, as in "R&D x", the "&" stays.
    for (size_t i = 0; i < FPlain.size(); ++i) {
      if (FPlain[i] == '&') {
        size_t j = i + 1;
        while (j < FPlain.size() && FPlain[j] != ';' && FPlain[j] != '&' && FPlain[j] != ' ') ++j;
        if (j < FPlain.size() && FPlain[j] == ';') {
          i = j;
          continue;
        }
      }
      clean += FPlain[i];
    }
    // Runs are reduced before byte 255 becomes a blank, so hard blanks of the text are not merged
    // with their neighbours.
    CollapseBlanks(clean);
    std::replace(clean.begin(), clean.end(), '\xFF', ' ');

    if (FCancelled) return;
    rtf = "{\\rtf1 " + tables + FBody + " }";
    plain = std::move(clean);
  } catch (const std::exception& e) {
    // Exceptions end here in the log, and both results are emptied so that the caller does not get
    // one without the other.
    LogError(std::string("RTF export failed: ") + e.what());
    rtf.clear();
    plain.clear();
  } catch (...) {
    LogError("RTF export failed");
    rtf.clear();
    plain.clear();
  }
}

// Creates a new writer for each call, so fonts, colours and quote state start afresh.
void ExportRtf(const TRtfExportContext& context, const std::string& bookKey, tQLXDomNode* root,
               const std::vector<std::string>* conditions, std::string& rtf, int32_t startWordOffset,
               tQLXDomNode* endNode, int32_t endWordIndex, tQLXDomNode* startNode, const TCanvasFont* baseFont,
               std::string& plain) {
  TRtfWriter writer(context, bookKey, conditions);
  writer.Run(root, startNode, startWordOffset, endNode, endWordIndex, baseFont, rtf, plain);
}

// Adds "Copy" or "Save" to a copy of the request's conditions, leaving the request unchanged. The
// added name steers the filter blocks and decides whether the header becomes body text.
void ExportRtfFor(const TRtfExportContext& context, const TRtfExportRequest& request, TRtfPurpose purpose,
                  std::string& rtf, std::string& plain) {
  std::vector<std::string> conditions = request.Conditions;
  conditions.emplace_back(purpose == TRtfPurpose::Copy ? "Copy" : "Save");
  ExportRtf(context, request.BookKey, request.Root, &conditions, rtf, request.StartWordOffset, request.EndNode,
            request.EndWordIndex, request.StartNode, request.BaseFont, plain);
}
