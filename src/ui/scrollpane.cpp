/*
 * Shows content larger than the pane by holding it in a scroll box and shifting it as two bars
 * move, each bar standard or painted from four pictures. The owner passes the content's size to
 * SetContentExtent, which sets ranges and visibility and then lets LayoutBars place bars, box and
 * corner square. A moved bar comes back through ScrollBarChange, which shifts the box's children
 * by the difference from FHorzOffset or FVertOffset, so these must match the shift already made.
 * Controls recorded by RecordEmbedded are placed from their content coordinates by MoveEmbedded.
 * Where a direction's bar is looked up, the skinned one comes first and the standard one is the
 * fallback.
 */
#include "ui/scrollpane.h"

#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

#include "platform/pictures_qt.h"
#include "ui/scroller.h"

namespace {

bool Present(const std::unique_ptr<TQLBitmap>& picture) { return picture != nullptr; }

// The skinned bar wins when both are given, and a direction without a bar counts as standing at 0,
// so callers need no check of their own.
int BarPosition(const TDrwScrllBar* skinned, const TScrollBar* standard) {
  if (skinned) return skinned->Position();
  if (standard) return standard->Position();
  return 0;
}

}  // namespace

TQLScrollPane::TQLScrollPane(QWidget* parent, bool transparent) : TQLPanel(parent, transparent) {
  setObjectName("TEST");
  SetBevelOuter(TBevelCut::bvNone);
  SetBevelInner(TBevelCut::bvNone);
  SetBevelWidth(1);
  SetBorderWidth(0);
  SetColor(clWhite);
  // The parent's colour is taken over only when the parent is a TPanel; box and corner are painted
  // with it, while the pane's own colour stays white.
  auto* parentPanel = dynamic_cast<TPanel*>(parent);
  FPaneColor = parentPanel ? parentPanel->Color() : clWhite;
  FBox = new TScrollBox(this);
  FBox->SetColor(FPaneColor);
  FBox->setGeometry(0, 0, width(), height());
  FBox->show();
  // No picture is set yet, so this first call makes two standard bars. A complete set of four
  // pictures later replaces the one in its direction.
  BuildScrollBars();
}

TQLScrollPane::~TQLScrollPane() = default;

void TQLScrollPane::WireSkinnedBar(TDrwScrllBar* bar) {
  // An outside bar outlives the pane, and the next pane takes it over.
  bar->OnChange = [pane = QPointer<TQLScrollPane>(this)](QObject* sender) {
    // The guarded pointer reads null once the pane is gone, which turns a later move of the bar
    // into a no-op here. Wiring the bar to another pane replaces this handler, so it drives one
    // pane at a time.
    if (pane) pane->ScrollBarChange(sender);
  };
}

