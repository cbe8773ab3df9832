#pragma once
// The paging bar of the generated main view: first, previous, next and last hit of a
// browser's result list, enabled by where the reader stands among them.

#include <cstdint>
#include <string>

#include "ui/controlbase.h"
#include "ui/imagebutton.h"
#include "ui/stdcontrols.h"

class TQLBitmap;
class TQLLanguage;

class TQLMainviewButtons : public TPanel {
 public:
  // language may be null: the hints are then the German defaults.
  TQLMainviewButtons(QWidget* owner, const TQLLanguage* language);

  void SetFirstGlyph(const TQLBitmap* bitmap);
  void SetPrevGlyph(const TQLBitmap* bitmap);
  void SetNextGlyph(const TQLBitmap* bitmap);
  void SetLastGlyph(const TQLBitmap* bitmap);
  void SetImageCount(int count);
  void ArrangeButtons();
  void SetPosition(int32_t value);
  void SetCount(int32_t value);
  int32_t Position() const { return FPosition; }
  int32_t Count() const { return FCount; }
  void UpdateButtons();
  void ButtonClick(QObject* sender);

  // The browser whose main view the bar pages (TARGET).
  std::string FTarget;
  TQLButton* FFirst = nullptr;
  TQLButton* FPrev = nullptr;
  TQLButton* FNext = nullptr;
  TQLButton* FLast = nullptr;
  TNotifyEvent OnFirst, OnPrev, OnNext, OnLast;

 private:
  TQLButton* MakeButton(const TQLLanguage* language, const char* key, const char* text);
  void SetGlyph(TQLButton* button, const TQLBitmap* bitmap);

  int32_t FPosition = 0;
  int32_t FCount = 0;
};
