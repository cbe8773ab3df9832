// Commands a page hands to the program: FUNCTION elements when clicked, COMMAND elements
// while the page is laid out.

#include <QFont>
#include <algorithm>
#include <cstdio>

#include "browser/browser.h"
#include "browser/objectwindows.h"
#include "core/busystrip.h"
#include "core/language.h"
#include "core/logging.h"
#include "core/settings.h"
#include "document/vocabulary.h"
#include "platform/text.h"

namespace {

// What a page may start by itself: moving between and within pages, display filters and
// tabs. Leaving the program, writing files, printing, mail and layout switches wait for a
// reader's click.
bool RunsWithoutClick(const std::string& name) {
  static const char* const kPageCommands[] = {
      "func_link",       "func_navigateback", "func_navigatefrwd", "func_mainview",  "func_search",
      "func_searchhits", "func_setfilter",    "func_addfilter",    "func_tabselect", "func_xsl",
  };
  const std::string word = plat::LowerCase(name.substr(0, name.find('(')));
  for (const char* allowed : kPageCommands)
    if (word == allowed) return true;
  return false;
}

}  // namespace

void TQLBrowser::FireFunctionEvent(QWidget* sender, tQLXDomNode*, uint8_t kind, const std::string& name,
                                   const std::vector<std::string>& params, bool byClick) {
  if (!byClick && !RunsWithoutClick(name)) {
    LogWarning("Command of the page not run without a click: " + name);
    return;
  }
  const TFunctionEvent* events[] = {&OnCommand, &OnFunctionClick, &OnFunctionDblClick, &OnFunctionMouseOver,
                                    &OnFunctionMouseOut};
  if (kind >= 5) return;
  const TFunctionEvent& event = *events[kind];
  if (!event) return;
  bool relayout = false;
  bool repaint = false;
  {
    struct TClickScope {
      bool& flag;
      bool before;
      ~TClickScope() { flag = before; }
    } scope{functionByClick_, functionByClick_};
    functionByClick_ = byClick;
    event(this, name, params, relayout, repaint);
  }
  // A command's own relayout is the layout it runs in.
  if (kind == 0) relayout = false;
  try {
    if (relayout) {
      // The whole page again, from its tree: a condition the command set may show or hide
      // content in any pane, which changes the fixed areas' heights too.
      PostMessageTo(this, WM_BROWSER_RELAYOUT, 0, repaint ? 1 : 0);
    } else if (repaint && sender) {
      if (auto* box = dynamic_cast<TQLPaintBox*>(sender))
        PaintBoxPaint(box);
      else
        sender->update();
    }
  } catch (...) {}
}

void TQLBrowser::RunCommand(tQLXDomNode& node, const TQLXFunctionData& data) {
  FireFunctionEvent(this, &node, 0, data.Name, data.Params, false);
}

void TQLBrowser::RaiseImageClick(QWidget*, const std::string& text, tQLXDomNode* node) {
  if (OnImageClick) OnImageClick(this, text, node);
}

// --- Settings copy and selection hand-over -----------------------------------------------------

void TQLBrowser::AssignSettings(TQLBrowser* other) {
  if (!other) return;
  FFont = other->FFont;
  FLinkFont = other->FLinkFont;
  FActiveLinkFont = other->FActiveLinkFont;
  FVisitedLinkFont = other->FVisitedLinkFont;
  FFonts = other->FFonts;
  FLayout->SortTables = other->FLayout->SortTables;
  FLayout->LetterScaling = other->FLayout->LetterScaling;
  FRtfToClipboard = other->FRtfToClipboard;
  FPrintComments = other->FPrintComments;
  FPrintFootnotes = other->FPrintFootnotes;
  OnStatusText = other->OnStatusText;
  OnImageClick = other->OnImageClick;
  OnLinkClick = other->OnLinkClick;
  OnCommand = other->OnCommand;
  OnChooseFile = other->OnChooseFile;
  OnFunctionClick = other->OnFunctionClick;
  OnFunctionDblClick = other->OnFunctionDblClick;
  OnFunctionMouseOver = other->OnFunctionMouseOver;
  OnFunctionMouseOut = other->OnFunctionMouseOut;
  FLayout->OnTableSort = other->FLayout->OnTableSort;
  OnDestroy = other->OnDestroy;
  OnClick = other->OnClick;
  OnContentReady = other->OnContentReady;
  OnResultPage = other->OnResultPage;
  OnPrintSelection = other->OnPrintSelection;
  OnExternalFile = other->OnExternalFile;
  OnLinkCheck = other->OnLinkCheck;
  OnPositionNote = other->OnPositionNote;
  OnPositionBookmark = other->OnPositionBookmark;
  OnPositionPrint = other->OnPositionPrint;
  OnPositionExport = other->OnPositionExport;
  OnWordDblClick = other->OnWordDblClick;
  for (size_t i = 0; i < FScrollSkins.size(); ++i)
    FScrollSkins[i] = other->FScrollSkins[i] ? CopyBitmap(*other->FScrollSkins[i]) : nullptr;
  FHScroll = other->FHScroll;
  FVScroll = other->FVScroll;
  FHorzScroller = other->FHorzScroller;
  FVertScroller = other->FVertScroller;
  FURL = other->FURL;
  FPictureZoom = other->FPictureZoom;
  FLayout->PictureZoom = other->FLayout->PictureZoom;
  FBook = other->FBook;
  other->GetSelectedText(FSelectedText);
  FRunEntryCommands = other->FRunEntryCommands;
  // Still the other's nodes until TakeSelection maps them into this tree.
  FSelStartNode = other->FSelStartNode;
  FSelStartWord = other->FSelStartWord;
  FSelEndNode = other->FSelEndNode;
  FSelEndWord = other->FSelEndWord;
  FConditions = other->FConditions;
  resize(other->width(), other->height());
}

