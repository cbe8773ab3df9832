// Pagination: the counting run and the drawing run cut the recorded commands into pages,
// with page-end shifts, page breaks, landscape parts and repeated table header rows.

#include <QPainter>
#include <algorithm>

#include "core/busystrip.h"
#include "core/language.h"
#include "core/logging.h"
#include "core/settings.h"
#include "output/printengine.h"
#include "output/printpreview.h"

namespace {

// The sum is taken in 64 bits and cast back, so dy may be a large page offset as long as the moved
// edges fit 32 bits. Left and Right stay, as paging moves things vertically.
TRect Moved(TRect r, int64_t dy) {
  r.Top = static_cast<int32_t>(r.Top + dy);
  r.Bottom = static_cast<int32_t>(r.Bottom + dy);
  return r;
}

// An empty text counts as blank too, because all_of is true for an empty range; NoteContent then
// does not take it for page content.
bool IsBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char ch) { return ch == ' '; });
}

}  // namespace

// Takes the page measures once per print, so that both runs cut with the same numbers;
// DrawPrintPages calls it before CountPrintPages. body_ is the height between the margins and also
// the step from one page to the next in document coordinates. Without a preview body_ and the
// right limits become 0.
void TQLPrintEngine::TakePageGeometry() {
  body_ = FPreview ? FPreview->PaperHeight() - GetMarginTop() - GetMarginBottom() : 0;
  offset_ = GetMarginTop() - MmToUnits(5);
  marginLeft_ = GetMarginLeft();
  rightLimit_ = FPreview ? FPreview->PaperWidth() - marginLeft_ - GetMarginRight() : 0;
  landscapeTopLimit_ = offset_;
  landscapeRightLimit_ = FPreview ? FPreview->GetPrintableWidth() - marginLeft_ - GetMarginRight() : 0;
}

// Turns document coordinates into page coordinates: with body_ 1000 and page 3, a document top of
// 2300 becomes 300. A negative top means that the command began on an earlier page.
TRect TQLPrintEngine::PageRect(TCommandList::TSeq seq) const {
  return Moved(FCommands.RectOf(seq), -int64_t{FCurrentPage - 1} * body_);
}

// Measures each font once and keeps the height by font index, with -1 for "not measured yet".
// Without a canvas the answer is 0 and is not stored, so a later call can still measure. The
// canvas gets its former font back.
int32_t TQLPrintEngine::TextHeightOf(uint16_t fontIndex) {
  if (fontIndex >= textHeights_.size()) textHeights_.resize(size_t{fontIndex} + 1, -1);
  int32_t& height = textHeights_[fontIndex];
  if (height < 0) {
    TCanvas* canvas = GetCanvas();
    if (!canvas) return 0;
    const TCanvasFont saved = canvas->Font();
    canvas->SetFont(FFontTable.Font(fontIndex));
    height = canvas->TextHeight("");
    canvas->SetFont(saved);
  }
  return height;
}

// Gives the page y that is held against body_ to decide whether a command still fits. Kinds that
// may be cut or run on over the page end answer with their top, so they are accepted as soon as
// they begin on the page.
int32_t TQLPrintEngine::CommandEnd(const TPCommand& c, const TRect& r, bool countingRun, bool forShift) {
  switch (c.FKind) {
    case pcText: return c.FOrientation == 1 ? r.Top : r.Top + TextHeightOf(c.FFontIndex);
    case pcImage: return r.Top + c.FGraphicHeight;
    // Both runs end a stretched picture at its bottom, so the counted pages are the drawn ones.
    case pcStretchImage: return r.Bottom;
    case pcLine:
      // The counting run takes the lower end, so a line crossing the page end stays in the list,
      // just as the drawing run keeps it after cutting it.
      if (countingRun && !forShift) return std::max(r.Top, r.Bottom);
      // For the shift a horizontal line is as thick as its pen, at least 1 unit. A line with
      // different top and bottom falls through to its top: it can be cut and asks for no shift.
      if (forShift && r.Top == r.Bottom) return r.Top + std::max(c.FPenWidth, 1);
      return r.Top;
    default: return r.Top;
  }
}

