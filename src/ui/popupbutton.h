#pragma once
// A button whose click opens a menu of choices ("caption|shortcut" lines, each with a
// value); the value of the chosen line is kept before the click command runs.

#include <QKeySequence>
#include <QPainter>
#include <QRect>
#include <QStyle>
#include <functional>
#include <string>
#include <vector>

#include "platform/stringlist.h"
#include "ui/imagebutton.h"

// The captions of a menu with a hot key for each that has none ("&" before a letter or
// digit no other caption uses, taken in the caption's order); "&&" stays a plain "&".
std::vector<QString> WithAutomaticHotKeys(const std::vector<QString>& captions);

class TQLBPopup : public TQLButton {
 public:
  explicit TQLBPopup(QWidget* owner);
  ~TQLBPopup() override;

  void ClearItems();
  // Appends a choice; its index in the list.
  int AddItem(const std::string& caption, const std::string& value);
  void ShowMenu();
  void ItemClick(QAction* item);
  // Draws one choice of the menu: the item filled with the button's colour and the caption
  // at its top left in the caption font and its colour, the same whether chosen or not.
  void DrawMenuItem(QPainter& canvas, QRect rect, const QString& caption) const;
  QMenu* Menu() const { return FMenu.get(); }

  TStringList FItems;
  TStringList FValues;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnItemClick;
  std::string FValue;
  // Turns a shortcut text of the layout into a key sequence; no shortcuts without it.
  std::function<QKeySequence(const std::string&)> ShortcutOf;

 private:
  void RebuildMenu();
  std::unique_ptr<QStyle> FMenuStyle;  // draws the items through DrawMenuItem
  std::unique_ptr<QMenu> FMenu;
};
