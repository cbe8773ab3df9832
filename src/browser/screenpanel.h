#pragma once
// The screen frame of a shown document: a panel with optional margin panels at the top,
// left and right, and a client panel that holds the rows and panes.

#include "ui/stdcontrols.h"

class TScreenPanel : public TPanel {
 public:
  explicit TScreenPanel(QWidget* owner);

  void SetMarginTop(int n);
  void SetMarginLeft(int n);
  void SetMarginRight(int n);
  void SetPanelColor(TColor color);

  int MarginTop = 0;
  int MarginLeft = 0;
  int MarginRight = 0;
  TPanel* TopMargin = nullptr;
  TPanel* LeftMargin = nullptr;
  TPanel* RightMargin = nullptr;
  TPanel* Client = nullptr;  // "TScreenPanelClient"

 private:
  void SetMargin(TPanel*& panel, int& stored, int n, TAlign align);
};
