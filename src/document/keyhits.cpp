/*
 * Fills HIT elements with text taken from around one range of nodes, and puts a document reference
 * into the links that carry the placeholder. DoKeyHits walks a flat list of the target's nodes,
 * while a TKeyHits object holds a second flat list, made from the marked tree, in which it looks
 * for the range. The range is searched for at the first HIT element and, once found, serves the
 * later ones too. Texts before, inside or after it are then cut into words by first putting each
 * word on its own line.
 */
#include "document/keyhits.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <set>
#include <vector>

#include "core/logging.h"
#include "core/routines.h"
#include "document/vocabulary_document.h"
#include "platform/text.h"

using plat::AnsiLowerCase;
using plat::ReplaceAll;
using plat::Trim;
using plat::TrimLeft;
using plat::TrimRight;

namespace {

constexpr const char* kHitPlaceholder = "QL7Q7HIT";

bool IsElement(const tQLXDomNode* node, uint16_t code) { return node->Kind == nkElement && node->Code == code; }

bool IsBlank(const std::string& text) {
  // The cast matters where char is signed: bytes from 0x80 up would be negative there and accented
  // letters would pass for blanks. Control characters count as blank, and so does an empty text.
  for (char c : text)
    if (static_cast<unsigned char>(c) > ' ') return false;
  return true;
}

// Lines as a string list takes them from its text: CR, LF or CR LF end a line, and a
// final line break adds no empty line.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < text.size()) {
    const size_t start = i;
    while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
    lines.push_back(text.substr(start, i - start));
    // CR is tested before LF so that CR LF is taken as one break; LF CR would give an empty line
    // between the two.
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
  }
  return lines;
}

// One word a line: pairs of blanks become one blank (a single pass, so three blanks leave
// an empty line), then every blank a line break.
std::string WordPerLine(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Steps onto the second blank of a pair, so that only one break is written: "a  b" gives two
    // lines, "a   b" three with an empty one in the middle.
    if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') ++i;
    if (text[i] == ' ')
      out += "\r\n";
    else
      out += text[i];
  }
  return out;
}

class TKeyHits {
 public:
  // The list holds plain pointers into the marked tree, which must therefore outlive this object.
  TKeyHits(tQLXDomNode& marked, std::set<std::string> anchor) : m_(marked.Flatten()), anchor_(std::move(anchor)) {}

  bool Found() const { return start_ + end_ > 0; }

  // Tries the most exact source first: the marks of a search, then the keyword the link names,
  // then the first readable text. Each later step runs only while no range is found.
  void FindHitRange() {
    FindMarkedHit();
    if (!Found() && !anchor_.empty()) FindAnchorKeyword();
    if (!Found()) FindFirstText();
  }

  std::string HitText() const {
    std::string text;
    // The lower bound is needed because FindFirstText stores -1 as the start when the text is the
    // very first node.
    for (int64_t i = std::max<int64_t>(start_, 0); i <= end_ && i < Size(); ++i)
      if (m_[i]->Kind == nkText) text += m_[i]->Text;
    return text;
  }

  // Walks backwards from the start of the range. Each text node is split by itself, so a word
  // spread over two nodes counts as two. A count of 0 or less gives an empty text.
  std::string LeftWords(int32_t count) const {
    try {
      // The nodes' lines, nearest node first; putting each node's lines in front of the
      // others would move all lines collected so far once per node.
      std::vector<std::vector<std::string>> nodes;
      int64_t collected = 0;
      for (int64_t i = std::min<int64_t>(start_, Size() - 1); i >= 0; --i) {
        if (m_[i]->Kind != nkText) continue;
        nodes.push_back(TextLines(TrimLeft(WordPerLine(m_[i]->Text))));
        collected += static_cast<int64_t>(nodes.back().size());
        // Enough lines are at hand, so the rest of a long document is not split. The sum is made
        // in 64 bits because count + 1 could overflow in 32.
        if (collected > int64_t{count} + 1) break;
      }
      // From the last line backwards; joined at the end in reading order.
      std::vector<const std::string*> taken;
      // Lines are picked nearest first: with "one two three" before the hit and a count of 2,
      // taken holds "three", "two", and the reversed loop below gives "two three".
      for (auto node = nodes.begin(); node != nodes.end() && static_cast<int64_t>(taken.size()) < count; ++node)
        for (auto line = node->rbegin(); line != node->rend() && static_cast<int64_t>(taken.size()) < count; ++line)
          if (!IsBlank(*line)) taken.push_back(&*line);
      std::string result;
      for (auto line = taken.rbegin(); line != taken.rend(); ++line) {
        result += ' ';
        result += **line;
      }
      return Trim(result);
    } catch (const std::exception& e) {
      LogError(std::string("Exception in <hit typ=\"leftwords\">:") + e.what());
      return {};
    }
  }

