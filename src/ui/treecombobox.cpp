// The extended combo box: frame geometry, the drop-down popup with its list, the typing
// aids of the edit and of the open list, and the face of a drop-down-list box.

#include "ui/treecombobox.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

#include "core/logging.h"
#include "core/options.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "renderer/textattr.h"

namespace {

// The width of a vertical scroll bar; the frame arithmetic is laid out on it.
constexpr int ScrollBarWidth = 17;

constexpr uint16_t VkReturn = 13;
// The numbering is that of VirtualKeyOf, whose results the key-up handlers compare with these.
constexpr uint16_t VkUp = 38;
constexpr uint16_t VkDown = 40;
constexpr uint16_t VkDelete = 46;

// Runs the undo when the scope ends, also when an exception leaves it.
template <typename F>
struct ScopeExit {
  explicit ScopeExit(F f) : fn(std::move(f)) {}
  ~ScopeExit() {
    // A destructor is noexcept by default, so an exception leaving fn here would end the program.
    try {
      fn();
    } catch (...) {}
  }
  F fn;
};

// The character a key types (8 backspace, 13 Return, 27 Escape), 0 for none.
char TypedChar(const QKeyEvent* event) {
  // These keys are settled by key code before the text is looked at, because Tab or Delete can
  // carry a control character as text.
  switch (event->key()) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 0;
    default: break;
  }
  if (event->text().size() != 1) return 0;
  const std::string text = plat::FromQString(event->text());
  // One QChar can turn into several bytes, which a char cannot hold. The answer is then 0, and
  // EditKeyEvent leaves the key to the edit itself.
  if (text.size() != 1 || text[0] == 127) return 0;
  return text[0];
}

// The palette's Window colour is painted for a child widget only with autoFillBackground on, hence
// both settings.
void FillWith(QWidget* widget, TColor color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, ColorToQColor(color));
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

}  // namespace

// --- The drop-down form ------------------------------------------------------------------

// The borderless popup holding the list. It never takes the activation from the owner's
// window: it is a popup, closed when the user clicks elsewhere.
class TCBXDropDownForm : public QWidget {
 public:
  explicit TCBXDropDownForm(TCustomComboBoxX* owner)
      : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint), FOwner(owner) {
    FillWith(this, clBlue);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    TPainterCanvas canvas(&painter);
    GuardedHandler(ControlName(FOwner), [&] { FOwner->PaintDropDownFrame(canvas); });
  }
  void hideEvent(QHideEvent* event) override {
    // CloseUp's own hide() arrives here as well; DropDownHidden tells the two cases apart by
    // FInCloseUp.
    QWidget::hideEvent(event);
    GuardedHandler(ControlName(FOwner), [&] { FOwner->DropDownHidden(); });
  }
  // The owner's button keeps its pressed look while the press that opened the list is held.
  void mousePressEvent(QMouseEvent* event) override {
    // Qt sends an open popup the presses outside it too, and replays them to the widget below once
    // it has closed, unless WA_NoMouseReplay is set. A replayed press on the owner's button would
    // open the list again.
    const QPoint global = event->globalPosition().toPoint();
    if (!rect().contains(event->position().toPoint())) {
      // A press on the owner's own button only closes the list, as the button toggles it.
      setAttribute(Qt::WA_NoMouseReplay, FOwner->ButtonRect().contains(FOwner->mapFromGlobal(global)));
    }
    if (FOwner->FButtonPressed) {
      FOwner->FButtonPressed = false;
      FOwner->FMouseInButton = false;
      GuardedHandler(ControlName(FOwner), [&] { FOwner->PaintButton(); });
    }
    // The base class closes a popup on a press outside its rectangle, which leads through
    // hideEvent to the owner. The replay flag and the button state therefore have to be settled
    // before this call.
    QWidget::mousePressEvent(event);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    // While the popup is open it gets the mouse, even for a press that began on the owner's
    // button. The position goes through global coordinates into the owner's own.
    if (FOwner->FButtonPressed) FOwner->ButtonMouse(FOwner->mapFromGlobal(event->globalPosition().toPoint()), false);
    QWidget::mouseMoveEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (FOwner->FButtonPressed) FOwner->ButtonMouse(FOwner->mapFromGlobal(event->globalPosition().toPoint()), true);
    QWidget::mouseReleaseEvent(event);
  }

 private:
  TCustomComboBoxX* FOwner;
};

// --- The in-place editor -----------------------------------------------------------------

TCBXInplaceEdit::TCBXInplaceEdit(TCustomComboBoxX* owner) : QLineEdit(nullptr) {
  setFrame(false);
  setFocusPolicy(Qt::ClickFocus);
  Attach(owner);
  hide();
}

