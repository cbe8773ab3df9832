#include "document/qlxparser.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include "core/globals.h"
#include "core/logging.h"
#include "core/memini.h"
#include "core/settings.h"
#include "document/nodeblocks.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

using plat::LowerCase;

namespace {

constexpr size_t kBlockStreamBytes = size_t{1} << 20;

// The attributes of the element being read; the node gets a list of the exact size.
thread_local TQLAttrs tAttrs;

tQLXDomNode* AddNode(tQLXDomNode* parent, std::unique_ptr<tQLXDomNode> node) {
  // Most elements hold a few children: room for four at once spares the list's first
  // regrowths (a list of one costs the heap as much as one of four).
  if (parent->Children.capacity() == 0) parent->Children.reserve(4);
  return parent->AddChild(std::move(node));
}

TQLXHitMarkingFactory& HitMarkingFactory() {
  static TQLXHitMarkingFactory factory;
  return factory;
}

TQLXSynonymsFactory& SynonymsFactory() {
  static TQLXSynonymsFactory factory;
  return factory;
}

TQLXWrapNamesSource& WrapNamesSource() {
  static TQLXWrapNamesSource source;
  return source;
}

// Rule files come from the program folder only: a document folder or the current folder
// may hold files that nobody vetted.
std::string ProgramRuleFile(const char* name) {
  if (ProgramDir.empty()) return {};
  std::string path = ProgramDir + name;
  return plat::FileExists(plat::NativePath(path)) ? path : std::string();
}

}  // namespace

void SetQLXHitMarkingFactory(TQLXHitMarkingFactory factory) { HitMarkingFactory() = std::move(factory); }
void SetQLXSynonymsFactory(TQLXSynonymsFactory factory) { SynonymsFactory() = std::move(factory); }
void SetQLXWrapNamesSource(TQLXWrapNamesSource source) { WrapNamesSource() = std::move(source); }

bool IsQLXData(const HBArray& data) { return data.size() >= 5 && data[0] == 0 && data[1] == 0; }

HBArray LoadQLXFileConfined(const std::string& basePath, const std::string& name) {
  if (basePath.empty()) return {};
  std::optional<std::string> native = plat::ConfinedJoin(plat::NativePath(basePath), name);
  if (!native) {
    LogError("File name leaves its folder:" + name);
    return {};
  }
  return LoadFileToBytes(plat::FromNativePath(*native));
}

TQLXParser::TQLXParser(TQLXVocabulary vocabulary) : Vocabulary(vocabulary) {
  WrapNames.SetSorted(true);
  if (GlobalTools) {
    Wildcards = GlobalTools->FOptions.Values("WILDCARDS");
    for (char c : Wildcards) WildcardSet[static_cast<unsigned char>(c)] = true;
  }
  if (SynonymsFactory()) {
    const std::string file = ProgramRuleFile(SynonymFileName);
    if (!file.empty()) Synonyms = SynonymsFactory()(file);
  }
  if (HitMarkingFactory()) HitMarking = HitMarkingFactory()(*this);
}

TQLXParser::~TQLXParser() = default;

void TQLXParser::SetBasePath(const std::string& folder) {
  BasePath = folder;
  IncludeTrailingSlash(BasePath);
  if (Vocabulary != vocDocument) return;
  if (WrapNamesSource()) {
    WrapNames.Clear();
    WrapNamesSource()(WrapNames);
    return;
  }
  const std::string file = ProgramRuleFile(WrapFileName);
  if (file.empty()) return;
  TMemIniFile ini(file);
  TStringList keys;
  ini.ReadSection("Wrap", keys);
  WrapNames.Clear();
  WrapNames.AddStrings(keys);
}

bool TQLXParser::LoadFile(const std::string& name) {
  Data = std::make_shared<const HBArray>(FileLoader ? FileLoader(BasePath, name) : HBArray());
  return !Data->empty();
}

void TQLXParser::SetData(HBArray bytes) { Data = std::make_shared<const HBArray>(std::move(bytes)); }

void TQLXParser::SetData(std::shared_ptr<const HBArray> bytes) { Data = std::move(bytes); }

// --- Reading primitives ------------------------------------------------------------------