// May run repeatedly: each direction is decided on its own, and a bar or corner that exists
// already is kept rather than made again.
void TQLScrollPane::BuildScrollBars() {
  auto drawHandlers = [this](TDrwScrllBar* bar) {
    // Looks the picture up at paint time, so a replaced picture shows at the next paint without
    // new handlers. Part 0 is the top or left button, 1 the bottom or right one, 2 the background,
    // anything else the thumb.
    auto pick = [this](QObject* sender, int part) -> const TQLBitmap* {
      auto* b = dynamic_cast<TDrwScrllBar*>(sender);
      if (!b) return nullptr;
      const bool vertical = b->Kind == osbVertical;
      switch (part) {
        case 0: return vertical ? FVSBTop.get() : FHSBTop.get();
        case 1: return vertical ? FVSBBottom.get() : FHSBBottom.get();
        case 2: return vertical ? FVSBBack.get() : FHSBBack.get();
        default: return vertical ? FVSBTrack.get() : FHSBTrack.get();
      }
    };
    bar->OnTopDraw = [pick](QObject* sender, QPainter& canvas, QRect rect, bool) {
      DrawSkinnedBarButton(canvas, rect, pick(sender, 0));
    };
    bar->OnBottomDraw = [pick](QObject* sender, QPainter& canvas, QRect rect, bool) {
      DrawSkinnedBarButton(canvas, rect, pick(sender, 1));
    };
    bar->OnBackDraw = [pick](QObject* sender, QPainter& canvas, QRect rect, bool) {
      const TQLBitmap* picture = pick(sender, 2);
      const QRect back = SkinnedBarBackRect(sender, rect, picture);
      // An empty rectangle ends the painting before the fill. Otherwise the bar's colour goes down
      // first and the stretched picture over it.
      if (back.isEmpty()) return;
      canvas.fillRect(back, ColorToQColor(static_cast<TDrwScrllBar*>(sender)->Color));
      plat::DrawBitmapStretched(canvas, back, picture);
    };
    bar->OnTrackDraw = [pick](QObject* sender, QPainter& canvas, QRect rect, bool) {
      DrawSkinnedBarThumb(sender, canvas, rect, pick(sender, 3));
    };
  };
  // A Max of 1 stands for "nothing to scroll"; SetContentExtent shows the bar only above that. The
  // handler is wired after the position is set, so building a bar does not run ScrollBarChange on
  // a half-built pane.
  auto makeSkinned = [&](TOSBKind kind) {
    auto* bar = new TDrwScrllBar(this);
    bar->hide();
    bar->Ctrl3D = false;
    bar->DrawStyle = osbOwnerDraw;
    bar->Kind = kind;
    bar->Min = 0;
    bar->Max = 1;
    bar->SetPosition(0);
    drawHandlers(bar);
    WireSkinnedBar(bar);
    return bar;
  };
  auto makeStandard = [&](TScrollBarKind kind) {
    auto* bar = new TScrollBar(this, kind);
    bar->hide();
    bar->SetMin(0);
    bar->SetMax(1);
    // The bar is a child of the pane and goes with it, so a plain this is enough here, unlike in
    // WireSkinnedBar. It is set last, after the range.
    bar->OnChange = [this](QObject* sender) { ScrollBarChange(sender); };
    return bar;
  };

  // The standard bar is given up only when all four pictures are there, so the direction is not
  // left without a bar while they arrive one by one. A skinned bar already in place, built here or
  // handed in, is kept.
  if (Present(FHSBTop) && Present(FHSBBottom) && Present(FHSBBack) && Present(FHSBTrack)) {
    delete FStdHorzBar;
    FStdHorzBar = nullptr;
    if (!FHorzBar) {
      FHorzBar = makeSkinned(osbHorizontil);
      FHorzBar->setGeometry(0, FHorzBar->y(), FHorzBar->width(), 18);
      FHorzBar->TButtonHeight = FHSBTop->Width();
      FHorzBar->BButtonHeight = FHSBBottom->Width();
      FHorzBar->TrackHeight = FHSBTrack->Height();
    }
  } else if (!FStdHorzBar && !FHorzBar) {
    FStdHorzBar = makeStandard(TScrollBarKind::sbHorizontal);
    FStdHorzBar->move(0, height() - FStdHorzBar->height());
  }
  if (Present(FVSBTop) && Present(FVSBBottom) && Present(FVSBBack) && Present(FVSBTrack)) {
    delete FStdVertBar;
    FStdVertBar = nullptr;
    if (!FVertBar) {
      FVertBar = makeSkinned(osbVertical);
      FVertBar->setGeometry(width() - 18, 0, 18, FVertBar->height());
      FVertBar->TButtonHeight = FVSBTop->Height();
      FVertBar->BButtonHeight = FVSBBottom->Height();
      FVertBar->TrackHeight = FVSBTrack->Width();
    }
  } else if (!FStdVertBar && !FVertBar) {
    FStdVertBar = makeStandard(TScrollBarKind::sbVertical);
    FStdVertBar->move(width() - FStdVertBar->width(), 0);
  }
  // The square covers the gap where the two bars meet. A transparent pane gets none, so other
  // methods must test FCorner before using it.
  if (!FTransparent && !FCorner) {
    FCorner = new TPanel(this);
    FCorner->SetBevelOuter(TBevelCut::bvNone);
    FCorner->SetColor(FPaneColor);
    QWidget* horizontal = FHorzBar ? static_cast<QWidget*>(FHorzBar) : FStdHorzBar;
    QWidget* vertical = FVertBar ? static_cast<QWidget*>(FVertBar) : FStdVertBar;
    if (horizontal && vertical)
      FCorner->setGeometry(horizontal->x() + horizontal->width(), horizontal->y(), vertical->width(),
                           horizontal->height());
    FCorner->show();
    // Beneath the bars: with one bar shown the square lies over that bar's end button,
    // which must stay visible and take its clicks.
    FCorner->lower();
  }
}