void TCBXInplaceEdit::AdjustTextRect() {
  // Before there is a size, the last rectangle and margins stay.
  if (width() <= 0 || height() <= 0) return;
  FTextRect = TRect{3, 0, width(), height() + 1};
  setTextMargins(FTextRect.Left, 0, 0, 0);
}

// cancel is true for Escape and for a lost focus, false for Return. Without a handler nothing
// happens, and the editor stays as it is.
void TCBXInplaceEdit::EndEdit(bool cancel) {
  if (FOnEndEdit) FOnEndEdit(this, cancel);
}

// Without an owner this is false, so after Detach neither Escape nor a lost focus ends the edit.
bool TCBXInplaceEdit::CanCancel() { return FOwner && FOwner->FCloseOnDeactivate; }

void TCBXInplaceEdit::Attach(TCustomComboBoxX* owner) {
  FOwner = owner;
  // The list view becomes the parent and so owns the editor; a null owner leaves the parent
  // unchanged.
  if (owner) setParent(owner->ListView());
}

// The editor lives on as a child of the list until the popup is deleted. Clearing both members
// first keeps late focus events from reaching the combo box or the handler.
void TCBXInplaceEdit::Detach() {
  FOwner = nullptr;
  FOnEndEdit = nullptr;
}

void TCBXInplaceEdit::keyPressEvent(QKeyEvent* event) {
  const bool accept = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // A key that ends the edit stops here. Anything else, a Return that CanAccept refuses included,
  // goes on to QLineEdit.
  if ((accept && CanAccept()) || (event->key() == Qt::Key_Escape && CanCancel())) {
    GuardedHandler(ControlName(this), [&] { EndEdit(!accept); });
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TCBXInplaceEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  GuardedHandler(ControlName(this), [&] {
    if (CanCancel()) EndEdit(true);
  });
}

void TCBXInplaceEdit::showEvent(QShowEvent* event) {
  QLineEdit::showEvent(event);
  AdjustTextRect();
  selectAll();
  setFocus();
}

void TCBXInplaceEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  AdjustTextRect();
}

// --- The combo box -----------------------------------------------------------------------

TCustomComboBoxX::TCustomComboBoxX(QWidget* owner, TTreeViewHost host) : QWidget(owner), FHost(std::move(host)) {
  setFocusPolicy(Qt::StrongFocus);
  FEdit = new QLineEdit(this);
  FEdit->setFrame(false);
  FEdit->installEventFilter(this);
  setFocusProxy(FEdit);
  connect(FEdit, &QLineEdit::textChanged, this,
          [this] { GuardedHandler(ControlName(this), [&] { Fire(OnChange, this); }); });
  // The typing aids sit in the handler members themselves, so assigning another handler replaces
  // the aid instead of adding to it.
  OnKeyPress = [this](QObject*, char& key) { EditKeyPress(key); };
  OnKeyDown = [this](QObject*, uint16_t& key, Qt::KeyboardModifiers shift) { EditKeyDown(key, shift); };
  OnKeyUp = [this](QObject*, uint16_t& key, Qt::KeyboardModifiers shift) { EditKeyUp(key, shift); };
  OnChange = [this](QObject*) { EditChange(); };

  // The popup is the parent of the list and the strip, so deleting it in the destructor takes them
  // along.
  FDropDownForm = new TCBXDropDownForm(this);
  FDropDownForm->installEventFilter(this);

  FListView = new TQLTreeView(FDropDownForm, false, FHost);
  FListView->FListMode = true;
  FListView->FHorzAllowed = false;
  FListView->Items();
  // The list takes no keyboard focus. DropDown gives that to FStripPanel, whose keys reach the
  // combo box through eventFilter.
  FListView->setFocusPolicy(Qt::NoFocus);
  FListView->installEventFilter(this);
  FListView->FOnSelect = [this](QObject*, TQLTreeNode*) { ListSelect(); };
  // The combo's handlers are looked up at each call, so one assigned after construction works.
  // Without OnFindItem the answer is -1, no row, and without OnGetItemCount the stored items are
  // counted.
  FListView->FOnGetText = [this](QObject* sender, int32_t index, std::string& key, std::string& text) {
    if (OnGetItemText) OnGetItemText(sender, index, key, text);
  };
  FListView->FOnFindItem = [this](QObject* sender, const std::string& text) {
    return OnFindItem ? OnFindItem(sender, text) : -1;
  };
  FListView->FOnGetCount = [this](QObject*) { return OnGetItemCount ? OnGetItemCount(this) : Items().Count(); };
  FListView->SetBackColor(FColor);
  FListView->FTextColor = FFontColor;

  FStripPanel = new QWidget(FDropDownForm);
  FStripPanel->setFocusPolicy(Qt::StrongFocus);
  FStripPanel->installEventFilter(this);
  FillWith(FStripPanel, clRed);
  FStripPanel->setGeometry(0, 0, 0, 14);

  // Comes after the list is made, because Attach takes FListView as the editor's parent.
  FInplaceEdit = new TCBXInplaceEdit(this);

  ApplyColors();
  resize(145, 21);
  // Qt holds back the resize event of a widget that is not yet shown, so the first layout is done
  // by hand.
  RecalcFrame();
}