// Finds how far the commands must move so that nothing uncuttable straddles the page end. With
// body_ 1000, a text from 990 to 1010 asks for 10 and a picture from 950 to 1050 asks for 50; the
// largest wins, so both start on the next page.
int32_t TQLPrintEngine::GetPageBreakShift() {
  int32_t shift = 0;
  const int64_t limit = int64_t{FCurrentPage} * body_;
  for (TCommandList::TSeq seq : FCommands.Reaching(limit)) {
    const TPCommand& c = FCommands.At(seq);
    const TRect r = PageRect(seq);
    // A stretched picture that already starts at the page top would gain nothing from a move: it
    // would stand at the top of the next page and cross its end again.
    if (c.FKind == pcStretchImage && r.Top == 0) continue;
    if (r.Top < body_ && CommandEnd(c, r, false, true) > body_) shift = std::max(shift, body_ - r.Top);
  }
  return shift;
}

// Moves everything from the command "from" on down by dy, except what still fits on the current
// page. Commands before "from" keep their place, and a dy of 0 or less changes nothing. The
// rectangles to restore are collected in document coordinates before the move, because afterwards
// the old positions are gone.
void TQLPrintEngine::ShiftCommandsPastPageEnd(int32_t dy, TCommandList::TSeq from) {
  if (dy <= 0) return;
  // Everything moves down; the few that stay or stretch are put right.
  struct TKept {
    TCommandList::TSeq seq;
    TRect rect;  // document rectangle it keeps
  };
  std::vector<TKept> kept;
  for (TCommandList::TSeq seq = FCommands.First(); seq != TCommandList::NoSeq && seq < from;
       seq = FCommands.Next(seq))
    kept.push_back({seq, FCommands.RectOf(seq)});
  const int64_t pageTop = int64_t{FCurrentPage - 1} * body_;
  for (TCommandList::TSeq seq : FCommands.Reaching(int64_t{FCurrentPage} * body_)) {
    if (seq < from) continue;
    const TPCommand& c = FCommands.At(seq);
    const TRect doc = FCommands.RectOf(seq);
    const TRect r = Moved(doc, -pageTop);
    const int32_t b = body_;
    bool moved = false;
    TRect stays = doc;
    switch (c.FKind) {
      case pcText:
      case pcImage:
      case pcStretchImage: moved = CommandEnd(c, r, false, true) > b; break;
      case pcLine:
        // A horizontal line moves as a whole. Another line that starts on this page keeps its top
        // and grows by dy, so that it still reaches the rows that moved: 900 to 1200 with dy 50
        // becomes 900 to 1250.
        if (r.Top == r.Bottom)
          moved = r.Top + std::max(c.FPenWidth, 1) > b;
        else if (r.Top > b)
          moved = true;
        else if (std::max(r.Top, r.Bottom) > b)
          stays.Bottom += dy;
        break;
      // Rectangles follow the same rule as upright lines: past the end they move, across the end
      // they stretch. One without height stays as it is.
      case pcFillRect:
      case pcFrameRect:
        if (r.Bottom > b) {
          if (r.Top > b)
            moved = true;
          else if (r.Top < r.Bottom)
            stays.Bottom += dy;
        }
        break;
      // The 1 added makes a break exactly at the page end move along, while a text or line end
      // exactly there still fits.
      case pcPageBreak: moved = r.Top + 1 > b; break;
      // Table markers past the end go on with the rows they bracket: left behind, a
      // table's end would come before its last rows and drop their header rows.
      default: moved = r.Top > b; break;
    }
    if (!moved) kept.push_back({seq, stays});
  }
  // The order matters: the collected rectangles are final positions, so they must be set after the
  // general move or they would be moved too.
  FCommands.MoveAll(dy);
  for (const TKept& k : kept) FCommands.SetRect(k.seq, k.rect);
}

// The distance from the first command's top to the end of the current page; moving by it puts that
// command at the top of the next page. An empty list gives 0.
int32_t TQLPrintEngine::FirstCommandGap() const {
  const TCommandList::TSeq first = FCommands.First();
  if (first == TCommandList::NoSeq) return 0;
  return FCurrentPage * body_ - FCommands.RectOf(first).Top;
}

