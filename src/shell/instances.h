#pragma once
// The channel between instances of the program: finding a running instance by its window
// class, handing it a command line, closing it, and the running instance's side that
// receives these. TNoInstanceChannel never finds an instance; instancechannel.h holds the
// real one.

#include <cstdint>
#include <functional>
#include <string>

// The frames a running instance receives: a command line (tag COPYDATA_COMMANDLINE, the
// text), the request to close (tag WM_CLOSE, no text), or a message for the main window
// that other programs post to it (tags 2026 and 2027, no text). The handler runs on the
// GUI thread; the sender waits until it has returned.
inline constexpr uint32_t INSTANCE_CLOSE = 0x0010;
using TInstanceReceiver = std::function<void(uint32_t tag, const std::string& data)>;

class IInstanceChannel {
 public:
  virtual ~IInstanceChannel() = default;
  // Whether a window of that class runs for this user.
  virtual bool FindRunning(const std::string& className) = 0;
  // Hands the text to that window (tag COPYDATA_COMMANDLINE), then shows it and brings it
  // to the top; false when the window did not take it.
  virtual bool SendCommandLine(const std::string& className, const std::string& text) = 0;
  // Asks it to close, waits up to 5 s, then ends its process. Nothing is reported.
  virtual void CloseRunningInstance(const std::string& className) = 0;
  // This instance answers for the class from now on; StopListening ends that.
  virtual void Listen(const std::string& className, TInstanceReceiver receiver) {}
  virtual void StopListening() {}
};

class TNoInstanceChannel : public IInstanceChannel {
 public:
  bool FindRunning(const std::string&) override { return false; }
  bool SendCommandLine(const std::string&, const std::string&) override { return false; }
  void CloseRunningInstance(const std::string&) override {}
};
