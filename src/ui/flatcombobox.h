#pragma once
// The flat combo box: the extended combo box painting its own flat frame and drop-down
// button, lit while the mouse is over it or it has the focus, greyed out when disabled.

#include "ui/treecombobox.h"

class TFlatComboBoxX : public TComboBoxX {
 public:
  explicit TFlatComboBoxX(QWidget* owner, TTreeViewHost host = {});

  TColor Color() const override { return FFlatColor; }
  void SetColor(TColor value) override;

  void PaintBorder() override;
  void PaintButton() override;
  void PaintFace() override;
  void PaintDropDownFrame(TCanvas& canvas) override;
  void DropDown() override;
  void CloseUp() override;

  // The parts of the frame, on any canvas covering the whole control.
  void PaintFlatBackground(TCanvas& canvas);
  void PaintFlatInnerFrame(TCanvas& canvas);
  void PaintFlatButton(TCanvas& canvas);
  void PaintFlatHotFrame(TCanvas& canvas);
  void PaintFlatFrame(TCanvas& canvas);

  bool FHot = false;
  bool FFocused = false;
  TColor FFlatColor = clWindow;

 protected:
  QRect CalcClientRect(int width, int height) const override;
  void NcPaint() override;
  void ClientPaint() override;
  void FocusChanged(bool in) override;
  void changeEvent(QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
};