void TQLPrintEngine::MoveAllCommands(int32_t dy) {
  LogDebug("Move absolute:" + std::to_string(dy));
  FCommands.MoveAll(dy);
}

// Answers true when the break ends the current page. On a page without content it answers false,
// and RunPage then consumes the break like any other command, so no empty page comes out.
bool TQLPrintEngine::HandlePageBreakCommand(TCommandList::TSeq seq) {
  const TPCommand& c = FCommands.At(seq);
  if (c.FKind != pcPageBreak) return false;
  const TRect r = PageRect(seq);
  if (r.Top > body_) return false;
  const bool content = run_ && run_->pageHasContent;
  // Brings the break to the page end, so what follows it starts the next page: with body_ 1000 and
  // the break at 300, a command at 310 goes to 1010. This must come before the turn, which reckons
  // from the new page top.
  if (content) MoveAllCommands(body_ - r.Top);
  if (c.FOrientation == 1) {
    LogDebug("Pagebreak, next as Landscape at PC.r.top:" + std::to_string(FCommands.RectOf(seq).Top));
    // The base counts the pages above the turned part: after content the part lies on the next
    // page, otherwise on the current one.
    ConvertToLandscape(seq, content ? FCurrentPage : FCurrentPage - 1);
  } else {
    LogDebug("Pagebreak, next as Portrait");
  }
  return content;
}

// Turns the commands after the break, up to the next page break or the end of the list, by a
// quarter on the page that begins at base times body_. Commands that are already turned keep their
// rectangle, so a part is not turned twice.
void TQLPrintEngine::ConvertToLandscape(TCommandList::TSeq breakSeq, int32_t base) {
  const int64_t partTop = int64_t{base} * body_;
  const int32_t h = body_ - 1;
  const int32_t m = marginLeft_;
  int32_t lastBottom = 0;
  TCommandList::TSeq next = TCommandList::NoSeq;
  for (TCommandList::TSeq seq = FCommands.Next(breakSeq); seq != TCommandList::NoSeq; seq = next) {
    // Fetched before the body runs, because the command may be removed below.
    next = FCommands.Next(seq);
    TPCommand& c = FCommands.At(seq);
    if (c.FKind == pcPageBreak) {
      // The part after the landscape part is pushed below the last turned command that was kept;
      // if it lies there already, the shift is 0 or negative and nothing moves.
      ShiftCommandsPastPageEnd(lastBottom - FCommands.RectOf(seq).Top, seq);
      return;
    }
    TRect r = Moved(FCommands.RectOf(seq), -partTop);
    if (c.FOrientation != 1) {
      // A picture at its own size records only its corner: its size makes the box.
      if (c.FKind == pcImage) r.Right = r.Left + c.FGraphicWidth, r.Bottom = r.Top + c.FGraphicHeight;
      const TRect o = r;
      if (c.FKind == pcText) {
        // The corner becomes the point where the upward text begins. With body_ 1000 and a left
        // margin of 50, a text at left 100, top 200 gets left 250 and top 50 + 999 - 100 = 949.
        r.Left = m + o.Top;
        r.Top = m + h - o.Left;
        r.Right = r.Left + o.Bottom - o.Top;
        r.Bottom = r.Top + o.Right - o.Left;
      } else {
        // Here the box itself is turned and its lower edge comes from the old left. With the same
        // measures a box from (100,200) to (300,260) becomes left 250, top 749, right 310, bottom
        // 949, so width and height change places.
        r.Left = m + o.Top;
        r.Bottom = m + h - o.Left;
        r.Top = r.Bottom - (o.Right - o.Left);
        r.Right = r.Left + o.Bottom - o.Top;
      }
      c.FOrientation = 1;
      if (c.FGraphic) {
        // The turned picture is a new bitmap and the old one is left untouched, since it may be
        // shared with copies of the command such as the list CountPrintPages restores.
        c.FGraphic = std::shared_ptr<const TQLBitmap>(RotatedBitmap(*c.FGraphic, 270));
        std::swap(c.FGraphicWidth, c.FGraphicHeight);
      }
    }
    if (r.Top < landscapeTopLimit_ || r.Left > landscapeRightLimit_) {
      LogDebug("SetLandscape, Element ausserhalb des druckbaren Bereichs Typ:" + std::to_string(c.FKind) +
               " text:" + c.FText + " top:" + std::to_string(r.Top) + " left:" + std::to_string(r.Left) +
               " min top:" + std::to_string(landscapeTopLimit_) + " max right:" + std::to_string(landscapeRightLimit_));
      FCommands.Remove(seq);
      continue;
    }
    r = Moved(r, partTop);
    FCommands.SetRect(seq, r);
    lastBottom = r.Bottom;
  }
}

