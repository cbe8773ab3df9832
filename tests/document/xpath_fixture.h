#pragma once
// Trees for the XPath tests, written as a little XML (upper-case names of the document
// vocabulary, double-quoted attribute values, no entities, no blanks between tags unless they
// are meant as text), so one text gives both our tree and the file libxml2 reads.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "document/domnode.h"
#include "document/vocabulary.h"
#include "document/xpath.h"

namespace xpathtest {

// The artificial root (code 0) holding what the text describes, as the reader builds it.
inline std::unique_ptr<tQLXDomNode> BuildTree(std::string_view xml) {
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* current = root.get();
  size_t i = 0;
  auto fail = [&](const char* what) { throw std::runtime_error(std::string(what) + " at " + std::to_string(i)); };
  while (i < xml.size()) {
    if (xml[i] != '<') {
      const size_t end = xml.find('<', i);
      const size_t stop = end == std::string_view::npos ? xml.size() : end;
      current->AddChild(nkText, 0, xml.substr(i, stop - i));
      i = stop;
      continue;
    }
    if (xml.substr(i, 2) == "</") {
      const size_t end = xml.find('>', i);
      if (end == std::string_view::npos || !current->Parent) fail("bad end tag");
      current = current->Parent;
      i = end + 1;
      continue;
    }
    ++i;
    size_t nameEnd = i;
    while (nameEnd < xml.size() && xml[nameEnd] != ' ' && xml[nameEnd] != '>' && xml[nameEnd] != '/') ++nameEnd;
    const int32_t code = ElementCodeOf(vocDocument, xml.substr(i, nameEnd - i));
    if (code < 0) fail("unknown element");
    tQLXDomNode* element = current->AddChild(nkElement, static_cast<uint16_t>(code));
    i = nameEnd;
    for (;;) {
      while (i < xml.size() && xml[i] == ' ') ++i;
      if (i >= xml.size()) fail("unclosed tag");
      if (xml[i] == '>') {
        current = element;
        ++i;
        break;
      }
      if (xml.substr(i, 2) == "/>") {
        i += 2;
        break;
      }
      const size_t eq = xml.find('=', i);
      if (eq == std::string_view::npos || eq + 1 >= xml.size() || xml[eq + 1] != '"') fail("bad attribute");
      const size_t close = xml.find('"', eq + 2);
      if (close == std::string_view::npos) fail("unclosed value");
      const int32_t attr = AttrCodeOf(vocDocument, xml.substr(i, eq - i));
      if (attr < 0) fail("unknown attribute");
      element->Attrs.push_back(TQLAttr{static_cast<uint16_t>(attr), std::string(xml.substr(eq + 2, close - eq - 2))});
      i = close + 1;
    }
  }
  return root;
}

// The first element whose ID attribute is id; the root for an empty id.
inline tQLXDomNode* ById(tQLXDomNode* root, std::string_view id) {
  if (id.empty()) return root;
  for (tQLXDomNode* node : root->Flatten())
    if (node->Kind == nkElement && GetAttr(node->Attrs, 4106) == id) return node;
  throw std::runtime_error("no element with ID " + std::string(id));
}

// Short signature of a result, one word a node: NAME#ID, NAME, "text" for text nodes,
// ROOT for the artificial root, NAME=value for attributes.
inline std::string Signature(const TXPathElements& elements, const TXPathAttributes& attributes) {
  std::string out;
  auto add = [&out](const std::string& word) { out += (out.empty() ? "" : " ") + word; };
  for (const tQLXDomNode* node : elements) {
    if (node->Kind == nkText) {
      add("'" + node->Text + "'");
      continue;
    }
    std::string word = node->Code == 0 ? "ROOT" : ElementNameOf(vocDocument, node->Code);
    if (HasAttr(node->Attrs, 4106)) word += "#" + GetAttr(node->Attrs, 4106);
    add(word);
  }
  for (const TQLAttr* attr : attributes) add(AttrNameOf(vocDocument, attr->Code) + "=" + attr->Value);
  return out;
}

// The nodes as libxml2 prints an XPath result: one a line, elements serialized.
inline void Serialize(const tQLXDomNode* node, std::string& out) {
  if (node->Kind == nkText) {
    out += node->Text;
    return;
  }
  const std::string name = ElementNameOf(vocDocument, node->Code);
  out += "<" + name;
  for (const TQLAttr& attr : node->Attrs) out += " " + AttrNameOf(vocDocument, attr.Code) + "=\"" + attr.Value + "\"";
  if (node->Children.empty()) {
    out += "/>";
    return;
  }
  out += ">";
  for (const auto& child : node->Children) Serialize(child.get(), out);
  out += "</" + name + ">";
}

inline std::vector<std::string> SerializedLines(const TXPathElements& elements, const TXPathAttributes& attributes) {
  std::vector<std::string> lines;
  for (const tQLXDomNode* node : elements) {
    std::string line;
    Serialize(node, line);
    lines.push_back(line);
  }
  for (const TQLAttr* attr : attributes)
    lines.push_back(" " + AttrNameOf(vocDocument, attr->Code) + "=\"" + attr->Value + "\"");
  return lines;
}

}  // namespace xpathtest
