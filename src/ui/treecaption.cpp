// Caption markup of tree and list rows: bold, italic, font size and colour in nested
// levels, measured and drawn piece by piece through the attributed-text routines.

#include <QKeyEvent>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/routines.h"
#include "platform/text.h"
#include "renderer/textattr.h"
#include "ui/treeview.h"

using plat::LowerCase;

namespace {

// Font sizes a caption may ask for; a huge size would cost memory and time for nothing.
constexpr int32_t kMinCaptionSize = 1;
// ApplyFontTag clamps every result to this range, so "size=-50" at size 10 works out as -40 and
// ends as 1.
constexpr int32_t kMaxCaptionSize = 400;

enum class TTokenKind { Text, Open, Close };

struct TToken {
  TTokenKind Kind;
  std::string Name;   // tags: the lower-cased name
  std::string Attrs;  // opening tags: what follows the name's blank; text: the text
};

// A real tokenizer instead of reading line by line: text before an opening tag and a
// closing tag right after another one read as the writer meant them.
std::vector<TToken> Tokenize(std::string_view caption) {
  // Line feeds go before the scan, so a tag broken over two lines is still found whole.
  std::string text;
  text.reserve(caption.size());
  for (char c : caption)
    if (c != '\n') text += c;
  // "a<b>c</b>" becomes Text "a", Open "b", Text "c", Close "b".
  std::vector<TToken> tokens;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      const size_t end = text.find('>', i);
      if (end != std::string::npos) {
        std::string body = text.substr(i + 1, end - i - 1);
        if (!body.empty() && body[0] == '/') {
          tokens.push_back({TTokenKind::Close, LowerCase(body.substr(1)), {}});
        } else {
          // "font size=+2" splits into the name "font" and the attributes "size=+2"; without a
          // blank the whole body is the name.
          const size_t blank = body.find(' ');
          std::string name = body.substr(0, blank);
          std::string attrs = blank == std::string::npos ? std::string() : body.substr(blank + 1);
          tokens.push_back({TTokenKind::Open, LowerCase(name), attrs});
        }
        i = end + 1;
        continue;
      }
      // With no '>' left, the rest counts as text, its '<' included, and the scan ends.
      tokens.push_back({TTokenKind::Text, {}, text.substr(i)});
      break;
    }
    // text[i] is not '<' here, so the piece holds at least one character and the loop moves on.
    const size_t next = text.find('<', i);
    const size_t end = next == std::string::npos ? text.size() : next;
    tokens.push_back({TTokenKind::Text, {}, text.substr(i, end - i)});
    i = end;
  }
  return tokens;
}

// Attributes apply in the order written and unknown names are passed over. Measuring passes
// withColour as false, since a colour does not change a size.
void ApplyFontTag(TCanvas& canvas, const std::string& attrs, bool withColour) {
  const TStringList list = ParseTagAttributes(attrs);
  for (int i = 0; i < list.Count(); ++i) {
    const std::string name = LowerCase(list.Names(i));
    const std::string value = list.ValueFromIndex(i);
    if (name == "size") {
      const int32_t size = canvas.Font().Size;
      // A sign makes the size relative to the current one: at size 10, "+2" gives 12 and "-3"
      // gives 7. The plus is looked for first and wins if both occur.
      const size_t plus = value.find('+');
      const size_t minus = value.find('-');
      int32_t next = size;
      if (plus != std::string::npos) {
        next = size + std::atoi(value.c_str() + plus + 1);
      } else if (minus != std::string::npos) {
        next = size - std::atoi(value.c_str() + minus + 1);
      } else {
        const int32_t number = std::atoi(value.c_str());
        // atoi returns 0 for text that is no number, and then the current size stays.
        if (number != 0) next = number;
      }
      canvas.SetFontSize(std::clamp(next, kMinCaptionSize, kMaxCaptionSize));
    } else if (name == "color" && withColour) {
      TColor colour = HtmlColorToColor(value, canvas.Font().Color);
      // Text in the background's own colour would vanish: it takes the complement.
      if (colour == canvas.BrushColor()) colour = (~colour) & 0xFFFFFFu;
      // White on a white brush, 0xFFFFFF, arrives here as 0; the mask keeps the complement within
      // 24 bits.
      canvas.SetFontColor(colour);
    }
  }
}

// Styles are or-ed in, so nested b and i add up. An unknown tag changes no font, yet WalkMarkup
// saves a level for it, so its closing tag still pairs up.
void ApplyTag(TCanvas& canvas, const TToken& tag, bool withColour) {
  if (tag.Name == "b") {
    canvas.SetFontStyle(canvas.Font().Style | fsBold);
  } else if (tag.Name == "i") {
    canvas.SetFontStyle(canvas.Font().Style | fsItalic);
  } else if (tag.Name == "font" && !tag.Attrs.empty()) {
    ApplyFontTag(canvas, tag.Attrs, withColour);
  }
}