// Compares before setting, so a run of commands in the same style leaves the canvas as it is.
void TQLPrintEngine::ApplyCommandStyle(TCanvas& canvas, const TPCommand& c) {
  const TCanvasFont& font = FFontTable.Font(c.FFontIndex);
  if (FFontTable.Count() > 0 && !(canvas.Font() == font)) canvas.SetFont(font);
  if (canvas.BrushColor() != c.FBrushColor) canvas.SetBrushColor(c.FBrushColor);
  if (canvas.PenColor() != c.FPenColor) canvas.SetPenColor(c.FPenColor);
  if (static_cast<uint8_t>(canvas.PenStyle()) != c.FPenStyle) canvas.SetPenStyle(static_cast<TPenStyle>(c.FPenStyle));
  if (canvas.PenWidth() != c.FPenWidth) canvas.SetPenWidth(c.FPenWidth);
}

// Handles one command for both runs; true means it is finished and can leave the list, false that
// it or a rest of it belongs to a later page. Sharing the tests between counting and drawing keeps
// the page numbers equal.
bool TQLPrintEngine::PlaceOrDraw(TCommandList::TSeq seq, bool draw) {
  TPCommand& c = FCommands.At(seq);
  try {
    TCanvas* canvas = GetCanvas();
    if (canvas) ApplyCommandStyle(*canvas, c);
    TRect r = PageRect(seq);
    if (CommandEnd(c, r, !draw, false) > body_) return false;
    r = Moved(r, offset_);
    const int32_t bottomLimit = body_ + offset_;
    bool answer = true;
    // Cuts to the page and answers false if something is left below. With body_ 1000 and offset_
    // 100, a line from 900 to 2300 is drawn at 1000 to 1100 on page 1, 100 to 1100 on page 2 and
    // 100 to 400 on page 3, where it is finished.
    auto cutTopBottom = [&] {
      r.Top = std::max(r.Top, offset_);
      r.Bottom = std::max(r.Bottom, offset_);
      if (r.Top > bottomLimit) r.Top = bottomLimit, answer = false;
      if (r.Bottom > bottomLimit) r.Bottom = bottomLimit, answer = false;
    };
    if (draw && r.Top < offset_)
      LogDebug("y<top on Page:" + std::to_string(FCurrentPage) + " y:" + std::to_string(r.Top) +
               " top:" + std::to_string(offset_) + " t:" + c.FText + " ID:" + std::to_string(c.FKind));
    const bool paint = draw && canvas && c.FVisible;
    switch (c.FKind) {
      case pcText:
        if (paint) {
          canvas->SetTransparentText(true);
          QPainter* painter = FPreview->PagePainter();
          if (c.FOrientation == 1 && painter) {
            // Turned a quarter counter-clockwise: the line runs up the page.
            painter->save();
            painter->translate(r.Left, r.Top);
            painter->rotate(-90);
            canvas->TextOut(0, 0, c.FText);
            painter->restore();
          } else {
            canvas->TextOut(r.Left, r.Top, c.FText);
          }
        }
        break;
      case pcImage:
        if (paint && c.FGraphic) canvas->Draw(r.Left, r.Top, *c.FGraphic);
        break;
      case pcStretchImage:
        if (paint && c.FGraphic) canvas->StretchDraw(r, *c.FGraphic);
        break;
      case pcLine:
        cutTopBottom();
        // An upright line beyond the right limit is pulled onto the limit, so a table keeps its
        // right border; any other line is shortened, or hidden when it starts beyond the limit.
        if (r.Left == r.Right && r.Left > rightLimit_) {
          r.Left = r.Right = rightLimit_;
        } else {
          if (r.Right > rightLimit_) r.Right = rightLimit_;
          if (r.Left > rightLimit_) c.FVisible = 0;
        }
        // FVisible is asked again here instead of using paint, because the lines above may just
        // have cleared it.
        if (draw && canvas && c.FVisible) canvas->Line(r.Left, r.Top, r.Right, r.Bottom);
        break;
      case pcFillRect:
        cutTopBottom();
        r.Right = std::min(r.Right, rightLimit_);
        if (paint) canvas->FillRect(r);
        break;
      case pcFrameRect:
        r.Right = std::min(r.Right, rightLimit_);
        if (paint) canvas->FrameRect(r);
        break;
      default: break;
    }
    return answer;
  } catch (const std::exception&) {
    LogError("Exception in Printing :" + std::to_string(c.FKind));
    // A command that throws counts as finished; left in the list it would be tried again on the
    // next page.
    return true;
  }
}