  std::string RightWords(int32_t count) const {
    try {
      std::vector<std::string> lines;
      for (int64_t i = std::max<int64_t>(end_ + 1, 0); i < Size(); ++i) {
        if (m_[i]->Kind != nkText) continue;
        std::vector<std::string> more = TextLines(TrimRight(WordPerLine(m_[i]->Text)));
        lines.insert(lines.end(), more.begin(), more.end());
        if (static_cast<int64_t>(lines.size()) > int64_t{count} + 1) break;
      }
      std::string result;
      int32_t taken = 0;
      for (auto line = lines.begin(); line != lines.end() && taken < count; ++line) {
        if (IsBlank(*line)) continue;
        result += *line + " ";
        ++taken;
      }
      return Trim(result);
    } catch (const std::exception& e) {
      LogError(std::string("Exception in <hit typ=\"rightwords\">:") + e.what());
      return {};
    }
  }

 private:
  int64_t Size() const { return static_cast<int64_t>(m_.size()); }

  // Stores the range only when both marks exist, the end mark after the start mark; otherwise the
  // fields stay untouched and the next search gets its turn.
  void FindMarkedHit() {
    int64_t i = 0;
    while (i < Size() && !IsElement(m_[i], QLX_SEARCHSTART)) ++i;
    if (i == Size()) return;
    const int64_t start = i;
    while (i < Size() && !IsElement(m_[i], QLX_SEARCHEND)) ++i;
    if (i == Size()) return;
    start_ = start;
    end_ = i;
  }

  // True when one of the parts of id between carets is a wanted name: "abc^def" matches an anchor
  // "def". Both sides must be in lower case already. AnchorNames drops empty names, so an empty id
  // never matches.
  bool Named(const std::string& id) const {
    if (anchor_.count(id)) return true;
    size_t from = 0;
    for (;;) {
      const size_t caret = id.find('^', from);
      if (anchor_.count(id.substr(from, caret == std::string::npos ? std::string::npos : caret - from))) return true;
      if (caret == std::string::npos) return false;
      from = caret + 1;
    }
  }

  void FindAnchorKeyword() {
    for (int64_t i = 0; i < Size(); ++i) {
      if (!IsElement(m_[i], QLX_KEYWORD) || !Named(AnsiLowerCase(GetAttr(m_[i]->Attrs, QLXA_ID)))) continue;
      // The KWTEXT children follow the keyword in pre-order; the first one gives the range.
      for (int64_t j = i + 1; j < Size() && m_[j]->Parent != m_[i]->Parent; ++j) {
        if (m_[j]->Parent != m_[i] || !IsElement(m_[j], QLX_KWTEXT)) continue;
        // The range ends at the last direct child of KWTEXT, or at KWTEXT itself when it has no
        // children.
        const tQLXDomNode* last = m_[j]->Children.empty() ? m_[j] : m_[j]->Children.back().get();
        int64_t k = j;
        while (k < Size() && m_[k] != last) ++k;
        if (k == Size()) return;
        start_ = j;
        end_ = k;
        return;
      }
      // Only the first matching keyword is tried; if it has no KWTEXT child, the search falls back
      // to the first text.
      return;
    }
  }