TCustomComboBoxX::~TCustomComboBoxX() {
  // The list must not call back into a half-destroyed control.
  FListView->FOnSelect = nullptr;
  FListView->FOnGetText = nullptr;
  FListView->FOnFindItem = nullptr;
  FListView->FOnGetCount = nullptr;
  FInplaceEdit->Detach();
  // Makes CloseUp and DropDownHidden return at once, should the popup hide while it is being torn
  // down.
  FInCloseUp = true;
  // Deleted here and not left to the QWidget destructor, since the popup and the event filter call
  // methods that need a complete combo box.
  delete FDropDownForm;
}

bool TCustomComboBoxX::DroppedDown() const { return FDropDownForm->isVisible(); }

void TCustomComboBoxX::SetItems(const TStringList& items) { Items().SetText(items.Text()); }

// A row's text comes from OnGetItemText alone; without that handler it is empty.
std::string TCustomComboBoxX::RowText(int32_t row) {
  std::string key, text;
  if (OnGetItemText) OnGetItemText(FListView, row, key, text);
  return text;
}

void TCustomComboBoxX::SetItemIndex(int32_t index) {
  if (index == GetItemIndex()) return;
  // While the list of an editable box is open, a new index is ignored.
  if (FStyle != csDropDownList && DroppedDown()) return;
  const int32_t count = FListView->GetItemCount();
  const bool outside = index < 0 || index >= count;
  // An index outside the list clears the text: the old row must not bring its text back.
  if (outside) FListView->SetItemIndex(-1);
  // The row is not selected directly: its text goes into the edit, and SyncListToText finds the
  // row by that text. Of two rows with the same text, the one OnFindItem answers with gets
  // selected.
  SetText(outside ? std::string() : RowText(index));
  SyncListToText();
  ApplyListSelection();
}

std::string TCustomComboBoxX::GetText() const { return plat::FromQString(FEdit->text()); }

void TCustomComboBoxX::SetText(const std::string& text) {
  // ApplyListSelection calls SetText in its turn; an equal text returns here and ends the round.
  if (text == GetText()) return;
  FEdit->setText(plat::ToQString(text));
  // A drop-down-list box shows the text of a row. If nothing matches the new text,
  // ApplyListSelection puts back that of the row still selected.
  if (FStyle == csDropDownList) {
    SyncListToText();
    ApplyListSelection();
  }
}

void TCustomComboBoxX::SetStyle(TComboBoxStyle value) {
  if (value == csSimple || value == FStyle) return;
  // The owner-drawn styles are kept as csDropDown, so FStyle does not hold them after this call.
  if (value == csOwnerDrawFixed || value == csOwnerDrawVariable) value = csDropDown;
  FStyle = value;
  if (value == csDropDownList) {
    SyncListToText();
    ApplyListSelection();
  }
  if (height() < EditHeight()) resize(width(), EditHeight());
  // Called even if the height did not change, because the style decides whether the edit is shown
  // and who takes the focus.
  RecalcFrame();
}

void TCustomComboBoxX::SetColor(TColor color) { SetRealColor(color); }

void TCustomComboBoxX::SetRealColor(TColor color) {
  // The frame is repainted before the colour takes effect in the client.
  update();
  FColor = color;
  ApplyColors();
}

void TCustomComboBoxX::SetFontColor(TColor color) {
  FFontColor = color;
  FListView->FTextColor = color;
  ApplyColors();
}

// Colours the edit only. The list gets its background at the next DropDown, its text colour
// already in SetFontColor.
void TCustomComboBoxX::ApplyColors() {
  QPalette palette = FEdit->palette();
  palette.setColor(QPalette::Base, ColorToQColor(FColor));
  palette.setColor(QPalette::Text, ColorToQColor(FFontColor));
  FEdit->setPalette(palette);
  update();
}

// FCanvas outlives a single paint, so its text mode, font and brush colour are set anew;
// PaintFace, for one, leaves transparent text switched on. Brush and pen styles are not reset
// here.
TCanvas& TCustomComboBoxX::PrepareCanvas() {
  FCanvas.SetTransparentText(false);
  FCanvas.SetFont(CanvasFontOf(font(), FFontColor));
  FCanvas.SetBrushColor(PlainColor(FColor));
  return FCanvas;
}