bool TQLBrowser::TakeSelection(TQLBrowser* other) {
  const std::vector<tQLXDomNode*>& nodes = Nodes();
  if (nodes.empty() || !other || other->Nodes().empty() || !other->HasSelection()) return false;
  const int32_t start = other->NodeIndex(other->FSelStartNode);
  const int32_t end = other->NodeIndex(other->FSelEndNode);
  if (start < 0 || end < 0 || static_cast<size_t>(start) >= nodes.size() || static_cast<size_t>(end) >= nodes.size())
    return false;
  FSelStartNode = nodes[static_cast<size_t>(start)];
  FSelStartWord = other->FSelStartWord;
  FSelEndNode = nodes[static_cast<size_t>(end)];
  FSelEndWord = other->FSelEndWord;
  return true;
}

// --- Titles and labels ------------------------------------------------------------------------------

// The layout keeps the title its MACRO elements show.
void TQLBrowser::SetTocTitle(const std::string& text) {
  FLayout->SetTocTitle(text);
  FTocTitle = FLayout->TocTitle;
}

// Named by the draw pass: the labels take the page once the paint is over, so no repaint is
// asked for from inside one (a label shown again has the pane beneath it painted again,
// which would name the page again), and a paint that passes several page breaks shows the
// last one only.
void TQLBrowser::SetPageBreakLabels(const std::string& text) {
  FPageBreakText = text;
  if (FPageBreakPosted) return;
  FPageBreakPosted = true;
  PostCall(this, [this] {
    FPageBreakPosted = false;
    GuardedHandler("PageBreakLabels", [this] { ShowPageBreakLabels(FPageBreakText); });
  });
}

void TQLBrowser::ShowPageBreakLabels(const std::string& text) {
  std::erase_if(FPageBreakLabels, [](const QPointer<QWidget>& label) { return label.isNull(); });
  for (const QPointer<QWidget>& label : FPageBreakLabels) {
    if (!OnSetPageBreakLabel)
      SetPageBreakLabelText(label, text);
    else if (!OnSetPageBreakLabel(label, text))
      break;
  }
}

// --- Saving as HTML ---------------------------------------------------------------------------------

void TQLBrowser::SaveAsHtml(const std::string& fileName) {
  if (!FDocument || !FContext.Output) return;
  TBusyPhase busy(BusyText(), false);
  // The blocks of a long page set aside for its first screen are part of the file.
  const int32_t run = FLayoutRun;
  CompleteTree();
  if (run != FLayoutRun || !FDocument) return;  // another page came meanwhile
  TBrowserExportRequest request = ExportRequest(FDocument.get(), true);
  request.Conditions.assign(FConditions.begin(), FConditions.end());
  FContext.Output->ExportHtml(request, fileName);
}

// --- Diagnostics -------------------------------------------------------------------------------------

std::string TQLBrowser::GetElementStatistics() const {
  const std::vector<tQLXDomNode*>& nodes = Nodes();
  if (nodes.empty()) return {};
  std::map<std::string, int32_t> counts;
  std::vector<std::string> order;  // names in the order first met: equal counts keep it
  for (const tQLXDomNode* node : nodes) {
    const std::string name =
        node->Kind == nkElement ? ElementNameOf(vocDocument, node->Code) : "text elemente";
    if (counts[name]++ == 0) order.push_back(name);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](const std::string& a, const std::string& b) { return counts[a] < counts[b]; });
  std::string text;
  for (const std::string& name : order) text += name + "=" + std::to_string(counts[name]) + "\r\n";
  return text;
}

void TQLBrowser::PrintElementProfile() const {
  const auto& profile = FLayout->Profile;
  auto numbers = [](const std::array<int64_t, 6>& c) {
    return ": init_count:" + std::to_string(c[0]) + " init_time:" + std::to_string(c[1]) +
           " calc_count:" + std::to_string(c[2]) + " calc_time:" + std::to_string(c[3]) +
           " draw_count:" + std::to_string(c[4]) + " draw_time:" + std::to_string(c[5]);
  };
  LogDebug("==============================");
  LogDebug("Element Profiler (time in ms):");
  for (size_t code = 0; code <= 122; ++code) {
    const auto& c = profile[code];
    if (c[0] + c[2] + c[4] <= 0) continue;
    char name[64];
    std::snprintf(name, sizeof name, "%10s",
                  ElementNameOf(vocDocument, static_cast<uint16_t>(code)).c_str());
    LogDebug(name + numbers(c));
  }
  const auto& text = profile[123];
  if (text[0] + text[2] + text[4] > 0) LogDebug("      text" + numbers(text));
  LogDebug("==============================");
}
