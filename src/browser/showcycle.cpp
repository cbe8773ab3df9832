// The show cycle: from document bytes to a laid-out, painted and positioned page. The
// centre pane and the deferred tables follow as posted messages that carry the layout
// run, so work queued for a document that has since been replaced is dropped.

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <charconv>
#include <chrono>
#include <limits>

#include "browser/browser.h"
#include "core/busystrip.h"
#include "core/logging.h"
#include "core/routines.h"
#include "core/settings.h"
#include "document/qlxparser.h"
#include "document/vocabulary_document.h"
#include "platform/text.h"
#include "platform/waitcursor_qt.h"
#include "ui/markstrip.h"

namespace {

int64_t Ticks() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A whole decimal integer, 0 for anything else.
int32_t IntOrZero(const std::string& text) {
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// ":x,y" -> (x, y).
void ParsePosition(const std::string& target, int32_t& x, int32_t& y) {
  const std::string rest = target.substr(1);
  const size_t comma = rest.find(',');
  x = IntOrZero(rest.substr(0, comma));
  y = comma == std::string::npos ? 0 : IntOrZero(rest.substr(comma + 1));
}

// The window is not painted while its screen is rebuilt.
class TUpdateLock {
 public:
  explicit TUpdateLock(QWidget* widget) : widget_(widget), was_(widget->updatesEnabled()) {
    widget_->setUpdatesEnabled(false);
  }
  ~TUpdateLock() { widget_->setUpdatesEnabled(was_); }
  TUpdateLock(const TUpdateLock&) = delete;
  TUpdateLock& operator=(const TUpdateLock&) = delete;

 private:
  QWidget* widget_;
  bool was_;
};

class TBusyFlag {
 public:
  explicit TBusyFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~TBusyFlag() { flag_ = false; }
  TBusyFlag(const TBusyFlag&) = delete;
  TBusyFlag& operator=(const TBusyFlag&) = delete;

 private:
  bool& flag_;
};

}  // namespace

// --- Showing ----------------------------------------------------------------------------------

bool TQLBrowser::ShowData(const std::string& bookPath, HBArray data, std::string anchorText) {
  if (FBusy) return false;
  bool result = false;
  FAnchorPending = false;
  if (FScreenPanel) FScreenPanel->hide();
  FResultView = false;
  try {
    TQLXParser parser(vocDocument);
    const size_t question = anchorText.find('?');
    if (question != std::string::npos) {
      SetCondition("Search");
      SetSearchTerms(SplitOffSearchTerms(anchorText, question));
    }
    const size_t hash = anchorText.find('#');
    if (hash != std::string::npos) anchorText.erase(0, hash + 1);
    FAnchor = anchorText;
    FAnchorPending = !FAnchor.empty();
    FScrollTarget.clear();
    if (!bookPath.empty()) FBook = bookPath;
    if (FContext.Settings) parser.SetBasePath(FContext.Settings->FProgramDir + bookPath);
    parser.SetData(std::move(data));
    std::string terms;
    for (const std::string& term : FSearchTerms) terms += term + "\r\n";
    int32_t hits = 0;
    int32_t count = 0;
    // The only elements the page's hits are counted from; the hit marking's own are its hits.
    parser.CountedCodes = {QLX_SEARCHSTART, QLX_KEYWORD};
    if (parser.Parse(FAnchor, terms, hits, count)) {
      result = ShowDom(parser.DetachRoot(), false, hits == 0 && parser.CountedElements() == 0);
      if (FScrollTarget.empty()) FScrollTarget = FAnchor;
      if (!FScrollTarget.empty()) ScrollToNamedTarget(FLayoutRun, false);
    }
  } catch (const std::exception& error) { LogError("Exception in ShowData:" + std::string(error.what())); }
  return result;
}

bool TQLBrowser::ShowDom(std::unique_ptr<tQLXDomNode> root, bool keepPictures, bool noHitElements) {
  if (FBusy) LogError("ShowDom in Busy!!!");
  bool result = false;
  try {
    {
      TBusyFlag busy(FBusy);
      FLayoutPending = true;
      // The diagnostic window's aids hold for every browser of the program.
      if (FContext.Settings && FContext.Settings->FDrawingAids) {
        const TDrawingAids& aids = *FContext.Settings->FDrawingAids;
        FLayout->DebugFrameTables = aids.FrameTables;
        FLayout->DebugFrameParagraphs = aids.FrameParagraphs;
        FLayout->ElementProfilerOn = aids.Profiler;
        FProfiler = aids.Profiler;
      }
      if (FProfiler) FProfilerStart = Ticks();
      if (FContext.Settings) FUnderlineLinks = FContext.Settings->FOptions.Values("UNDERLINELINKS") == "1";
      if (FContext.Settings) FLayout->ReadOptions(FContext.Settings->FOptions);
      if (FContext.Settings) FLayout->ReadImageOptions(FContext.Settings->FOptions);
      FLayout->AnchorPending = FAnchorPending;
      ++FLayoutRun;
      // A relayout shows the same document: what was handed on for it is not again.
      if (!keepPictures) FExternalFilesRaised.clear();
      if (FContext.Settings)
        FContext.Settings->FOptions.SetValue("BROWSER_" + plat::AnsiUpperCase(ControlName(this)) + "_LASTURL", FURL);
      TUpdateLock lock(this);
      ResetContent(keepPictures);

      FHitCountPaging = FHitPaging;
      FHitPaging = false;
      FHitCountPending = !noHitElements;
      if (noHitElements) SetPageHitConditions(0, FHitCountPaging);

      FDocument = std::move(root);
      FLayout->AnchorTarget = FAnchor;
      FLayout->FootnoteSync = Companion("SYNCFOOTNOTE") != nullptr;
      LoadNoteAnchors();
      if (FDocument) {
        try {
          InitContent(FDocument.get());
        } catch (const std::exception& error) {
          LogError("Exception in ShowData->InitContent:" + std::string(error.what()));
        }
        const auto* centre = FMainPaintBox ? NodeData<TQLXDcData>(FMainPaintBox->Tag) : nullptr;
        if (!(centre && centre->LayoutPending)) CountPendingPageHits();
        if (FScreenPanel) {
          FScreenPanel->setGeometry(0, 0, width(), height());
          FScreenPanel->show();
        }
        if (FMainPane) {
          // The strip lies on the centre pane's box, at its left edge, over the margin.
          QWidget* box = PaneBox(FMainPane);
          FMarkStrip = new TQLVMarkToolbar(box);
          FMarkStrip->setObjectName(QStringLiteral("MarkStrip"));
          FMarkStrip->setGeometry(0, 0, 0, box->height());
          FMarkStrip->show();
        }
        result = true;
      }
    }
    FillMarkToolbar();
    PostMessageTo(this, WM_BROWSER_DYNPANECENTER, 0, FLayoutRun);
  } catch (const std::exception& error) {
    // The text as the reader's logs have always had it.
    LogError("Excep1tion in ShowData:" + std::string(error.what()));
  }
  return result;
}

void TQLBrowser::ShowNodeInDefaultScreen(const tQLXDomNode& node) {
  if (FBusy) return;
  auto root = std::make_unique<tQLXDomNode>();
  root->CopyFrom(&node);
  root->Parent = nullptr;
  try {
    const int32_t run = ++FLayoutRun;
    {
      TBusyFlag busy(FBusy);
      TUpdateLock lock(this);
      ResetContent(false);
      FDocument = std::move(root);
      ResetDocumentFonts();
      BuildDefaultScreen(true);
    }
    // A long table's waiting rows: a note's page has no later step to take them.
    std::vector<tQLXDomNode*>& tables = FLayout->DynTables;
    while (!tables.empty() && run == FLayoutRun) {
      tQLXDomNode* table = tables.front();
      FLayout->LayoutDeferredTable(*table);
      if (run == FLayoutRun && !tables.empty() && tables.front() == table) tables.erase(tables.begin());
    }
    if (run == FLayoutRun) RepaintAll();
  } catch (const std::exception& error) { LogError("Exception in ShowNodeInDefaultScreen:" + std::string(error.what())); }
}

void TQLBrowser::SetPageHitConditions(int32_t count, bool paging) {
  if (paging) {
    if (count == 1) SetHitConditions(0, 1);
  } else if (count == 0) {
    SetCondition("FirstOnPage");
    SetCondition("LastOnPage");
  } else {
    SetHitConditions(0, count);
  }
}

void TQLBrowser::CountPendingPageHits() {
  if (!FHitCountPending) return;
  FHitCountPending = false;
  SetPageHitConditions(CountPageHits(FDocument.get(), 2), FHitCountPaging);
}

void TQLBrowser::SetHitConditions(int32_t index, int32_t count) {
  FHitIndex = index;
  if (index == 0) SetCondition("FirstOnPage");
  if (index >= count - 1) SetCondition("LastOnPage");
}

void TQLBrowser::ResetContent(bool keepPictures) {
  if (FPdfView) FPdfView->hide();
  if (FWebBrowser) FWebBrowser->hide();
  FImageButtonNode = nullptr;
  FButtonPicture = nullptr;
  // A handler of the old screen may be running further up the stack (a link click): the
  // old panel goes once control is back in the event loop, with nothing left to paint.
  // The docked strip's place is kept for the next screen; a floating strip goes at once.
  try {
    SaveDockedPanel();
  } catch (const std::exception& error) { LogError("Exception in SaveDockedPanel:" + std::string(error.what())); }
  if (FDockFrame) FDockFrame->hide();
  FDockFrame = nullptr;
  FDockHost = nullptr;
  if (FScreenPanel) {
    FScreenPanel->hide();
    // The boxes carry no meta-object of their own: found among all widgets.
    for (QWidget* widget : FScreenPanel->findChildren<QWidget*>())
      if (auto* box = dynamic_cast<TQLPaintBox*>(widget)) {
        box->Tag = nullptr;
        box->OnContentPaint = nullptr;
      }
    FScreenPanel->deleteLater();
    FScreenPanel = nullptr;
  }
  // Panes built without a screen panel lie on the browser itself and outlive the document:
  // their boxes must not keep pointing into it. Boxes of a browser nested in this one are
  // that browser's.
  for (QWidget* widget : findChildren<QWidget*>()) {
    auto* box = dynamic_cast<TQLPaintBox*>(widget);
    if (!box) continue;
    QObject* up = box->parent();
    while (up && !dynamic_cast<TQLBrowser*>(up)) up = up->parent();
    if (up != this) continue;
    box->Tag = nullptr;
    box->OnContentPaint = nullptr;
  }
  for (const QPointer<QWidget>& hosted : FHostedPanes) {
    if (!hosted) continue;
    hosted->hide();
    for (QWidget* widget : hosted->findChildren<QWidget*>())
      if (auto* box = dynamic_cast<TQLPaintBox*>(widget)) {
        box->Tag = nullptr;
        box->OnContentPaint = nullptr;
      }
    hosted->deleteLater();
  }
  FHostedPanes.clear();
  FBackgroundSound.clear();
  FTopArea = FBottomArea = nullptr;
  FMainPane = FTopCenterPane = FBottomCenterPane = nullptr;
  FMainPaintBox = FTopPaintBox = nullptr;
  FPaintingBox = nullptr;
  FLayout->HotRegions.ClearAll();
  FLayout->DisplayList.ClearAll();
  FLayout->IdAnchors.clear();
  FLayout->DynTables.clear();
  FQueryText.clear();
  ClearCondition("FirstOnPage");
  ClearCondition("LastOnPage");
  FLayout->HitAnchors.clear();
  FLayout->FirstHitName.clear();
  FHitIndex = -1;
  FFootnotes.clear();
  FComments.clear();
  // The blocks set aside go with the page they belong to, freed after the next paint.
  FCentreRest.Restore();
  FSelStartNode = FSelEndNode = nullptr;
  FSelStartWord = FSelEndWord = -1;
  FSelDrag.reset();
  FWordMark.reset();
  FSelectedText.clear();
  FSelectedRtf.clear();
  // A menu built for the old page (its selection, a link's targets) does not serve the next.
  RestoreLayoutMenu();
  FPageBreakLabels.clear();
  // Freeing a long page costs as much as preparing one: it waits until the next page has
  // painted.
  FRetiredDocument = std::move(FDocument);
  FRetiredSiblings = std::move(FLayout->Context.Siblings);
  FLayout->Context.Siblings.Clear();
  FLayout->Docprop = nullptr;
  FDocProp.reset();
  FLayout->LeftMarginals.clear();
  FLayout->FiltersMet = false;
  FLayout->RightMarginals.clear();
  FLayout->MarginalCanvas = nullptr;  // the pane's box goes with the screen
  FLayout->PendingFootnote.clear();
  FSubDocQueue.clear();
  FSubDocQueued.clear();
  FSubDocsPending = false;
  if (FSubDocTimer) FSubDocTimer->stop();
  FFootnoteShown = false;
  FLastFootnote.clear();
  FHeldFootnote.clear();
  FNoteAnchors.clear();
  FFirstPosMark.clear();
  FFormText.clear();
  delete FMarkStrip.data();
  if (!keepPictures) FLayout->ImageCache.clear();
}

// --- The deferred chain -------------------------------------------------------------------------

void TQLBrowser::customEvent(QEvent* event) {
  if (event->type() != TMessageEvent::EventType()) {
    TPanel::customEvent(event);
    return;
  }
  const auto* message = static_cast<TMessageEvent*>(event);
  const auto run = static_cast<int32_t>(message->LParam);
  GuardedHandler(ControlName(this), [&] {
    switch (message->Msg) {
      case WM_BROWSER_RELAYOUT: Relayout(false); break;
      case WM_BROWSER_REPAINT: RepaintAll(); break;
      case WM_BROWSER_DYNTABLES: PMDynTables(run); break;
      case WM_BROWSER_DYNPANECENTER: PMDynPaneCenter(run, message->WParam != 0); break;
      case WM_BROWSER_FOOTNOTESYNC: PMFootnoteSync(run); break;
      case WM_BROWSER_REPAINTBOX: {
        // The box must still be one of ours: a stale pointer is never followed.
        auto* target = reinterpret_cast<QObject*>(message->WParam);
        if (!target || run != FLayoutRun) break;
        for (QWidget* widget : findChildren<QWidget*>())
          if (widget == target && dynamic_cast<TQLPaintBox*>(widget) && widget->isVisible()) widget->repaint();
        break;
      }
      default: break;
    }
  });
}

void TQLBrowser::PMDynPaneCenter(int32_t run, bool rest) {
  if (FProfiler) LogDebug("Time until start DynPaneCenter:" + std::to_string(Ticks() - FProfilerStart));
  if (run != FLayoutRun) {
    LogDebug("cancel Dynamic resize (msg:" + std::to_string(run) + " session:" + std::to_string(FLayoutRun));
    return;
  }
  try {
    auto* data = FMainPaintBox ? NodeData<TQLXDcData>(FMainPaintBox->Tag) : nullptr;
    if (rest && data && FMainPane) {
      TWaitCursor wait;
      RestoreCentreRest();
      RelayoutPaneBoxes(PaneWidget(FMainPane), true);
    } else if (data && data->LayoutPending && FMainPane) {
      TWaitCursor wait;
      // A long document shows its first screen from its first blocks, prepared and laid
      // out alone, however deep in sections they stand: the time to it does not grow with
      // the document. The rest is prepared and laid out one message later; the blocks set
      // aside are out of the tree meanwhile, so no pass meets content it has not prepared.
      tQLXDomNode* node = FMainPaintBox->Tag;
      FCentreRest.Cut(*node, FFirstScreenBlocks);
      PrepareCentreBlocks({{node, 0}});
      data->LayoutPending = false;
      RelayoutPaneBoxes(PaneWidget(FMainPane));
      const int32_t enough = 2 * PaneBox(FMainPane)->height();
      // Each step takes back as many blocks as the tree holds: the steps' work adds up to
      // about twice the last one's.
      size_t given = FFirstScreenBlocks;
      while (!FCentreRest.empty() && data->Height < enough) {
        const TCentreRest::TBoundary from = FCentreRest.Boundary();
        FCentreRest.Extend(given);
        given = given > std::numeric_limits<size_t>::max() / 2 ? given : 2 * given;
        PrepareCentreBlocks(from);
        RelayoutPaneBoxes(PaneWidget(FMainPane));
      }
      // The first screen shows before the rest and the deferred tables are laid out.
      FMainPaintBox->repaint();
      if (FProfiler) LogDebug("Time until end DynPaneCenter:" + std::to_string(Ticks() - FProfilerStart));
    }
  } catch (...) {}
  if (run != FLayoutRun) return;
  // Also without a pending centre pane: the chain must end for WaitForLayout to return.
  const bool more = !FCentreRest.empty();
  QCoreApplication::postEvent(
      this, new TMessageEvent(more ? WM_BROWSER_DYNPANECENTER : WM_BROWSER_DYNTABLES, more, run), Qt::LowEventPriority);
}

void TQLBrowser::RestoreCentreRest() {
  if (FCentreRest.empty()) return;
  const TCentreRest::TBoundary from = FCentreRest.Boundary();
  FCentreRest.Restore();
  PrepareCentreBlocks(from);
}

void TQLBrowser::PrepareCentreBlocks(const TCentreRest::TBoundary& from) {
  tQLXDomNode* node = FMainPaintBox ? FMainPaintBox->Tag : nullptr;
  if (!node || !FMainPane || from.empty() || from.front().first != node) return;
  // The pass runs over the new blocks alone (and the sections they stand in): each block is
  // prepared once and the hit marks are made in the page's order.
  TCentreRest::TOnlyAfter fresh(from);
  FMainPaintBox->Canvas.SetFont(FFontWork);
  FLayout->RenderPaintBox(FMainPaintBox->Canvas, node, false, true, &FMainPaintBox->Owner,
                          PaneBox(FMainPane)->width(), false);
}

void TQLBrowser::PMDynTables(int32_t run) {
  if (FProfiler) LogDebug("Time until start DynTables:" + std::to_string(Ticks() - FProfilerStart));
  FRetiredDocument.reset();
  FRetiredSiblings.Clear();
  try {
    std::vector<tQLXDomNode*>& tables = FLayout->DynTables;
    const bool tablesWaited = !tables.empty();
    while (!tables.empty()) {
      if (run != FLayoutRun) return;
      tQLXDomNode* table = tables.front();
      {
        TWaitCursor wait;
        // The table's layout lets the busy strip run: another document may be shown now.
        if (FLayout->LayoutDeferredTable(*table) && run != FLayoutRun) return;
      }
      if (!tables.empty() && tables.front() == table) tables.erase(tables.begin());
    }
    // The whole page is in the tree again, the rows of its tables too. The hit conditions
    // set now may show or hide filtered text; a page without filters or tables stays as
    // painted.
    const auto conditions = FConditions;
    CountPendingPageHits();
    if (tablesWaited || (FLayout->FiltersMet && FConditions != conditions)) RepaintAll();
  } catch (const std::exception& error) {
    LogError("Exception in PMDynTables");
    LogDebug(error.what());
  }
  if (run != FLayoutRun) return;
  ScrollToPendingTarget(run);
  if (run != FLayoutRun) return;
  LoadFormValues();
  FillMarkToolbar();
  // With sub-documents still queued, their loader finishes the chain.
  if (FSubDocQueue.empty()) {
    FLayoutPending = false;
    FinishLayout();
  } else {
    StartSubDocLoader();
  }
  if (FProfiler) {
    LogDebug("Time until end DynTables:" + std::to_string(Ticks() - FProfilerStart));
    PrintElementProfile();
  }
}

// --- Scrolling to the target ---------------------------------------------------------------------

int32_t TQLBrowser::FindHitAnchor(const std::string& name) const {
  const auto& anchors = FLayout->HitAnchors;
  for (size_t i = 0; i < anchors.size(); ++i)
    if (plat::AnsiSameText(anchors[i].first, name)) return static_cast<int32_t>(i);
  return -1;
}

tIDPos* TQLBrowser::FindIdAnchor(const std::string& name) const {
  const auto found = FLayout->IdAnchors.find(name);
  return found == FLayout->IdAnchors.end() ? nullptr : found->second.get();
}

bool TQLBrowser::PumpOnce(int32_t run) {
  QCoreApplication::processEvents();
  return run == FLayoutRun;
}

bool TQLBrowser::UpdateBusyCancelled() {
  TFBusy* strip = BusyStrip();
  // Only a running busy phase shows progress and can be cancelled.
  if (!strip) return false;
  // A paint, or a document being shown, handles no other message in its middle: the
  // Cancel button is read as it stands.
  if (FBusy) return !strip->Window().CancelEnabled();
  const int32_t run = FLayoutRun;
  bool cancelled = false;
  {
    // What the pump handles (a link clicked, a paint, a resize) must not show, lay out or
    // free the page being walked: the busy flag holds it off until the walk goes on.
    TBusyFlag busy(FBusy);
    UpdateBusy("", true);
    cancelled = BusyCancelled();
  }
  return cancelled || run != FLayoutRun;
}

bool TQLBrowser::ScrollToNamedTarget(int32_t run, bool hitsFirst) {
  const size_t hash = FScrollTarget.find('#');
  if (hash != std::string::npos) FScrollTarget.erase(hash);
  if (FScrollTarget.empty()) return false;
  if (FScrollTarget[0] == ':') {
    int32_t x = 0;
    int32_t y = 0;
    ParsePosition(FScrollTarget, x, y);
    FScrollTarget.clear();
    if (PumpOnce(run)) ScrollTo(nullptr, x, y);
    return true;
  }
  // Records are looked up again by name after every pump: the pump may have freed them.
  const std::string name = FScrollTarget;
  if (!(hitsFirst && FindHitAnchor(name) >= 0) && FindIdAnchor(name)) {
    FScrollTarget.clear();
    if (!PumpOnce(run)) return true;
    if (const tIDPos* record = FindIdAnchor(name)) ScrollToPosition(*record, record->X, record->Y);
    return true;
  }
  const int32_t index = FindHitAnchor(name);
  if (index < 0) return false;
  const int32_t count = HitCount();
  const int32_t ordinal = HitOrdinal(index);
  FHitIndex = ordinal;
  if (ordinal == 0) {
    SetCondition("FirstOnPage");
  } else if (ordinal == count - 1) {
    SetCondition("LastOnPage");
  } else {
    ClearCondition("FirstOnPage");
    ClearCondition("LastOnPage");
  }
  FScrollTarget.clear();
  if (!FLayout->HitAnchors[static_cast<size_t>(index)].second || !PumpOnce(run)) return true;
  const int32_t again = FindHitAnchor(name);
  if (again < 0) return true;
  try {
    if (const tIDPos* record = FLayout->HitAnchors[static_cast<size_t>(again)].second)
      ScrollToPosition(*record, record->X, record->Y);
  } catch (...) {}
  return true;
}

void TQLBrowser::ScrollToPendingTarget(int32_t run) {
  const bool firstKey = FContext.Settings && FContext.Settings->FOptions.Values("SCROLLTOFIRSTKEY") == "1";
  if (FScrollTarget.empty() || (firstKey && !FAnchor.empty())) FScrollTarget = FAnchor;
  if (FScrollTarget.empty()) return;
  try {
    ScrollToNamedTarget(run, !firstKey);
  } catch (...) {}
}

void TQLBrowser::ScrollToPosition(const tIDPos& record, int32_t x, int32_t y) {
  QWidget* control = record.Owner ? record.Owner->Control.data() : nullptr;
  QWidget* mainBox = FMainPane ? PaneBox(FMainPane) : nullptr;
  while (control && control != mainBox && control != PaneWidget(FMainPane) && control != FScreenPanel) {
    // A table laid out in the pane scrolls with it: its place counts from its content top.
    if (!AddTablePanelPlace(control, x, y))
      if (TQLScrollPane* pane = AsPane(control); pane && !PaneBarShown(pane, true)) y = 0;
    control = control->parentWidget();
  }
  if (!control || control == mainBox || control == FScreenPanel) control = nullptr;
  ScrollTo(control, x, y);
}

// --- Relayout, repaint, waiting ----------------------------------------------------------------

void TQLBrowser::Relayout(bool scrollToTarget) {
  int32_t x = 0;
  int32_t y = 0;
  if (!scrollToTarget && FMainPane) {
    x = PaneHorzPosition(FMainPane);
    y = PaneBarPosition(FMainPane);
  }
  const bool hadPane = FMainPane != nullptr;
  RestoreCentreRest();
  if (FDocument) {
    auto copy = std::make_unique<tQLXDomNode>();
    copy->CopyFrom(FDocument.get());
    const std::string query = FQueryText;
    FLayout->RelayoutInProgress = true;
    try {
      ShowDom(std::move(copy), true);
    } catch (...) {
      FLayout->RelayoutInProgress = false;
      throw;
    }
    FLayout->RelayoutInProgress = false;
    FQueryText = query;
  }
  if (scrollToTarget || !hadPane || x + y < 1) {
    if (FScrollTarget.empty()) FScrollTarget = FAnchor;
    try {
      ScrollToNamedTarget(FLayoutRun, false);
    } catch (...) {}
  } else {
    // The centre pane is laid out later: the end of the chain scrolls back there.
    FScrollTarget = ":" + std::to_string(x) + "," + std::to_string(y);
  }
}

void TQLBrowser::RepaintAll() {
  if (!FScreenPanel || FScreenPanel->isHidden()) return;
  std::function<void(QWidget*)> walk = [&](QWidget* parent) {
    for (QObject* object : parent->children()) {
      auto* widget = qobject_cast<QWidget*>(object);
      if (!widget || widget->isHidden()) continue;
      if (auto* box = dynamic_cast<TQLPaintBox*>(widget))
        box->repaint();
      else
        walk(widget);
    }
  };
  walk(FScreenPanel);
}

bool TQLBrowser::WaitForLayout() {
  const int32_t run = FLayoutRun;
  QElapsedTimer timer;
  timer.start();
  // Wakes the wait below when no event comes.
  QTimer tick;
  tick.start(20);
  while (FLayoutPending) {
    if (timer.elapsed() > WaitForLayoutMs || run != FLayoutRun) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return run == FLayoutRun;
}
