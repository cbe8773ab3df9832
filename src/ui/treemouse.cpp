// How the tree and list view meets the user: presses and releases, the tooltip for
// captions that do not fit, hit tests, the key hook, drag and drop and the focus frame.

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QUrl>

#include "core/logging.h"
#include "platform/text_qt.h"
#include "renderer/textattr.h"
#include "ui/treeview.h"

// The data of a drag that started on a tree view: the view, watched so that a view freed
// during the drag is not reached.
class TTreeDragData : public QMimeData {
 public:
  // The format carries no bytes and only labels the drag. The source itself travels in View, so it
  // can be read back only from this very object, inside this process.
  explicit TTreeDragData(TQLTreeView* view) : View(view) { setData(TreeDragMimeType, QByteArray()); }
  QPointer<TQLTreeView> View;
};

// The caller owns the result until it hands it to QDrag::setMimeData, which takes it over.
QMimeData* NewTreeDragData(TQLTreeView* view) { return new TTreeDragData(view); }

// Gives null for null data, for data of another class, such as files from a file manager, and for
// a view that has been destroyed since the drag began.
TQLTreeView* TreeDragSource(const QMimeData* data) {
  const auto* own = dynamic_cast<const TTreeDragData*>(data);
  return own ? own->View.data() : nullptr;
}