// Records whether the page holds something that a page break could end. The comparison with
// pcFrameRect relies on the order of the kinds: the drawing kinds must stand before the breaks and
// markers.
void TQLPrintEngine::NoteContent(TRunState& run, const TPCommand& c) {
  // The top pane goes with the body after it: a page break right below it ends no page.
  if (c.FTopPane) return;
  if (c.FKind == pcText)
    run.pageHasContent = !IsBlank(c.FText);
  else if (c.FKind <= pcFrameRect)
    run.pageHasContent = true;
}

// Collects copies of the commands between the header row markers while they are consumed. The
// markers themselves are not collected, so repeated rows do not start a new collection when they
// pass through here on the next page.
void TQLPrintEngine::ConsumeForHeaderRows(TRunState& run, const TPCommand& c, const TRect& documentRect) {
  if (!FRepeatHeaderRows) return;
  switch (c.FKind) {
    case pcTableBegin:
    case pcTableEnd:
      run.headerRows.clear();
      run.collecting = false;
      break;
    case pcHeaderRowsBegin: run.collecting = true; break;
    case pcHeaderRowsEnd: run.collecting = false; break;
    default:
      if (run.collecting) {
        run.headerRows.push_back(c);
        // The document rectangle goes into the copy because RepeatHeaderRows reckons with FRect
        // and the list entry is about to be removed.
        run.headerRows.back().FRect = documentRect;
      }
      break;
  }
}

// Consumes what belongs on the current page and leaves the rest in the list. It needs run_ set,
// and the shift for the page end must have been done before.
void TQLPrintEngine::RunPage(bool draw) {
  TRunState& run = *run_;
  TCommandList::TSeq after = TCommandList::NoSeq;
  // A break that ends nothing may turn a part onto this page: look again from there.
  for (bool again = true; again;) {
    again = false;
    for (TCommandList::TSeq seq : FCommands.Reaching(int64_t{FCurrentPage} * body_)) {
      // After a new scan this skips what was already looked at, including commands that were left
      // for the next page.
      if (seq <= after) continue;
      after = seq;
      const TPCommand& c = FCommands.At(seq);
      const TRect documentRect = FCommands.RectOf(seq);
      if (c.FKind == pcPageBreak && HandlePageBreakCommand(seq)) {
        FCommands.Remove(seq);
        return;
      }
      // Noted before the command is removed, as c must not be used after that.
      const bool landscapeTurned = c.FKind == pcPageBreak && c.FOrientation == 1;
      if (!(draw ? DrawPrintCommand(seq) : PlacePrintCommand(seq))) continue;
      if (draw) lastY_ = documentRect.Top;
      NoteContent(run, c);
      ConsumeForHeaderRows(run, c, documentRect);
      FCommands.Remove(seq);
      if (landscapeTurned) {
        again = true;
        break;
      }
    }
  }
}

