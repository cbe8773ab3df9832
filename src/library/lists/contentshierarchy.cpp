/*
 * Builds the contents tree as XML text and writes it to disk. SaveTocHierarchy hands the books and
 * the overlay to a THierarchyWriter, whose Run walks the book entries depth first and looks up
 * overlay lines by dotted key on the way. An entry's children are turned into text before the
 * entry itself, because the tag is closed at once when there are none. Attribute values are
 * escaped before they reach FormatHierarchyElement, and the entity declarations come last, since
 * they are gathered from the finished body. The text stays in code page 1252 until Run converts
 * the whole of it to UTF-8.
 */
#include "library/lists/contentshierarchy.h"

#include <cctype>
#include <cstdio>
#include <set>

#include "core/htmlchar.h"
#include "core/logging.h"
#include "library/bookfiles/structureitem.h"
#include "library/bookset/bookset.h"
#include "library/lists/contentsoverlay.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

// An entry at this depth is still written, but without children, so the recursion in BookItem and
// AddedEntry ends.
constexpr int kMaxDepth = 64;  // a damaged structure that points back at itself ends here

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
}

// The length of the entity reference at text[at] ("&name;" with a known name, or "&#...;"),
// 0 when there is none.
size_t EntityAt(const std::string& text, size_t at) {
  size_t end = at + 1;
  while (end < text.size() && IsNameChar(text[end])) ++end;
  // A bare "&", an "&" whose name runs to the end of the text, and one followed by another
  // character than ";" are plain text, as in "R&D today".
  if (end == at + 1 || end >= text.size() || text[end] != ';') return 0;
  const std::string name = text.substr(at + 1, end - at - 1);
  if (name[0] == '#') {
    // "&#233;" and "&#xE9;" both pass; "&#;" and "&#x;" have no digits and do not, and neither
    // does "&#E9;", which lacks the "x".
    const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
    const std::string digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return 0;
    for (char c : digits)
      if (!(std::isdigit(static_cast<unsigned char>(c)) || (hex && std::isxdigit(static_cast<unsigned char>(c)))))
        return 0;
    return end - at + 1;
  }
  // EntityToChar's result begins with "&" when the name is not known. For "amp" that same
  // character is the right answer, hence the exception.
  if (EntityToChar(name, true).front() == '&' && name != "amp") return 0;  // unknown name
  return end - at + 1;
}

// XML defines these five names itself, so Declarations leaves them out of the document type.
bool Predefined(const std::string& name) {
  return name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos";
}

class THierarchyWriter {
 public:
  THierarchyWriter(TBookSet& books, const TStringList& overlay) : books_(books), overlay_(overlay) {}

  std::string Run(const std::string& rootTitle) {
    std::string body;
    TQLDBItemList items = books_.ReadChildsAllBooks(-1);
    // Several top-level items need a common heading, because an XML document has one root below
    // which they go to depth 2. A single item stands at depth 1 with no heading.
    const bool rootHeading = items.size() > 1;
    std::string level;
    // Entries added before the first book come from keys such as "0.-1" and must be written ahead
    // of the book items.
    for (int index : LeadingTopLevelEntries(overlay_)) level += AddedEntry(index, rootHeading ? 2 : 1);
    for (auto& item : items) {
      const std::string key = std::to_string(item->ItemID) + ".0";
      level += BookItem(*item, key, rootHeading ? 2 : 1);
      // This runs even when BookItem returned nothing, so entries added after a deleted item are
      // still written.
      for (int index : FollowingEntries(overlay_, key)) level += AddedEntry(index, rootHeading ? 2 : 1);
    }
    // The root title becomes a heading, as no file is passed. If the overlay deleted the whole
    // level, the heading closes itself and End is empty.
    if (rootHeading) {
      const THierarchyElement root = FormatHierarchyElement("", HierarchyAttributeText(rootTitle), "", "", "",
                                                            !level.empty(), false);
      body += Line(1, root.Start) + level;
      if (!root.End.empty()) body += Line(1, root.End);
    } else {
      body = level;
    }
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    // The declarations depend on which entities the body uses, so the body has to be complete here
    // although it comes later in the text.
    text += Declarations(body);
    text += "<hierarchy>\r\n" + body + "</hierarchy>\r\n";
    // The single conversion for the body. A piece converted earlier would be encoded twice.
    return plat::Cp1252ToUtf8(text);
  }

 private:
  static std::string Line(int depth, const std::string& text) { return std::string(2 * depth, ' ') + text + "\r\n"; }

