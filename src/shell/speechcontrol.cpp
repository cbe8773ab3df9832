// Reading aloud through the system's text-to-speech engine.
#include "shell/speechcontrol.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QTextToSpeech>

#include "core/logging.h"

TSpeechControl::TSpeechControl(QWidget* owner) : TSpeechControl(owner, true) {}

TSpeechControl::TSpeechControl(QWidget* owner, bool withEngine) : QWidget(owner) {
  setObjectName("SpeechControl");
  hide();
  if (!withEngine) return;
  engine_ = new QTextToSpeech(this);
  connect(engine_, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
    if (state == QTextToSpeech::Speaking) speaking_ = true;
    if (state == QTextToSpeech::Error)
      LogError("Speech:" + engine_->errorString().toStdString());
    if (speaking_ && (state == QTextToSpeech::Ready || state == QTextToSpeech::Error)) ReportStopped();
  });
}

TSpeechControl::~TSpeechControl() = default;

void TSpeechControl::SetRate(int value) {
  if (engine_) engine_->setRate(value / 10.0);
}

void TSpeechControl::Speak() {
  if (!engine_) return;
  // An engine that failed to start reports it through its state; no stop follows then.
  if (engine_->state() == QTextToSpeech::Error) {
    LogError("Speech:" + engine_->errorString().toStdString());
    return;
  }
  speaking_ = true;
  engine_->say(text_);
}

void TSpeechControl::Stop() {
  if (engine_) engine_->stop();
}

QString TSpeechControl::StateText() const {
  if (!engine_) return "None";
  switch (engine_->state()) {
    case QTextToSpeech::Ready: return "Ready";
    case QTextToSpeech::Speaking: return "Speaking";
    case QTextToSpeech::Paused: return "Paused";
    case QTextToSpeech::Error: return "Error";
  }
  return "None";
}

void TSpeechControl::ReportStopped() {
  speaking_ = false;
  // The handler frees this control: it runs after the engine's signal has returned.
  QMetaObject::invokeMethod(
      this, [this] { if (OnStop) OnStop(this); }, Qt::QueuedConnection);
}

void TSpeechControl::mouseReleaseEvent(QMouseEvent* event) {
  if (OnClick) OnClick(this);
  event->accept();
}