// Puts the collected header rows in front of the remaining commands for the next page. With rows
// from 100 to 140 and the first remaining command at 1000, the rest moves down by 40 and the
// copies go to 1000 to 1040. Target is read before the move and the copies join after it, so they
// are not moved themselves.
bool TQLPrintEngine::RepeatHeaderRows(TRunState& run) {
  if (!FRepeatHeaderRows || FCommands.Empty() || run.headerRows.empty()) return false;
  int32_t lowest = INT32_MIN;
  for (const TPCommand& row : run.headerRows) lowest = std::max(lowest, CommandBox(row, row.FRect).Bottom);
  const int32_t firstTop = run.headerRows.front().FRect.Top;
  const int32_t height = std::max(0, lowest - firstTop);
  const int32_t target = FCommands.RectOf(FCommands.First()).Top;
  FCommands.MoveAll(height);
  std::vector<TPCommand> copies = run.headerRows;
  for (TPCommand& copy : copies) {
    copy.FRect = Moved(copy.FRect, int64_t{target} - firstTop);
    copy.FVisible = 1;
  }
  FCommands.PushFront(copies);
  // Kept so that OutlineHeaderRows can frame the rows once the next page is drawn.
  pageCopies_ = std::move(copies);
  return true;
}

// Gives the space a command really takes, as texts and unscaled pictures need more than their
// corner. Other kinds are put in order, so a line drawn upwards has a proper top and bottom too.
TRect TQLPrintEngine::CommandBox(const TPCommand& c, const TRect& r) {
  switch (c.FKind) {
    case pcText: {
      if (c.FOrientation == 1) return r;
      int32_t width = 0;
      if (TCanvas* canvas = GetCanvas()) {
        const TCanvasFont saved = canvas->Font();
        canvas->SetFont(FFontTable.Font(c.FFontIndex));
        width = canvas->TextWidth(c.FText);
        canvas->SetFont(saved);
      }
      return {r.Left, r.Top, r.Left + width, r.Top + TextHeightOf(c.FFontIndex)};
    }
    case pcImage: return {r.Left, r.Top, r.Left + c.FGraphicWidth, r.Top + c.FGraphicHeight};
    default:
      return {std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right), std::max(r.Top, r.Bottom)};
  }
}

// Draws the top, left and right border around repeated rows in the pen colour of their last line;
// rows without a line get no outline. It must run while the page with the copies is still current,
// as it converts their document positions with FCurrentPage.
void TQLPrintEngine::OutlineHeaderRows(const std::vector<TPCommand>& rows) {
  TCanvas* canvas = GetCanvas();
  const TPCommand* lastLine = nullptr;
  for (const TPCommand& row : rows)
    if (row.FKind == pcLine) lastLine = &row;
  if (!canvas || !lastLine) return;
  int32_t left = INT32_MAX, right = INT32_MIN, top = INT32_MAX, bottom = INT32_MIN;
  for (const TPCommand& row : rows) {
    const TRect r = CommandBox(row, Moved(row.FRect, offset_ - int64_t{FCurrentPage - 1} * body_));
    left = std::min(left, r.Left);
    right = std::max(right, r.Right);
    top = std::min(top, r.Top);
    bottom = std::max(bottom, r.Bottom);
  }
  const uint32_t pen = canvas->PenColor();
  canvas->SetPenColor(lastLine->FPenColor);
  canvas->Line(left, top, right, top);
  if (bottom > top) {
    canvas->Line(left, top, left, bottom);
    canvas->Line(right - 1, top, right - 1, bottom);
  }
  canvas->SetPenColor(pen);
}

// Used when a page consumed nothing. The first command goes to the top of the next page; if it
// stands there already, a move by 0 would change nothing, so it is dropped.
void TQLPrintEngine::UnstickFirstCommand() {
  const TCommandList::TSeq first = FCommands.First();
  if (first == TCommandList::NoSeq) return;
  const int32_t gap = FirstCommandGap();
  if (gap == 0)
    FCommands.Remove(first);
  else
    MoveAllCommands(gap);
}

