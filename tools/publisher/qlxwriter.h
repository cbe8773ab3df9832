#pragma once
// The QLX writer, the inverse of the reader: element trees to token streams. Words are
// little-endian; an element is 00 00, its code, each attribute as code, value and a 00 00
// terminator, 01 00, its content, 02 00 and its code again.
//
// A text or value cannot hold the bytes 0, 1 and 2 (they would read as markers), a text
// node cannot be empty and two text nodes cannot stand side by side (they would read back
// as one): such trees raise std::invalid_argument.

#include <cstdint>
#include <string_view>

#include "core/routines.h"
#include "document/domnode.h"

namespace publisher {

// Builds a stream word by word: the checked steps for writing trees and, for tests, raw
// words and bytes for streams no tree gives.
class TQLXStreamBuilder {
 public:
  TQLXStreamBuilder& Word(uint16_t word);
  TQLXStreamBuilder& Raw(std::string_view bytes);
  TQLXStreamBuilder& Open(uint16_t code);  // 00 00 code
  TQLXStreamBuilder& Attr(uint16_t code, std::string_view value);
  TQLXStreamBuilder& EndAttrs();  // 01 00
  TQLXStreamBuilder& Text(std::string_view text);
  TQLXStreamBuilder& Close(uint16_t code);  // 02 00 code
  // An element without attributes holding one text (or nothing for empty text).
  TQLXStreamBuilder& Element(uint16_t code, std::string_view text = {});

  const HBArray& Bytes() const { return bytes_; }
  HBArray Take() { return std::move(bytes_); }

 private:
  HBArray bytes_;
};

// The stream of a tree: the node itself, or for the reader's nameless root (code 0, no
// parent) its children one after the other. Any depth.
HBArray WriteQLX(const tQLXDomNode& node);
void WriteQLX(const tQLXDomNode& node, TQLXStreamBuilder& out);

}  // namespace publisher
