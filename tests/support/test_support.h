#pragma once
// Every test runs in its own process with a private folder: QUILLARIUM_HOME and the
// program folder point into it, so parallel tests share no log, setting or file.

#include <cstdint>
#include <initializer_list>
#include <string>

namespace quilltest {

// The test's private folder (native path ending in '/').
std::string TestFolder();
// A sub-folder of it, created when missing (ending in '/').
std::string SubFolder(const std::string& name);

// Whole file as bytes; empty when it cannot be read.
std::string ReadFile(const std::string& nativePath);
void WriteFile(const std::string& nativePath, const std::string& bytes);

// Copies the built demo folder to `to` (native paths). Other tests run the program on the
// demo itself at the same time, and it writes and removes its logs and write probes there:
// those are left out, and a file that vanishes under the copy is skipped. Throws on any
// other failure.
void CopyDemo(const std::string& demo, const std::string& to);

// Runs a command with /bin/sh (test fixtures only); returns its standard output.
// *exitCode receives the exit status, or -1 when it could not run.
std::string RunCommand(const std::string& command, int* exitCode = nullptr);
// True when the program is on the PATH.
bool HaveProgram(const std::string& name);

// The values as 32-bit little-endian bytes, one after another.
std::string Le32(std::initializer_list<int32_t> values);

}  // namespace quilltest