void TCustomComboBoxX::SyncListToText() {
  FListView->UpdateView();
  // The lookup ignores blanks around the text. Without a match or a handler the present selection
  // stays.
  const int32_t row = OnFindItem ? OnFindItem(FListView, plat::Trim(GetText())) : -1;
  if (row < 0) return;
  FListView->SetItemIndex(row);
  FListView->MakeItemVisible(row);
  FListView->UpdateView();
}

void TCustomComboBoxX::ApplyListSelection() {
  const int32_t row = GetItemIndex();
  // During CloseUp, text that belongs to no row stays: after typing "abc" and leaving the edit
  // with Escape, "abc" remains. At other times a missing row clears the edit.
  if (!(FClosing && row < 0)) {
    std::string text = row >= 0 ? RowText(row) : std::string();
    if (OnApplyItem) OnApplyItem(this, text);
    SetText(text);
  }
  PaintFace();
}

int32_t TCustomComboBoxX::EditHeight() const {
  const int screen = QFontMetrics(QGuiApplication::font()).height();
  const int own = QFontMetrics(font()).height();
  // The smaller of the two font heights sets the padding. With an own height of 16 and a screen
  // font of 20 this gives 4 + 16 + 4 = 24, and 25 if the font is below 10 points.
  int32_t height = 4 * 1 + own + std::min(screen, own) / 4;
  if (QFontInfo(font()).pointSizeF() < 10) ++height;
  return height;
}

// --- Geometry ----------------------------------------------------------------------------

QRect TCustomComboBoxX::CalcClientRect(int width, int height) const {
  // The empty rectangle makes RecalcFrame hide the edit. Otherwise, as QRect counts both corner
  // points as inside, a 145x21 box gives (3,3) to (125,18).
  if (FStyle == csDropDownList) return {};
  // Inside a 2-pixel frame, one more at the top left, the button's column off the right.
  return QRect(QPoint(3, 3), QPoint(width - 2 - ScrollBarWidth - 1, height - 2 - 1));
}

QRect TCustomComboBoxX::ClientRect() const {
  // Here the list style does have an area, the one PaintFace fills and clicks are tested against;
  // CalcClientRect answers empty for it.
  if (FStyle == csDropDownList) return QRect(QPoint(2, 2), QPoint(width() - 2 - ScrollBarWidth - 1, height() - 2 - 1));
  return CalcClientRect(width(), height());
}

void TCustomComboBoxX::RecalcFrame() {
  const int w = width();
  const int h = height();
  // A box 145 wide has its button from 126 to 142, 17 pixels starting right after the client's
  // last column at 125.
  FButtonRect = QRect(QPoint(w - ScrollBarWidth - 2, 2), QPoint(w - 2 - 1, h - 2 - 1));
  const QRect client = CalcClientRect(w, h);
  FEdit->setGeometry(client);
  FEdit->setVisible(FStyle != csDropDownList && !client.isEmpty());
  // A drop-down-list box has no visible edit, so it takes focus and keys itself; otherwise the
  // edit takes them for it.
  setFocusProxy(FStyle == csDropDownList ? nullptr : FEdit);
  update();
}

void TCustomComboBoxX::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int32_t least = EditHeight();
  // The inner resize raises another resizeEvent, now with enough height, and that one does the
  // layout.
  if (height() < least) {
    resize(width(), least);
    return;
  }
  RecalcFrame();
}

// --- Painting ----------------------------------------------------------------------------

bool TCustomComboBoxX::Painting() {
  // Without a painter, that is outside paintEvent, this asks for a repaint and tells the caller to
  // stop. PaintFace can thus be called from focus and selection changes.
  if (FCanvas.Painter()) return true;
  update();
  return false;
}

void TCustomComboBoxX::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  FCanvas.SetPainter(&painter);
  GuardedHandler(ControlName(this), [&] {
    painter.fillRect(rect(), ColorToQColor(FColor));
    NcPaint();
    ClientPaint();
  });
  // The painter ends with this function, and Painting() takes a set painter as the sign that
  // drawing is allowed.
  FCanvas.SetPainter(nullptr);
}

void TCustomComboBoxX::NcPaint() {
  PaintBorder();
  PaintButton();
}

void TCustomComboBoxX::ClientPaint() {
  if (FStyle == csDropDownList) PaintFace();
}

