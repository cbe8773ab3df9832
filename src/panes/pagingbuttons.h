#pragma once
// The stepping bars of the panes: a borderless panel of image buttons side by side, each
// with its language hint and a picture strip of five frames.

#include <array>
#include <initializer_list>
#include <vector>

#include "ui/imagebutton.h"
#include "ui/panel.h"

class TQLLanguage;
class TQLBitmap;

class TPagingButtons : public TPanel {
 public:
  virtual void ButtonClick(TQLButton* button) = 0;

 protected:
  TPagingButtons(QWidget* owner, const TQLLanguage* language);

  // A shown button whose click reaches ButtonClick; its hint is the language text of key.
  TQLButton* MakeButton(const char* key, const char* text);
  // The strip with five frames; the bar grows to at least height.
  void StoreStrip(TQLButton* button, const TQLBitmap* strip, int height);
  // From the left edge, the bar two pixels wider than its buttons; missing ones are skipped.
  void PlaceButtons(std::initializer_list<TQLButton*> buttons);

  const TQLLanguage* FLanguage;
};

// The bar of four: first, previous, next and last.
class TFourButtonBar : public TPagingButtons {
 public:
  void SetFirstGlyph(const TQLBitmap* strip);
  void SetPrevGlyph(const TQLBitmap* strip);
  void SetNextGlyph(const TQLBitmap* strip);
  void SetLastGlyph(const TQLBitmap* strip);
  void SetImageCount(int count);
  void ArrangeButtons();
  void ButtonClick(TQLButton* button) override;

  TQLButton* First = nullptr;
  TQLButton* Prev = nullptr;
  TQLButton* Next = nullptr;
  TQLButton* Last = nullptr;
  TNotifyEvent OnFirst, OnPrev, OnNext, OnLast;

 protected:
  struct TButtonText {
    const char* key;
    const char* text;
  };
  // The hints of Last, Next, Prev and First, made in that order. thirdWide: a button is a
  // third of its strip wide.
  TFourButtonBar(QWidget* owner, const TQLLanguage* language, const std::array<TButtonText, 4>& hints, bool thirdWide);

 private:
  void SetGlyph(TQLButton* button, const TQLBitmap* strip, bool first);

  bool thirdWide_;
};

// Each bar's four steps run the pane's GoFirst, GoPrev, GoNext and GoLast; the middle two
// get the bar when the pane's take it.
template <class Pane, class Bar>
void BindStepBars(Pane* pane, const std::vector<Bar*>& bars) {
  for (Bar* bar : bars) {
    if (!bar) continue;
    bar->OnFirst = [pane](QObject*) { pane->GoFirst(); };
    bar->OnPrev = [pane](QObject* sender) {
      if constexpr (requires { pane->GoPrev(sender); })
        pane->GoPrev(sender);
      else
        pane->GoPrev();
    };
    bar->OnNext = [pane](QObject* sender) {
      if constexpr (requires { pane->GoNext(sender); })
        pane->GoNext(sender);
      else
        pane->GoNext();
    };
    bar->OnLast = [pane](QObject*) { pane->GoLast(); };
  }
}
