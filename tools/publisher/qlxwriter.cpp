/*
 * Turns a QLX element tree into its token stream. WriteQLX walks the tree with its own stack and
 * sends each step to a TQLXStreamBuilder, whose calls can be chained. Attr and Text refuse what
 * would not read back, while Word and Raw add bytes unchecked. A throw leaves the bytes written so
 * far in the builder.
 */
#include "publisher/qlxwriter.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace publisher {

namespace {

void CheckRun(std::string_view text, const char* what) {
  // The cast matters where char is signed: the byte E4 would be -28 there and would wrongly count
  // as a marker.
  for (char c : text)
    if (static_cast<unsigned char>(c) <= 2)
      throw std::invalid_argument(std::string(what) + " holds a marker byte (0, 1 or 2)");
}

}  // namespace

TQLXStreamBuilder& TQLXStreamBuilder::Word(uint16_t word) {
  // Low byte first: the code 258 (0x0102) goes out as 02 01.
  bytes_.push_back(static_cast<uint8_t>(word & 0xFF));
  bytes_.push_back(static_cast<uint8_t>(word >> 8));
  return *this;
}

TQLXStreamBuilder& TQLXStreamBuilder::Raw(std::string_view bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

TQLXStreamBuilder& TQLXStreamBuilder::Open(uint16_t code) { return Word(0).Word(code); }

TQLXStreamBuilder& TQLXStreamBuilder::Attr(uint16_t code, std::string_view value) {
  // A code of 1 would end the list; 0 and 2 could not be told from a marker either.
  if (code <= 2) throw std::invalid_argument("attribute code " + std::to_string(code) + " is a marker");
  CheckRun(value, "attribute value");
  return Word(code).Raw(value).Word(0);
}

TQLXStreamBuilder& TQLXStreamBuilder::EndAttrs() { return Word(1); }

TQLXStreamBuilder& TQLXStreamBuilder::Text(std::string_view text) {
  if (text.empty()) throw std::invalid_argument("empty text node");
  CheckRun(text, "text");
  return Raw(text);
}

TQLXStreamBuilder& TQLXStreamBuilder::Close(uint16_t code) { return Word(2).Word(code); }

TQLXStreamBuilder& TQLXStreamBuilder::Element(uint16_t code, std::string_view text) {
  Open(code).EndAttrs();
  if (!text.empty()) Text(text);
  return Close(code);
}

void WriteQLX(const tQLXDomNode& node, TQLXStreamBuilder& out) {
  struct Frame {
    const tQLXDomNode* node;
    size_t next;
    bool lastWasText;
  };
  // An explicit stack instead of recursion, so that a deep tree cannot exhaust the call stack.
  std::vector<Frame> stack;
  // Opens an element (its frame goes on the stack) or writes a text.
  auto write = [&](const tQLXDomNode& n) {
    if (n.Kind == nkText) {
      out.Text(n.Text);
      return;
    }
    out.Open(n.Code);
    for (const TQLAttr& attr : n.Attrs) out.Attr(attr.Code, attr.Value);
    out.EndAttrs();
    stack.push_back({&n, 0, false});
  };
  const bool nameless = node.Kind == nkElement && node.Code == 0 && !node.Parent;
  if (nameless)
    stack.push_back({&node, 0, false});
  else
    write(node);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.node->Children.size()) {
      const tQLXDomNode* child = top.node->Children[top.next++].get();
      if (!child) continue;
      const bool text = child->Kind == nkText;
      if (text && top.lastWasText) throw std::invalid_argument("two text nodes side by side");
      // Must be set before write: opening an element pushes a frame, which may move the vector's
      // storage and leave top dangling. An element child sets it to false, so texts on both sides
      // of an element are accepted.
      top.lastWasText = text;
      write(*child);
      continue;
    }
    const tQLXDomNode* done = top.node;
    stack.pop_back();
    // The nameless root was never opened, so it gets no end token.
    if (!(nameless && done == &node)) out.Close(done->Code);
  }
}

HBArray WriteQLX(const tQLXDomNode& node) {
  TQLXStreamBuilder out;
  WriteQLX(node, out);
  return out.Take();
}

}  // namespace publisher