void TCustomComboBoxX::PaintFace() {
  if (FStyle != csDropDownList || !Painting()) return;
  const QRect face = ClientRect();
  // QRect's right and bottom are the last pixels inside, while TRect's lie one past them.
  TRect r{face.left(), face.top(), face.right() + 1, face.bottom() + 1};
  TCanvas& canvas = PrepareCanvas();
  TCanvasFont font = canvas.Font();
  // With the focus: a highlight field edged in the box colour, and a dotted white frame one pixel
  // further in.
  if (FHasFocus) {
    canvas.SetPenStyle(TPenStyle::Solid);
    canvas.SetBrushStyle(TBrushStyle::Solid);
    canvas.SetBrushColor(PlainColor(clHighlight));
    canvas.SetPenColor(PlainColor(FColor));
    canvas.Rectangle(r);
    r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    canvas.SetPenStyle(TPenStyle::Dot);
    canvas.SetPenColor(clWhite);
    canvas.SetBrushStyle(TBrushStyle::Clear);
    canvas.Rectangle(r);
    canvas.SetPenStyle(TPenStyle::Solid);
    font.Color = PlainColor(clHighlightText);
  } else {
    canvas.SetBrushStyle(TBrushStyle::Solid);
    canvas.SetBrushColor(PlainColor(FColor));
    font.Color = PlainColor(isEnabled() ? FFontColor : clGrayText);
    canvas.FillRect(r);
    // Shrunk as in the focused branch, so the text does not shift when the focus comes or goes.
    r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
  }
  canvas.SetFont(font);
  canvas.SetBrushStyle(TBrushStyle::Clear);
  canvas.SetTransparentText(true);
  DrawTextAttrClipped(canvas, r, r.Left + 3, 3, tPATTRsize{}, GetText());
  // PrepareCanvas does not reset the brush style, so the solid brush is put back here for the next
  // user of FCanvas.
  canvas.SetBrushStyle(TBrushStyle::Solid);
}

void TCustomComboBoxX::PaintDropDownFrame(TCanvas& canvas) {
  canvas.SetPenStyle(TPenStyle::Solid);
  canvas.SetBrushStyle(TBrushStyle::Clear);
  canvas.SetPenColor(PlainColor(FStripPanel->height() > 0 ? clBtnHighlight : clWindowFrame));
}

// --- Opening and closing -----------------------------------------------------------------

void TCustomComboBoxX::DropDown() {
  // Runs before the list is synchronised and sized, so rows the handler adds are counted.
  Fire(FOnDropDown, this);
  setFocus();
  // The caret goes to the end with nothing selected, so characters typed into the open list are
  // added to the text instead of replacing it.
  FEdit->deselect();
  FEdit->setCursorPosition(static_cast<int>(FEdit->text().size()));
  SyncListToText();
  // The list takes the control's font before it is sized, so its rows fit their text.
  const TCanvasFont listFont = CanvasFontOf(font(), FFontColor);
  FListView->SetTreeFont(&listFont);
  SizeDropDown();
  FillWith(FDropDownForm, FColor);
  FListView->SetBackColor(FColor);
  FListView->FTextColor = FFontColor;
  FListView->show();
  FDropDownForm->show();
  // From now on keys arrive at the strip, and eventFilter turns them into ListKeyPress and
  // ListKeyUp.
  FStripPanel->setFocus();
}

void TCustomComboBoxX::SizeDropDown() {
  FListView->UpdateView();
  const int32_t count = OnGetItemCount ? OnGetItemCount(this) : Items().Count();
  // At most FDropDownCount rows, and a setting below 1 counts as 1: 50 items with a setting of 8
  // show 8, an empty list shows 0.
  const int32_t rows = std::min(count, std::max(FDropDownCount, 1));
  // An unchanged row count keeps size and place. CloseUp sets the count to -1, so each opening
  // after it works them out afresh.
  if (rows == FShownRowCount) return;
  FShownRowCount = rows;
  const int32_t formWidth = FPopupListWidth != 0 ? FPopupListWidth : width();
  const int32_t listHeight = rows * FListView->FRowHeight;
  FListView->setGeometry(FFrameWidth, FFrameWidth, formWidth - 2 * FFrameWidth, listHeight);
  FStripPanel->setGeometry(0, FFrameWidth + listHeight, 0, 0);
  const int32_t formHeight = listHeight + FFrameWidth;
  const QPoint corner = mapToGlobal(QPoint(0, height()));
  const QScreen* on = screen() ? screen() : QGuiApplication::primaryScreen();
  // Without a screen a huge area stands in, which normally leaves the popup at its usual place
  // below the box.
  const QRect area = on ? on->availableGeometry() : QRect(0, 0, 1 << 20, 1 << 20);
  // The popup lines up with the left edge of the box, or with its right edge if it would run past
  // the screen.
  const int left = area.x() + area.width() > corner.x() + formWidth ? corner.x() : corner.x() + width() - formWidth;
  // Without room below, the popup goes above the box: on an area ending at 1000, a box 21 high
  // with its bottom at 950 and a popup of 129 give 950 - 21 - 129 = 800.
  const int top = area.y() + area.height() >= corner.y() + formHeight ? corner.y() : corner.y() - height() - formHeight;
  FDropDownForm->setGeometry(left, top, formWidth, formHeight);
}

