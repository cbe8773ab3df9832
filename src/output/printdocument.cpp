// PrintDocument: the initialising, measuring and recording walks over the document, the
// header and footer areas, and the hand-over to pagination.

#include <QPrinter>
#include <memory>

#include "core/busystrip.h"
#include "core/language.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/settings.h"
#include "document/vocabulary_document.h"
#include "output/printengine.h"
#include "output/printpreview.h"
#include "platform/text.h"
#include "renderer/browserlayout.h"

namespace {

// Part of the screen a walk is in. WalkPrintTree hands it down as a plain int whose default 0 is
// kNone.
enum TScreenMode { kNone = 0, kTop = 1, kMiddle = 2, kBottom = 3 };

// PAGE "all" or blank: the area is measured and reserved on every page.
bool OnEveryPage(const std::string& page) {
  const std::string value = plat::Trim(page);
  return value.empty() || plat::SameText(value, "all");
}

// Without settings each option reads as an empty string, so a test against "1" comes out false.
std::string Option(const TTools* settings, const char* name) {
  return settings ? settings->FOptions.Values(name) : std::string();
}

// Sets the flag for the length of a call, also when it throws.
struct TFlagOn {
  // Held by reference, so the flag must outlive the guard. The destructor sets false, not the
  // earlier value, so two guards on one flag must not be nested.
  bool& flag;
  explicit TFlagOn(bool& f) : flag(f) { flag = true; }
  ~TFlagOn() { flag = false; }
};

}  // namespace

void TQLPrintEngine::PrepareState(tPATTRsize& state, bool withFrame) const {
  // Start from defaults, so that a state already used by one pass can be prepared again for the
  // next.
  state = tPATTRsize{};
  state.Printing = true;
  state.ScalePrintFonts = FPreview != nullptr;
  state.PrinterDpi = GetDpi();
  // The method is const, but the renderer needs a printer object it can draw through, hence the
  // cast.
  state.Printer = const_cast<TQLPrintEngine*>(this);
  if (withFrame && FPreview) {
    // The margins already include the header and footer heights. With paper height 1000, top
    // margin 50 + 30 and bottom margin 50 + 20, the pane is 850 high, so the frame is right only
    // after MeasureHeaderFooter.
    state.PaneHeight = FPreview->PaperHeight() - GetMarginTop() - GetMarginBottom();
    state.PaneWidth = state.RowWidth = state.AreaWidth = state.MinWidth =
        FPreview->GetPrintableWidth() - GetMarginLeft() - GetMarginRight();
  }
}

// The walks and the header and footer code reach the renderer through here. init selects the
// initialising pass and calc the measuring one; with both false the renderer draws, which records
// commands unless FDirectDraw is set.
void TQLPrintEngine::PrintNodeOnPage(tQLXDomNode* node, tQLXDomNode* firstNode, bool calc, bool init,
                                     tPATTRsize& state, bool keepCanvasState) {
  TCanvas* canvas = GetCanvas();
  if (!canvas || !FBrowser) return;
  canvas->SetTransparentText(true);
  if (!keepCanvasState) {
    FBrowser->PrintNodes(*canvas, firstNode, node, *this, state, init, calc);
    return;
  }
  // Font and brush are put back after a normal return and after an exception, so a header or
  // footer does not change the style the body goes on with.
  const TCanvasFont font = canvas->Font();
  const uint32_t brush = canvas->BrushColor();
  try {
    FBrowser->PrintNodes(*canvas, firstNode, node, *this, state, init, calc);
  } catch (...) {
    canvas->SetFont(font);
    canvas->SetBrushColor(brush);
    throw;
  }
  canvas->SetFont(font);
  canvas->SetBrushColor(brush);
}

