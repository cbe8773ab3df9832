#pragma once
// Collects what logging shows on the status line, for tests that check a routine logged
// (or did not log) a line.

#include <string>
#include <vector>

#include "core/logging.h"

namespace quilltest {

class LogCapture : public ILogStatusBar {
 public:
  LogCapture() { SetLogStatusBar(this); }
  ~LogCapture() override { SetLogStatusBar(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  void ShowLogLine(const std::string& line) override { lines_.push_back(line); }
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// The debug lines captured, without their time and counter.
inline std::vector<std::string> DebugLines(const LogCapture& log) {
  std::vector<std::string> lines;
  for (const std::string& line : log.Lines()) {
    auto tag = line.find("-DEBUG:");
    if (tag != std::string::npos) lines.push_back(line.substr(tag + 7));
  }
  return lines;
}

}  // namespace quilltest
