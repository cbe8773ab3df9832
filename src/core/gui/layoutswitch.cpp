/*
 * Provides the layout menu, a picture of the main window and the cover window that shows it. A
 * menu click passes the entry's hint to the caller's callback, and the layout name that comes back
 * decides which item is checked. CaptureScreen has to run before CreateCoverWindow, because it
 * stores the screen position the cover moves to. The cover is reached through the global
 * LayoutChangeWindow and goes by a click on it or by FreeLayoutChangeWindow.
 */
#include "core/gui/layoutswitch.h"

#include <QAction>
#include <QActionGroup>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <stdexcept>

#include "core/logging.h"
#include "platform/qlbitmap_qt.h"
#include "platform/text.h"
#include "platform/text_qt.h"

using plat::AnsiLowerCase;

// Does not own the window. The cover has no parent either, so Image1Click or
// FreeLayoutChangeWindow must free it.
QPointer<TFLayoutChange> LayoutChangeWindow;

namespace {

// Client size of the window before it takes the size of the picture.
constexpr int kDesignWidth = 261;
constexpr int kDesignHeight = 434;

class TCoverImage : public QLabel {
 public:
  TCoverImage(QWidget* parent, TFLayoutChange& form) : QLabel(parent), FForm(form) {}

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) FForm.Image1Click();
  }

 private:
  TFLayoutChange& FForm;
};

// Without margins or spacing the picture starts exactly in the window's corner and covers the
// pictured window point for point.
QVBoxLayout* FillingLayout(QWidget* owner) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

std::string WithoutExtension(const std::string& name) {
  const size_t start = name.find_last_of("/\\:");
  const size_t dot = name.find_last_of('.');
  // A dot counts only after the last separator: "qls/main.abc" becomes "qls/main", while
  // "a.b/main" stays whole.
  if (dot != std::string::npos && (start == std::string::npos || dot > start)) return name.substr(0, dot);
  return name;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Layout menu

std::string LayoutMenuItemHint(const QAction& item) { return plat::FromQString(item.statusTip()); }

void CheckLayoutMenuItem(TPopupMenu& menu, const std::string& layoutFile) {
  const std::string file = AnsiLowerCase(layoutFile);
  const std::string bare = AnsiLowerCase(WithoutExtension(layoutFile));
  bool found = false;
  for (QAction* item : menu.actions()) {
    const std::string hint = AnsiLowerCase(LayoutMenuItemHint(*item));
    // The first match wins. For the layout file "Main.abc" both the hints "main.abc" and "main"
    // match; a later second match is left unchecked.
    const bool current = !found && (hint == file || hint == bare);
    found = found || current;
    item->setChecked(current);
  }
}

TOwned<TPopupMenu> TLayoutWindows::CreateLayoutMenu(const std::vector<TLayoutMenuEntry>& entries,
                                                    std::function<std::string(const std::string& hint)> onClick) {
  auto* menu = new TPopupMenu();
  menu->setObjectName("LayoutMenu");
  auto* group = new QActionGroup(menu);
  group->setExclusive(true);
  for (const TLayoutMenuEntry& entry : entries) {
    QAction* item = menu->addAction(plat::ToQString(entry.Caption));
    item->setCheckable(true);
    // The status tip is where the hint is kept; LayoutMenuItemHint reads it back from there.
    item->setStatusTip(plat::ToQString(entry.Hint));
    group->addAction(item);
    // Each handler keeps its own copy of the callback and the hint. With the menu as context, the
    // connection ends when the menu is freed.
    QObject::connect(item, &QAction::triggered, menu, [menu, onClick, hint = entry.Hint] {
      // Nothing may escape into Qt's event handling.
      try {
        // Qt has already moved the mark to the item; a refused switch must not leave it there.
        CheckLayoutMenuItem(*menu, onClick(hint));
      } catch (const std::exception& error) {
        LogError(std::string("Exception in LayoutMenuClick:") + error.what());
      } catch (...) { LogError("Exception in LayoutMenuClick"); }
    });
  }
  return TakeOwnership(menu);
}

// ---------------------------------------------------------------------------------------
// Screen picture

TLayoutWindows::~TLayoutWindows() {
  if (LayoutWindows() == this) SetLayoutWindows(nullptr);
}

// Throws std::runtime_error when the main window is missing or hidden or gives no picture. The
// stored origin then stays as it was.
std::unique_ptr<TQLBitmap> TLayoutWindows::CaptureScreen() {
  // Only the program's own window: a picture of the whole desktop would copy what other
  // programs show (and Wayland refuses it anyway).
  if (!FMainWindow || !FMainWindow->isVisible()) throw std::runtime_error("no window of the program to picture");
  // grab renders the widget itself, so other windows lying over it do not appear in the picture.
  QImage image = FMainWindow->grab().toImage();
  if (image.isNull()) throw std::runtime_error("the window gives no picture");
  // The corner inside the window frame, which matches the picture, since grab leaves the frame
  // out.
  FCaptureOrigin = FMainWindow->mapToGlobal(QPoint(0, 0));
  auto picture = std::make_unique<TQLBitmap>();
  picture->Private().image = std::move(image);
  return picture;
}

// ---------------------------------------------------------------------------------------
// Cover window

TFLayoutChange::TFLayoutChange() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName("FLayoutChange");
  resize(kDesignWidth, kDesignHeight);
  bMain = new QFrame(this);
  bMain->setObjectName("bMain");
  bMain->setFrameShape(QFrame::NoFrame);
  FillingLayout(this)->addWidget(bMain);
  Image1 = new TCoverImage(bMain, *this);
  Image1->setObjectName("Image1");
  Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The window's size comes from the picture, never the other way round.
  Image1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  FillingLayout(bMain)->addWidget(Image1);
}

TFLayoutChange::~TFLayoutChange() {
  // A newer cover may already be registered here; that entry must stay.
  if (LayoutChangeWindow == this) LayoutChangeWindow = nullptr;
}

void TFLayoutChange::Image1Click() {
  hide();
  if (LayoutChangeWindow == this) LayoutChangeWindow = nullptr;
  // The call comes from the label's own mouse handler, so deleting at once would destroy the label
  // while its code still runs. The global is cleared above, so CoverWindowExists is false right
  // away.
  deleteLater();
}

// Frees the window at once; without a cover the pointer is null and nothing happens.
void FreeLayoutChangeWindow() { delete LayoutChangeWindow.data(); }

bool TLayoutWindows::CoverWindowExists() const { return !LayoutChangeWindow.isNull(); }

void TLayoutWindows::CreateCoverWindow(const TQLBitmap* capture) {
  auto* window = new TFLayoutChange();
  LayoutChangeWindow = window;
  // Without a picture the window stays hidden but is registered, so CoverWindowExists is true all
  // the same.
  if (!capture || capture->Empty()) return;
  const QPixmap picture = QPixmap::fromImage(capture->Private().image);
  // Uses the size in window units, not pixels: a 1600 by 1200 picture with a device pixel ratio of
  // 2 gives an 800 by 600 window.
  window->resize(picture.deviceIndependentSize().toSize());
  // Over the window it pictures.
  window->move(FCaptureOrigin);
  window->Image1->setPixmap(picture);
  // Set before show, because changing a window flag hides a window that is already visible.
  window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  window->show();
}
