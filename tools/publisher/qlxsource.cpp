/*
 * Converts between a tag-like text form and a tree of QLX nodes, with a vocabulary translating
 * names to numeric codes. Reading is one forward pass that keeps a pointer to the innermost open
 * element and climbs through Parent at an end tag. Writing walks the tree with its own stack
 * instead of recursion, so deep nesting does not use up the call stack. A code without a usable
 * name is written as "#" and its number, which the reader accepts too.
 */
#include "publisher/qlxsource.h"

#include <stdexcept>
#include <vector>

#include "publisher/qlxwriter.h"

namespace publisher {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Blanks count as layout only with a line break among them: "\n  " between two tags is dropped,
// while a single space between them stays as text.
bool IsLayout(std::string_view text) {
  bool lineEnd = false;
  for (char c : text) {
    if (!IsBlank(c)) return false;
    if (c == '\n' || c == '\r') lineEnd = true;
  }
  return lineEnd;
}

class TSourceReader {
 public:
  // Keeps only a view, so the source must outlive the reader.
  TSourceReader(std::string_view source, TQLXVocabulary vocabulary) : s_(source), voc_(vocabulary) {}

  std::unique_ptr<tQLXDomNode> Read() {
    auto root = std::make_unique<tQLXDomNode>();
    tQLXDomNode* current = root.get();
    while (i_ < s_.size()) {
      if (s_[i_] != '<') {
        // Without a further '<', find gives npos and min cuts the text at the end of the source.
        const size_t end = std::min(s_.find('<', i_), s_.size());
        const std::string_view text = s_.substr(i_, end - i_);
        if (!IsLayout(text)) current->AddChild(nkText, 0, text);
        i_ = end;
        continue;
      }
      if (s_.substr(i_, 2) == "</") {
        i_ += 2;
        // Codes are compared, not spellings, so an element opened by name may be closed by its "#"
        // number.
        const uint16_t code = Code(Name(), false);
        Expect('>');
        // The test for the root comes first: it has no start tag and no parent to return to.
        if (current == root.get() || current->Code != code) Fail("end tag does not match its start tag");
        current = current->Parent;
        continue;
      }
      ++i_;
      // The element joins the tree before its attributes are read. It becomes current only at '>';
      // after "/>" the next node is its sibling.
      tQLXDomNode* element = current->AddChild(nkElement, Code(Name(), false));
      for (;;) {
        SkipBlanks();
        if (i_ >= s_.size()) Fail("tag not closed");
        if (s_[i_] == '>') {
          ++i_;
          current = element;
          break;
        }
        if (s_.substr(i_, 2) == "/>") {
          i_ += 2;
          break;
        }
        const uint16_t attr = Code(Name(), true);
        SkipBlanks();
        Expect('=');
        SkipBlanks();
        Expect('"');
        // The value is taken as it stands up to the next quote, so it may hold '<', '>' and line
        // breaks.
        const size_t close = s_.find('"', i_);
        if (close == std::string_view::npos) Fail("value not closed");
        element->Attrs.push_back(TQLAttr{attr, std::string(s_.substr(i_, close - i_))});
        i_ = close + 1;
      }
    }
    if (current != root.get()) Fail("element not closed");
    return root;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::invalid_argument("QLX source, offset " + std::to_string(i_) + ": " + what);
  }
  void SkipBlanks() {
    while (i_ < s_.size() && IsBlank(s_[i_])) ++i_;
  }
  void Expect(char c) {
    if (i_ >= s_.size() || s_[i_] != c) Fail(std::string("'") + c + "' expected");
    ++i_;
  }
  // Never returns an empty name, which lets Code look at the first character unchecked.
  std::string_view Name() {
    const size_t start = i_;
    while (i_ < s_.size() && !IsBlank(s_[i_]) && s_[i_] != '>' && s_[i_] != '/' && s_[i_] != '=') ++i_;
    if (i_ == start) Fail("name expected");
    return s_.substr(start, i_ - start);
  }
  uint16_t Code(std::string_view name, bool attribute) const {
    if (name[0] == '#') {
      int32_t value = 0;
      // Codes are 16 bits wide, so a larger number is refused rather than cut by the cast.
      if (!TryStrToInt(name.substr(1), value) || value < 0 || value > 65535) Fail("bad code " + std::string(name));
      return static_cast<uint16_t>(value);
    }
    const int32_t code = attribute ? AttrCodeOf(voc_, name) : ElementCodeOf(voc_, name);
    if (code < 0) Fail(std::string(attribute ? "unknown attribute " : "unknown element ") + std::string(name));
    return static_cast<uint16_t>(code);
  }

  std::string_view s_;
  TQLXVocabulary voc_;
  size_t i_ = 0;
};

// The name is used only if looking it up leads back to the same code; otherwise a code 300, say,
// becomes "#300".
std::string NameOf(TQLXVocabulary vocabulary, uint16_t code, bool attribute) {
  std::string name = attribute ? AttrNameOf(vocabulary, code) : ElementNameOf(vocabulary, code);
  // Table names never clash with a code form, and codes without a name come back as one.
  const int32_t back = name.empty() ? -1 : attribute ? AttrCodeOf(vocabulary, name) : ElementCodeOf(vocabulary, name);
  return back == code ? name : "#" + std::to_string(code);
}

}  // namespace

std::unique_ptr<tQLXDomNode> ParseQLXSource(std::string_view source, TQLXVocabulary vocabulary) {
  return TSourceReader(source, vocabulary).Read();
}

HBArray QLXFromSource(std::string_view source, TQLXVocabulary vocabulary) {
  return WriteQLX(*ParseQLXSource(source, vocabulary));
}

std::string QLXToSource(const tQLXDomNode& node, TQLXVocabulary vocabulary) {
  std::string out;
  struct Frame {
    const tQLXDomNode* node;
    size_t next;
  };
  std::vector<Frame> stack;
  // Writes a text or a childless element completely; an element with children gets its start tag
  // and a frame, and the loop below writes the rest.
  auto open = [&](const tQLXDomNode& n) {
    if (n.Kind == nkText) {
      out += n.Text;
      return;
    }
    out += '<';
    out += NameOf(vocabulary, n.Code, false);
    for (const TQLAttr& attr : n.Attrs) out += ' ' + NameOf(vocabulary, attr.Code, true) + "=\"" + attr.Value + '"';
    if (n.Children.empty()) {
      out += "/>";
      return;
    }
    out += '>';
    stack.push_back({&n, 0});
  };
  // A parentless element with code 0 is a mere container: its children are written without a tag
  // around them.
  const bool nameless = node.Kind == nkElement && node.Code == 0 && !node.Parent;
  if (nameless)
    stack.push_back({&node, 0});
  else
    open(node);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.node->Children.size()) {
      // next must advance before open is called, as a push there may move the frames and leave top
      // dangling.
      const tQLXDomNode* child = top.node->Children[top.next++].get();
      if (child) open(*child);
      continue;
    }
    // Copied because pop_back destroys the frame that top refers to.
    const tQLXDomNode* done = top.node;
    stack.pop_back();
    if (!(nameless && done == &node)) out += "</" + NameOf(vocabulary, done->Code, false) + '>';
  }
  return out;
}

}  // namespace publisher