void TCustomComboBoxX::CloseUp() {
  // hide() below comes back through hideEvent, and handlers may call CloseUp too; the flag makes
  // those calls do nothing. Whether the list is open is not checked, so a call with a closed list
  // still applies the selection and fires FOnDropUp.
  if (FInCloseUp) return;
  FInCloseUp = true;
  ScopeExit done([this] { FInCloseUp = false; });
  FShownRowCount = -1;
  FDropDownForm->hide();
  {
    // Tells ApplyListSelection to keep text that matches no row; the inner scope ends this before
    // FOnDropUp is fired.
    FClosing = true;
    ScopeExit closing([this] { FClosing = false; });
    ApplyListSelection();
  }
  Fire(FOnDropUp, this);
  FListView->HideTreeHint();
}

void TCustomComboBoxX::DropDownHidden() {
  // Closed from outside (a click elsewhere): the same as closing it here.
  if (!FInCloseUp && FCloseOnDeactivate) CloseUp();
}

void TCustomComboBoxX::ListSelect() {
  // The text is set and the list closed before FOnSelected, so its handler finds the final state.
  ApplyListSelection();
  CloseUp();
  Fire(FOnSelected, this);
}

// --- Mouse -------------------------------------------------------------------------------

void TCustomComboBoxX::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  GuardedHandler(ControlName(this), [&] {
    if (FButtonRect.contains(at)) {
      DropDown();
      // Set after the popup is open: the popup's mouse handlers pass moves and the release on to
      // ButtonMouse as long as this flag holds.
      FButtonPressed = true;
      FMouseInButton = true;
      PaintButton();
    } else if (FStyle == csDropDownList && ClientRect().contains(at)) {
      DropDown();
    }
  });
}

void TCustomComboBoxX::mouseMoveEvent(QMouseEvent* event) {
  if (FButtonPressed) ButtonMouse(event->position().toPoint(), false);
}

void TCustomComboBoxX::mouseReleaseEvent(QMouseEvent* event) {
  if (FButtonPressed && event->button() == Qt::LeftButton) ButtonMouse(event->position().toPoint(), true);
}

// Expects control coordinates. A release ends the press wherever it happens, while a move repaints
// just when the pointer crosses the button's edge.
void TCustomComboBoxX::ButtonMouse(QPoint windowPos, bool release) {
  GuardedHandler(ControlName(this), [&] {
    if (release) {
      FButtonPressed = false;
      FMouseInButton = false;
      PaintButton();
      return;
    }
    const bool in = FButtonRect.contains(windowPos);
    if (in == FMouseInButton) return;
    FMouseInButton = in;
    PaintButton();
  });
}

// --- Keys and focus ----------------------------------------------------------------------

bool TCustomComboBoxX::SelectOnDelete() const {
  // Without an option source, Backspace in the open list looks up the matching row.
  if (!FHost.Option) return true;
  return FHost.Option(Opt::SCOMBOSELECTONDEL) == "1";
}

bool TCustomComboBoxX::EditKeyEvent(QKeyEvent* event) {
  // True means the key must not reach the edit. A handler consumes a key by setting it to 0, first
  // as a virtual key in OnKeyDown, then as a character in OnKeyPress.
  bool consumed = false;
  GuardedHandler(ControlName(this), [&] {
    const uint16_t virtualKey = VirtualKeyOf(event->key());
    // The first value is kept to tell a key that the handler set to 0 from one that had no code to
    // begin with.
    uint16_t key = virtualKey;
    if (OnKeyDown) OnKeyDown(this, key, event->modifiers());
    if (virtualKey != 0 && key == 0) {
      consumed = true;
      return;
    }
    char typed = TypedChar(event);
    if (typed == 0) return;
    if (OnKeyPress) OnKeyPress(this, typed);
    consumed = typed == 0;
  });
  return consumed;
}

void TCustomComboBoxX::DeliverChar(char key) {
  // The edit lacks the focus while the list is open, so the character runs through the typing aids
  // here and is then entered by hand.
  if (OnKeyPress) OnKeyPress(this, key);
  if (key == 0) return;
  if (key == 8) {
    FEdit->backspace();
  } else if (static_cast<unsigned char>(key) >= 32) {
    FEdit->insert(plat::ToQString(std::string(1, key)));
  }
}

void TCustomComboBoxX::EditKeyDown(uint16_t&, Qt::KeyboardModifiers shift) {
  // Remembered for the key press and key release that follow, which do not see the modifiers
  // themselves.
  FCtrl = shift.testFlag(Qt::ControlModifier);
}

