// The layout loader form and the state of one load.
#include "layout/layoutloader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <exception>

#include "core/globals.h"
#include "core/logging.h"
#include "core/routines.h"
#include "core/settings.h"
#include "document/qlxparser.h"
#include "document/vocabulary_layout.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "platform/widgettext_qt.h"
#include "layout/layoutvariables.h"

namespace {

// A screen frame: the progress bar is not painted more often.
constexpr int64_t kProgressFrameMs = 16;

// ChangeFileExt: the extension after the last delimiter replaced, or appended.
std::string WithExtension(const std::string& path, const std::string& extension) {
  const size_t start = path.find_last_of("/\\");
  // Only a dot behind the last delimiter counts as an extension. For "a.b/main" the delimiter is
  // at 3 and the dot at 1, so the extension is appended: "a.b/main.cfg". For "skin/main.x" the dot
  // at 9 lies behind the delimiter at 4 and the result is "skin/main.cfg".
  const size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && (start == std::string::npos || dot > start)) return path.substr(0, dot) + extension;
  return path + extension;
}

// Rethrowing is the way to get at the type behind the pointer. The pointer must not be null, so
// the callers pass std::current_exception() from inside a catch block.
std::string ExceptionText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) { return e.what(); } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

std::unique_ptr<QMessageBox> TLayoutHaltProcess::ErrorBox(const std::string& message) {
  const QString text = QString::fromStdString(plat::Cp1252ToUtf8(message));
  auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text,
                                           QMessageBox::Ok);
  // A path or parser message may hold characters such as < or &; as plain text they appear as
  // written.
  box->setTextFormat(Qt::PlainText);
  // The label gets the width of the longest line plus 8 pixels, at most the screen's available
  // width less 80, or 1000 without a screen. A label not found under Qt's internal name leaves the
  // box at its own width.
  int widest = 0;
  for (const QString& line : text.split('\n')) widest = std::max(widest, box->fontMetrics().horizontalAdvance(line));
  const QScreen* screen = QApplication::primaryScreen();
  const int room = screen ? screen->availableGeometry().width() - 80 : 1000;
  if (auto* label = box->findChild<QLabel*>("qt_msgbox_label")) label->setMinimumWidth(std::min(widest + 8, room));
  return box;
}

void TLayoutHaltProcess::ShowErrorAndHalt(const std::string& message) {
  ErrorBox(message)->exec();
  // A halt: no window is built further and no setting is saved.
  CloseLogFiles();
  // _Exit runs no destructors and no atexit handlers, so whatever must still be finished, like the
  // log files above, has to be done before it.
  std::_Exit(1);
}

// --- One load -------------------------------------------------------------------------------

TLayoutLoad::TLayoutLoad(const TLayoutLoadContext& context, std::string layoutFileName, TLayoutImageCache& images,
                         std::function<void(int32_t)> setProgress)
    : context_(context),
      layoutFileName_(std::move(layoutFileName)),
      images_(images),
      setProgress_(std::move(setProgress)) {}

// Variables are looked up at the moment of the read, so a VAR element counts only for attributes
// read after it. Without a settings object the text comes back with its %names% unexpanded.
std::string TLayoutLoad::GetLayoutAttribute(const TQLAttrs& attrs, uint16_t code) const {
  std::string value = GetAttr(attrs, code);
  if (value.empty() || !context_.Tools) return value;
  return ExpandLayoutVariables(context_.Tools->FLayoutVariables, value);
}

std::string TLayoutLoad::ExpandLayoutText(const std::string& text) const {
  // The leading :: picks the free function; without it the name would find this method itself.
  return ::ExpandLayoutText(context_.Tools ? context_.Tools->FLanguage.get() : nullptr, text);
}

const TQLBitmap* TLayoutLoad::LoadLayoutImage(const std::string& fileName) { return images_.LoadLayoutImage(fileName); }

std::string TLayoutLoad::ProgramFolder() const {
  if (!context_.ProgramDir.empty()) return context_.ProgramDir;
  return context_.Tools ? context_.Tools->FProgramDir : ProgramDir;
}

std::unique_ptr<TQLBitmap> TLayoutLoad::LoadUncachedImage(const std::string& fileName) const {
  // The program folder is used here even when LayoutImageDir is set; that folder applies to the
  // cached pictures only.
  return LoadConfinedPicture(ProgramFolder(), fileName);
}

void TLayoutLoad::HandleVar(const TQLAttrs& attrs) {
  if (!context_.Tools || (context_.MainWindow && context_.MainWindow->MainWindowExists())) return;
  // Both attributes are expanded before the definition, so a VAR can build on variables defined
  // earlier.
  DefineLayoutVariable(context_.Tools->FLayoutVariables, GetLayoutAttribute(attrs, QLLA_NAME),
                       GetLayoutAttribute(attrs, QLLA_VALUE));
}