  // Named entities other than XML's own are declared, so the names stay as the books
  // write them and the file still reads without a document type of its own.
  static std::string Declarations(const std::string& body) {
    std::set<std::string> names;
    // Values in the body went through HierarchyAttributeText, so an "&" found here begins a
    // reference and has its semicolon. The set keeps a name that occurs repeatedly from being
    // declared twice.
    for (size_t at = body.find('&'); at != std::string::npos; at = body.find('&', at + 1)) {
      const size_t semicolon = body.find(';', at);
      const std::string name = body.substr(at + 1, semicolon - at - 1);
      if (!name.empty() && name[0] != '#' && !Predefined(name)) names.insert(name);
    }
    if (names.empty()) return {};
    std::string text = "<!DOCTYPE hierarchy [\r\n";
    for (const std::string& name : names) {
      const std::string character = plat::Cp1252ToUtf8(EntityToChar(name, true));
      // The character's code point from its UTF-8 bytes.
      uint32_t code = static_cast<unsigned char>(character[0]);
      // The lead byte's length marker is masked off, then six bits are added per following byte.
      // For the bytes C3 A9: C3 & 1F is 3, and 3 * 64 + 29 hex (41) gives 233, written as
      // "&#233;".
      if (code >= 0xF0)
        code &= 0x07;
      else if (code >= 0xE0)
        code &= 0x0F;
      else if (code >= 0xC0)
        code &= 0x1F;
      for (size_t i = 1; i < character.size(); ++i) code = (code << 6) | (static_cast<unsigned char>(character[i]) & 0x3F);
      text += "  <!ENTITY " + name + " \"&#" + std::to_string(code) + ";\">\r\n";
    }
    return text + "]>\r\n";
  }

  std::string Element(int depth, const std::string& file, const std::string& title, const std::string& closed,
                      const std::string& open, const std::string& item, bool hidden, const std::string& children) {
    // Whether there are children is judged by their text, not by the item's flag: an entry whose
    // children were all deleted gets a self-closing tag.
    const THierarchyElement element =
        FormatHierarchyElement(HierarchyAttributeText(file), HierarchyAttributeText(title), HierarchyAttributeText(closed),
                               HierarchyAttributeText(open), HierarchyAttributeText(item), !children.empty(), hidden);
    std::string text = Line(depth, element.Start) + children;
    if (!element.End.empty()) text += Line(depth, element.End);
    return text;
  }

  // Collects the entries added directly below key: those placed before the book's own children
  // when leading is true, those placed after them otherwise.
  std::string AddedChildren(const std::string& key, bool leading, int depth) {
    std::string text;
    for (int index : ChildEntries(overlay_, key, leading)) text += AddedEntry(index, depth);
    return text;
  }

  std::string AddedEntry(int index, int depth) {
    std::string key;
    TOverlayEntry entry;
    // A line that cannot be parsed, or one that marks a deletion, yields no text, and the entries
    // added below it go with it.
    if (!ParseOverlayLine(overlay_[index], key, entry) || entry.Deleted) return {};
    std::string children;
    // An added entry has no book children, so the leading group is followed directly by the
    // trailing one.
    if (depth < kMaxDepth) children = AddedChildren(key, true, depth + 1) + AddedChildren(key, false, depth + 1);
    return Element(depth, entry.File, EncodeEntities(entry.Title), entry.ClosedIcon, entry.OpenIcon, entry.ClosedIcon,
                   false, children);
  }

