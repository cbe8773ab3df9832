/*
 * Gives the tests their files and child processes. The folder held by FolderStorage is the shared
 * state: TestFolder copies it out and SubFolder builds on it, so it has to be set, with its
 * closing '/', before either is used. CopyDemo tolerates files that vanish while it reads, and
 * HaveProgram gets its answer through RunCommand's exit code.
 */
#include "support/test_support.h"

#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quilltest {

std::string& FolderStorage() {
  static std::string folder;
  return folder;
}

std::string TestFolder() { return FolderStorage(); }

std::string SubFolder(const std::string& name) {
  std::string path = TestFolder() + name;
  if (path.back() != '/') path += '/';
  // Each '/' after the first character ends a prefix to create, parents first: "/t/a/" makes "/t",
  // then "/t/a". The result of mkdir is ignored because existing folders fail here as a matter of
  // course.
  for (size_t pos = 1; pos < path.size(); ++pos)
    if (path[pos] == '/') ::mkdir(path.substr(0, pos).c_str(), 0700);
  return path;
}

std::string ReadFile(const std::string& nativePath) {
  std::ifstream in(nativePath, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& nativePath, const std::string& bytes) {
  std::ofstream out(nativePath, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void CopyDemo(const std::string& demo, const std::string& to) {
  namespace fs = std::filesystem;
  const auto leftOut = [](const fs::path& path) {
    const std::string name = path.filename().string();
    return path.extension() == ".log" || name.rfind("qlprobe.", 0) == 0;
  };
  const fs::path from(demo);
  fs::create_directories(to);
  for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
    // Lexically: another test's process may remove its probe file while the folder is read,
    // and a file that went has no canonical path.
    const fs::path target = fs::path(to) / it->path().lexically_relative(from);
    std::error_code error;
    // An entry that has just vanished sets the error and counts as no directory, so it falls
    // through to copy_file, whose "no such file" is let pass.
    if (it->is_directory(error)) {
      fs::create_directories(target);
    } else if (!leftOut(it->path())) {
      fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, error);
      if (error && error != std::errc::no_such_file_or_directory)
        throw fs::filesystem_error("cannot copy the demo", it->path(), target, error);
    }
  }
}

std::string RunCommand(const std::string& command, int* exitCode) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    if (exitCode) *exitCode = -1;
    return output;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  int status = ::pclose(pipe);
  // A command ended by a signal has no exit status and gives -1; one the shell cannot find gives
  // the shell's own 127.
  if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

bool HaveProgram(const std::string& name) {
  int code = -1;
  RunCommand("command -v '" + name + "' >/dev/null 2>&1", &code);
  return code == 0;
}

std::string Le32(std::initializer_list<int32_t> values) {
  std::string bytes;
  for (int32_t v : values) {
    // Unsigned, so negative values shift by plain bits: -2 becomes FE FF FF FF.
    auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(u >> (8 * i)));
  }
  return bytes;
}

}  // namespace quilltest
