#pragma once
// A menu item drawn from a frame strip (normal, disabled, -, checked, selected) without
// its caption.

#include <QPainter>
#include <QWidgetAction>
#include <memory>

#include "platform/qlbitmap.h"
#include "ui/controlbase.h"

class TQLMenuItem : public QWidgetAction {
 public:
  explicit TQLMenuItem(QObject* owner);
  ~TQLMenuItem() override;

  void SetBitmap(const TQLBitmap* bitmap);
  void SetImageCount(int count);
  int ImageCount() const { return FImageCount; }
  bool HasBitmap() const { return FBitmap != nullptr; }
  void DrawItem(QPainter& canvas, QRect rect, bool selected) const;
  void MeasureItem(int& width, int& height) const;

  TNotifyEvent OnShow;
  // Checks and unchecks itself on every click (layout CHECKED "yes"); a radio item without
  // it shows its mark but changes it only when told.
  bool FAutoCheck = true;

 protected:
  QWidget* createWidget(QWidget* parent) override;

 private:
  std::unique_ptr<TQLBitmap> FBitmap;
  int32_t FImageCount = 0;
};
