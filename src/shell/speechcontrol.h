#pragma once
// The hidden control that reads a text aloud for func_speak: it takes a text and one
// numeric setting, starts and stops, and reports when speaking stopped (by itself, by an
// order or by an error of the engine) and when it was clicked.

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

// The engine behind the control: QTextToSpeech, in the speech library (loaded on first use,
// browser/partlibraries.h).
class ISpeechEngine {
 public:
  enum class TState { Ready, Speaking, Paused, Error };
  virtual ~ISpeechEngine() = default;
  // -1 .. 1; 0 the normal rate.
  virtual void SetRate(double rate) = 0;
  virtual void Say(const QString& text) = 0;
  virtual void Stop() = 0;
  virtual TState State() const = 0;
  virtual QString ErrorString() const = 0;
  // Run with each new state of the engine.
  std::function<void(TState state)> OnStateChanged;
};

// What the speech library's entry gives.
class ISpeechPart {
 public:
  virtual ~ISpeechPart() = default;
  virtual std::unique_ptr<ISpeechEngine> NewSpeechEngine() = 0;
};

class TSpeechControl : public QWidget {
 public:
  // Made hidden on the owner, which owns it.
  explicit TSpeechControl(QWidget* owner);
  ~TSpeechControl() override;

  void SetText(const QString& text) { text_ = text; }
  QString Text() const { return text_; }
  // The engine's speaking rate (-10 .. 10; 0 the normal rate).
  virtual void SetRate(int value);
  virtual void Speak();
  virtual void Stop();

  // Run after the engine's state change has returned to it.
  std::function<void(TSpeechControl* sender)> OnStop;
  std::function<void(TSpeechControl* sender)> OnClick;

 protected:
  // A control without an engine, for one that speaks some other way.
  TSpeechControl(QWidget* owner, bool withEngine);
  // Speaking ended: OnStop runs once the engine's signal has returned.
  void ReportStopped();
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString text_;
  std::unique_ptr<ISpeechEngine> engine_;  // none when the speech library is missing
  bool speaking_ = false;
};