// At the last byte the missing high byte counts as 0. Only called inside the data.
uint16_t TQLXParser::Peek() const {
  const uint16_t low = bytes_[pos_];
  return pos_ + 1 < size_ ? static_cast<uint16_t>(low | (bytes_[pos_ + 1] << 8)) : low;
}

uint16_t TQLXParser::ReadWord() {
  if (pos_ >= size_) {
    NoteDefect("word missing at the end of the data", pos_);
    return 0;
  }
  const uint16_t word = Peek();
  if (pos_ + 1 >= size_) NoteDefect("word cut by the end of the data", pos_);
  pos_ = std::min(pos_ + 2, size_);
  return word;
}

std::string_view TQLXParser::ReadText() {
  const size_t start = pos_;
  while (pos_ < size_) {
    const uint8_t b = bytes_[pos_];
    if (b <= 2 && (pos_ + 1 >= size_ || bytes_[pos_ + 1] == 0)) break;
    ++pos_;
  }
  return {reinterpret_cast<const char*>(bytes_ + start), pos_ - start};
}

void TQLXParser::NoteDefect(const char* what, size_t offset) {
  if (!defect_.empty()) return;
  defect_ = what;
  defectOffset_ = static_cast<int64_t>(offset);
}

// --- Reader --------------------------------------------------------------------------------

tQLXDomNode* TQLXParser::CurrentParent() {
  if (current_) return current_;
  if (!root_) root_ = std::make_unique<tQLXDomNode>();
  current_ = root_.get();
  return current_;
}

void TQLXParser::OpenElement(TQLXReadState& state, std::vector<TFrame>& stack) {
  if (stack.size() >= static_cast<size_t>(QLXMaxNesting)) {
    const std::string message =
        "QLX elements nested deeper than " + std::to_string(QLXMaxNesting) + " levels at byte " + std::to_string(pos_);
    if (!DomMode) LogError(message);  // Parse logs its own failure
    throw EQLXError(message);
  }
  pos_ = std::min(pos_ + 2, size_);
  const uint16_t code = ReadWord();

  // Sub-document elements always deliver their attributes: the verification needs them.
  const bool savedSkip = state.SkipAttributes;
  if (code == 118) state.SkipAttributes = false;
  const bool collect = !DomMode && !state.SkipAttributes;
  std::unique_ptr<TStringList> list;
  TQLAttrs& attrs = tAttrs;
  attrs.clear();
  // Gathered in reading order and sorted once: adding to a sorted list line by line moves
  // the lines after each one.
  TStringList lines;
  while (pos_ < size_ && Peek() != 1) {
    const uint16_t attrCode = ReadWord();
    const std::string_view value = ReadText();
    if (pos_ < size_) ReadWord();  // the terminator, whichever marker it is
    if (DomMode) {
      attrs.push_back(TQLAttr{attrCode, std::string(value)});
    } else if (collect) {
      std::string line = AttrNameOf(Vocabulary, attrCode);
      line += '=';
      line += value;
      lines.Add(std::move(line));
    }
  }
  if (!lines.Empty()) {
    list = std::make_unique<TStringList>();
    list->SetSorted(true);
    list->Assign(lines);  // sorted as Add would, the first of equal lines kept
  }
  state.SkipAttributes = savedSkip;
  if (pos_ < size_)
    pos_ += 2;  // the 0x0001
  else
    NoteDefect("missing end marker", size_);

  if (DomMode) {
    auto node = std::make_unique<tQLXDomNode>();
    node->Code = code;
    if (!attrs.empty()) {
      node->Attrs.reserve(attrs.size());
      for (TQLAttr& attr : attrs) node->Attrs.push_back(std::move(attr));
    }
    node->SeqNo = ++seqNo_;
    for (uint16_t counted : CountedCodes) countedElements_ += counted == code;
    tQLXDomNode* added = AddNode(CurrentParent(), std::move(node));
    current_ = added;
    stack.push_back({code, added});
    if (HitMarking && Vocabulary == vocDocument) HitMarking->ElementAdded(*this, *added);
  } else {
    stack.push_back({code, nullptr});
    if (OnStartElement) OnStartElement(code, std::move(list), state);
  }
}

