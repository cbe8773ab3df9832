// The speech library: the control's engine on QTextToSpeech.
#include <QTextToSpeech>

#include "shell/speechcontrol.h"

namespace {

// Adapts QTextToSpeech to the control's ISpeechEngine: orders pass straight down to engine_, and
// its state changes come back through OnStateChanged, translated by StateOf.
class TQtSpeechEngine final : public ISpeechEngine {
 public:
  TQtSpeechEngine() {
    // OnStateChanged is looked up at each signal, so a handler set or cleared later takes effect;
    // the connection ends with engine_, a member of the captured object.
    QObject::connect(&engine_, &QTextToSpeech::stateChanged, [this](QTextToSpeech::State state) {
      if (OnStateChanged) OnStateChanged(StateOf(state));
    });
  }
  void SetRate(double rate) override { engine_.setRate(rate); }
  void Say(const QString& text) override { engine_.say(text); }
  void Stop() override { engine_.stop(); }
  TState State() const override { return StateOf(engine_.state()); }
  QString ErrorString() const override { return engine_.errorString(); }

 private:
  static TState StateOf(QTextToSpeech::State state) {
    switch (state) {
      case QTextToSpeech::Ready: return TState::Ready;
      case QTextToSpeech::Speaking: return TState::Speaking;
      case QTextToSpeech::Paused: return TState::Paused;
      case QTextToSpeech::Error: return TState::Error;
    }
    // A state outside the four cases counts as Error.
    return TState::Error;
  }
  QTextToSpeech engine_;
};

class TSpeechPart final : public ISpeechPart {
 public:
  std::unique_ptr<ISpeechEngine> NewSpeechEngine() override { return std::make_unique<TQtSpeechEngine>(); }
};

}  // namespace

extern "C" void* QuillSpeechPart() {
  static TSpeechPart part;
  // The part is static, so callers must not delete it.
  return static_cast<ISpeechPart*>(&part);
}