// A null bitmap leaves the earlier picture in place; a given one is copied, so the caller keeps
// its own. The first three pictures of a direction are only stored and the fourth triggers the
// swap to a skinned bar. Replacing one later keeps the bar, whose button sizes follow at the next
// LayoutBars.
void TQLScrollPane::SetPicture(std::unique_ptr<TQLBitmap>& own, const TQLBitmap* bitmap, bool vertical) {
  if (bitmap) own = CopyBitmap(*bitmap);
  const bool complete = vertical ? Present(FVSBTop) && Present(FVSBBottom) && Present(FVSBBack) && Present(FVSBTrack)
                                 : Present(FHSBTop) && Present(FHSBBottom) && Present(FHSBBack) && Present(FHSBTrack);
  if (complete) BuildScrollBars();
}

void TQLScrollPane::SetHSBBack(const TQLBitmap* bitmap) { SetPicture(FHSBBack, bitmap, false); }
void TQLScrollPane::SetHSBBottom(const TQLBitmap* bitmap) { SetPicture(FHSBBottom, bitmap, false); }
void TQLScrollPane::SetHSBTop(const TQLBitmap* bitmap) { SetPicture(FHSBTop, bitmap, false); }
void TQLScrollPane::SetHSBTrack(const TQLBitmap* bitmap) { SetPicture(FHSBTrack, bitmap, false); }
void TQLScrollPane::SetVSBBack(const TQLBitmap* bitmap) { SetPicture(FVSBBack, bitmap, true); }
void TQLScrollPane::SetVSBBottom(const TQLBitmap* bitmap) { SetPicture(FVSBBottom, bitmap, true); }
void TQLScrollPane::SetVSBTop(const TQLBitmap* bitmap) { SetPicture(FVSBTop, bitmap, true); }
void TQLScrollPane::SetVSBTrack(const TQLBitmap* bitmap) { SetPicture(FVSBTrack, bitmap, true); }

// Takes a bar that belongs to someone else. From here on the external flag keeps LayoutBars from
// sizing or moving it, the box gives up no height for it and the corner stays hidden.
void TQLScrollPane::SetHorzScrollBar(TDrwScrllBar* bar) {
  delete FStdHorzBar;
  FStdHorzBar = nullptr;
  FHorzBar = bar;
  FHorzBarExternal = true;
  if (!bar) return;
  WireSkinnedBar(bar);
  // The bar may go before the pane does. The pointer is cleared only if it still names this bar,
  // since another may have been set meanwhile; the address is just compared, as the object is
  // already being destroyed.
  connect(bar, &QObject::destroyed, this, [this, bar] {
    if (FHorzBar == bar) FHorzBar = nullptr;
  });
}

// Works as for the horizontal bar; the wheel and GetVertPosition then use the outside bar too.
void TQLScrollPane::SetVertScrollBar(TDrwScrllBar* bar) {
  delete FStdVertBar;
  FStdVertBar = nullptr;
  FVertBar = bar;
  FVertBarExternal = true;
  if (!bar) return;
  WireSkinnedBar(bar);
  connect(bar, &QObject::destroyed, this, [this, bar] {
    if (FVertBar == bar) FVertBar = nullptr;
  });
}

void TQLScrollPane::SetPaneColor(TColor color) {
  FPaneColor = color;
  if (FCorner) FCorner->SetColor(color);
  if (FBox) FBox->SetColor(color);
}

