/*
 * Turns a DOM tree into text, using an explicit stack in place of recursion, so deep nesting costs
 * heap rather than call stack. A node's line is written before its children's, which gives
 * document order.
 */
#include "document/domdump.h"

#include <vector>

namespace {

void AppendQuoted(std::string& out, const std::string& text) {
  out += '"';
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  out += '"';
}

// Code 7 without a name gives "#7".
std::string NameOr(std::string name, uint16_t code) { return name.empty() ? "#" + std::to_string(code) : name; }

}  // namespace

std::string DomToLines(const tQLXDomNode* node, TQLXVocabulary vocabulary) {
  std::string out;
  if (!node) return out;
  struct Item {
    const tQLXDomNode* node;
    int level;
  };
  std::vector<Item> stack;
  auto pushChildren = [&stack](const tQLXDomNode* parent, int level) {
    // Pushed last to first, so the first child is popped first.
    for (auto it = parent->Children.rbegin(); it != parent->Children.rend(); ++it)
      if (*it) stack.push_back({it->get(), level});
  };
  // A code 0 element that has a parent still gets its own line.
  if (node->Kind == nkElement && node->Code == 0 && !node->Parent)
    pushChildren(node, 0);
  else
    stack.push_back({node, 0});
  while (!stack.empty()) {
    // A copy, since pop_back and the pushes below would invalidate a reference.
    const Item item = stack.back();
    stack.pop_back();
    out.append(static_cast<size_t>(item.level) * 2, ' ');
    // Children of a text node are not visited.
    if (item.node->Kind == nkText) {
      AppendQuoted(out, item.node->Text);
    } else {
      out += NameOr(ElementNameOf(vocabulary, item.node->Code), item.node->Code);
      for (const TQLAttr& attr : item.node->Attrs) {
        out += ' ';
        out += NameOr(AttrNameOf(vocabulary, attr.Code), attr.Code);
        out += '=';
        AppendQuoted(out, attr.Value);
      }
      pushChildren(item.node, item.level + 1);
    }
    out += '\n';
  }
  return out;
}

std::string DomPlainText(const tQLXDomNode* root) { return GetNodeText(root); }
