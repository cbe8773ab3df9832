// HTML export: direct translation of the markup, pictures and glyphs copied beside the file.

#include "output/htmlexport.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/htmlchar.h"
#include "core/logging.h"
#include "core/settings.h"
#include "document/domnode.h"
#include "document/vocabulary.h"
#include "document/vocabulary_document.h"
#include "library/bookfiles/bookfiles.h"
#include "library/bookfiles/symboldb.h"
#include "library/bookset/bookset.h"
#include "platform/bitmapcanvas.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/qlbitmap.h"
#include "platform/text.h"
#include "renderer/textattr.h"

namespace {

constexpr char kCrLf[] = "\r\n";

// The part after the last separator.
std::string FileNameOf(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void AppendPercent(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

// A name as one part of a relative reference: "%", "#" and "?" in %XX form, as they would
// otherwise begin an escape, the fragment or the query and the browser would look for
// another file than the one on disk.
std::string ReferenceName(const std::string& name1252) {
  std::string out;
  for (char c : name1252) {
    if (c == '%' || c == '#' || c == '?')
      AppendPercent(out, static_cast<unsigned char>(c));
    else
      out += c;
  }
  return out;
}

// The picture folder's name as the page (Windows-1252) refers to it: as it is when the code
// page can write it, else its UTF-8 bytes in %XX form, which a browser reads back as the
// folder's own name; either way a reference part (ReferenceName).
std::string HtmlFolderName(const std::string& nativeName) {
  const std::string name1252 = plat::FromNativePath(nativeName);
  if (plat::Cp1252ToUtf8(name1252) == nativeName) return ReferenceName(name1252);
  std::string encoded;
  for (unsigned char c : nativeName) {
    if (c < 0x80 && c != '%' && c != ' ' && c != '#' && c != '?')
      encoded += static_cast<char>(c);
    else
      AppendPercent(encoded, c);
  }
  return encoded;
}

// A name that is one plain component: no separators, not "." or "..".
bool PlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// A value inside double quotes: "&" that begins no reference, quotes and angle brackets
// are written as references, so no value can end the attribute or the tag.
std::string EscapeAttribute(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '&') {
      const auto semicolon = value.find(';', i + 1);
      bool reference = semicolon != std::string::npos && semicolon > i + 1;
      for (size_t k = i + 1; reference && k < semicolon; ++k) {
        const auto u = static_cast<unsigned char>(value[k]);
        if (!(std::isalnum(u) || (k == i + 1 && u == '#'))) reference = false;
      }
      out += reference ? "&" : "&amp;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

// Whether a link leaves the book: a web or mail address the reader's browser can follow.
bool OutsideAddress(const std::string& ref) {
  return plat::StartsWithText(ref, {"http:", "https:", "mailto:", "ftp:"});
}

int32_t SpanOf(const tQLXDomNode& cell, uint16_t attribute) {
  const std::string value = GetAttr(cell.Attrs, attribute);
  if (value.empty()) return 1;
  try {
    return std::clamp(std::stoi(value), 1, 1000);
  } catch (const std::exception&) {
    return 1;
  }
}

bool IsCell(const tQLXDomNode& node) {
  return node.Kind == nkElement && (node.Code == QLX_TD || node.Code == QLX_TDFIXED);
}

bool IsRow(const tQLXDomNode& node) {
  return node.Kind == nkElement && (node.Code == QLX_TR || node.Code == QLX_TRFIXED);
}

bool HoldsText(const tQLXDomNode& node) {
  for (const auto& child : node.Children) {
    if (child->Kind == nkText ? !plat::Trim(child->Text).empty() : true) return true;
  }
  return false;
}

// The empty cells a document keeps where a joined cell covers the grid: the renderer passes
// over them, and written as cells they would give a browser's table columns too many.
void CollectCoveredCells(const tQLXDomNode& table, std::unordered_set<const tQLXDomNode*>& covered) {
  std::set<std::pair<int32_t, int32_t>> taken;  // row, column under a joined cell
  int32_t r = 0;
  for (const auto& row : table.Children) {
    if (!IsRow(*row)) continue;
    int32_t c = 0;
    for (const auto& cell : row->Children) {
      if (!IsCell(*cell)) continue;
      if (taken.count({r, c})) {
        if (!HoldsText(*cell)) covered.insert(cell.get());
        ++c;
        continue;
      }
      const int32_t rows = SpanOf(*cell, QLXA_ROWSPAN), columns = SpanOf(*cell, QLXA_COLSPAN);
      for (int32_t i = 0; i < rows; ++i)
        for (int32_t k = 0; k < columns; ++k)
          if (i || k) taken.insert({r + i, c + k});
      ++c;
    }
    ++r;
  }
}

// Elements HTML allows no content in.
bool VoidTag(const std::string& tag) { return tag == "br" || tag == "hr" || tag == "img"; }

class THtmlWriter {
 public:
  THtmlWriter(const THtmlExportContext& context, const std::string& bookKey, const std::string& fileNative)
      : context_(context), bookKey_(bookKey) {
    const auto slash = fileNative.rfind('/');
    std::string base = slash == std::string::npos ? fileNative : fileNative.substr(slash + 1);
    if (const auto dot = base.rfind('.'); dot != std::string::npos) base.erase(dot);
    folderName_ = HtmlFolderName(base);
    targetFolder_ = slash == std::string::npos ? std::string() : fileNative.substr(0, slash + 1);
    pictureFolder_ = targetFolder_ + base;
  }

  std::string Run(tQLXDomNode* root, int32_t startWordOffset, tQLXDomNode* endNode, int32_t endWordIndex,
                  tQLXDomNode* startNode) {
    startWordOffset_ = startWordOffset;
    endWordIndex_ = endWordIndex;
    startNode_ = startNode;
    endNode_ = endNode;
    selection_ = startNode && endNode;
    const std::vector<tQLXDomNode*> flat = root->Flatten();
    for (const tQLXDomNode* node : flat) {
      if (node->Kind != nkElement) continue;
      if (const std::string id = GetAttr(node->Attrs, QLXA_ID); !id.empty()) ids_.insert(id);
      if (node->Code == QLX_TABLE) CollectCoveredCells(*node, covered_);
      if (node->Code == QLX_FILE && fileTitle_.empty()) fileTitle_ = GetAttr(node->Attrs, QLXA_TITLE);
    }
    if (selection_) {
      for (size_t i = 0; i < flat.size(); ++i) position_[flat[i]] = static_cast<int64_t>(i);
      startPos_ = PositionOf(startNode);
      endPos_ = PositionOf(endNode);
      if (startPos_ >= 0) {
        const tQLXDomNode* first = flat[static_cast<size_t>(startPos_)];
        cellStart_ = first->Kind == nkElement && (first->Code == QLX_TD || first->Code == QLX_TDFIXED);
      }
    }
    std::string text = ExportHtmlNodes(*root, 0, true);
    // A file without an html element still says how its bytes are to be read.
    if (!charsetWritten_) text.insert(0, std::string(kCharset) + kCrLf);
    // Every run of blanks becomes one blank.
    std::string collapsed;
    collapsed.reserve(text.size());
    for (char c : text)
      if (!(c == ' ' && !collapsed.empty() && collapsed.back() == ' ')) collapsed += c;
    return collapsed;
  }

 private:
  // The document's 8-bit characters are Windows-1252; the Parts' output declares none.
  static constexpr char kCharset[] = "<meta charset=\"windows-1252\">";

  int64_t PositionOf(const tQLXDomNode* node) const {
    const auto found = position_.find(node);
    return found == position_.end() ? -1 : found->second;
  }

  std::string ExportHtmlNodes(tQLXDomNode& node, int32_t depth, bool firstCall = false) {
    std::string out(static_cast<size_t>(depth), ' ');
    int32_t childDepth = depth + 1;
    bool atStart = firstCall;
    for (const auto& owned : node.Children) {
      tQLXDomNode& child = *owned;
      bool included = true;
      if (selection_) {
        const int64_t at = PositionOf(&child);
        included = at >= startPos_ && at <= endPos_ && startPos_ >= 0;
      }
      if (child.Kind == nkText) {
        if (included) {
          out += WriteHtmlTextNode(child.Text, &child == startNode_ ? startWordOffset_ : -1,
                                   &child == endNode_ ? endWordIndex_ : -1);
          out += kCrLf;
        }
        atStart = false;
        continue;
      }
      if (child.Code == QLX_IMAGE) {
        if (included) out += WriteImage(child);
        out += ExportHtmlNodes(child, childDepth);
        atStart = false;
        continue;
      }
      std::string tag;
      std::string attributes;
      std::string before;
      TagOf(child, included, tag, attributes, before);
      if (covered_.count(&child)) continue;
      if (tag.empty()) {
        // In the first call, while nothing is written, the depth falls back to 0 for good.
        if (atStart && out.find_first_not_of(' ') == std::string::npos) childDepth = 0;
        // Its ID stays a place links can lead to.
        if (const std::string id = GetAttr(child.Attrs, QLXA_ID); included && !id.empty())
          out += "<a name=\"" + EscapeAttribute(id) + "\"></a>";
        out += ExportHtmlNodes(child, childDepth);
        atStart = false;
        continue;
      }
      atStart = false;
      out += before;
      // An anchor inside a link, a table or a row would not stay there when the file is
      // read: those carry the ID as their own id attribute instead.
      const TQLAttr* id = FindAttr(child.Attrs, QLXA_ID);
      const bool ownId = id && (tag == "a" || tag == "table" || tag == "tr");
      if (ownId && attributes.find(" id=\"") == std::string::npos) Attribute(attributes, "id", id->Value);
      out += "<" + tag + attributes;
      if (child.Children.empty()) {
        // Only void elements may close themselves; the others get an end tag.
        out += VoidTag(tag) ? "/>" : "></" + tag + ">";
        out += kCrLf;
        if (tag == "html") charsetWritten_ = true;
        continue;
      }
      out += ">";
      out += kCrLf;
      if (tag == "html" && !charsetWritten_) {
        out += std::string(kCharset) + kCrLf;
        charsetWritten_ = true;
      }
      if (id && !ownId) out += "<a name=\"" + EscapeAttribute(id->Value) + "\"></a>";
      out += ExportHtmlNodes(child, depth + 1);
      out += std::string(static_cast<size_t>(depth), ' ') + "</" + tag + ">" + kCrLf;
    }
    return out;
  }

  static bool InSubDocument(const tQLXDomNode& node) {
    for (const tQLXDomNode* up = node.Parent; up; up = up->Parent)
      if (up->Kind == nkElement && up->Code == QLX_SUBDOC) return true;
    return false;
  }

  static std::string AllAttributes(const tQLXDomNode& node) {
    std::string out;
    for (const TQLAttr& attr : node.Attrs) Attribute(out, plat::AnsiLowerCase(AttrNameOf(vocDocument, attr.Code)), attr.Value);
    return out;
  }

  static void Attribute(std::string& out, const std::string& name, const std::string& value) {
    if (name.empty()) return;
    out += " " + name + "=\"" + EscapeAttribute(value) + "\"";
  }

  void TagOf(const tQLXDomNode& node, bool included, std::string& tag, std::string& attributes,
             std::string& before) const {
    const bool keepTable = included || cellStart_;
    switch (node.Code) {
      // A loaded sub-document's file and sections are part of the page: a second html or
      // body element would end the file for whoever reads it.
      case QLX_FILE:
        if (!InSubDocument(node)) tag = "html";
        return;
      case QLX_SECTION: {
        if (InSubDocument(node)) return;
        tag = "body";
        // The value keeps the references it was stored with. Without a title of its own the
        // section takes the document's.
        std::string title = GetAttr(node.Attrs, QLXA_TITLE);
        if (title.empty()) title = fileTitle_;
        before = "<title>" + EncodeEntities(DecodeEntities(title, true)) + "</title>";
        return;
      }
      case QLX_P:
        if (included) tag = "p", attributes = AllAttributes(node);
        return;
      case QLX_LIST:
        if (included) tag = "table";
        return;
      case QLX_LI:
        if (included) tag = "tr";
        return;
      case QLX_LIDOT:
      case QLX_LITEXT:
        if (!included) return;
        tag = "td";
        if (!HasAttr(node.Attrs, QLXA_ALIGN)) Attribute(attributes, "align", "top");
        return;
      case QLX_TABLE:
        if (keepTable) tag = "table", attributes = AllAttributes(node);
        return;
      case QLX_CAPTION:
        // Without its own element a caption's paragraphs would be moved out of the table
        // by every reader of the file.
        if (included) tag = "caption";
        return;
      case QLX_TR:
      case QLX_TRFIXED:
        if (keepTable) tag = "tr", attributes = AllAttributes(node);
        return;
      case QLX_TD:
      case QLX_TDFIXED:
        if (!included) return;
        tag = "td";
        attributes = AllAttributes(node);
        if (!HasAttr(node.Attrs, QLXA_ALIGN)) Attribute(attributes, "align", "top");
        return;
      case QLX_HR: case QLX_BR: case QLX_B: case QLX_I: case QLX_STRIKE: case QLX_U: case QLX_CAPS:
      case QLX_SCAPS: case QLX_SUB: case QLX_SUP: case QLX_EXPANDED: case QLX_SPAN: case QLX_FONT:
        if (!included) return;
        tag = plat::AnsiLowerCase(ElementNameOf(vocDocument, node.Code));
        attributes = AllAttributes(node);
        return;
      case QLX_LINK:
        if (!included) return;
        tag = "a";
        if (const std::string href = LinkTarget(GetAttr(node.Attrs, QLXA_REF)); !href.empty())
          Attribute(attributes, "href", href);
        Attribute(attributes, "target", GetAttr(node.Attrs, QLXA_TARGET));
        return;
      case QLX_TOCTITLE: case QLX_VSECTION: case QLX_NWW: case QLX_SUBDOC: case QLX_HIT: case QLX_MARGINAL:
      case QLX_INDEX: case QLX_POSMARK:
        tag = plat::AnsiLowerCase(ElementNameOf(vocDocument, node.Code));
        attributes = AllAttributes(node);
        return;
      default: return;
    }
  }

  // Where a link leads in the written file: an outside address as it is, a place in this
  // document as "#ID" (also when the link names the document's file), nothing for a file of
  // the book, which does not lie beside the export.
  std::string LinkTarget(const std::string& ref) const {
    if (OutsideAddress(ref)) return ref;
    const auto hash = ref.find('#');
    if (hash == std::string::npos) return {};
    const std::string id = ref.substr(hash + 1);
    return ids_.count(id) ? "#" + id : std::string();
  }

  std::string WriteImage(const tQLXDomNode& node) {
    const std::string source = GetAttr(node.Attrs, QLXA_SRC);
    if (source.empty()) return {};
    const std::string name = FileNameOf(source);
    const std::string relative = EscapeAttribute(folderName_ + "/" + ReferenceName(name));
    const bool big = !GetAttr(node.Attrs, QLXA_SRC_BIG).empty();
    std::string out;
    if (big) out += "<a href=\"" + relative + "\">";
    out += "<img";
    CopyHtmlImage(source, name);
    out += " src=\"" + relative + "\"";
    if (const std::string width = GetAttr(node.Attrs, QLXA_WIDTH); !width.empty()) Attribute(out, "width", width);
    if (const std::string height = GetAttr(node.Attrs, QLXA_HEIGHT); !height.empty()) Attribute(out, "height", height);
    out += "/>";
    if (big) out += "</a>";
    return out;
  }

  // Writes the bytes under the name into the picture folder (made when missing).
  bool WriteIntoFolder(const std::string& name, const HBArray& bytes) {
    if (bytes.empty() || !PlainName(name)) return false;
    if (!plat::DirectoryExists(pictureFolder_) && !plat::CreateFolders(pictureFolder_)) {
      LogError("ExportHtml: cannot create " + plat::FromNativePath(pictureFolder_));
      return false;
    }
    const std::optional<std::string> target = plat::ConfinedJoin(pictureFolder_, name);
    if (!target) return false;
    std::string error;
    if (plat::WriteFileAtomic(*target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                              &error))
      return true;
    LogError("ExportHtml: " + error);
    return false;
  }

  void CopyHtmlImage(const std::string& source, const std::string& name) {
    HBArray bytes;
    if (context_.BookSet) context_.BookSet->LoadFile(bookKey_, source, bytes);
    // A picture the book does not hold is read from disk, but only inside the book's folder.
    if (bytes.empty() && context_.BookSet) {
      const std::string folder = bookfiles::SplitBookPath(context_.BookSet->GetBookPath(bookKey_)).folder;
      if (!folder.empty())
        if (const auto path = plat::ConfinedJoin(plat::NativePath(folder), source); path && plat::FileExists(*path))
          bytes = LoadFileToBytes(plat::FromNativePath(*path));
    }
    WriteIntoFolder(name, bytes);
  }

  std::string WriteHtmlTextNode(std::string text, int32_t s, int32_t e) {
    const auto amp = text.find('&');
    if (amp != std::string::npos && amp < text.find(';')) text = DecodeEntities(text, true);
    if (s > 0 || e >= 0) {
      std::vector<std::string> words;
      for (size_t pos = 0; pos < text.size();) {
        const auto blank = text.find(' ', pos);
        const size_t end = blank == std::string::npos ? text.size() : blank + 1;
        words.push_back(text.substr(pos, end - pos));
        pos = end;
      }
      size_t first = 0;
      for (; s > 0 && first < words.size(); --s, ++first)
        if (e > 0) --e;
      size_t last = words.size();
      // The end word is the last one kept (index 0 keeps one word, as the RTF export does).
      if (e >= 0) last = std::min(last, first + static_cast<size_t>(e) + 1);
      text.clear();
      for (size_t i = first; i < last; ++i) text += words[i];
    }
    return WriteHtmlText(text);
  }

  std::string WriteHtmlText(const std::string& text) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
      const auto amp = text.find('&', pos);
      const auto semicolon = amp == std::string::npos ? std::string::npos : text.find(';', amp + 1);
      if (semicolon == std::string::npos) {
        out += EncodeEntities(std::string_view(text).substr(pos));
        break;
      }
      out += EncodeEntities(std::string_view(text).substr(pos, amp - pos));
      const std::string name = text.substr(amp + 1, semicolon - amp - 1);
      if (!name.empty() && name[0] == '#') {
        out += GlyphImage(name.substr(1));
      } else {
        out += EncodeEntities("&" + name + ";");
      }
      pos = semicolon + 1;
    }
    return out;
  }

  // The img element of a numeric reference's glyph, its file copied; empty without one.
  std::string GlyphImage(const std::string& number) {
    if (number.empty() || !context_.GlyphFile) return {};
    // The name comes from a new canvas's font: its size, no bold or italic.
    const std::string glyph = GlyphNumberImageName(glyphCanvas_.Canvas(), number, false);
    if (glyph.empty()) return {};
    const std::string file = glyph + ".gif";
    auto known = written_.find(file);
    if (known == written_.end()) {
      const HBArray bytes = context_.GlyphFile(file);
      known = written_.emplace(file, WriteIntoFolder(file, bytes)).first;
    }
    if (!known->second) return {};
    return "<img src=\"" + EscapeAttribute(folderName_ + "/" + file) + "\"/>";
  }

  const THtmlExportContext& context_;
  std::string bookKey_;
  std::string folderName_;     // the picture folder's name in the HTML
  std::string targetFolder_;   // native, ending in '/' or empty
  std::string pictureFolder_;  // native
  std::unique_ptr<TQLBitmap> glyphPicture_ = NewBitmap(1, 1, 0xFFFFFF);
  TBitmapCanvas glyphCanvas_{*glyphPicture_};
  std::unordered_map<std::string, bool> written_;  // glyph files and whether they were written
  std::unordered_map<const tQLXDomNode*, int64_t> position_;
  std::unordered_set<std::string> ids_;               // the IDs of the document's elements
  std::unordered_set<const tQLXDomNode*> covered_;    // cells under a joined cell
  std::string fileTitle_;
  tQLXDomNode* startNode_ = nullptr;
  tQLXDomNode* endNode_ = nullptr;
  int32_t startWordOffset_ = -1;
  int32_t endWordIndex_ = -1;
  int64_t startPos_ = -1;
  int64_t endPos_ = -1;
  bool selection_ = false;
  bool cellStart_ = false;
  bool charsetWritten_ = false;
};

}  // namespace

void ExportHtml(const THtmlExportContext& context, tQLXDomNode* root, const std::string& bookKey,
                const std::string& fileNative, int32_t startWordOffset, tQLXDomNode* endNode, int32_t endWordIndex,
                tQLXDomNode* startNode) {
  if (!root || fileNative.empty()) return;
  try {
    const auto slash = fileNative.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : fileNative.substr(0, slash);
    if (!folder.empty() && !plat::DirectoryExists(folder)) plat::CreateFolders(folder);
    THtmlWriter writer(context, bookKey, fileNative);
    const std::string text = writer.Run(root, startWordOffset, endNode, endWordIndex, startNode);
    std::string error;
    if (!plat::WriteFileAtomic(fileNative, text, &error)) LogError("ExportHtml: " + error);
  } catch (const std::exception& error) {
    LogError("ExportHtml " + plat::FromNativePath(fileNative) + ": " + error.what());
  }
}

std::function<HBArray(const std::string& fileName)> SymbolGlyphFiles(TTools* settings) {
  return [settings](const std::string& fileName) -> HBArray {
    if (!settings) return {};
    const std::string stem = fileName.size() > 4 ? fileName.substr(0, fileName.size() - 4) : std::string();
    if (stem.empty() || fileName.substr(fileName.size() - 4) != ".gif" ||
        !std::all_of(stem.begin(), stem.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }))
      return {};
    HBArray bytes;
    if (settings->FSymbolsDB) settings->FSymbolsDB->ReadSymbol(fileName, bytes);
    if (!bytes.empty()) return bytes;
    std::string folder = settings->FSymbolsDir;
    // A relative symbol folder lies in the program's folder.
    if (!folder.empty() && folder[0] != '/' && folder[0] != '\\' && folder.find(':') == std::string::npos) {
      if (settings->FProgramDir.empty()) return {};
      folder = settings->FProgramDir + folder;
    }
    const std::string file = bookfiles::ExistingNative(folder + fileName);
    return file.empty() ? HBArray() : LoadFileToBytes(plat::FromNativePath(file));
  };
}
