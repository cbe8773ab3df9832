// The screen frame and its margin panels.

#include "browser/screenpanel.h"

#include <typeinfo>

namespace {

void Bare(TPanel* panel) {
  panel->SetBevelOuter(TBevelCut::bvNone);
  panel->SetBevelInner(TBevelCut::bvNone);
  // A plain panel fills all of itself: what lies under it is not painted first, so a page's
  // nested panels are not each filled at the window's size.
  if (typeid(*panel) == typeid(TPanel)) panel->setAttribute(Qt::WA_OpaquePaintEvent);
}

}  // namespace

TScreenPanel::TScreenPanel(QWidget* owner) : TPanel(owner) {
  SetColor(clWhite);
  Client = new TPanel(this);
  Client->setObjectName("TScreenPanelClient");
  Client->SetColor(clWhite);
  Bare(Client);
  SetAlign(Client, TAlign::alClient);
  Client->show();
}

void TScreenPanel::SetMargin(TPanel*& panel, int& stored, int n, TAlign align) {
  stored = n;
  if (n <= 0) {
    delete panel;
    panel = nullptr;
    return;
  }
  if (!panel) {
    panel = new TPanel(this);
    Bare(panel);
    panel->SetColor(Color());
    if (align == TAlign::alTop)
      panel->resize(width(), 0);
    else
      panel->resize(0, height());
    SetAlign(panel, align);
    panel->show();
  }
  if (align == TAlign::alTop)
    panel->resize(panel->width(), n);
  else
    panel->resize(n, panel->height());
  AlignControls(this);
}

void TScreenPanel::SetMarginTop(int n) { SetMargin(TopMargin, MarginTop, n, TAlign::alTop); }
void TScreenPanel::SetMarginLeft(int n) { SetMargin(LeftMargin, MarginLeft, n, TAlign::alLeft); }
void TScreenPanel::SetMarginRight(int n) { SetMargin(RightMargin, MarginRight, n, TAlign::alRight); }

void TScreenPanel::SetPanelColor(TColor color) {
  SetColor(color);
  for (TPanel* panel : {TopMargin, LeftMargin, RightMargin, Client})
    if (panel) panel->SetColor(color);
}
