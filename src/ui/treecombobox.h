#pragma once
// The extended combo box: a one-line edit with a drop-down button whose list is a list-mode
// tree view in a borderless popup. The rows' texts come from the owner's hooks, so an
// owner can show a virtual list and turn a chosen row into an edit text of its own.

#include <QLineEdit>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/canvas.h"
#include "platform/paintercanvas_qt.h"
#include "platform/stringlist.h"
#include "ui/controlbase.h"
#include "ui/treeview.h"

class TCustomComboBoxX;

enum TComboBoxStyle : uint8_t {
  csDropDown = 0,
  csSimple = 1,
  csDropDownList = 2,
  csOwnerDrawFixed = 3,
  csOwnerDrawVariable = 4
};

class TCBXInplaceEdit;

using TCBXItemEvent = std::function<void(QObject* sender, bool& enabled)>;
using TCBXEditEvent = std::function<void(QObject* sender, std::string& text, TObjectBase*& textObject,
                                         TCBXInplaceEdit*& inplaceEditor, bool& enabled)>;
using TCBXItemObjectEvent =
    std::function<void(QObject* sender, std::string& text, TObjectBase*& textObject, bool& enabled)>;
using TCBXApplyEvent = std::function<void(QObject* sender, std::string& text)>;
using TCBXCountEvent = std::function<int32_t(QObject* sender)>;
// Key down and key up take a virtual key; zeroing it keeps the key from the edit.
using TCBXKeyEvent = std::function<void(QObject* sender, uint16_t& key, Qt::KeyboardModifiers shift)>;
// A typed character (Windows-1252; 8 backspace, 13 Return, 27 Escape); zero consumes it.
using TCBXKeyPressEvent = std::function<void(QObject* sender, char& key)>;
using TCBXDrawItemEvent = std::function<void(QObject* sender, int32_t index, const TRect& rect, uint32_t state)>;
using TCBXMeasureItemEvent = std::function<void(QObject* sender, int32_t index, int32_t& height)>;

// A borderless item editor over the list; nothing in the program shows it yet.
class TCBXInplaceEdit : public QLineEdit {
 public:
  explicit TCBXInplaceEdit(TCustomComboBoxX* owner);

  virtual void AdjustTextRect();
  virtual void EndEdit(bool cancel);
  virtual bool CanAccept() { return true; }
  virtual bool CanCancel();
  virtual void Attach(TCustomComboBoxX* owner);
  virtual void Detach();

  TCustomComboBoxX* FOwner = nullptr;
  std::function<void(QObject* sender, bool cancel)> FOnEndEdit;
  TRect FTextRect;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
};

class TCustomComboBoxX : public QWidget {
 public:
  // The host's options and measuring canvas serve the list too.
  explicit TCustomComboBoxX(QWidget* owner, TTreeViewHost host = {});
  ~TCustomComboBoxX() override;

  // --- Operations descendants replace ----------------------------------------------------
  virtual void PaintBorder() {}
  virtual void PaintButton() {}
  virtual void PaintFace();
  virtual void PaintDropDownFrame(TCanvas& canvas);
  virtual void DropDown();
  virtual void CloseUp();

  // --- Interface ---------------------------------------------------------------------------
  bool DroppedDown() const;
  TStringList& Items() { return FListView->Items(); }
  void SetItems(const TStringList& items);
  int32_t GetItemIndex() const { return FListView->FItemIndex; }
  void SetItemIndex(int32_t index);
  std::string GetText() const;
  void SetText(const std::string& text);
  TComboBoxStyle Style() const { return FStyle; }
  void SetStyle(TComboBoxStyle value);
  virtual TColor Color() const { return FColor; }
  virtual void SetColor(TColor color);
  // The colour the control paints with now (a flat box greys itself out when disabled).
  TColor RealColor() const { return FColor; }
  // The colour of the text, in the edit, on the face and in the list.
  TColor FontColor() const { return FFontColor; }
  void SetFontColor(TColor color);
  TCanvas& PrepareCanvas();
  void SyncListToText();
  void ApplyListSelection();
  // The least height the control takes in its font.
  int32_t EditHeight() const;
  // The hints of the strip's buttons as comma text: the strip has none, so it reads empty
  // and setting it changes nothing.
  std::string ButtonHint() const { return {}; }
  void SetButtonHint(const std::string& /*hints*/) {}