  // Returns the element for a book entry with everything below it. The overlay is asked first,
  // since a deletion makes reading the children needless and a change replaces file, title and
  // symbols together.
  std::string BookItem(TQLDBItem& item, const std::string& key, int depth) {
    std::string file = item.LinkTarget, title = item.Title, closed, open, symbol;
    if (const int index = IndexOfTocKey(overlay_, key); index >= 0) {
      std::string lineKey;
      TOverlayEntry entry;
      // If the line does not parse, the book's own file and title stay in force.
      if (ParseOverlayLine(overlay_[index], lineKey, entry)) {
        if (entry.Deleted) return {};
        file = entry.File;
        // The overlay's title is encoded here, while the book's title is used as it stands; both
        // are escaped for the attribute later in Element.
        title = EncodeEntities(entry.Title);
        closed = symbol = entry.ClosedIcon;
        open = entry.OpenIcon;
      }
    }
    std::string children;
    if (depth < kMaxDepth) {
      children = AddedChildren(key, true, depth + 1);
      if (item.HasChildren) {
        std::string book = item.BookKey;
        int32_t parentId = item.ItemID;
        // A reference continues in another book: ResolveBookReference supplies that book's key,
        // and reading starts at its top instead of at this item's number. With a title of its own
        // the entry asks for parent -1, otherwise for parent 0.
        if (item.Reference) {
          books_.ResolveBookReference(item.BookKey, item.LinkTarget, book);
          parentId = item.OwnTitle ? -1 : 0;
        }
        TQLDBItemList list = books_.ReadChilds(book, parentId);
        // When nothing is stored under parent 0, the level under -1 is taken instead, so the entry
        // does not lose its children.
        if (list.empty() && !item.OwnTitle && parentId == 0) list = books_.ReadChilds(book, -1);
        for (auto& child : list) {
          const std::string childKey = key + "." + std::to_string(child->ItemID) + ".0";
          children += BookItem(*child, childKey, depth + 1);
          for (int index : FollowingEntries(overlay_, childKey)) children += AddedEntry(index, depth + 1);
        }
      }
      children += AddedChildren(key, false, depth + 1);
    }
    return Element(depth, file, title, closed, open, symbol, item.Hidden != 0, children);
  }

  TBookSet& books_;
  const TStringList& overlay_;
};

}  // namespace

// Compares without regard to case and anywhere in the name, so "images\BookC.gif" is emptied, and
// so is "mytopic.gif", which contains "topic.gif".
void DropDefaultSymbols(std::string& closed, std::string& open, std::string& item) {
  for (std::string* name : {&closed, &open, &item}) {
    const std::string lower = plat::AnsiLowerCase(*name);
    for (const char* builtIn : {"topic.gif", "bookc.gif", "booko.gif"})
      if (lower.find(builtIn) != std::string::npos) name->clear();
  }
}

const char* YesNo(bool flag) { return flag ? "yes" : "no"; }

std::string HierarchyAttributeText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '&') {
      const size_t length = EntityAt(text, i);
      if (length) {
        out += text.substr(i, length);
        // Skips the reference just copied; the loop's own step accounts for the remaining
        // character. Otherwise its letters would be copied again.
        i += length - 1;
      } else {
        out += "&amp;";
      }
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '"') {
      out += "&quot;";
    } else {
      out += c;
    }
  }
  return out;
}

THierarchyElement FormatHierarchyElement(const std::string& file, const std::string& title, std::string closed,
                                         std::string open, std::string item, bool hasChildren, bool hidden) {
  std::string unquoted = file;
  std::erase(unquoted, '"');
  DropDefaultSymbols(closed, open, item);
  const auto attribute = [](const char* name, const std::string& value) {
    return std::string(name) + "=\"" + value + "\"";
  };
  std::string name, attributes;
  // The file decides the kind of element: without one it is a heading, which takes no item symbol;
  // with one it is a document, or a hiddendoc without symbols.
  if (unquoted.empty()) {
    name = "heading";
    attributes = attribute("title", title) + " ";
    if (!closed.empty()) attributes += attribute("imgclosed", closed) + " ";
    if (!open.empty()) attributes += attribute("imgopen", open) + " ";
  } else {
    name = hidden ? "hiddendoc" : "document";
    attributes = attribute("filename", unquoted) + " " + attribute("include", YesNo(true)) + " " +
                 attribute("pdf-print", YesNo(false)) + " " + attribute("pdf-screen", YesNo(false)) + " " +
                 attribute("title", title) + " " + attribute("usetitle", YesNo(true));
    if (!hidden) {
      attributes += " ";
      if (!closed.empty()) attributes += attribute("imgclosed", closed) + " ";
      if (!open.empty()) attributes += attribute("imgopen", open) + " ";
      if (!item.empty()) attributes += attribute("imgitem", item) + " ";
    }
  }
  THierarchyElement element;
  element.Start = "<" + name + " " + attributes + (hasChildren ? ">" : "/>");
  if (hasChildren) element.End = "</" + name + ">";
  return element;
}

bool SaveTocHierarchy(TBookSet& books, const TStringList& overlay, const std::string& fileName,
                      const std::string& rootTitle) {
  // The whole text is built in memory first, so the file is not touched while the books are being
  // read.
  const std::string text = THierarchyWriter(books, overlay).Run(rootTitle);
  // The old file stays whole until the new one is complete.
  std::string error;
  if (plat::WriteFileAtomic(fileName, text, &error)) return true;
  LogError("Cannot write the contents hierarchy file: " + error);
  return false;
}