// The child has been taken off the stack; its parent frame is now on top.
void TQLXParser::CloseChild(const TFrame& child, const TFrame& parent, TQLXReadState& state) {
  if (DomMode)
    current_ = parent.node;
  else if (OnEndElement)
    OnEndElement(static_cast<uint16_t>(child.code), state);
}

void TQLXParser::AddText(std::string_view text, TQLXReadState& state) {
  if (!DomMode) {
    if (OnText) OnText(std::string(text), state);
    return;
  }
  const bool mark = HitMarking && Vocabulary == vocDocument && HitMarking->MarksText(*this);
  auto child = std::make_unique<tQLXDomNode>();
  child->Kind = nkText;
  child->Text.assign(text);
  tQLXDomNode* node = AddNode(CurrentParent(), std::move(child));
  if (mark)
    HitMarking->MarkText(*this, *node, *hits_);
  else
    node->SeqNo = ++seqNo_;
}

// One top-level item: an element with everything inside it, or loose content up to the next
// end marker. Iterative, so the depth is bounded by QLXMaxNesting and not by the stack.
int32_t TQLXParser::ReadItem(TQLXReadState& state) {
  std::vector<TFrame> stack;
  if (Peek() == 0)
    OpenElement(state, stack);
  else
    stack.push_back({-1, current_});

  while (!stack.empty()) {
    if (pos_ >= size_ || state.StopReading) {
      if (!state.StopReading && (stack.size() > 1 || stack.back().code >= 0)) NoteDefect("missing end marker", size_);
      while (stack.size() > 1) {
        const TFrame child = stack.back();
        stack.pop_back();
        CloseChild(child, stack.back(), state);
      }
      break;
    }
    switch (Peek()) {
      case 0: OpenElement(state, stack); break;
      case 2: {
        const size_t at = pos_;
        pos_ = std::min(pos_ + 2, size_);
        const uint16_t endCode = ReadWord();
        if (HitMarking) HitMarking->EndCodeRead(*this, endCode);
        const TFrame top = stack.back();
        if (top.code < 0)
          NoteDefect("end marker outside an element", at);
        else if (endCode != top.code)
          NoteDefect("end code differs from the start code", at);
        if (stack.size() == 1) return top.code;
        stack.pop_back();
        CloseChild(top, stack.back(), state);
        break;
      }
      case 1:
        NoteDefect("stray end of an attribute list", pos_);
        pos_ = std::min(pos_ + 2, size_);
        break;
      default: AddText(ReadText(), state); break;
    }
  }
  return stack.empty() ? -1 : stack.front().code;
}

int32_t TQLXParser::ReadElements(int32_t start, TQLXReadState& state, const std::string& terms, int32_t& hits) {
  defect_.clear();
  defectOffset_ = -1;
  if (!Data || Data->empty()) return 0;
  const std::shared_ptr<const HBArray> data = Data;  // kept alive while a handler runs
  bytes_ = data->data();
  size_ = data->size();
  pos_ = start > 0 ? static_cast<size_t>(start) : 0;
  seqNo_ = 0;
  hits_ = &hits;
  topElements_ = 0;
  current_ = root_.get();
  if (HitMarking) HitMarking->BeginRun(*this, terms, hits);

  while (pos_ < size_) {
    if (Peek() == 1) {
      NoteDefect("stray end of an attribute list", pos_);
      pos_ = std::min(pos_ + 2, size_);
      continue;
    }
    const size_t at = pos_;
    const int32_t code = ReadItem(state);
    if (code < 0)
      NoteDefect("content outside the outermost element", at);
    else if (++topElements_ == 2)
      NoteDefect("more than one outermost element", at);
    if (DomMode)
      current_ = root_.get();
    else if (OnEndElement)
      OnEndElement(code < 0 ? QLXLooseEndCode : static_cast<uint16_t>(code), state);
    if (start > 0 || state.StopReading) break;
  }
  bytes_ = nullptr;
  size_ = pos_ = 0;
  hits_ = nullptr;
  return DomMode ? seqNo_ : 0;
}