// The order matters: bar thickness comes from the pictures first, then the bars are placed, then
// the box gets what is left and the corner goes to the ends. With a 400 by 300 pane and two
// visible bars of its own, both 18 thick, the vertical bar lands at (382, 0) sized 18 by 282, the
// horizontal at (0, 282) sized 382 by 18, the box is 382 by 282 and the corner sits at (382, 282).
std::pair<int32_t, int32_t> TQLScrollPane::LayoutBars(bool reset) {
  int32_t previousVertical = 0;
  int32_t previousHorizontal = 0;
  if (FHorzBar && !FHorzBarExternal) {
    if (FHSBTop) {
      FHorzBar->TButtonHeight = FHSBTop->Width();
      FHorzBar->resize(FHorzBar->width(), FHSBTop->Height());
    }
    if (FHSBBottom) FHorzBar->BButtonHeight = FHSBBottom->Width();
    if (FHSBTrack) FHorzBar->TrackHeight = FHSBTrack->Width();
  }
  if (FVertBar && !FVertBarExternal) {
    if (FVSBTop) {
      FVertBar->TButtonHeight = FVSBTop->Height();
      FVertBar->resize(FVSBTop->Width(), FVertBar->height());
    }
    if (FVSBBottom) FVertBar->BButtonHeight = FVSBBottom->Height();
    if (FVSBTrack) FVertBar->TrackHeight = FVSBTrack->Height();
  }
  if (!FBox) return {0, 0};

  const int w = width();
  const int h = height();
  QWidget* vertical = FVertBar ? static_cast<QWidget*>(FVertBar) : FStdVertBar;
  QWidget* horizontal = FHorzBar ? static_cast<QWidget*>(FHorzBar) : FStdHorzBar;
  if (vertical && !FVertBarExternal) {
    // Only a horizontal bar of the same kind shortens the vertical one.
    QWidget* sameKind = FVertBar ? static_cast<QWidget*>(FHorzBar) : FStdHorzBar;
    const int below = IsVisibleFlag(sameKind) && !(FVertBar && FHorzBarExternal) ? sameKind->height() : 0;
    vertical->setGeometry(w - vertical->width(), 0, vertical->width(), std::max(0, h - below));
    if (reset) {
      // The position is read before the bar goes to 0, because Resize needs it to put the bar
      // back.
      previousVertical = BarPosition(FVertBar, FStdVertBar);
      if (FVertBar)
        FVertBar->SetPosition(0);
      else
        FStdVertBar->SetPosition(0);
      FVertOffset = 0;
    }
  }
  if (horizontal && !FHorzBarExternal) {
    QWidget* sameKind = FHorzBar ? static_cast<QWidget*>(FVertBar) : FStdVertBar;
    const int beside = IsVisibleFlag(sameKind) && !(FHorzBar && FVertBarExternal) ? sameKind->width() : 0;
    horizontal->setGeometry(0, h - horizontal->height(), std::max(0, w - beside), horizontal->height());
    if (reset) {
      previousHorizontal = BarPosition(FHorzBar, FStdHorzBar);
      if (FHorzBar)
        FHorzBar->SetPosition(0);
      else
        FStdHorzBar->SetPosition(0);
      FHorzOffset = 0;
    }
  }
  int boxWidth = w;
  int boxHeight = h;
  // Only a visible bar of the pane's own takes room from the box; hidden and outside bars leave it
  // the full size.
  if (vertical && !FVertBarExternal && IsVisibleFlag(vertical)) boxWidth -= vertical->width();
  if (horizontal && !FHorzBarExternal && IsVisibleFlag(horizontal)) boxHeight -= horizontal->height();
  // A pane thinner than its bars gives a box of size 0, not a negative one.
  FBox->setGeometry(0, 0, std::max(0, boxWidth), std::max(0, boxHeight));
  if (FCorner) {
    if (FVertBarExternal || FHorzBarExternal) {
      FCorner->hide();
    } else {
      const bool wasVisible = IsVisibleFlag(FCorner);
      const bool anyBar = IsVisibleFlag(vertical) || IsVisibleFlag(horizontal);
      FCorner->setHidden(!anyBar);
      if (wasVisible && !anyBar) {
        FVertOffset = 0;
        FHorzOffset = 0;
      }
      if (horizontal && vertical)
        FCorner->setGeometry(horizontal->x() + horizontal->width(), horizontal->y(), vertical->width(),
                             horizontal->height());
    }
  }
  return {previousVertical, previousHorizontal};
}

// Lays everything out at position 0, lets the resize handlers of box and pane run, which may set a
// new extent, and only then returns to the old positions. Each is cut to the Max in force by then:
// an old position of 500 with a Max of 300 ends at 300.
void TQLScrollPane::Resize() {
  const auto [previousVertical, previousHorizontal] = LayoutBars(true);
  if (FBox) Fire(FBox->OnResize, FBox);
  Fire(OnResize, this);
  if (FVertBar)
    FVertBar->SetPosition(std::min(previousVertical, FVertBar->Max));
  else if (FStdVertBar)
    FStdVertBar->SetPosition(std::min(previousVertical, FStdVertBar->Max()));
  if (FHorzBar)
    FHorzBar->SetPosition(std::min(previousHorizontal, FHorzBar->Max));
  else if (FStdHorzBar)
    FStdHorzBar->SetPosition(std::min(previousHorizontal, FStdHorzBar->Max()));
}