namespace {

// The host's own answer, where it gives one, replaces Qt's application state.
bool ApplicationIsActive(const TTreeViewHost& host) {
  if (host.ApplicationActive) return host.ApplicationActive();
  return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

}  // namespace

// In the walk's callback, true goes on to the next row and false stops. A point left of the
// caption keeps walking and in the end leaves the hit as it was constructed.
TTreeHit TQLTreeView::HitTest(int x, int y) {
  TTreeHit hit;
  WalkRowsFrom(y, [&](TQLTreeNode* node, int32_t top) {
    if (top > y) return false;
    if (y > top + node->FRowHeight) return true;
    const int32_t start = CaptionStart(node);
    if (start > x) return true;
    const TQLBitmap* icon = node->StateIcon();
    hit.Node = node;
    // The icon counts as part of the caption. With start 40, an icon of 16 and a text of 50, x =
    // 106 is still on the caption and x = 107 is beyond it.
    hit.Beyond = x > start + (icon ? icon->Width() : 0) + node->FTextWidth;
    return false;
  });
  return hit;
}

TTreeHit TQLTreeView::NodeAtScreenPos(int screenX, int screenY) {
  const QPoint local = FPaintBox->mapFromGlobal(QPoint(screenX, screenY));
  return HitTest(local.x(), local.y());
}

// Keeps the hit for PaintTree, which marks the target row: a line at mid-row to the right of the
// caption when beyond it, otherwise a line along the bottom of the row.
void TQLTreeView::SetDropTargetAt(QPoint screenPoint) {
  const TTreeHit hit = NodeAtScreenPos(screenPoint.x(), screenPoint.y());
  FDropTarget = hit.Node;
  FDropBeyond = hit.Beyond;
  FPaintBox->update();
}

void TQLTreeView::HandleKey(uint16_t& key, Qt::KeyboardModifiers shift) {
  if (FOnKey) FOnKey(this, key, shift);
}

// Besides hiding the tooltip, this makes TreeHint ignore its next call, so the next mouse move
// does not bring the tooltip straight back.
void TQLTreeView::HideTreeHint() {
  if (FHintWindow) {
    FHintWindow->hide();
    FHintWindow->FShown = false;
  }
  FHintText.clear();
  FHintNode = nullptr;
  FHintSuppressed = true;
}

namespace {

// Hides the tooltip without suppressing the next one.
void DropHint(TQLTreeView* view) {
  // The text has to be cleared along with the window: TreeHint shows a tooltip only when its text
  // differs from FHintText, so a leftover text would keep the same tooltip from returning.
  if (TQLHintWindow* window = view->HintWindow()) {
    window->hide();
    window->FShown = false;
  }
  view->FHintText.clear();
  view->FHintNode = nullptr;
}

}  // namespace

// Takes presses, releases and double clicks of all buttons; a double click arrives as a press with
// doubleClick set. A press moves the selection, the release reports it through FOnSelect and
// OnClick, and FPressedNode is armed anew by a press on a draggable node.
void TQLTreeView::HandleMouseButton(Qt::MouseButton button, bool press, bool doubleClick, int x, int y) {
  FPressedNode = nullptr;
  if (press) {
    FExpandClicked = false;
    FMouseDownX = x;
    FMouseDownY = y;
  } else if (FExpandClicked) {
    // The press has already expanded or collapsed a node, so its release neither selects nor
    // clicks. The flag stays set until the next press clears it.
    return;
  }
  DropHint(this);
  const bool selectOnPlus = OptionOn("TREESELECTONPLUS");
  auto openMenu = [&] {
    // FPopupMenu is read when the lambda runs, so a menu set or removed by FOnPopup is the one
    // that counts.
    if (FPopupMenu) RunPopupMenu(FPopupRunner, FPopupMenu, FPaintBox->mapToGlobal(QPoint(x, y)));
  };

  if (FListMode) {
    const int32_t rowHeight = ListRowHeight();
    // A height of zero would divide by zero below.
    if (rowHeight == 0) return;
    // PaintTree draws a whole row at the top, so offset and y are divided separately. With height
    // 18, offset 10 and y 10 this gives row 0, as painted, where dividing the sum 20 would give
    // row 1.
    const int32_t row = FVertOffset / rowHeight + y / rowHeight;
    if (button == Qt::LeftButton) {
      FItemIndex = row;
      if (!press && FOnSelect) FOnSelect(this, FSelected);
      if (press && doubleClick) Fire(OnDblClick, this);
    } else if (button == Qt::RightButton && press) {
      if (FOnPopup) {
        // The index moves before the event, so the handler sees the row under the mouse. FOnPopup
        // takes the place of FOnSelect here; without it, a view with a menu reports the row
        // through FOnSelect.
        FItemIndex = row;
        FOnPopup(this, FSelected);
        UpdateView();
        openMenu();
      } else if (FPopupMenu) {
        FItemIndex = row;
        if (FOnSelect) FOnSelect(this, FSelected);
        UpdateView();
        openMenu();
      }
    }
    // repaint draws at once, so the new row is on screen before OnClick runs below.
    FPaintBox->repaint();
  } else {
    // The walk ends before the work: what the events do may change the tree.
    TQLTreeNode* inBox = nullptr;
    TQLTreeNode* inCaption = nullptr;
    WalkRowsFrom(y, [&](TQLTreeNode* node, int32_t top) {
      if (top > y) return false;
      if (y > top + node->FRowHeight) return true;
      const int32_t start = CaptionStart(node);
      const TQLBitmap* icon = node->StateIcon();
      // The box takes the 13 pixels left of the caption, where PaintTree draws it. With start 40
      // it covers 27 to 40, and the shared x = 40 goes to the box because it is tested first.
      if (x >= start - 13 && x <= start) {
        inBox = node;
        return false;
      }
      if (x >= start && x <= start + (icon ? icon->Width() : 0) + node->FTextWidth) {
        inCaption = node;
        return false;
      }
      return true;
    });
    if (inBox) {
      if (press) {
        bool expanded = false;
        // The root is never toggled from its box, and a press beside a node without children
        // changes nothing. Any mouse button toggles, since the button is not looked at here.
        if (inBox->FHasChildren && inBox != FRoot) {
          if (inBox->FExpanded) {
            FExpandClicked = true;
            inBox->Collapse();
          } else {
            FExpandClicked = true;
            if (selectOnPlus) FSelected = inBox;
            inBox->Expand();
            expanded = true;
          }
        }
        UpdateView();
        // Comes after the expansion and the view update, so the handler meets the new state.
        // Collapsing does not report a selection.
        if (selectOnPlus && expanded && FOnSelect) FOnSelect(this, FSelected);
      }
    } else if (inCaption) {
      TQLTreeNode* node = inCaption;
      if (button == Qt::LeftButton) {
        FSelected = node;
        bool changed = false;
        // Only the release reports the node. The handler may change the tree, and on this path the
        // node is not used again afterwards.
        if (!press && FOnSelect) {
          FOnSelect(this, node);
          changed = true;
        }
        if (!doubleClick) {
          // Arms a drag; TreeHint starts it once the mouse has moved far enough with the left
          // button down.
          if (press && FSelected && FSelected->FDraggable) {
            FPaintBox->setCursor(Qt::DragMoveCursor);
            FPressedNode = FSelected;
          }
        } else if (press) {
          // A double click toggles a node with children and fires OnDblClick for one without. A
          // root with children does neither. Setting FExpandClicked swallows the release that
          // follows, so FOnSelect is not run once more.
          if (node->FHasChildren && node != FRoot) {
            FExpandClicked = true;
            if (node->FExpanded)
              node->Collapse();
            else
              node->Expand();
          } else if (!node->FHasChildren) {
            Fire(OnDblClick, this);
          }
          changed = true;
        }
        // Runs after a reported selection or a double click; a plain press makes do with the
        // update at the end.
        if (changed) Relayout(!doubleClick);
      } else if (button == Qt::RightButton && press) {
        if (FOnPopup) {
          FSelected = node;
          FOnPopup(this, node);
          UpdateView();
          openMenu();
        } else if (FPopupMenu) {
          FSelected = node;
          UpdateView();
          openMenu();
        }
      }
    }
    FPaintBox->update();
  }
  // A release of any button counts as a click, in tree mode even over empty space, unless the
  // press toggled a node.
  if (!press && !FExpandClicked) {
    Fire(OnClick, this);
    // A view that is not reachable by Tab does not take the focus on a click either.
    if (focusPolicy() & Qt::TabFocus) {
      try {
        setFocus();
      } catch (...) {}
    }
  }
}

// Runs on each mouse move over the paint box and does three jobs: it sets the cursor, starts an
// armed drag, and shows, keeps or drops the tooltip.
void TQLTreeView::TreeHint(int x, int y, Qt::MouseButtons buttons) {
  if (!ApplicationIsActive(FHost) || !isVisible()) return;
  if (FHintSuppressed) {
    // The suppression set by HideTreeHint is used up by a single call.
    FHintSuppressed = false;
    return;
  }
  // The hooks called below may lead back here; the flag keeps a second pass from starting inside
  // the first.
  if (FInHint) return;
  FInHint = true;
  try {
    FPaintBox->setCursor(Qt::ArrowCursor);
    bool wanted = false;
    std::string text;
    QRect place;
    bool selected = false;
    TQLTreeNode* hintNode = nullptr;
    TQLTreeNode* dragNode = nullptr;
    const tPATTRsize attrs = [&] {
      tPATTRsize a;
      a.Context = FHost.TextContext;
      return a;
    }();
    const int clientWidth = width();
    // A drag starts once the mouse has left the press point in both directions, and takes
    // the node the button went down on (the selected one), wherever that move has taken
    // the mouse.
    if (FPressedNode && (buttons & Qt::LeftButton) && x != FMouseDownX && y != FMouseDownY) {
      // Taking the node out of FPressedNode lets one press start at most one drag. After a press
      // at (50, 20), a move to (58, 20) starts nothing and one to (58, 21) does.
      dragNode = FPressedNode;
      FPressedNode = nullptr;
    }
    if (dragNode) {
      // The walk below is for the hint, which a drag does without.
    } else if (FListMode) {
      const int32_t rowHeight = ListRowHeight();
      if (rowHeight != 0 && FItems) {
        const int32_t row = FVertOffset / rowHeight + y / rowHeight;
        if (row >= 0 && row < GetItemCount()) {
          std::string key;
          if (FOnGetText) FOnGetText(this, row, key, text);
          // Stripping comes before the test for empty text, so a row made of depth marks alone
          // gets no tooltip. Each mark indents by 13: with a margin of 4, no scrolling and two
          // marks, x0 is 30.
          const int32_t x0 = FLeftMargin - FHorzOffset + 13 * StripDepthMarks(text);
          if (!text.empty()) {
            // In list mode the hook edits the text the tooltip will show. In tree mode its result
            // goes only to Hint, and the tooltip shows the caption.
            if (FOnGetHint) FOnGetHint(this, nullptr, text);
            Hint = text;
            TCanvas& canvas = MeasureCanvas();
            canvas.SetFont(FFont);
            // A text counts as cut off once it comes within 20 pixels of the view's width: in a
            // view of 200, a text of 180 gets no tooltip and one of 181 does.
            wanted = FAllTooltips || TextWidthAttr(canvas, text, attrs) > clientWidth - 20;
            const int32_t top = (y / rowHeight) * rowHeight;
            place = QRect(std::max(0, x0 - 1), top - 1, 0, rowHeight);
            selected = row == FItemIndex;
          }
        }
      }
    } else {
      WalkRowsFrom(y, [&](TQLTreeNode* node, int32_t top) {
        if (top > y) return false;
        if (y > top + node->FRowHeight) return true;
        const TQLBitmap* icon = node->StateIcon();
        const int32_t textStart = CaptionStart(node) + (icon ? icon->Width() : 0);
        // The icon is left out here, unlike in the hit tests: only the text itself brings up the
        // tooltip and the hand cursor.
        if (x < textStart || x > textStart + node->FTextWidth) return true;
        std::string hint = node->FHint;
        if (FOnGetHint) FOnGetHint(this, node, hint);
        Hint = hint;
        if (!(buttons & Qt::LeftButton)) FPaintBox->setCursor(Qt::PointingHandCursor);
        wanted = FAllTooltips || textStart + node->FTextWidth > clientWidth - 20;
        text = node->FCaption;
        place = QRect(std::max(0, textStart - 1), top - 1, 0, node->FRowHeight);
        selected = node == FSelected;
        hintNode = node;
        return false;
      });
    }
    if (dragNode) {
      // The drag's own loop runs after the walk: what the owner does on a drop may change
      // the tree.
      FInHint = false;
      FDragSource = dragNode;
      // The view may be destroyed while the drag runs, so no member is touched afterwards unless
      // the guard still holds. That is also why FInHint is cleared before the drag and not after
      // it.
      QPointer<TQLTreeView> guard(this);
      if (FHost.StartDrag) {
        FHost.StartDrag(this, dragNode);
      } else {
        // Qt deletes the QDrag itself once the drag is over.
        auto* drag = new QDrag(FPaintBox);
        drag->setMimeData(NewTreeDragData(this));
        drag->exec(Qt::MoveAction | Qt::CopyAction);
      }
      if (guard) FDragSource = nullptr;
      return;
    }
    if (wanted && !text.empty()) {
      // While the text stays the same the window is left where it is, which avoids flicker as the
      // mouse moves along a caption.
      if (text != FHintText) {
        FHintWindow->hide();
        FHintText = text;
        FHintNode = hintNode;
        const QPoint global = FPaintBox->mapToGlobal(place.topLeft());
        const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        const int right = screen ? screen->availableGeometry().right() + 1 : global.x() + 4000;
        TCanvasFont font = FFont;
        font.Style &= ~fsUnderline;
        TColor back = FHintBackColor == clNone ? Color() : FHintBackColor;
        if (FHintTextColor != clNone) font.Color = FHintTextColor;
        // A selected row's colours override the tooltip's own, so the tooltip looks like a
        // continuation of the row it covers.
        if (selected) {
          back = FSelBackColor;
          font.Color = FSelTextColor;
          if (FSelUnderline) font.Style |= fsUnderline;
        }
        FHintWindow->FFont = font;
        FHintWindow->FColor = back;
        FHintWindow->FBorderWidth = FHintBorderWidth;
        FHintWindow->SetHint(text);
        const QRect size = FHintWindow->CalcHintRect(right - global.x(), text);
        // The window sits inside its row: with a row height of 18 it is 16 high, and it never gets
        // lower than 1.
        FHintWindow->setGeometry(global.x() - 1, global.y(), size.width() + 1, std::max(1, place.height() - 2));
        FHintWindow->show();
        FHintWindow->FShown = true;
      }
    } else {
      DropHint(this);
    }
  } catch (const std::exception& e) {
    LogError("Exception in TQLTreeView.TreeHint (Name=" + ControlName(this) + "):" + e.what());
  } catch (...) { LogError("Exception in TQLTreeView.TreeHint (Name=" + ControlName(this) + "):"); }
  FInHint = false;
}

void TQLTreeView::ApplicationStateChanged(Qt::ApplicationState state) {
  if (state != Qt::ApplicationActive) DropHint(this);
}

void TQLTreeView::ScrollBarChange(QObject* bar) {
  // Vertical scrolling moves another row under the mouse, so the tooltip goes before the base
  // class handles the change.
  if (bar && (bar == FVertBar || bar == FStdVertBar)) DropHint(this);
  TQLScrollPane::ScrollBarChange(bar);
}

// Serves drag enter, drag move and drop; the cast holds for all three because Qt derives the enter
// and move events from QDropEvent.
void TQLTreeView::PaintBoxDrag(QEvent* event) {
  auto* move = static_cast<QDropEvent*>(event);
  const QMimeData* data = move->mimeData();
  const QPoint at = move->position().toPoint();
  TQLTreeView* source = data ? TreeDragSource(data) : nullptr;
  // Data from a tree view is treated as a tree drag even if it also has URLs.
  const bool files = data && data->hasUrls() && !source;
  if (event->type() == QEvent::Drop) {
    if (files && FOnDropFiles) {
      std::vector<std::string> names;
      for (const QUrl& url : data->urls())
        if (url.isLocalFile()) names.push_back(plat::FromQString(url.toLocalFile()));
      // URLs that are not local files have been left out, so the list may be empty.
      FOnDropFiles(this, HitTest(at.x(), at.y()).Node, names);
      move->acceptProposedAction();
    } else if (source && FOnDragDrop) {
      FOnDragDrop(this, source, at.x(), at.y());
      move->acceptProposedAction();
    } else {
      move->ignore();
    }
    return;
  }
  // Refused unless a handler agrees: FOnDragOver has to set accept itself, while files need only
  // FOnDropFiles to be assigned.
  bool accept = false;
  if (files) {
    accept = static_cast<bool>(FOnDropFiles);
  } else if (source && FOnDragOver) {
    const TDragState state = event->type() == QEvent::DragEnter ? TDragState::dsDragEnter : TDragState::dsDragMove;
    FOnDragOver(this, source, at.x(), at.y(), state, accept);
  }
  if (accept)
    move->acceptProposedAction();
  else
    move->ignore();
}

// Returning true keeps the event from the paint box, so mouse and drag events end here. The wheel
// returns false and travels on after the tooltip is dropped.
bool TQLTreeView::eventFilter(QObject* watched, QEvent* event) {
  if (watched != FPaintBox) return TQLScrollPane::eventFilter(watched, event);
  const QEvent::Type type = event->type();
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint at = mouse->position().toPoint();
      GuardedHandler(ControlName(this), [&] {
        HandleMouseButton(mouse->button(), type != QEvent::MouseButtonRelease, type == QEvent::MouseButtonDblClick,
                          at.x(), at.y());
      });
      return true;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint at = mouse->position().toPoint();
      GuardedHandler(ControlName(this), [&] { TreeHint(at.x(), at.y(), mouse->buttons()); });
      return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: GuardedHandler(ControlName(this), [&] { PaintBoxDrag(event); }); return true;
    case QEvent::DragLeave: return true;
    case QEvent::Wheel: DropHint(this); return false;
    default: return TQLScrollPane::eventFilter(watched, event);
  }
}