void TLayoutLoad::ShowProgress(int32_t siblingIndex, int32_t seqNo) {
  // With 250 nodes the step is 25 and siblings 0, 25, 50 and so on report; with 7 nodes 7 / 10
  // gives 0, which the lower limit raises to 1 so that the modulo never divides by zero. The index
  // counts within one parent, so every first child reports.
  const int32_t step = std::max<int32_t>(1, ProgressMax / 10);
  if (siblingIndex % step == 0 && setProgress_) setProgress_(seqNo);
}

// --- The form -------------------------------------------------------------------------------

TFQLLLayout::TFQLLLayout(TLayoutLoadContext context, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), context_(std::move(context)) {
  setObjectName("FQLLLayout");
  setFixedSize(320, 29);
  Panel1 = new QFrame(this);
  Panel1->setGeometry(0, 0, 320, 29);
  sState = new QLabel(Panel1);
  sState->setGeometry(0, 0, 320, 29);
  sState->setAlignment(Qt::AlignCenter);
  sState->setTextFormat(Qt::PlainText);
  ProgressBar1 = new QProgressBar(Panel1);
  ProgressBar1->setGeometry(8, 8, 305, 16);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setTextVisible(false);
  // Centring relies on the fixed size set above. In an area of 1920 by 1040 at the origin the form
  // lands at (1920 - 320) / 2 = 800 and (1040 - 29) / 2 = 505.
  if (QScreen* screen = QApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  }
  // The load starts from the event loop, not from the constructor, so the creator has to set
  // FLayoutFileName before that loop runs; an empty name ends in the no-layout message.
  Timer1 = new QTimer(this);
  Timer1->setSingleShot(true);
  Timer1->setInterval(10);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1->start();
}

TFQLLLayout::~TFQLLLayout() = default;

std::string TFQLLLayout::OpenFailureText(const std::string& path) {
  // The literal is split after \xD6 because a hex escape takes in every hex digit that follows,
  // and the "ff" would become part of it.
  return "Fehler beim \xD6"
         "ffnen der Layout-Datei \"" +
         path;
}

std::string TFQLLLayout::NoLayoutText(const std::string& programDir) {
  return std::string("Es ist kein Layout angegeben: Die Datei ") + ProductConfigFileName +
         " mit dem Abschnitt [Layout] fehlt im Programmordner\n\"" + programDir + "\".";
}

std::string TFQLLLayout::ParseFailureText(const std::string& name, const std::string& message) {
  return "Fehler beim Parsen der Layout-Datei \"" + name + ":" + message;
}

std::string TFQLLLayout::DamagedLayoutText(const std::string& name, const TQLXParser& parser) {
  if (parser.Defect().empty()) return {};
  return ParseFailureText(name,
                          "damaged layout: " + parser.Defect() + " at byte " + std::to_string(parser.DefectOffset()));
}

std::string TFQLLLayout::BuildFailureText(const std::string& name, const std::string& message,
                                          const std::string& lastElement) {
  return "Fehler beim Anzeigen der Layout-Datei \"" + name + ":" + message + " Letztes Element:" + lastElement;
}

std::string TFQLLLayout::ProgramFolder() const {
  if (!context_.ProgramDir.empty()) return context_.ProgramDir;
  return context_.Tools ? context_.Tools->FProgramDir : ProgramDir;
}

void TFQLLLayout::Timer1Timer() {
  Timer1->stop();
  try {
    if (!images_) images_ = std::make_unique<TLayoutImageCache>();
    LoadLayout();
  } catch (const std::exception& error) { LogError(std::string("Exception in LoadLayout:") + error.what()); }
  // The cache goes and the form closes with accept() after a failed load too, so the dialog's
  // result does not tell whether a layout was built.
  images_.reset();
  accept();
}