// Depth-first walk used for all three passes. A case that ends in continue keeps the walk out of
// the node's children; one that ends in break lets it go down into them.
void TQLPrintEngine::WalkPrintTree(const std::vector<std::unique_ptr<tQLXDomNode>>& nodes, tPATTRsize& state,
                                   bool calc, bool init, int mode) {
  for (const auto& child : nodes) {
    tQLXDomNode* node = child.get();
    if (!node) continue;
    int childMode = mode;
    if (node->Kind == nkElement) {
      switch (node->Code) {
        case QLX_SCREEN:
          // Only the initialising pass starts a screen at the origin with the full page width.
          // Later passes keep the position, so one screen follows another down the document.
          if (init) {
            state.X = state.Y = state.Left = state.Top = 0;
            state.RowWidth = state.AreaWidth = state.MinWidth = GetPageWidth();
          }
          break;
        // childMode is local to this node, so the mode reaches its children but not its siblings.
        case QLX_SCRTOP: childMode = kTop; break;
        case QLX_SCRMIDDLE: childMode = kMiddle; break;
        case QLX_SCRBOTTOM: childMode = kBottom; break;
        // Side panes are left out of print together with everything below them.
        case QLX_PANELEFT:
        case QLX_PANERIGHT: continue;
        case QLX_PANECENTER:
          // A top pane is not printed by itself. It is remembered and goes to the renderer as the
          // first node together with the middle pane that follows.
          if (mode == kTop)
            topPane_ = node;
          else if (mode == kMiddle)
            PrintNodeOnPage(node, topPane_, calc, init, state);
          else if (state.HeaderFooter)
            PrintNodeOnPage(node, nullptr, calc, init, state);
          continue;
        case QLX_FOOTNOTE:
          // The walk leaves the subtree in either case: a printed note has been handled whole by
          // the renderer, and one switched off must not show through its children.
          if (FOptions.PrintFootnotes) PrintNodeOnPage(node, nullptr, calc, init, state);
          continue;
        case QLX_COMMENT:
          if (FOptions.PrintComments) PrintNodeOnPage(node, nullptr, calc, init, state);
          continue;
        case QLX_DOCPROP: {
          // Built anew in each pass, so repeated walks do not append the document's own title
          // twice.
          std::string title = "Quillarium 7q7";
          if (context_.Settings) title = context_.Settings->FProjectTitle;
          const std::string own = GetAttr(node->Attrs, QLXA_TITLE);
          if (!own.empty()) title += " - " + own;
          SetTitle(title);
          break;
        }
        case QLX_HDRFTR:
          // The lists are filled in the first walk only, which keeps a node from being entered
          // twice. Later walks skip the whole subtree, so the area does not land in the page body.
          if (!(init && FMeasuring)) continue;
          (GetAttr(node->Attrs, QLXA_POSITION) == "haeder" ? FHeaderList : FFooterList)
              .emplace_back(GetAttr(node->Attrs, QLXA_PAGE), node);
          break;
        default: break;
      }
    }
    WalkPrintTree(node->Children, state, calc, init, childMode);
  }
}

// Needs the lists filled by the initialising walk, and must run before the body's frame is
// prepared, because the top and bottom margins include the heights set here.
void TQLPrintEngine::MeasureHeaderFooter() {
  auto measure = [&](const std::vector<std::pair<std::string, tQLXDomNode*>>& list, bool withFrame) {
    int32_t height = 0;
    for (const auto& [page, node] : list) {
      // An area meant for particular pages reserves no height.
      if (!OnEveryPage(page)) continue;
      tPATTRsize state;
      auto prepare = [&] {
        PrepareState(state, withFrame);
        state.HeaderFooter = true;
        state.Left = 0;
        state.RowWidth = state.AreaWidth = state.MinWidth = GetPageWidth();
      };
      prepare();
      PrintNodeOnPage(node, nullptr, false, true, state, true);
      // Prepared a second time because the first pass may have moved the position. Measuring must
      // start at Y 0 for the final Y to be the height.
      prepare();
      // The real page count is not known yet, so the area is measured as page 1 of 1.
      FCurrentPage = FPageCount = 1;
      PrintNodeOnPage(node, nullptr, true, false, state, true);
      // Several areas add up: heights of 40 and 25 reserve 65.
      height += state.Y;
    }
    return height;
  };
  const TTools* settings = context_.Settings;
  // GetMarginTop and GetMarginBottom add these fields, so old values would distort the frame used
  // for measuring.
  FFooterHeight = 0;
  FHeaderHeight = 0;
  FFooterHeight = measure(FFooterList, false);
  // The gap is added only when there is an area to keep apart from the body: a footer of 60 with a
  // gap of 20 reserves 80, no footer reserves 0.
  if (FFooterHeight > 0 && settings) FFooterHeight += MmToUnits(settings->FFooterMargin);
  FHeaderHeight = measure(FHeaderList, true);
  if (FHeaderHeight > 0 && settings) FHeaderHeight += MmToUnits(settings->FHeaderMargin);
}