tQLXDomNode* TQLXParser::Parse(const std::string& anchor, const std::string& terms, int32_t& hits, int32_t& count) {
  if (root_) return root_.get();
  // Long streams give trees of hundreds of thousands of nodes: those come from large
  // blocks. Short ones (layouts, stylesheets, most pages) keep to the heap.
  const qlxnodes::TBlockScope blocks(Data && Data->size() >= kBlockStreamBytes);
  DomMode = true;
  hits = 0;
  countedElements_ = 0;
  TQLXReadState state;
  try {
    TQLXParseRequest request;
    request.Anchor = anchor;
    request.Terms = terms;
    request.ReadTerms = terms;
    // Near pairs "a<FF>*<FF>b" become two terms that reach into each other's word.
    for (char c : Wildcards) {
      const std::string pair{'\xFF', c, '\xFF'};
      size_t found = 0;
      while ((found = request.ReadTerms.find(pair, found)) != std::string::npos) {
        request.ReadTerms.replace(found, pair.size(), "*\r\n*");
        found += 4;
        request.NearCheck = true;
      }
    }
    request.MarkAfterReading = HitMarking && HitMarking->MarksAfterReading();
    count = ReadElements(0, state, request.MarkAfterReading ? std::string() : request.ReadTerms, hits);
    // A damaged stream still gives the tree of what it holds: a page that shows what it can
    // serves the reader better than none.
    if (!defect_.empty())
      LogWarning("QLX reader: damaged QLX stream read as far as it goes: " + defect_ + " at byte " +
                 std::to_string(defectOffset_));
    if (root_ && HitMarking) HitMarking->FinishParse(*this, *root_, request, hits);
  } catch (const std::exception& e) {
    LogError(std::string("QLX reader: ") + e.what());
    root_.reset();
  } catch (...) {
    LogError("QLX reader: unknown failure");
    root_.reset();
  }
  current_ = nullptr;
  DomMode = false;
  return root_.get();
}

std::unique_ptr<tQLXDomNode> TQLXParser::DetachRoot() {
  current_ = nullptr;
  return std::move(root_);
}

std::string TQLXParser::SaveToText(const tQLXDomNode* node, bool markHits, int32_t indent) const {
  std::string out;
  if (!node) return std::string(static_cast<size_t>(std::max(indent, 0)), ' ');

  struct Frame {
    const tQLXDomNode* node;
    int32_t indent;
    size_t next;  // next child to write
    std::string name;
    bool hit;
    int32_t childIndent;
  };
  std::vector<Frame> stack;
  // Writes the opening part of a node; returns true when its children follow.
  auto open = [&](const tQLXDomNode* n, int32_t ind) {
    const size_t lineStart = out.size();
    out.append(static_cast<size_t>(std::max(ind, 0)), ' ');
    if (n->Kind == nkText) {
      out += n->Text;
      out += '\r';
      return;
    }
    Frame frame{n, ind, 0, LowerCase(ElementNameOf(Vocabulary, n->Code)), false, ind + 1};
    frame.hit = markHits && n->Data && n->Data->ErrorMark != 0;
    if (!frame.name.empty()) {
      out += frame.hit ? "<!1!" : "<";
      out += frame.name;
      for (const TQLAttr& attr : n->Attrs) {
        out += ' ';
        out += LowerCase(AttrNameOf(Vocabulary, attr.Code));
        out += "=\"";
        out += attr.Value;
        out += '"';
      }
    }
    if (n->Children.empty()) {
      out += frame.hit ? "/!2!>" : "/>";
      out += '\r';
      return;
    }
    if (!frame.name.empty())
      out += ">\r";
    else if (lineStart == 0 && ind <= 0)
      frame.childIndent = 0;  // the nameless root at the start writes its children flush
    stack.push_back(std::move(frame));
  };

  open(node, indent);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.node->Children.size()) {
      const tQLXDomNode* child = top.node->Children[top.next++].get();
      const int32_t childIndent = top.childIndent;
      if (child) open(child, childIndent);
      continue;
    }
    if (!top.name.empty()) {
      out.append(static_cast<size_t>(std::max(top.indent, 0)), ' ');
      out += "</";
      out += top.name;
      out += top.hit ? "!2!>" : ">";
      out += '\r';
    }
    stack.pop_back();
  }
  return out;
}