void TQLTreeView::keyPressEvent(QKeyEvent* event) {
  DropHint(this);
  // A key without a virtual key code goes to the base class. Any other is accepted, whatever the
  // hook leaves in key.
  uint16_t key = VirtualKeyOf(event->key());
  if (key == 0) {
    TQLScrollPane::keyPressEvent(event);
    return;
  }
  GuardedHandler(ControlName(this), [&] { HandleKey(key, event->modifiers()); });
  event->accept();
}

void TQLTreeView::ShowFocusFrame(bool on) {
  // Does nothing when there is no parent or the parent cannot show a focus frame.
  if (auto* pane = dynamic_cast<IFocusFramePane*>(parentWidget())) {
    pane->SetFocusFrame(on);
    parentWidget()->update();
  }
}

void TQLTreeView::focusInEvent(QFocusEvent* event) {
  TQLScrollPane::focusInEvent(event);
  GuardedHandler(ControlName(this), [&] {
    ShowFocusFrame(true);
    Fire(OnEnter, this);
  });
}

void TQLTreeView::focusOutEvent(QFocusEvent* event) {
  TQLScrollPane::focusOutEvent(event);
  GuardedHandler(ControlName(this), [&] {
    ShowFocusFrame(false);
    Fire(OnExit, this);
  });
}

void TQLTreeView::leaveEvent(QEvent* event) {
  TQLScrollPane::leaveEvent(event);
  try {
    // The tooltip window lies over the view: moving onto it is no leaving.
    if (!(FHintWindow && FHintWindow->isVisible() && FHintWindow->geometry().contains(QCursor::pos()))) DropHint(this);
  } catch (const std::exception& e) {
    LogError("Exception in TQLTreeView.CMMouseLeave (Name=" + ControlName(this) + "):" + e.what());
  }
}