// Runs the initialising, measuring and drawing passes on one state. Top and Y are set back to the
// given place before each pass, since a pass may move them.
void TQLPrintEngine::DrawHeaderFooterNode(tQLXDomNode* node, int32_t top) {
  tPATTRsize state;
  PrepareState(state, true);
  state.HeaderFooter = true;
  state.Top = state.Y = top;
  PrintNodeOnPage(node, nullptr, false, true, state, true);
  // The renderer's draw pass places blocks where its calc pass put them: measure here.
  state.Top = state.Y = top;
  PrintNodeOnPage(node, nullptr, true, false, state, true);
  state.Printer = this;
  state.Top = state.Y = top;
  // A simulated job stops after measuring.
  if (!FSimulateOnly) PrintNodeOnPage(node, nullptr, false, false, state, true);
}

void TQLPrintEngine::DrawPageHeaders() {
  if (FHeaderList.empty()) return;
  // While the flag is set, drawing calls go straight to the page canvas. Otherwise they would be
  // appended to the command list that is being paginated.
  TFlagOn direct(FDirectDraw);
  // The top margin includes the header height, so taking it off gives the upper edge of the area:
  // 80 - 30 = 50.
  const int32_t top = GetMarginTop() - FHeaderHeight;
  for (const auto& [page, node] : FHeaderList) {
    DrawHeaderFooterNode(node, top);
  }
}

void TQLPrintEngine::DrawPageFooters() {
  if (FFooterList.empty() || !FPreview) return;
  TFlagOn direct(FDirectDraw);
  // The bottom margin includes the footer height, and the area starts another 5 mm higher: paper
  // 1000, 5 mm as 20 units and margin 100 give 880.
  const int32_t top = FPreview->PaperHeight() - MmToUnits(5) - GetMarginBottom();
  for (const auto& [page, node] : FFooterList) {
    // Drawing may have left another font colour on the canvas, so it is set again before each
    // footer.
    if (TCanvas* canvas = GetCanvas()) canvas->SetFontColor(0);
    DrawHeaderFooterNode(node, top);
  }
}