// FInExtentChange is true for the length of the call and is cleared even after a failure, since
// exceptions are swallowed inside.
void TQLScrollPane::SetContentExtent(int32_t width, int32_t height) {
  FInExtentChange = true;
  try {
    const int boxWidth = FBox ? FBox->width() : 0;
    const int boxHeight = FBox ? FBox->height() : 0;
    if (FVertBar && FHorzBar) {
      // A skinned bar's Max is the overflow, not the content size. Content 1000 high in a box of
      // 600 gives 400, and a horizontal bar 18 high raises that to 418. An overflow of one pixel
      // still yields 1 and counts as fitting.
      int32_t vMax = std::max(1, height - boxHeight);
      int32_t hMax = std::max(1, width - boxWidth);
      if (vMax > 1) {
        vMax += FHorzBar->height();
        FVertBar->LargeChange = boxHeight;
      }
      // Twice the vertical bar's width, as the reader always did.
      if (hMax > 1) hMax += 2 * FVertBar->width();
      FVertBar->Max = vMax;
      FHorzBar->Max = hMax;
      FHorzBar->setVisible(FHorzAllowed && hMax > 1);
      FVertBar->setVisible(FVertAllowed && vMax > 1);
      // A hidden bar goes back to 0, or the content would stay shifted with no bar to return it.
      // isHidden asks for the bar's own flag, so this also works before the pane is on screen.
      if (FHorzBar->isHidden()) FHorzBar->SetPosition(0);
      if (FVertBar->isHidden()) FVertBar->SetPosition(0);
      FHorzBar->update();
      FVertBar->update();
      if (FCorner) FCorner->setVisible(!FHorzBar->isHidden() || !FVertBar->isHidden());
    } else if (FStdVertBar && FStdHorzBar) {
      const int clientWidth = this->width();
      const int clientHeight = this->height();
      FStdHorzBar->setVisible(FHorzAllowed && width - clientWidth >= FStdHorzBar->Min() && width > 1);
      FStdVertBar->setVisible(FVertAllowed && clientHeight > 0 && height - clientHeight > FStdVertBar->Min() &&
                              height > 1);
      if (FStdHorzBar->isHidden()) FStdHorzBar->SetPosition(0);
      if (FStdVertBar->isHidden()) FStdVertBar->SetPosition(0);
      if (boxHeight > 0) {
        FStdVertBar->SetPageSize(boxHeight);
        FStdVertBar->LargeChange = boxHeight;
      }
      if (boxWidth > 0) {
        FStdHorzBar->SetPageSize(boxWidth);
        FStdHorzBar->LargeChange = boxWidth;
      }
      // A standard bar's Max is the whole content size with the box as its page, so content of
      // 1000 gives 1000 here. ScrollBarChange makes up for this by stopping the position earlier.
      if (height - boxHeight >= FStdVertBar->Min() && !FStdVertBar->isHidden()) FStdVertBar->SetMax(height);
      FStdVertBar->SetMax(std::max(1, FStdVertBar->Max()));
      if (width - boxWidth >= FStdHorzBar->Min() && !FStdHorzBar->isHidden()) FStdHorzBar->SetMax(width);
      FStdHorzBar->SetMax(std::max(1, FStdHorzBar->Max()));
      if (FStdVertBar->Max() > 1) {
        FStdVertBar->SetPageSize(boxHeight);
        FStdVertBar->LargeChange = boxHeight;
      }
      if (FStdHorzBar->Max() > 1) {
        // The vertical bar's width is added so that the content's right end can be scrolled clear
        // of it.
        FStdHorzBar->SetMax(FStdHorzBar->Max() + FStdVertBar->width());
        FStdHorzBar->SetPageSize(boxWidth);
        FStdHorzBar->LargeChange = boxWidth;
      }
      FStdHorzBar->update();
      FStdVertBar->update();
      if (FCorner) FCorner->setVisible(!FStdHorzBar->isHidden() || !FStdVertBar->isHidden());
    }
    // Must follow the visibility changes above, because LayoutBars reads those flags to size the
    // bars and the box.
    LayoutBars(dynamic_cast<IRegisterPane*>(parentWidget()) != nullptr);
  } catch (...) {}
  if (FEmbeddedMode) {
    try {
      RecordEmbedded();
    } catch (...) {}
  }
  // Read again here, as the bars may have been put back to 0 above.
  FVertPosition = GetVertPosition();
  FInExtentChange = false;
}