  // Window geometry of the parts (the edit is the client rectangle).
  QRect ButtonRect() const { return FButtonRect; }
  QRect ClientRect() const;
  QLineEdit* Edit() const { return FEdit; }
  TQLTreeView* ListView() const { return FListView; }
  QWidget* DropDownForm() const { return FDropDownForm; }
  QWidget* StripPanel() const { return FStripPanel; }
  TCBXInplaceEdit* InplaceEdit() const { return FInplaceEdit; }

  // --- Fields ------------------------------------------------------------------------------
  TNotifyEvent FOnTextChange, FOnSelected;
  TNotifyEvent OnBackspace;
  bool FButtonPressed = false;
  bool FMouseInButton = false;
  TComboBoxStyle FStyle = csDropDown;
  TComboBoxStyle FEStyle = csDropDown;
  bool FCloseOnDeactivate = true;
  int32_t FDropDownCount = 7;
  int32_t FPopupListWidth = 0;
  int32_t FShownRowCount = -1;
  bool FPinDown = false;
  bool FItemDrag = true;
  bool FAutoScroll = true;
  TNotifyEvent FOnDropDown, FOnDropUp;
  TCBXEditEvent FOnEditItem;
  TCBXItemObjectEvent FOnNewItem, FOnModifiedItem;
  TCBXItemEvent FOnDeleteItem, FOnMoveUpItem, FOnMoveDownItem;
  TNotifyEvent FOnEnterKey;
  TCBXDrawItemEvent FOnDrawItem;
  TCBXMeasureItemEvent FOnMeasureItem;
  TCBXCountEvent OnGetItemCount;
  TTreeTextEvent OnGetItemText;  // (list view, row, text object, text)
  TTreeFindEvent OnFindItem;
  TCBXApplyEvent OnApplyItem;
  bool FClosing = false;
  bool FCtrl = false;
  int32_t FFrameWidth = 1;

  // The edit's own events; the constructor puts the typing aids in them.
  TCBXKeyPressEvent OnKeyPress;
  TCBXKeyEvent OnKeyDown, OnKeyUp;
  TNotifyEvent OnChange;

  // --- The typing aids (what the constructor puts in the edit's events) ---------------------
  void EditKeyPress(char& key);
  void EditKeyDown(uint16_t& key, Qt::KeyboardModifiers shift);
  void EditKeyUp(uint16_t& key, Qt::KeyboardModifiers shift);
  void EditChange();
  // Keys reaching the open list.
  void ListKeyPress(char& key);
  void ListKeyUp(uint16_t key);
  // A row chosen with the mouse.
  void ListSelect();

 protected:
  // The client rectangle for a window of the given size (empty for csDropDownList).
  virtual QRect CalcClientRect(int width, int height) const;
  // What the frame painting runs: the non-client part, then the client part.
  virtual void NcPaint();
  virtual void ClientPaint();
  // False outside painting: the paint operations then ask for a repaint instead.
  bool Painting();
  TPainterCanvas& Canvas() { return FCanvas; }
  void SetRealColor(TColor color);
  virtual void FocusChanged(bool in);
  void RecalcFrame();

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TCBXDropDownForm;
  void SizeDropDown();
  void ButtonMouse(QPoint windowPos, bool release);
  // Runs the key down and key press events for a key reaching the edit; true when consumed.
  bool EditKeyEvent(QKeyEvent* event);
  void KeyUpEvent(QKeyEvent* event);
  void DeliverChar(char key);
  void ApplyColors();
  void DropDownHidden();
  bool SelectOnDelete() const;
  std::string RowText(int32_t row);

  TTreeViewHost FHost;
  QRect FButtonRect;
  TPainterCanvas FCanvas;
  QLineEdit* FEdit = nullptr;
  TQLTreeView* FListView = nullptr;
  QWidget* FStripPanel = nullptr;
  QWidget* FDropDownForm = nullptr;
  TCBXInplaceEdit* FInplaceEdit = nullptr;
  TColor FColor = clWindow;
  TColor FFontColor = clWindowText;
  bool FHasFocus = false;
  bool FInCloseUp = false;
};

class TComboBoxX : public TCustomComboBoxX {
 public:
  using TCustomComboBoxX::TCustomComboBoxX;
};
