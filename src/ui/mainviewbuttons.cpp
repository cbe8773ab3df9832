// The main view's paging bar.

#include "ui/mainviewbuttons.h"

#include "core/language.h"
#include "platform/qlbitmap.h"
#include "platform/text_qt.h"
#include "platform/widgettext_qt.h"

TQLMainviewButtons::TQLMainviewButtons(QWidget* owner, const TQLLanguage* language) : TPanel(owner) {
  SetBorderWidth(1);
  SetBevelOuter(TBevelCut::bvNone);
  SetBevelInner(TBevelCut::bvNone);
  // Starts 1 pixel high, so that SetGlyph can raise the bar to its tallest picture.
  resize(width(), 1);
  FLast = MakeButton(language, "Mainview_Last", "Letzter Treffer");
  // The literal is split because a "c" right after \xE4 would be read as another hex digit of the
  // escape.
  FNext = MakeButton(language, "Mainview_Next", "N\xE4" "chster Treffer");
  FPrev = MakeButton(language, "Mainview_Prev", "Vorheriger Treffer");
  FFirst = MakeButton(language, "Mainview_First", "1. Treffer");
}

// The bar is the button's parent and so deletes it. All four buttons share ButtonClick, which
// tells them apart by sender.
TQLButton* TQLMainviewButtons::MakeButton(const TQLLanguage* language, const char* key, const char* text) {
  auto* button = new TQLButton(this);
  button->OnClickAction = [this](QObject* sender) { ButtonClick(sender); };
  const std::string hint = GetText(language, key, text);
  if (!hint.empty()) button->setToolTip(plat::PlainToolTip(plat::ToQString(hint)));
  button->show();
  return button;
}

// The picture must come before the count, because the count sizes the button from the strip. It is
// set to 5 each time, so a different SetImageCount has to follow the glyphs.
void TQLMainviewButtons::SetGlyph(TQLButton* button, const TQLBitmap* bitmap) {
  button->SetImage(bitmap);
  button->SetImageCount(5);
  // The bar only grows here; a lower picture does not shrink it.
  if (bitmap && height() < bitmap->Height()) resize(width(), bitmap->Height());
  ArrangeButtons();
}

void TQLMainviewButtons::SetFirstGlyph(const TQLBitmap* bitmap) { SetGlyph(FFirst, bitmap); }
void TQLMainviewButtons::SetPrevGlyph(const TQLBitmap* bitmap) { SetGlyph(FPrev, bitmap); }
void TQLMainviewButtons::SetNextGlyph(const TQLBitmap* bitmap) { SetGlyph(FNext, bitmap); }
void TQLMainviewButtons::SetLastGlyph(const TQLBitmap* bitmap) { SetGlyph(FLast, bitmap); }

void TQLMainviewButtons::SetImageCount(int count) {
  for (TQLButton* button : {FFirst, FPrev, FNext, FLast}) button->SetImageCount(count);
  ArrangeButtons();
}

// Packs the buttons from the left without gaps: four of 20 pixels stand at 0, 20, 40 and 60, and
// the bar becomes 80 wide.
void TQLMainviewButtons::ArrangeButtons() {
  int left = 0;
  for (TQLButton* button : {FFirst, FPrev, FNext, FLast}) {
    button->move(left, button->y());
    left += button->width();
  }
  resize(left, height());
}

void TQLMainviewButtons::SetPosition(int32_t value) {
  FPosition = value;
  UpdateButtons();
}

void TQLMainviewButtons::SetCount(int32_t value) {
  FCount = value;
  UpdateButtons();
}

// Positions count from 0. With 5 hits, position 0 enables next and last, 4 enables first and
// previous, 2 enables all four and -1 the two ends.
void TQLMainviewButtons::UpdateButtons() {
  bool first, prev, next, last;
  // Tested first, so a single hit at position 0 does not enable next and last.
  if (FCount <= 1) {
    first = prev = next = last = false;
  } else if (FPosition == 0) {
    first = prev = false;
    next = last = true;
  } else if (FPosition >= FCount - 1) {
    first = prev = true;
    next = last = false;
  } else if (FPosition > 0) {
    first = prev = next = last = true;
  } else {
    // A hit list shown before any of its entries: the ends only.
    first = last = true;
    prev = next = false;
  }
  FFirst->SetButtonEnabled(first);
  FPrev->SetButtonEnabled(prev);
  FNext->SetButtonEnabled(next);
  FLast->SetButtonEnabled(last);
}

// Events go out with the bar as sender. FPosition is not changed here; the buttons follow once
// SetPosition or SetCount is called.
void TQLMainviewButtons::ButtonClick(QObject* sender) {
  if (sender == FFirst) Fire(OnFirst, this);
  if (sender == FPrev) Fire(OnPrev, this);
  if (sender == FNext) Fire(OnNext, this);
  if (sender == FLast) Fire(OnLast, this);
}
