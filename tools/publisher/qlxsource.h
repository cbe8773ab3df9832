#pragma once
// A readable source form of QLX documents, layouts and stylesheets, so fixtures and demo
// pages can be written as text: a small XML-like markup with the vocabulary's names.
//
//   <FILE><P ALIGN="left">Hello &amp; welcome<BR/></P></FILE>
//
// - Names are looked up in the vocabulary ignoring ASCII case; "#" and a decimal number
//   stands for a code that has no name. An end tag must name its start tag.
// - Attribute values stand in double quotes and are taken as written.
// - Text is taken byte for byte, entities included (QLX keeps them as written), except
//   that a run of blanks holding a line end between two tags is layout and is dropped.
// Texts are Windows-1252 bytes. A bad source raises std::invalid_argument with the offset.

#include <memory>
#include <string>
#include <string_view>

#include "core/routines.h"
#include "document/domnode.h"
#include "document/vocabulary.h"

namespace publisher {

// The reader's nameless root (code 0) holding the items of the source.
std::unique_ptr<tQLXDomNode> ParseQLXSource(std::string_view source, TQLXVocabulary vocabulary);
// The stream written from the source.
HBArray QLXFromSource(std::string_view source, TQLXVocabulary vocabulary);
// The source form of a tree (no layout blanks added), as ParseQLXSource reads it back.
std::string QLXToSource(const tQLXDomNode& node, TQLXVocabulary vocabulary);

}  // namespace publisher
