/*
 * Builds rows of image buttons, gives them their picture strips and lays them out side by side. A
 * click travels from a button's OnGroupClick to the virtual ButtonClick, where the four-button bar
 * compares the pointer with its fields and fires the matching event. In that bar a new strip or
 * frame count ends in ArrangeButtons, because positions and bar width follow from the current
 * button widths.
 */
#include "panes/pagingbuttons.h"

#include "core/language.h"
#include "platform/qlbitmap.h"
#include "platform/text_qt.h"
#include "platform/widgettext_qt.h"

TPagingButtons::TPagingButtons(QWidget* owner, const TQLLanguage* language) : TPanel(owner), FLanguage(language) {
  SetBorderWidth(1);
  SetBevelOuter(TBevelCut::bvNone);
  SetBevelInner(TBevelCut::bvNone);
}

TQLButton* TPagingButtons::MakeButton(const char* key, const char* text) {
  auto* button = new TQLButton(this);
  button->OnGroupClick = [this, button](QObject*) { ButtonClick(button); };
  if (FLanguage) {
    const std::string hint = GetText(FLanguage, key, text);
    if (!hint.empty()) button->setToolTip(plat::PlainToolTip(plat::ToQString(hint)));
  }
  button->show();
  return button;
}

void TPagingButtons::StoreStrip(TQLButton* button, const TQLBitmap* strip, int height) {
  button->SetImage(strip);
  button->SetImageCount(5);
  // The bar grows but never shrinks here, so the tallest strip decides.
  if (strip && this->height() < height) resize(width(), height);
}

void TPagingButtons::PlaceButtons(std::initializer_list<TQLButton*> buttons) {
  int left = 0;
  for (TQLButton* button : buttons) {
    if (!button) continue;
    // Four buttons 20 wide land at 0, 20, 40 and 60, and the bar becomes 82 wide.
    button->move(left, button->y());
    left += button->width();
  }
  resize(left + 2, height());
}

TFourButtonBar::TFourButtonBar(QWidget* owner, const TQLLanguage* language, const std::array<TButtonText, 4>& hints,
                               bool thirdWide)
    : TPagingButtons(owner, language), thirdWide_(thirdWide) {
  // Starts at height 1 so that the strips set the height, as StoreStrip can only raise it.
  resize(width(), 1);
  Last = MakeButton(hints[0].key, hints[0].text);
  Next = MakeButton(hints[1].key, hints[1].text);
  Prev = MakeButton(hints[2].key, hints[2].text);
  First = MakeButton(hints[3].key, hints[3].text);
}

void TFourButtonBar::SetGlyph(TQLButton* button, const TQLBitmap* strip, bool first) {
  if (!button) return;
  // With a border of 1, a first strip 20 high asks for 22, the others for 20. StoreStrip also sets
  // five frames again, so another count must be set after the glyphs.
  StoreStrip(button, strip, strip ? strip->Height() + (first ? 2 * BorderWidth() : 0) : 0);
  // Must precede ArrangeButtons, which reads the width: a strip 60 wide gives a button of 20.
  if (strip && thirdWide_) button->resize(strip->Width() / 3, button->height());
  ArrangeButtons();
}

void TFourButtonBar::SetFirstGlyph(const TQLBitmap* strip) { SetGlyph(First, strip, true); }
void TFourButtonBar::SetPrevGlyph(const TQLBitmap* strip) { SetGlyph(Prev, strip, false); }
void TFourButtonBar::SetNextGlyph(const TQLBitmap* strip) { SetGlyph(Next, strip, false); }
void TFourButtonBar::SetLastGlyph(const TQLBitmap* strip) { SetGlyph(Last, strip, false); }

void TFourButtonBar::SetImageCount(int count) {
  for (TQLButton* button : {First, Prev, Next, Last})
    if (button && button->ImageCount() != count) button->SetImageCount(count);
  ArrangeButtons();
}

void TFourButtonBar::ArrangeButtons() { PlaceButtons({First, Prev, Next, Last}); }

void TFourButtonBar::ButtonClick(TQLButton* button) {
  if (!button) return;
  // The sender is the bar, not the button, so a handler can tell which bar was used.
  if (button == First) Fire(OnFirst, this);
  if (button == Prev) Fire(OnPrev, this);
  if (button == Next) Fire(OnNext, this);
  if (button == Last) Fire(OnLast, this);
}