// Plays the whole job through without drawing to learn FPageCount, which is at least 1. Its steps
// must stay the same as those of DrawPrintPages, or the total shown would differ from the pages
// printed. TakePageGeometry must have run.
void TQLPrintEngine::CountPrintPages() {
  FPageCount = 1;
  FCurrentPage = 1;
  const TCommandList recorded = FCommands;  // the run consumes copies
  const std::vector<TPCommand> pageCopies = pageCopies_;
  TRunState run;
  run_ = &run;
  while (!FCommands.Empty()) {
    run.pageHasContent = false;
    ShiftCommandsPastPageEnd(GetPageBreakShift(), FCommands.First());
    const size_t before = FCommands.Count();
    RunPage(false);
    if (FCommands.Count() == before) {
      LogError("Calc: Achtung: Abbruch des Drucks wg. Element:" + std::to_string(FCommands.At(FCommands.First()).FKind) +
               " PageNr:" + std::to_string(FCurrentPage));
      UnstickFirstCommand();
    }
    // Breaks and markers left at the end draw nothing and would cost an extra page.
    if (FCommands.OnlyBreaksAndMarkers()) FCommands.Clear();
    if (!FCommands.Empty()) {
      RepeatHeaderRows(run);
      ++FPageCount;
      ++FCurrentPage;
    }
  }
  // run_ points to a local variable, so it has to be cleared before returning. The recorded list
  // also undoes the shifts, turns and hidden lines of this run.
  run_ = nullptr;
  FCommands = recorded;
  pageCopies_ = pageCopies;
}

// Counts first, then draws page by page with the same steps, adding headers, footers and the
// outline of repeated rows. False means the user cancelled; the commands are cleared in either
// case, so the list cannot be drawn twice.
bool TQLPrintEngine::DrawPrintPages() {
  const TTools* settings = context_.Settings;
  const TQLLanguage* language = settings ? settings->FLanguage.get() : nullptr;
  LogDebug("PrintCommands:" + std::to_string(FCommands.Count()) + " Size:" + std::to_string(4 * FCommands.Count()));
  TakePageGeometry();
  lastText_ = TCommandList::NoSeq;
  UpdateBusy(GetText(language, "Printing_CalcMaxPages", ": berechne Anzahl Seiten"), false);
  CountPrintPages();
  FCurrentPage = 1;
  TRunState run;
  run_ = &run;
  pageCopies_.clear();
  while (!FCommands.Empty()) {
    UpdateBusy(GetText(language, "Printing_DrawPage", ": Seite %d/%d", {FCurrentPage, FPageCount}), true);
    if (BusyCancelled()) {
      run_ = nullptr;
      ClearCommands();
      EndBusy();
      return false;
    }
    run.pageHasContent = false;
    ShiftCommandsPastPageEnd(GetPageBreakShift(), FCommands.First());
    const size_t before = FCommands.Count();
    RunPage(true);
    DrawPageHeaders();
    DrawPageFooters();
    if (FCommands.Count() == before) {
      const TCommandList::TSeq first = FCommands.First();
      LogError("Achtung: Abbruch des Drucks wg. Element:" + std::to_string(FCommands.At(first).FKind) +
               " LastY:" + std::to_string(lastY_) + " r.top:" + std::to_string(FCommands.RectOf(first).Top));
      UnstickFirstCommand();
    }
    // These copies were made at the end of the previous page. They are outlined after the page's
    // commands and cleared before RepeatHeaderRows makes the next set.
    if (!pageCopies_.empty()) {
      OutlineHeaderRows(pageCopies_);
      pageCopies_.clear();
    }
    if (FCommands.OnlyBreaksAndMarkers()) FCommands.Clear();
    if (!FCommands.Empty()) {
      RepeatHeaderRows(run);
      try {
        // This loop does not advance FCurrentPage itself as the counting run does. A failure is
        // logged and the loop goes on.
        NewPage();
      } catch (const std::exception& e) {
        LogError(std::string("Exception call NewPage:") + e.what());
      }
      if (!GetCanvas()) LogError("Exception Refresh Canvas: no page canvas");
    }
  }
  run_ = nullptr;
  ClearCommands();
  return true;
}
