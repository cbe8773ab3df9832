/*
 * Builds the busy strip as Qt widgets and lets a TFBusy drive it through IBusyWindow. The host
 * makes a TBusyWindow for the form; clicks on the panel and the Cancel button go back to that
 * form, while text, colour and visibility come from outside. The form must outlive the widgets,
 * since their click handlers keep a reference to it. The main window may own the strip as its
 * parent, so the strip is held in a QPointer that turns null when Qt frees it first.
 */
#include "core/gui/busystrip.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

#include "platform/text_qt.h"

namespace {

constexpr int kStripWidth = 488;
constexpr int kStripHeight = 28;

// The panel that fills the strip; a click on it is a click on the strip.
class TBusyPanel : public QLabel {
 public:
  TBusyPanel(QWidget* parent, std::function<void()> onClick) : QLabel(parent), FOnClick(std::move(onClick)) {}

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    // A left button let go outside the panel does not count, so dragging off it takes the click
    // back.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) FOnClick();
  }

 private:
  std::function<void()> FOnClick;
};

class TBusyForm : public QWidget {
 public:
  TBusyForm(QWidget* owner, TFBusy& form)
      : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("FBusy");
    setFixedSize(kStripWidth, kStripHeight);

    PBusy = new TBusyPanel(this, [&form] { form.PBusyClick(); });
    PBusy->setObjectName("PBusy");
    PBusy->setGeometry(0, 0, kStripWidth, kStripHeight);
    PBusy->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PBusy->setLineWidth(2);
    PBusy->setAlignment(Qt::AlignCenter);
    // Makes the label fill itself with its Window colour; without this neither the white below nor
    // the colour from TakeMainWindowColour is sure to show.
    PBusy->setAutoFillBackground(true);
    QPalette white = PBusy->palette();
    white.setColor(QPalette::Window, Qt::white);
    PBusy->setPalette(white);

    bCancel = new QPushButton(QString::fromUtf8("Abbrechen"), PBusy);
    bCancel->setObjectName("bCancel");
    bCancel->setGeometry(400, 3, 75, 17);
    QObject::connect(bCancel, &QPushButton::clicked, bCancel, [&form] { form.bCancelClick(); });
  }

  TBusyPanel* PBusy;
  QPushButton* bCancel;

 protected:
  // Escape presses the Cancel button, as long as it can be pressed.
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
      // click() emits clicked and so ends in the form's bCancelClick. Escape is swallowed even
      // when the button is hidden or disabled.
      if (!bCancel->isHidden() && bCancel->isEnabled()) bCancel->click();
      return;
    }
    QWidget::keyPressEvent(event);
  }
};

class TBusyWindow : public IBusyWindow {
 public:
  TBusyWindow(QWidget* mainWindow, TFBusy& form) : FMainWindow(mainWindow), FForm(new TBusyForm(mainWindow, form)) {
    const QScreen* screen = mainWindow ? mainWindow->screen() : QGuiApplication::primaryScreen();
    if (screen) {
      QRect area = screen->geometry();
      // The screen's own origin is added so that the strip lands on the right monitor. For 1920 by
      // 1080 at 0,0 this gives x = (1920 - 488) / 2 = 716 and y = (1080 - 28) / 2 = 526.
      FForm->move(area.x() + (area.width() - kStripWidth) / 2, area.y() + (area.height() - kStripHeight) / 2);
    }
  }

  // The main window may have freed the strip with itself; then nothing is left to close.
  ~TBusyWindow() override { delete FForm.data(); }

  QWidget* Widget() const { return FForm; }

  void SetCancelVisible(bool visible) override {
    if (FForm) FForm->bCancel->setVisible(visible);
  }
  void SetCancelEnabled(bool enabled) override {
    if (FForm) FForm->bCancel->setEnabled(enabled);
  }
  bool CancelEnabled() const override { return FForm && FForm->bCancel->isEnabled(); }

  void TakeMainWindowColour() override {
    if (!FForm) return;
    QPalette palette = FForm->palette();
    if (FMainWindow) {
      palette.setColor(QPalette::Window, FMainWindow->palette().color(QPalette::Window));
      FForm->setPalette(palette);
    }
    // The panel was given its own white, which hides the form's colour, so it must be set here
    // too. Without a main window it takes the form's present colour.
    QPalette panel = FForm->PBusy->palette();
    panel.setColor(QPalette::Window, palette.color(QPalette::Window));
    FForm->PBusy->setPalette(panel);
  }

  void SetCaption(const std::string& text) override {
    if (FForm) FForm->PBusy->setText(plat::ToQString(text));
  }

  void ShowNow() override {
    if (!FForm) return;
    FForm->show();
    FForm->raise();
    FForm->activateWindow();
    // Paints at once instead of waiting for the event loop, which may not run while the program is
    // busy.
    FForm->repaint();
  }

  void RepaintAndRaise() override {
    if (!FForm) return;
    FForm->repaint();
    FForm->raise();
  }

  void ShowWindow() override {
    if (FForm) FForm->show();
  }
  void HideWindow() override {
    if (FForm) FForm->hide();
  }

 private:
  QPointer<QWidget> FMainWindow;
  QPointer<TBusyForm> FForm;
};

}  // namespace

TBusyStripHost::~TBusyStripHost() {
  // Another host may have been installed since; that one stays.
  if (BusyHost() == this) SetBusyHost(nullptr);
}

std::unique_ptr<IBusyWindow> TBusyStripHost::CreateBusyWindow(TFBusy& form) {
  return std::make_unique<TBusyWindow>(FMainWindow, form);
}

// Pending clicks are delivered in here too, so the form's click handlers can run before this
// returns.
void TBusyStripHost::ProcessMessages() { QCoreApplication::processEvents(); }

QWidget* BusyStripWidget() {
  TFBusy* strip = BusyStrip();
  auto* window = strip ? dynamic_cast<TBusyWindow*>(&strip->Window()) : nullptr;
  return window ? window->Widget() : nullptr;
}
