#include "support/test_support.h"

#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>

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
    auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(u >> (8 * i)));
  }
  return bytes;
}

}  // namespace quilltest
