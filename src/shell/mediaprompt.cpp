/*
 * Keeps a small application-modal dialog on screen while a caller waits for a medium, with events
 * still being handled. The window object only shows, fills and hides the dialog; the waiting
 * itself is a nested QEventLoop in WaitForMessages. That loop ends at a deadline, through WakeUp,
 * or by a quit from outside, and FLoop and FWoken let the waiting code tell these cases apart. A
 * click on the abort button reaches the form first and then wakes the loop. Labels the reader has
 * declined sit in a set shared with a posted timer that empties it.
 */
#include "shell/mediaprompt.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <climits>

#include "platform/text.h"
#include "platform/text_qt.h"

namespace {

QFont BoldFont() {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(13);
  font.setBold(true);
  return font;
}

class TCDMonDialog : public QDialog {
 public:
  TCDMonDialog(QWidget* owner, TfCDMonDlg& form, TMediaPrompt& host)
      : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
        FForm(form),
        FHost(host) {
    setObjectName("fCDMonDlg");
    setFixedSize(483, 81);
    setWindowModality(Qt::ApplicationModal);

    auto* gbMain = new QGroupBox(plat::ToQString(CDMonGroupCaption), this);
    gbMain->setObjectName("gbMain");
    gbMain->setGeometry(0, 0, 483, 81);
    lbInsertCD = new QLabel(gbMain);
    lbInsertCD->setObjectName("lbInsertCD");
    lbInsertCD->setGeometry(8, 16, 465, 33);
    lbInsertCD->setFont(BoldFont());
    lbInsertCD->setWordWrap(true);
    lbInsertCD->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbAnm = new QLabel(gbMain);
    lbAnm->setObjectName("lbAnm");
    lbAnm->setGeometry(200, 40, 81, 33);
    lbAnm->setFont(BoldFont());
    lbAnm->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto* btAbort = new QPushButton(plat::ToQString(CDMonAbortCaption), gbMain);
    btAbort->setObjectName("btAbort");
    btAbort->setGeometry(400, 48, 75, 25);
    QObject::connect(btAbort, &QPushButton::clicked, this, [this] { Abort(); });
  }

  void SetInsertText(const std::string& text) { lbInsertCD->setText(plat::ToQString(text)); }
  void SetAnimationText(const std::string& text) { lbAnm->setText(plat::ToQString(text)); }

 protected:
  // Esc and the close box give up as Abbrechen does.
  void reject() override { Abort(); }

 private:
  // WakeUp sets FWoken, which keeps WaitForMessages from reporting the same abort to the form a
  // second time.
  void Abort() {
    FForm.btAbortClick();
    FHost.WakeUp();
  }

  TfCDMonDlg& FForm;
  TMediaPrompt& FHost;
  QLabel* lbInsertCD;
  QLabel* lbAnm;
};

class TCDMonWindow : public ICDMonWindow {
 public:
  TCDMonWindow(QWidget* owner, TfCDMonDlg& form, TMediaPrompt& host) : FDialog(new TCDMonDialog(owner, form, host)) {}
  // The owner widget may be destroyed first and take its child dialog along. The QPointer is then
  // null and the delete does nothing; the null checks in the other methods cover the same case.
  ~TCDMonWindow() override { delete FDialog.data(); }
  void SetCaption(const std::string& text) override {
    if (FDialog) FDialog->setWindowTitle(plat::ToQString(text));
  }
  void SetInsertText(const std::string& text) override {
    if (FDialog) FDialog->SetInsertText(text);
  }
  void SetAnimationText(const std::string& text) override {
    if (FDialog) FDialog->SetAnimationText(text);
  }
  // Returns at once, unlike QDialog::exec. The modality set in the constructor blocks the other
  // windows, and WaitForMessages does the waiting.
  void ShowModal() override {
    if (!FDialog) return;
    FDialog->show();
    FDialog->raise();
    FDialog->activateWindow();
  }
  void Hide() override {
    if (FDialog) FDialog->hide();
  }

 private:
  QPointer<TCDMonDialog> FDialog;
};

}  // namespace

TMediaPrompt::~TMediaPrompt() {
  if (MediaPrompt() == this) SetMediaPrompt(nullptr);
}

void TMediaPrompt::SetMainWindow(QWidget* mainWindow, TModalRunner runModal) {
  FMainWindow = mainWindow;
  FRunModal = std::move(runModal);
}

std::unique_ptr<ICDMonWindow> TMediaPrompt::CreateCDMonWindow(TfCDMonDlg& form) {
  return std::make_unique<TCDMonWindow>(FMainWindow, form, *this);
}

void TMediaPrompt::WaitForMessages(TfCDMonDlg& form, BusyClock::time_point until) {
  if (form.Closed()) return;
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  bool ended = false;
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    ended = true;
    loop.quit();
  });
  // The largest time_point means no deadline: the timer stays off, and only WakeUp or an outside
  // quit ends the loop.
  if (until != BusyClock::time_point::max()) {
    // Rounded up so that the timer is not set short of the deadline: 0.4 ms left gives 1 ms, where
    // truncation would give 0.
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(until - Now()).count();
    if (remaining <= 0) {
      // Even with the deadline already past, pending clicks and timers get one turn.
      QCoreApplication::processEvents();
      return;
    }
    timer.start(static_cast<int>(std::min<long long>(remaining, INT_MAX)));
  }
  FLoop = &loop;
  // Cleared before each loop, since an earlier wait may have left it true.
  FWoken = false;
  loop.exec();
  FLoop = nullptr;
  // Quit from outside (the program ends): nobody is left to insert the medium.
  if (!ended && !FWoken) form.btAbortClick();
}

bool TMediaPrompt::Declined(const std::string& label) const { return FDeclined->count(plat::AnsiLowerCase(label)) != 0; }

void TMediaPrompt::NoteDeclined(const std::string& label) {
  // Only the first label put into an empty set posts the clearing; later ones are emptied out with
  // it. The timer's lambda holds its own shared_ptr, so the set stays valid even if this object is
  // gone by then.
  const bool first = FDeclined->empty();
  FDeclined->insert(plat::AnsiLowerCase(label));
  if (!first || !QCoreApplication::instance()) return;
  // Posted now, it runs after the handler of the click that asked has returned.
  QTimer::singleShot(0, QCoreApplication::instance(), [declined = FDeclined] { declined->clear(); });
}

void TMediaPrompt::WakeUp() {
  // With no wait running, FWoken stays untouched.
  if (!FLoop) return;
  FWoken = true;
  FLoop->quit();
}

void TMediaPrompt::ShowMessage(const std::string& text) {
  QString shown = plat::ToQString(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QMessageBox box(QMessageBox::Warning, FMainWindow ? FMainWindow->windowTitle() : QStringLiteral("Quillarium"), shown,
                  QMessageBox::Ok, FMainWindow);
  if (FRunModal)
    FRunModal(&box);
  else
    box.exec();
}