void TQLScrollPane::ScrollBarChange(QObject* bar) {
  if (!FBox || !bar) return;
  if (bar == FHorzBar) {
    const int position = FHorzBar->Position();
    // Moving from 100 to 130 shifts the children by -30. Embedded mode needs this sideways shift
    // even with FScrollChildren off, since MoveEmbedded sets only the vertical place.
    if (FScrollChildren || FEmbeddedMode) FBox->ScrollBy(FHorzOffset - position, 0);
    FHorzOffset = position;
    FBox->update();
  } else if (bar == FVertBar) {
    const int position = FVertBar->Position();
    if (FScrollChildren) FBox->ScrollBy(0, FVertOffset - position);
    FVertOffset = position;
    FBox->update();
  } else if (bar == FStdHorzBar) {
    const int position = FStdHorzBar->Position();
    // Max is the full content width here, so the last useful position is Max less the visible
    // length, read from the bar itself: 1000 with a bar 382 wide stops at 618. Nothing is scrolled
    // for the excess position.
    if (position > FStdHorzBar->Max() - FStdHorzBar->width()) {
      FStdHorzBar->SetPosition(FStdHorzBar->Max() - FStdHorzBar->width());
      return;
    }
    if (FScrollChildren || FEmbeddedMode) FBox->ScrollBy(FHorzOffset - position, 0);
    FHorzOffset = position;
    FBox->update();
  } else if (bar == FStdVertBar) {
    const int position = FStdVertBar->Position();
    if (position > FStdVertBar->Max() - FStdVertBar->height()) {
      FStdVertBar->SetPosition(FStdVertBar->Max() - FStdVertBar->height());
      return;
    }
    if (FScrollChildren) FBox->ScrollBy(0, FVertOffset - position);
    FVertOffset = position;
    // At the very top a paint box that is the first child widget is set to y 0 outright, whatever
    // the single shifts added up to. Later children are not looked at.
    if (position == 0) {
      const QObjectList& children = FBox->children();
      for (QObject* object : children) {
        auto* first = qobject_cast<QWidget*>(object);
        if (!first) continue;
        if (auto* paintBox = dynamic_cast<TPaintBox*>(first); paintBox && paintBox->y() != 0)
          paintBox->move(paintBox->x(), 0);
        break;
      }
      FBox->VertScrollPosition = 0;
    }
    FBox->update();
  } else {
    return;
  }
  // Must be set before MoveEmbedded, which places the controls from it.
  FVertPosition = GetVertPosition();
  MoveEmbedded();
}

int32_t TQLScrollPane::GetVertPosition() const { return BarPosition(FVertBar, FStdVertBar); }

void TQLScrollPane::ScrollHome() {
  if (FVertBar)
    FVertBar->SetPosition(0);
  else if (FStdVertBar)
    FStdVertBar->SetPosition(0);
  if (FHorzBar)
    FHorzBar->SetPosition(0);
  else if (FStdHorzBar)
    FStdHorzBar->SetPosition(0);
}

void TQLScrollPane::SetFocus() {
  try {
    // isVisible is true only when the widget is really on screen, so a pane not yet shown takes no
    // focus. The box is asked last and ends up with the focus when both accept it.
    auto takes = [](QWidget* widget) {
      return widget->focusPolicy() != Qt::NoFocus && widget->isVisible() && widget->isEnabled();
    };
    if (takes(this)) setFocus();
    if (FBox && takes(FBox)) FBox->setFocus();
  } catch (...) {}
}

QWidget* TQLScrollPane::ChildControlAt(QWidget* container, QPoint point) {
  if (!container) return nullptr;
  for (QObject* object : container->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    if (!child || child->isWindow() || dynamic_cast<TPaintBox*>(child)) continue;
    const QRect g = child->geometry();
    // With the edges included, a child at x 10 and 20 wide holds 10 through 30, so a point on a
    // shared border goes to the earlier child.
    if (g.x() <= point.x() && point.x() <= g.x() + g.width() && g.y() <= point.y() && point.y() <= g.y() + g.height())
      return child;
  }
  return nullptr;
}