bool TFQLLLayout::LoadLayout() {
  LogInfo("Load Layout:" + FLayoutFileName);
  const std::string programDir = ProgramFolder();
  const std::string fullPath = programDir + FLayoutFileName;
  // Returns false so that each failure can leave with "return halt(...)". Without a Halt object
  // the load just stops with false.
  auto halt = [this](const std::string& message) {
    if (context_.Halt) context_.Halt->ShowErrorAndHalt(message);
    return false;
  };

  // The cache lives for the start timer's load; a load started directly gets its own.
  std::unique_ptr<TLayoutImageCache> ownImages;
  TLayoutImageCache* images = images_.get();
  if (!images) images = (ownImages = std::make_unique<TLayoutImageCache>()).get();
  // The folder is captured by value: the form's cache, and this function in it, outlives the call.
  // LayoutImageDir is read anew at each call.
  images->SetImageFolder([programDir] { return LayoutImageDir.empty() ? programDir : LayoutImageDir; });

  // The name may hold a subfolder, but it may come from a command's text: it stays inside
  // the program folder.
  if (FLayoutFileName.empty()) return halt(NoLayoutText(programDir));
  const auto native = plat::ConfinedJoin(plat::NativePath(programDir), FLayoutFileName);
  std::unique_ptr<tQLXDomNode> tree;
  int32_t count = 0;
  {
    TQLXParser parser(vocLayout);
    std::string path1252;
    try {
      if (!native) return halt(OpenFailureText(fullPath));
      path1252 = plat::FromNativePath(*native);
      // The base path keeps its slash: "p/skin/main.x" splits into "p/skin/" and "main.x". Without
      // a slash npos + 1 wraps to 0, giving an empty base and the whole name.
      const size_t slash = path1252.find_last_of('/');
      parser.SetBasePath(path1252.substr(0, slash + 1));
      if (!parser.LoadFile(path1252.substr(slash + 1))) return halt(OpenFailureText(fullPath));
      // The .cfg beside the layout is read before the build walk, so its variables are there for
      // the first attribute read.
      if (context_.Tools) LoadLayoutVariables(context_.Tools->FLayoutVariables, WithExtension(path1252, ".cfg"));
    } catch (...) { return halt(OpenFailureText(FLayoutFileName)); }
    try {
      int32_t hits = 0;
      parser.Parse("", "", hits, count);
      // The tree must be detached, since it is used after the parser ends with this block.
      tree = parser.DetachRoot();
      if (!tree) return true;
      if (std::string damaged = DamagedLayoutText(FLayoutFileName, parser); !damaged.empty()) return halt(damaged);
    } catch (...) { return halt(ParseFailureText(FLayoutFileName, ExceptionText(std::current_exception()))); }
  }

  // The bar is painted at once when it has grown by a pixel, at most once a screen frame:
  // the walk reports far more steps than a screen can show, and each paint of the bar cost
  // as much as building a control. The form showed it empty before the walk; a walk shorter
  // than a frame paints it no more. The bar would paint itself at every step that moves it
  // by a chunk: it paints only when asked here.
  QElapsedTimer sincePainted;
  sincePainted.start();
  int64_t paintedWidth = 0;
  ProgressBar1->setUpdatesEnabled(false);
  // Turns the bar's painting on again on every way out of the function, a returning halt included.
  struct TPaintsAgain {
    QProgressBar* bar;
    ~TPaintsAgain() { bar->setUpdatesEnabled(true); }
  } paintsAgain{ProgressBar1};
  // The load keeps references to context_, the cache and these local variables, so nobody may hold
  // on to it after this function returns.
  TLayoutLoad load(context_, FLayoutFileName, *images, [this, &sincePainted, &paintedWidth](int32_t position) {
    ProgressBar1->setValue(position);
    // The span is at least 1, so an empty range cannot divide by zero. With a bar 305 pixels wide
    // and a range of 610, position 1 gives width 0 and position 2 gives width 1, the first one
    // worth painting.
    const int64_t span = std::max<int64_t>(1, int64_t{ProgressBar1->maximum()} - ProgressBar1->minimum());
    const int64_t width = (int64_t{ProgressBar1->value()} - ProgressBar1->minimum()) * ProgressBar1->width() / span;
    if (width == paintedWidth || (sincePainted.isValid() && sincePainted.elapsed() < kProgressFrameMs)) return;
    // repaint() does nothing while updates are disabled, so they are on just for this call.
    ProgressBar1->setUpdatesEnabled(true);
    ProgressBar1->repaint();
    ProgressBar1->setUpdatesEnabled(false);
    paintedWidth = width;
    sincePainted.start();
  });
  // Positions are node sequence numbers, so the constructor's range of 0 to 100 gives way to the
  // node count. ProgressMax must be set before the walk as well, because ShowProgress derives its
  // step from it.
  ProgressBar1->setMaximum(count);
  load.ProgressMax = count;
  load.LastElement.clear();
  const int64_t start = GetPerfCounter();
  try {
    if (context_.MainWindow) context_.MainWindow->BuildLayoutTree(load, *tree);
  } catch (...) {
    const std::string message = ExceptionText(std::current_exception());
    tree.reset();
    return halt(BuildFailureText(FLayoutFileName, message, load.LastElement));
  }
  LogDebug("Time for loading Layout:" + PerfElapsedText(start));
  // The tree's ownership passes to the window; without a main window nothing is built and the tree
  // is freed on return.
  if (context_.MainWindow) context_.MainWindow->LayoutBuilt(std::move(tree), load);
  return true;
}

void TLayoutLoad::ShowMessage(const std::string& message) const {
  if (MessageBox) {
    MessageBox(message);
    return;
  }
  // The static call offers no way to set the text format as ErrorBox does, so the text itself goes
  // through PlainWidgetText.
  QMessageBox::information(nullptr, QApplication::applicationDisplayName(),
                           plat::PlainWidgetText(plat::ToQString(message)));
}
