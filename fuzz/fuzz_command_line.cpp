// The program's command line: arguments and the settings' exit program come from outside.
// Every form is recognised without crashing; layouts and programs resolve only to files
// that are there, layouts only inside the program folder.
// Input: one argument a line; the last line is the exit program's text.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/logging.h"
#include "fuzz_files.h"
#include "shell/commandline.h"

namespace {

std::string ProgramFolder() {
  static const std::string folder = [] {
    const std::string base = fuzzfiles::Folder("cmdline");
    std::filesystem::create_directories(base + "program/sub");
    std::ofstream(base + "program/book.qll") << "layout";
    std::ofstream(base + "program/sub/deep.qll") << "layout";
    std::ofstream(base + "program/tool") << "#!/bin/sh\n";
    chmod((base + "program/tool").c_str(), 0755);
    std::ofstream(base + "elsewhere.qll") << "layout";
    return base + "program";
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogWarningEnabled = false;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n' && args.size() < 16)
      args.emplace_back();
    else
      args.back() += static_cast<char>(data[i]);
  }
  const std::string exitProgram = args.back();
  args.pop_back();

  (void)IsSingleBrowserStart(args);
  (void)IsProtocolInstall(args);
  (void)LeadingInstanceWords(args);
  (void)JoinCommandLine(args);
  (void)HasArgumentPrefix(args, "ql7q7:");
  for (const std::string& arg : args) {
    if (!IsProtocolUrl(arg)) continue;
    const TProtocolAddress address = ParseProtocolUrl(arg);
    const long port = std::strtol(address.Port.c_str(), nullptr, 10);
    if (port < 1 || port > 65535 || (!address.ValidHost && !address.Server.empty())) std::abort();
  }
  const std::string layout = LayoutFromArgs(args, ProgramFolder());
  if (!layout.empty() && !std::filesystem::is_regular_file(ProgramFolder() + "/" + layout)) std::abort();

  const TProgramCall call = ResolveProgramCall(exitProgram, ProgramFolder());
  if (!call.Program.empty() && !std::filesystem::is_regular_file(call.Program)) std::abort();
  return 0;
}
