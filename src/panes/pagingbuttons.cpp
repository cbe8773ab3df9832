#include "panes/pagingbuttons.h"

#include "core/language.h"
#include "platform/qlbitmap.h"
#include "platform/text_qt.h"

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
    if (!hint.empty()) button->setToolTip(plat::ToQString(hint));
  }
  button->show();
  return button;
}

void TPagingButtons::StoreStrip(TQLButton* button, const TQLBitmap* strip, int height) {
  button->SetImage(strip);
  button->SetImageCount(5);
  if (strip && this->height() < height) resize(width(), height);
}

void TPagingButtons::PlaceButtons(std::initializer_list<TQLButton*> buttons) {
  int left = 0;
  for (TQLButton* button : buttons) {
    if (!button) continue;
    button->move(left, button->y());
    left += button->width();
  }
  resize(left + 2, height());
}