void TCustomComboBoxX::EditKeyPress(char& key) {
  // With Ctrl held the key stays as it is, so the edit handles shortcuts such as Ctrl+C.
  if (FCtrl || FEStyle == csDropDownList) return;
  bool deleted = false;
  int caret = 0;
  if (key == 8 && FEdit->hasSelectedText()) {
    FEdit->del();
    deleted = true;
  } else {
    caret = FEdit->cursorPosition();
  }
  // This Backspace leaves the edit empty. The selection is dropped before CloseUp, which would
  // otherwise write the row's text back; key stays 8, so the edit removes the character itself.
  if (key == 8 && GetText().size() <= 1) {
    FListView->SetItemIndex(-1);
    CloseUp();
    return;
  }
  if (key == 13 || key == 27) {
    // CloseUp takes over the selected row's text for Escape as well as for Return; just the events
    // differ.
    CloseUp();
    if (key == 13) {
      Fire(FOnSelected, this);
      Fire(FOnEnterKey, this);
    }
    return;
  }
  if (!DroppedDown()) {
    if (!GetText().empty()) {
      DropDown();
    } else {
      // The list searches for the typed character; the edit inserts it itself afterwards.
      const char typed = key;
      FEdit->setText(plat::ToQString(std::string(1, typed)));
      // Typing "s" into an empty edit puts "s" in for the search, opens the list and takes it out
      // again, so the edit does not end up with "ss". It is removed only while still last, as
      // handlers run by DropDown may change the text.
      ScopeExit removeTyped([this, typed] {
        std::string text = GetText();
        if (!text.empty() && text.back() == typed) {
          text.pop_back();
          FEdit->setText(plat::ToQString(text));
        }
      });
      DropDown();
    }
  }
  if (key == 8 && OnBackspace) {
    OnBackspace(this);
    // The handler may have changed the text and moved the caret. After a deleted selection caret
    // is 0 and nothing is restored.
    if (caret > 0) {
      FEdit->setCursorPosition(caret);
      setCursor(Qt::IBeamCursor);
    }
  }
  if (deleted) {
    // del() has already removed the selection; a zero key makes EditKeyEvent consume the press, so
    // no further character goes.
    key = 0;
    FListView->SetItemIndex(-1);
    CloseUp();
  }
  if (FOnTextChange) {
    std::string text;
    const int32_t row = GetItemIndex();
    if (row >= 0) {
      FListView->MakeItemVisible(row);
      FListView->UpdateView();
      text = RowText(row);
    }
    if (OnApplyItem) OnApplyItem(this, text);
    Fire(FOnTextChange, this);
  }
}

void TCustomComboBoxX::EditKeyUp(uint16_t& key, Qt::KeyboardModifiers) {
  // The first release after a Ctrl combination just clears the flag, so a shortcut does not fire
  // FOnTextChange from here.
  if (FCtrl) {
    FCtrl = false;
    return;
  }
  if (FEStyle == csDropDownList) return;
  // Checked on release, because the edit has removed the text only by then.
  if (key == VkDelete && GetText().empty()) {
    FListView->SetItemIndex(-1);
    CloseUp();
  } else {
    Fire(FOnTextChange, this);
  }
}

void TCustomComboBoxX::EditChange() {
  if (FEStyle != csDropDownList) Fire(FOnTextChange, this);
}

void TCustomComboBoxX::ListKeyPress(char& key) {
  if (FEStyle == csDropDownList) return;
  if (key == 13 || key == 27) {
    ApplyListSelection();
    CloseUp();
    if (key == 13) Fire(FOnSelected, this);
    return;
  }
  // Handlers may swallow the character, so a comparison of the text before and after shows whether
  // anything was entered.
  const std::string before = GetText();
  // The last character is cleared without going through EditKeyPress; the selection and the list
  // are dealt with below.
  if (key == 8 && before.size() == 1) {
    FEdit->setText(QString());
  } else {
    DeliverChar(key);
  }
  const std::string after = GetText();
  if (after != before) {
    // With the option off, a Backspace does not search for a row but leaves the reaction to
    // OnBackspace.
    if (key == 8 && !SelectOnDelete()) {
      Fire(OnBackspace, this);
    } else {
      SyncListToText();
    }
    if (key == 8 && after.empty()) {
      FListView->SetItemIndex(-1);
      CloseUp();
    }
  }
  // The typed text served as the search; the box now shows the text of the selected row again.
  if (FStyle == csDropDownList) ApplyListSelection();
}

