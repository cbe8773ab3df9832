// Reading aloud through the system's text-to-speech engine.
#include "shell/speechcontrol.h"

#include <QMetaObject>
#include <QMouseEvent>

#include "browser/partlibraries.h"
#include "core/logging.h"

TSpeechControl::TSpeechControl(QWidget* owner) : TSpeechControl(owner, true) {}

TSpeechControl::TSpeechControl(QWidget* owner, bool withEngine) : QWidget(owner) {
  setObjectName("SpeechControl");
  hide();
  if (!withEngine) return;
  auto* part = static_cast<ISpeechPart*>(LoadPart(kSpeechPartLibrary, "QuillSpeechPart"));
  if (!part) return;
  engine_ = part->NewSpeechEngine();
  engine_->OnStateChanged = [this](ISpeechEngine::TState state) {
    if (state == ISpeechEngine::TState::Speaking) speaking_ = true;
    if (state == ISpeechEngine::TState::Error) LogError("Speech:" + engine_->ErrorString().toStdString());
    if (speaking_ && (state == ISpeechEngine::TState::Ready || state == ISpeechEngine::TState::Error))
      ReportStopped();
  };
}

TSpeechControl::~TSpeechControl() {
  if (engine_) engine_->OnStateChanged = nullptr;
}

void TSpeechControl::SetRate(int value) {
  if (engine_) engine_->SetRate(value / 10.0);
}

void TSpeechControl::Speak() {
  if (!engine_) return;
  // An engine that failed to start reports it through its state; no stop follows then.
  if (engine_->State() == ISpeechEngine::TState::Error) {
    LogError("Speech:" + engine_->ErrorString().toStdString());
    return;
  }
  speaking_ = true;
  engine_->Say(text_);
}

void TSpeechControl::Stop() {
  if (engine_) engine_->Stop();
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