// Rebuilds the list from the box's present children. The mark strip is remembered apart and paint
// boxes are left out, so MoveEmbedded does not hide or move them.
void TQLScrollPane::RecordEmbedded() {
  FEmbedded.clear();
  if (!FBox) return;
  for (QObject* object : FBox->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    if (!child || child->isWindow()) continue;
    if (auto* strip = dynamic_cast<IScrollPaneMarkStrip*>(child)) {
      FMarkStrip = strip;
      continue;
    }
    if (dynamic_cast<TPaintBox*>(child)) continue;
    TPaneEmbeddedControl record;
    record.Control = child;
    const QRect g = child->geometry();
    record.Left = g.x();
    record.Right = g.x() + g.width();
    // A table panel names its laid-out top itself, so its record does not depend on where it
    // stands now. Other controls are recorded at their present y, which is the content coordinate
    // only while they are unscrolled.
    if (auto* table = dynamic_cast<IScrollPaneTablePanel*>(child)) {
      record.Top = table->LaidOutTop();
    } else {
      record.Top = g.y();
    }
    record.Bottom = record.Top + g.height();
    FEmbedded.push_back(record);
  }
}

void TQLScrollPane::MoveEmbedded() {
  if (!FBox) return;
  const int v = FVertPosition;
  const int boxWidth = FBox->width();
  const int boxHeight = FBox->height();
  for (const TPaneEmbeddedControl& record : FEmbedded) {
    QWidget* control = record.Control.data();
    // The control may have been destroyed since it was recorded; its guarded pointer is then null.
    if (!control) continue;
    // Top 700 and Bottom 750 at position 600 in a box 400 high lie inside, and the control goes to
    // y 100. At position 750 its bottom edge only touches the view, so it is hidden.
    const bool inside = record.Left < boxWidth && record.Right > 0 && record.Top < v + boxHeight && record.Bottom > v;
    control->setVisible(inside);
    control->move(control->x(), record.Top - v);
    if (inside) control->repaint();
  }
  if (FMarkStrip) {
    FMarkStrip->SetScrollOffset(v);
    if (auto* widget = dynamic_cast<QWidget*>(FMarkStrip)) widget->update();
  }
}

void TQLScrollPane::wheelEvent(QWheelEvent* event) {
  // Fine-grained wheels (touch pads) send small deltas: they count once a notch is full.
  FWheelRest += event->angleDelta().y();
  const QPoint at = event->position().toPoint();
  GuardedHandler(ControlName(this), [&] {
    // Four deltas of 30 make one notch; a single -300 makes two and leaves -60 for later. The rest
    // is reduced before the call, so a notch whose handling fails is not counted again.
    while (FWheelRest >= 120 || FWheelRest <= -120) {
      const int notch = FWheelRest > 0 ? 120 : -120;
      FWheelRest -= notch;
      ScrollPaneMouseWheel(this, event->modifiers(), notch, at);
    }
  });
  // Accepted even when no notch is full yet, so that the parent does not scroll on the same
  // movement.
  event->accept();
}

bool ScrollPaneMouseWheel(TQLScrollPane* pane, Qt::KeyboardModifiers shift, int wheelDelta, QPoint mousePos) {
  if (!pane) return true;
  try {
    if (pane->FBox) {
      // What lies under the mouse, in the box's own coordinates.
      const QPoint point = pane->FBox->mapFrom(pane, mousePos);
      if (auto* table = dynamic_cast<IScrollPaneTablePanel*>(TQLScrollPane::ChildControlAt(pane->FBox, point))) {
        if (table->WheelScroll(shift, wheelDelta, mousePos)) return true;
      }
    }
    // A positive delta is the wheel turned up, which moves towards the start, hence the negative
    // steps.
    const int steps = wheelDelta > 0 ? -3 : (wheelDelta < 0 ? 3 : 0);
    if (pane->FBox) {
      if (pane->FVertBar) {
        TDrwScrllBar* bar = pane->FVertBar;
        // The target is cut at the end of the range: from 395 with a SmallChange of 10 and a Max
        // of 400, three steps down give 425 and end at 400.
        bar->SetPosition(std::min(bar->Position() + steps * bar->SmallChange, bar->Max));
      } else if (pane->FStdVertBar) {
        TScrollBar* bar = pane->FStdVertBar;
        bar->SetPosition(std::min(bar->Position() + steps * bar->SmallChange, bar->Max()));
      }
    }
  } catch (...) {}
  return true;
}