void TCustomComboBoxX::ListKeyUp(uint16_t key) {
  const int32_t row = GetItemIndex();
  // -2 stands for "no move", as it can be no row. With nothing selected the row is -1: Down goes
  // to 0 and Up does nothing.
  int32_t moved = -2;
  if (key == VkUp && row > 0) {
    moved = row - 1;
  } else if (key == VkDown && row + 1 < FListView->GetItemCount()) {
    moved = row + 1;
  }
  if (moved == -2) return;
  FListView->SetItemIndex(moved);
  FListView->MakeItemVisible(moved);
  FListView->UpdateView();
  LogDebug("ComboBoxX: virtual selection " + std::to_string(moved));
  if (FOnTextChange) {
    // The row's text goes to the handlers, not into the edit; the edit takes it over when the list
    // closes.
    std::string text = RowText(moved);
    if (OnApplyItem) OnApplyItem(this, text);
    Fire(FOnTextChange, this);
  }
}

void TCustomComboBoxX::keyPressEvent(QKeyEvent* event) {
  // Only a drop-down-list box takes keys itself; it hands them on to its hidden edit,
  // past the filter that has just run the typing aids.
  if (FStyle != csDropDownList) {
    // Keys the edit left unused climb up to here. Its filter has already run the typing aids for
    // them, so they just go on to the parent.
    event->ignore();
    return;
  }
  if (EditKeyEvent(event)) return;
  static_cast<QObject*>(FEdit)->event(event);
}

void TCustomComboBoxX::keyReleaseEvent(QKeyEvent* event) {
  if (FStyle != csDropDownList) {
    event->ignore();
    return;
  }
  KeyUpEvent(event);
}

void TCustomComboBoxX::KeyUpEvent(QKeyEvent* event) {
  // Auto-repeat sends releases while the key is still held; just the real one counts.
  if (event->isAutoRepeat()) return;
  GuardedHandler(ControlName(this), [&] {
    uint16_t key = VirtualKeyOf(event->key());
    if (OnKeyUp) OnKeyUp(this, key, event->modifiers());
  });
}

void TCustomComboBoxX::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // A drop-down-list box holds the focus itself, so without this test its face would lose the
  // highlight as soon as the list opens.
  if (event->reason() != Qt::PopupFocusReason) GuardedHandler(ControlName(this), [&] { FocusChanged(true); });
}

void TCustomComboBoxX::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  if (event->reason() != Qt::PopupFocusReason) GuardedHandler(ControlName(this), [&] { FocusChanged(false); });
}

void TCustomComboBoxX::FocusChanged(bool in) {
  FHasFocus = in;
  PaintFace();
}

bool TCustomComboBoxX::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == FEdit) {
    // True stops the key before the edit sees it. Releases are passed on in any case.
    if (type == QEvent::KeyPress) return EditKeyEvent(static_cast<QKeyEvent*>(event));
    if (type == QEvent::KeyRelease) {
      KeyUpEvent(static_cast<QKeyEvent*>(event));
      return false;
    }
    if (type == QEvent::FocusIn || type == QEvent::FocusOut) {
      // Opening the popup moves the keyboard, not the control's focus.
      if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
        GuardedHandler(ControlName(this), [&] { FocusChanged(type == QEvent::FocusIn); });
    }
    return false;
  }
  if (watched == FStripPanel || watched == FListView || watched == FDropDownForm) {
    // The form previews every key of the open list.
    if (type == QEvent::KeyPress) {
      // Keys without a character, such as the arrows, do nothing on the press and act on the
      // release in ListKeyUp. All of them are swallowed, so the list's own key handling does not
      // run.
      auto* key = static_cast<QKeyEvent*>(event);
      char typed = TypedChar(key);
      if (typed != 0) GuardedHandler(ControlName(this), [&] { ListKeyPress(typed); });
      return true;
    }
    if (type == QEvent::KeyRelease) {
      auto* key = static_cast<QKeyEvent*>(event);
      // Repeats are left out, so a held arrow key moves the selection by one row.
      if (!key->isAutoRepeat()) GuardedHandler(ControlName(this), [&] { ListKeyUp(VirtualKeyOf(key->key())); });
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TCustomComboBoxX::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  const QEvent::Type type = event->type();
  if (type == QEvent::EnabledChange) {
    GuardedHandler(ControlName(this), [&] {
      if (!isEnabled()) CloseUp();
      const TCanvasFont listFont = CanvasFontOf(font(), FFontColor);
      FListView->SetTreeFont(&listFont);
      update();
    });
  } else if (type == QEvent::FontChange) {
    GuardedHandler(ControlName(this), [&] {
      // A larger font makes the box grow; a smaller one does not shrink it.
      if (height() < EditHeight()) resize(width(), EditHeight());
      update();
      // A closed list needs nothing here, since DropDown hands it the font at each opening.
      if (DroppedDown()) {
        const TCanvasFont listFont = CanvasFontOf(font(), FFontColor);
        FListView->SetTreeFont(&listFont);
        FListView->UpdateView();
      }
    });
  }
}