// The passes build on each other: the first walk initialises the layout and collects headers and
// footers, their heights fix the margins, the second walk measures, and the third records commands
// that DrawPrintPages puts on pages. A simulated job ends after the second walk.
int32_t PrintDocument(TQLBrowserLayout* browser, tQLXDomNode* root, QPrinter* printer, TPrintPreview* preview,
                      const TPrintOptions& options, const TPrintContext& context) {
  if (!root) return 0;
  // Declared outside the engine's block because the engine keeps a plain pointer to the preview
  // and must be gone first.
  std::unique_ptr<TPrintPreview> hidden;
  if (!preview) {
    hidden = std::make_unique<TPrintPreview>(nullptr, printer);
    hidden->setAttribute(Qt::WA_DontShowOnScreen);
    hidden->SetUsePrinterRes(false);
    hidden->resize(200, 200);
    preview = hidden.get();
  }
  // The layout data of the print run lives on a copy, never on the screen's tree.
  tQLXDomNode document;
  document.CopyFrom(root);

  TTools* settings = context.Settings;
  const TQLLanguage* language = settings ? settings->FLanguage.get() : nullptr;
  int32_t result = 0;
  // Remembered so that a change of orientation during the job can be undone at the end.
  QPageLayout::Orientation printerOrientation = printer ? printer->pageLayout().orientation() : QPageLayout::Portrait;
  {
    TQLPrintEngine engine(browser, printer, preview, options.SimulateOnly != 0, context);
    engine.FOptions = options;
    engine.FRepeatHeaderRows = Option(settings, Opt::PRINTREPEATTABLEHEADER) == "1";
    if (settings && browser) browser->ReadOptions(settings->FOptions);
    if (settings && browser) browser->ReadImageOptions(settings->FOptions);
    // Not derived from std::exception, so a cancel reaches its own handler and is not logged as a
    // failure.
    struct TCancelled {};
    auto cancel = [&] {
      // An exception from Abort is swallowed here so that the busy strip is still closed and
      // TCancelled still thrown.
      try {
        engine.Abort();
      } catch (...) {
      }
      EndBusy();
      throw TCancelled{};
    };
    try {
      if (!engine.GetPrinting()) {
        engine.BeginDoc();
      } else if (!options.ContinuePage) {
        // If the new page fails, the error is logged and the job goes on.
        try {
          engine.NewPageKeepingFont();
        } catch (const std::exception& e) {
          LogError(std::string("Exception in NewPage:") + e.what());
        }
      }
      tPATTRsize state;
      // Has to be set before PrepareState, which copies it into the state, and before margins are
      // converted from millimetres.
      engine.FDpi = printer ? printer->resolution() : ConvertUnits(96, 96, TUnits::mmPixel, preview->Units());
      engine.PrepareState(state, false);
      LogDebug("start printing");
      LogDebug("physical Pagewidth:" + std::to_string(engine.GetPageWidth()));
      LogDebug("left border:" + std::to_string(engine.GetMarginLeft()));
      LogDebug("right border:" + std::to_string(engine.GetMarginRight()));
      LogDebug("res:" + std::to_string(engine.FDpi));

      engine.ClearCommands();
      // Colours are fixed when a command is recorded, so this must be known before the recording
      // walk.
      engine.FBlackAndWhite = Option(settings, Opt::PRINTBLACKNWHITE) == "1";
      engine.FPrintableHeight = preview->GetPrintableHeight();
      engine.FClientWidth = preview->GetPrintableWidth() - engine.GetMarginLeft() - engine.GetMarginRight();
      engine.FTableTooWide = engine.FTableTooHigh = false;
      LogDebug("Start ClientWidth=" + std::to_string(engine.FClientWidth) +
               " ClientHeight=" + std::to_string(engine.FPrintableHeight));

      engine.FCurrentPage = 0;
      // Makes the walk collect headers and footers, and keeps NewPage from feeding a page on the
      // device.
      engine.FMeasuring = true;
      engine.FCounting = false;
      engine.WalkPrintTree(document.Children, state, false, true);
      engine.MeasureHeaderFooter();

      if (BusyCancelled()) cancel();
      UpdateBusy(GetText(language, "Printing_CalcDocument", ": Dokument wird aufbereitet..."), true);
      if (BusyCancelled()) cancel();

      tPATTRsize measuring;
      engine.PrepareState(measuring, true);
      engine.FCurrentPage = engine.FPageCount = 1;
      // Layout can set these through SetLandscape and SetTableTooHigh, so the measuring walk
      // starts with them cleared.
      engine.FTableTooWide = engine.FTableTooHigh = false;
      if (printerOrientation == QPageLayout::Landscape) LogDebug("Landscape");
      LogDebug("Print FrameWidth=" + std::to_string(measuring.PaneWidth) +
               " FrameHeight=" + std::to_string(measuring.PaneHeight) +
               " PaperWidth=" + std::to_string(preview->PaperWidth()) +
               " PaperHeight=" + std::to_string(preview->PaperHeight()) +
               " ClientWidth=" + std::to_string(engine.FClientWidth) +
               " ClientHeight=" + std::to_string(engine.FPrintableHeight));
      LogDebug("MarTop=" + std::to_string(engine.GetMarginTop()) + " MarBottom=" + std::to_string(engine.GetMarginBottom()) +
               " MarLeft=" + std::to_string(engine.GetMarginLeft()) + " MarRight=" + std::to_string(engine.GetMarginRight()));
      UpdateBusy(GetText(language, "Printing_CalcDocument", ": Dokument wird aufbereitet..."), true);
      if (BusyCancelled()) cancel();
      engine.FMeasuring = false;
      // From here NewPage raises the page count but still feeds no page.
      engine.FCounting = true;
      engine.WalkPrintTree(document.Children, measuring, true, false);

      if (!options.SimulateOnly) {
        tPATTRsize framed;
        engine.PrepareState(framed, true);
        // Recording goes on with the state of the initialising walk and takes only the pane size
        // from a fresh frame, which now allows for header and footer.
        state.Printer = &engine;
        state.PaneHeight = framed.PaneHeight;
        state.PaneWidth = framed.PaneWidth;
        engine.FCurrentPage = 0;
        // With both flags off NewPage feeds real pages, provided the job is not simulated.
        engine.FMeasuring = engine.FCounting = false;
        UpdateBusy(GetText(language, "Printing_CalcDocument", ": Dokument wird aufbereitet..."), true);
        if (BusyCancelled()) cancel();
        engine.WalkPrintTree(document.Children, state, false, false);
        engine.DrawPrintPages();
      }
      LogDebug("end printing");
      result = options.SimulateOnly ? 1 : engine.FPageCount;
    } catch (const TCancelled&) {
      // The cancel helper has already aborted the job and closed the busy strip, so only the
      // result is left to set.
      result = 0;
    } catch (const std::exception& e) {
      LogError(std::string("Exception in PrintDocument: ") + e.what());
      try {
        engine.Abort();
      } catch (...) {
      }
      result = 0;
    }
    if (printer) printer->setPageOrientation(printerOrientation);
  }
  // Only the hidden preview is closed and printed here. A preview passed in by the caller is left
  // to the caller.
  if (hidden) {
    hidden->EndDoc();
    hidden->Print();
  }
  return result;
}
