/*
 * Shows the connection dialog and keeps it in step with an IConnectForm. Update makes the dialog
 * read the form's whole State and apply it to its widgets; button presses travel the other way, to
 * the form's click methods. The host creates the window and runs the event loop during waits, so
 * that those clicks can arrive. The dialog holds a reference to the form, which must therefore
 * outlive it.
 */
#include "core/gui/connectwindow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "platform/text_qt.h"

namespace {

// Points to the dialog created last and turns null by itself when that dialog is freed. It owns
// nothing.
QPointer<QWidget> g_current;

class TConnectDialog : public QDialog {
 public:
  TConnectDialog(QWidget* owner, IConnectForm& form) : QDialog(owner), FForm(form) {
    setObjectName("FCorvanexClient");
    setWindowTitle(QString::fromLatin1(ConnectCaption));
    setFixedSize(330, 200);
    // Closing the window is cancelling.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* label1 = new QLabel(plat::ToQString(ConnectLabel), this);
    label1->setObjectName("Label1");
    label1->setGeometry(16, 12, 220, 16);
    sRetry = new QLabel(this);
    sRetry->setObjectName("sRetry");
    sRetry->setGeometry(240, 12, 80, 16);
    auto* sStatus = new QLabel(this);
    sStatus->setObjectName("sStatus");
    sStatus->setGeometry(16, 32, 300, 16);

    cProxy = new QGroupBox(this);
    cProxy->setObjectName("cProxy");
    cProxy->setGeometry(16, 56, 298, 92);
    bUseProxy = new QCheckBox(plat::ToQString(ConnectUseProxyCaption), cProxy);
    bUseProxy->setObjectName("bUseProxy");
    bUseProxy->setGeometry(10, 8, 270, 20);
    auto* label2 = new QLabel(plat::ToQString(ConnectAddressCaption), cProxy);
    label2->setObjectName("Label2");
    label2->setGeometry(10, 36, 60, 20);
    eProxy = new QLineEdit(cProxy);
    eProxy->setObjectName("eProxy");
    eProxy->setGeometry(74, 36, 210, 20);
    auto* label3 = new QLabel(plat::ToQString(ConnectPortCaption), cProxy);
    label3->setObjectName("Label3");
    label3->setGeometry(10, 62, 60, 20);
    eProxyPort = new QLineEdit(cProxy);
    eProxyPort->setObjectName("eProxyPort");
    eProxyPort->setGeometry(74, 62, 70, 20);

    bAbbrechen = new QPushButton(plat::ToQString(ConnectCancelCaption), this);
    bAbbrechen->setObjectName("bAbbrechen");
    bAbbrechen->setGeometry(230, 160, 84, 26);
    bRepeat = new QPushButton(plat::ToQString(ConnectRepeatCaption), this);
    bRepeat->setObjectName("bRepeat");
    bRepeat->setGeometry(136, 160, 84, 26);
    // Enter presses this button while it is visible and enabled.
    bRepeat->setDefault(true);

    QObject::connect(bAbbrechen, &QPushButton::clicked, this, [this] { FForm.bAbbrechenClick(); });
    QObject::connect(bRepeat, &QPushButton::clicked, this, [this] {
      // The proxy fields are handed over first, so that the form has the edited values when the
      // repeat click reaches it.
      FForm.ProxyEdited(bUseProxy->isChecked(), plat::FromQString(eProxy->text()),
                        plat::FromQString(eProxyPort->text()));
      FForm.bRepeatClick();
    });
  }

  void Apply() {
    const TConnectWindowState& state = FForm.State();
    sRetry->setText(plat::ToQString(state.retryText));
    bAbbrechen->setEnabled(state.cancelEnabled);
    bRepeat->setEnabled(state.repeatEnabled);
    bRepeat->setVisible(state.repeatVisible);
    // Must come before setVisible below, which would make the test fail. Once the group is on the
    // screen, later updates leave the reader's typing alone. isVisible is also false while the
    // dialog itself is hidden, so until then the fields are filled again.
    if (state.proxyVisible && !cProxy->isVisible()) {
      // The fields take the transport's proposal when the question opens.
      bUseProxy->setChecked(state.useProxy);
      eProxy->setText(plat::ToQString(state.proxyHost));
      eProxyPort->setText(plat::ToQString(state.proxyPort));
    }
    cProxy->setVisible(state.proxyVisible);
    // Acts on a change alone, so repeated updates do not pull the window to the front again.
    if (state.visible && !isVisible()) {
      show();
      raise();
    } else if (!state.visible && isVisible()) {
      hide();
    }
  }

 protected:
  // Escape and the title bar's close button both arrive here. The base method is not called, so
  // the dialog stays open until the form's state says it is no longer visible.
  void reject() override { FForm.bAbbrechenClick(); }

 private:
  IConnectForm& FForm;
  QLabel* sRetry;
  QGroupBox* cProxy;
  QCheckBox* bUseProxy;
  QLineEdit* eProxy;
  QLineEdit* eProxyPort;
  QPushButton* bAbbrechen;
  QPushButton* bRepeat;
};

class TConnectWindow : public IConnectWindow {
 public:
  TConnectWindow(QWidget* owner, IConnectForm& form) : FDialog(new TConnectDialog(owner, form)) { g_current = FDialog; }
  // The owner may have freed the dialog already; the pointer is then null and the delete does
  // nothing.
  ~TConnectWindow() override { delete FDialog.data(); }
  void Update() override {
    if (FDialog) FDialog->Apply();
  }

 private:
  QPointer<TConnectDialog> FDialog;
};

}  // namespace

TConnectWindowHost::~TConnectWindowHost() {
  if (ConnectHost() == this) SetConnectHost(nullptr);
}

std::unique_ptr<IConnectWindow> TConnectWindowHost::CreateConnectWindow(IConnectForm& form) {
  return std::make_unique<TConnectWindow>(FMainWindow, form);
}

void TConnectWindowHost::WaitForMessages(std::chrono::milliseconds most) {
  // With no time to wait, what is pending is handled once and no loop is started.
  if (most.count() <= 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return;
  }
  QEventLoop loop;
  // Must be set before exec, which blocks: the timer is what ends this local loop. With 250 the
  // call handles events for about 250 ms.
  QTimer::singleShot(static_cast<int>(most.count()), &loop, &QEventLoop::quit);
  loop.exec();
}

QWidget* ConnectWindowWidget() { return g_current; }