  // The element before the last non-blank text of the first run of text nodes, up to the
  // element that follows the run.
  void FindFirstText() {
    bool seen = false;
    int64_t start = -1;
    for (int64_t i = 0; i < Size(); ++i) {
      if (m_[i]->Kind == nkText) {
        // Runs of nothing but blank text do not set seen and are passed over. With an element at
        // 4, text at 5 and an element at 6, the range becomes 4 to 6.
        if (!IsBlank(m_[i]->Text)) {
          start = i - 1;
          seen = true;
        }
      } else if (seen) {
        start_ = start;
        end_ = i;
        return;
      }
    }
    if (seen) start_ = start;
  }

  std::vector<tQLXDomNode*> m_;
  std::set<std::string> anchor_;
  int64_t start_ = -1;
  int64_t end_ = -1;
};

// The lower-case keywords of a link: "book/file#Foo^bar?x" gives "foo" and "bar". Without "#" the
// set is empty, which makes FindHitRange skip the keyword search.
std::set<std::string> AnchorNames(const std::string& link) {
  std::set<std::string> names;
  const size_t hash = link.find('#');
  if (hash == std::string::npos) return names;
  std::string anchor = AnsiLowerCase(link.substr(hash + 1));
  if (const size_t cut = anchor.find_first_of("#?"); cut != std::string::npos) anchor.resize(cut);
  size_t from = 0;
  for (;;) {
    const size_t caret = anchor.find('^', from);
    std::string name = anchor.substr(from, caret == std::string::npos ? std::string::npos : caret - from);
    if (!name.empty()) names.insert(std::move(name));
    if (caret == std::string::npos) return names;
    from = caret + 1;
  }
}

}  // namespace

bool HasHits(const tQLXDomNode& tree) {
  return FindInTree(tree, [](const tQLXDomNode* node) { return IsElement(node, QLX_HIT); });
}

tQLXDomNode& DoKeyHits(tQLXDomNode& target, tQLXDomNode& marked, const std::string& link, const std::string& query,
                       const TKeyHitsNoteLookup& findNote) {
  const auto started = std::chrono::steady_clock::now();
  const size_t questions = query.find_first_not_of('?');
  const std::string terms = questions == std::string::npos ? std::string() : query.substr(questions);
  const std::string reference = terms.empty() ? link : link + "?" + terms;

  // Both lists are taken before any text is added, so marked may be target itself.
  const std::vector<tQLXDomNode*> nodes = target.Flatten();
  TKeyHits hits(marked, AnchorNames(link));
  bool searched = false;
  for (tQLXDomNode* node : nodes) {
    if (IsElement(node, QLX_HIT)) {
      if (!searched || !hits.Found()) hits.FindHitRange();
      searched = true;
      // Without a range the element gets no text child at all, whatever its type, notes included.
      if (!hits.Found()) continue;
      const std::string type = GetAttr(node->Attrs, QLXA_TYPE);
      const int32_t value = ParseInt(GetAttr(node->Attrs, QLXA_VALUE));
      std::string text;
      if (type == "note") {
        if (findNote) text = findNote(reference);
        // The limit counts bytes before the dots: a note of 12 bytes with a value of 5 becomes 5
        // bytes and "...". A value of 0 or less leaves the note whole.
        if (value > 0 && static_cast<int64_t>(text.size()) > value) text = text.substr(0, value) + "...";
      } else if (type == "leftwords") {
        text = hits.LeftWords(value);
      } else if (type == "rightwords") {
        text = hits.RightWords(value);
      } else {
        text = hits.HitText();
      }
      node->AddChild(nkText, 0, text);
    } else if (IsElement(node, QLX_LINK) || IsElement(node, QLX_AREA)) {
      // Links are rewritten whether or not a hit was found; only the first reference attribute
      // with the placeholder is changed.
      for (TQLAttr& attr : node->Attrs)
        if (attr.Code == QLXA_REF && attr.Value.find(kHitPlaceholder) != std::string::npos) {
          ReplaceAll(attr.Value, kHitPlaceholder, reference);
          break;
        }
    }
  }
  LogDebug(
      "DoKeyHits time:" +
      std::to_string(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count()));
  return target;
}
