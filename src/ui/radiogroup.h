#pragma once
// The layout's radio group: a shortcut code and a value per item, a frame that can be
// switched off, and the group's own frame and caption painting.

#include <QRadioButton>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/stringlist.h"
#include "ui/controlbase.h"

class TQLRadioGroup : public QWidget {
 public:
  explicit TQLRadioGroup(QWidget* owner);

  void SetCaption(const std::string& caption);  // Windows-1252
  const std::string& Caption() const { return FCaption; }
  // Adds an item with its caption; its index.
  int AddItem(const std::string& caption);
  int Count() const { return FItems.Count(); }
  // The item's caption; empty outside the items.
  std::string Item(int index) const { return index >= 0 && index < FItems.Count() ? FItems[index] : std::string(); }
  void SetColumns(int columns);
  int ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int index);
  // Stores the code as the next item's shortcut; nothing once every item has one.
  void AddValue(uint16_t code);
  // Selects the first item carrying the code; nothing when none does.
  void SelectValue(uint16_t code);
  uint16_t ItemCode(int index) const;

  int32_t FNextCodeIndex = 0;
  TStringList FValues;
  bool FFrame = true;
  bool Ctl3D = true;
  TColor Color = clBtnFace;
  TNotifyEvent OnClick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ArrangeButtons();
  std::string FCaption;
  TStringList FItems;  // captions, each with its shortcut code as its object
  std::vector<QRadioButton*> FButtons;
  int FColumns = 1;
  int FItemIndex = -1;
};
