#pragma once
// The channel between instances of the program: finding a running instance by its window
// class, handing it a command line, closing it. The channel itself comes later; until then
// no instance is ever found.

#include <string>

class IInstanceChannel {
 public:
  virtual ~IInstanceChannel() = default;
  // Whether a window of that class runs for this user.
  virtual bool FindRunning(const std::string& className) = 0;
  // Hands the text to that window (tag COPYDATA_COMMANDLINE), then shows it and brings it
  // to the top.
  virtual void SendCommandLine(const std::string& className, const std::string& text) = 0;
  // Asks it to close, waits up to 5 s, then ends its process. Nothing is reported.
  virtual void CloseRunningInstance(const std::string& className) = 0;
};

class TNoInstanceChannel : public IInstanceChannel {
 public:
  bool FindRunning(const std::string&) override { return false; }
  void SendCommandLine(const std::string&, const std::string&) override {}
  void CloseRunningInstance(const std::string&) override {}
};
