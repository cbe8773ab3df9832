// The start-up picture and the new-data notice.

#include "shell/startupnotices.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <utility>

#include "core/htmlchar.h"
#include "core/language.h"
#include "core/settings.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/pictures_qt.h"
#include "platform/text.h"
#include "platform/text_qt.h"

namespace {

void CentreOnScreen(QWidget& window) {
  if (const QScreen* screen = window.screen())
    window.move(screen->availableGeometry().center() - QPoint(window.width() / 2, window.height() / 2));
}

}  // namespace

TFStartupImage::TFStartupImage()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("FStartupImage");
  // Neither window keeps the program running once the main window closed.
  setAttribute(Qt::WA_QuitOnClose, false);
  Image1 = new QLabel(this);
  Image1->setAlignment(Qt::AlignCenter);
  Image1->setAttribute(Qt::WA_TransparentForMouseEvents);
  Timer1 = new QTimer(this);
  Timer1->setSingleShot(true);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

bool TFStartupImage::LoadPicture(const std::string& fileNative) {
  QImage picture = plat::ReadPictureFile(QString::fromStdString(fileNative));
  if (picture.isNull()) return false;
  const QSize size = picture.size();
  // The pixmap takes over the picture's pixels instead of copying them.
  Image1->setPixmap(QPixmap::fromImage(std::move(picture)));
  Image1->resize(size);
  resize(size);
  return true;
}

// Once closed the picture is not shown again: its pixels go at once, not with the window at
// the program's end.
void TFStartupImage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous()) Image1->clear();
}

void TFStartupImage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormShow();
}

// Seconds 0 give no interval: the picture stays until it is clicked.
void TFStartupImage::FormShow() {
  if (Timer1->interval() > 0) Timer1->start();
}

void TFStartupImage::mousePressEvent(QMouseEvent*) { Image1Click(); }

std::unique_ptr<TFStartupImage> ShowStartupImage(const std::string& fileName, uint32_t seconds) {
  std::string native = plat::NativePath(fileName);
  if (fileName.empty() || !plat::FileExists(native)) return nullptr;
  auto window = std::make_unique<TFStartupImage>();
  if (!window->LoadPicture(native)) return nullptr;
  window->Timer1->setInterval(static_cast<int>(std::min<uint32_t>(seconds, 24 * 3600) * 1000));
  CentreOnScreen(*window);
  window->show();
  return window;
}

TFContentTimeout::TFContentTimeout(TTools* tools)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), tools_(tools) {
  setObjectName("FContentTimeout");
  setAttribute(Qt::WA_QuitOnClose, false);
  resize(494, 369);
  auto* Panel1 = new QFrame(this);
  Panel1->setFrameShape(QFrame::Panel);
  Panel1->setFrameShadow(QFrame::Raised);
  Panel1->setLineWidth(2);
  sInfo = new QLabel(Panel1);
  sInfo->setObjectName("sInfo");
  sInfo->setTextFormat(Qt::PlainText);
  sInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  chNoMsg = new QCheckBox(Panel1);
  Button1 = new QPushButton(Panel1);
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(chNoMsg, 1);
  buttons->addWidget(Button1);
  auto* inner = new QVBoxLayout(Panel1);
  inner->setContentsMargins(20, 20, 20, 12);
  inner->addWidget(sInfo, 1);
  inner->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Panel1);
  FormCreate();
}

void TFContentTimeout::FormCreate() {
  const TQLLanguage* language = tools_ ? tools_->FLanguage.get() : nullptr;
  chNoMsg->setText(plat::ToQString(GetText(language, "NoContentTimeout", "Diesen Hinweis nicht mehr bringen")));
  Button1->setText(plat::ToQString(GetText(language, "Ok", "Ok")));
}

void TFContentTimeout::Button1Click() {
  // Stored with the settings at the exit.
  if (chNoMsg->isChecked() && tools_) tools_->FContentNoticeActive = false;
  close();
}

void TFContentTimeout::MainWindowShown(QWidget& main) {
  if (!(windowFlags() & Qt::WindowStaysOnTopHint)) return;
  // Told to the window system for the window there is: the widget's own change of its
  // flags would hide it and make, show and paint a new one.
  const Qt::WindowFlags flags = windowFlags() & ~Qt::WindowStaysOnTopHint;
  overrideWindowFlags(flags);
  if (QWindow* window = windowHandle()) window->setFlags(flags);
  if (!isVisible()) return;
  raise();
  main.activateWindow();
}

std::unique_ptr<TFContentTimeout> ShowContentNotice(const std::string& text, TTools* tools) {
  if (text.empty()) return nullptr;
  std::string shown = DecodeEntities(text, true);
  for (size_t at = shown.find("\\n"); at != std::string::npos; at = shown.find("\\n", at + 1))
    shown.replace(at, 2, "\n");
  auto window = std::make_unique<TFContentTimeout>(tools);
  window->sInfo->setText(plat::ToQString(shown));
  const QSize label = window->sInfo->sizeHint();
  // The window fits the text, leaving room for the check box and the button.
  window->resize(std::max(label.width() + 50, window->minimumSizeHint().width()),
                 std::max(label.height() + 90, window->minimumSizeHint().height()));
  CentreOnScreen(*window);
  window->show();
  return window;
}