// Walks the pieces with their fonts: visit(text) returns false to stop.
template <typename Visit>
void WalkMarkup(TCanvas& canvas, std::string_view caption, bool withColour, Visit visit) {
  TFontKeeper keep(canvas);
  // One saved font for each tag still open. A closing tag takes the latest one without comparing
  // names: in "<b>a<i>b</b>c" the "</b>" ends the italic, and "c" is still bold.
  std::vector<TCanvasFont> levels;
  for (const TToken& token : Tokenize(caption)) {
    switch (token.Kind) {
      case TTokenKind::Open:
        // Saved before the tag is applied, so that closing it brings back the font from outside
        // the tag.
        levels.push_back(canvas.Font());
        ApplyTag(canvas, token, withColour);
        break;
      case TTokenKind::Close:
        // A closing tag without its opening one changes nothing.
        if (!levels.empty()) {
          canvas.SetFont(levels.back());
          levels.pop_back();
        }
        break;
      case TTokenKind::Text:
        if (!visit(token.Attrs)) return;
        break;
    }
  }
}

}  // namespace

// Looks for the three marks anywhere and in any order. "a < b" is plain, and so is "<b>x" without
// a closing tag, which is then shown with its tag as text.
bool IsCaptionMarkup(std::string_view caption) {
  return caption.find('<') != std::string_view::npos && caption.find('>') != std::string_view::npos &&
         caption.find("</") != std::string_view::npos;
}

// Blanks outside quotes separate the entries and the quotes are dropped: face="Arial Black" size=3
// gives "face=Arial Black" and "size=3". After an unpaired quote the rest stays in one entry.
TStringList ParseTagAttributes(std::string_view text) {
  std::vector<std::string> lines(1);
  const bool split = text.find(' ') != std::string_view::npos;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (split && c == ' ' && !quoted) {
      // Two blanks in a row leave an empty entry in the list.
      lines.emplace_back();
      continue;
    }
    lines.back() += c;
  }
  TStringList list;
  for (std::string& line : lines) {
    line.erase(std::remove(line.begin(), line.end(), '"'), line.end());
    list.Add(line);
  }
  return list;
}

// Returns the number of 0xFE bytes and cuts everything up to the last one, text between them
// included: two marks before "abc" give 2 and leave "abc". Without marks the text stays as it is.
int32_t StripDepthMarks(std::string& text) {
  const auto count = static_cast<int32_t>(std::count(text.begin(), text.end(), '\xFE'));
  if (count > 0) text.erase(0, text.rfind('\xFE') + 1);
  return count;
}

TCaptionSize MeasureCaption(TCanvas& canvas, std::string_view caption, const tPATTRsize& attrs) {
  if (!IsCaptionMarkup(caption)) {
    // A caption without '&' takes the plain canvas width; one with '&' goes through the
    // attributed-text routine.
    const int32_t width =
        caption.find('&') == std::string_view::npos ? canvas.TextWidth(caption) : TextWidthAttr(canvas, caption, attrs);
    return {width, canvas.TextHeight(caption)};
  }
  TCaptionSize size;
  // Widths add up and the tallest piece sets the height: pieces of 30x12 and 20x16 give 50x16.
  // WalkMarkup has set each piece's font before the visit.
  WalkMarkup(canvas, caption, false, [&](const std::string& piece) {
    size.Width += TextWidthAttr(canvas, piece, attrs);
    size.Height = std::max(size.Height, TextHeightAttr(canvas, piece, attrs));
    return true;
  });
  return size;
}

void DrawCaption(TCanvas& canvas, int32_t x, int32_t y, int32_t lineHeight, const tPATTRsize& attrs,
                 std::string_view caption, int32_t workAreaWidth) {
  if (!IsCaptionMarkup(caption)) {
    DrawTextAttr(canvas, x, y, attrs, caption);
    return;
  }
  // Pieces stand on a common bottom edge, so mixed sizes line up below: with y 100 and lineHeight
  // 20, heights of 12 and 16 start at 108 and 104. The lambda moves x, a by-value parameter, on
  // from piece to piece.
  WalkMarkup(canvas, caption, true, [&](const std::string& piece) {
    const int32_t bottom = y + lineHeight;
    // Checked at the start of a piece: with a width of 200, a piece starting at 191 becomes "..."
    // and ends the walk, while one starting at 190 is drawn in full length.
    if (x > workAreaWidth - 10) {
      DrawTextAttr(canvas, x, bottom - canvas.TextHeight(piece), attrs, "...");
      return false;
    }
    DrawTextAttr(canvas, x, bottom - canvas.TextHeight(piece), attrs, piece);
    x += TextWidthAttr(canvas, piece, attrs);
    return true;
  });
}

// Turns Qt keys into virtual-key codes as Windows numbers them, F5 into 116 for example. A key
// outside the table gives 0, which callers must read as "no code".
uint16_t VirtualKeyOf(int qtKey) {
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<uint16_t>('A' + (qtKey - Qt::Key_A));
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<uint16_t>('0' + (qtKey - Qt::Key_0));
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) return static_cast<uint16_t>(112 + (qtKey - Qt::Key_F1));
  switch (qtKey) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    // Qt gives the plus of the main keys and of the keypad the same key value, so both end up as
    // 107; the minus works likewise.
    case Qt::Key_Plus: return 107;
    case Qt::Key_Minus: return 109;
    default: return 0;
  }
}
