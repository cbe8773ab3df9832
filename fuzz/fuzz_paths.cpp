// A name from outside data must never lead out of its base folder: whatever the bytes,
// ConfinedJoin either refuses them or gives a path below the base whose existing part
// really lies inside it, even with links in the base that point elsewhere.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/paths.h"

namespace {

std::string gRoot;
std::string gBase;  // no final '/'
std::string gRealBase;

void RemoveRoot() {
  std::error_code ignored;
  std::filesystem::remove_all(gRoot, ignored);
}

void Touch(const std::string& path) {
  if (FILE* f = std::fopen(path.c_str(), "w")) std::fclose(f);
}

void MakeTree() {
  char tmpl[] = "/tmp/quill-fuzz-paths.XXXXXX";
  if (!::mkdtemp(tmpl)) std::abort();
  gRoot = tmpl;
  std::atexit(RemoveRoot);
  gBase = gRoot + "/base";
  for (const char* dir : {"/base", "/base/book", "/base/book/Sub", "/base2", "/outside"})
    ::mkdir((gRoot + dir).c_str(), 0700);
  Touch(gBase + "/book/qlb_main.idx");
  Touch(gBase + "/\xC3\xA4nderung.txt");
  Touch(gRoot + "/outside/secret");
  Touch(gRoot + "/base2/x");
  if (::symlink((gRoot + "/outside").c_str(), (gBase + "/out").c_str()) != 0 ||
      ::symlink("../base2", (gBase + "/sib").c_str()) != 0 || ::symlink("../..", (gBase + "/book/up").c_str()) != 0 ||
      ::symlink("Sub", (gBase + "/book/in").c_str()) != 0 ||
      ::symlink("/nonexistent-quill/x", (gBase + "/dangle").c_str()) != 0 ||
      // One-letter names the fuzzer finds without a seed.
      ::symlink("../outside", (gBase + "/o").c_str()) != 0 ||
      ::symlink("/nonexistent-quill/y", (gBase + "/d").c_str()) != 0)
    std::abort();
  char* real = ::realpath(gBase.c_str(), nullptr);
  if (!real) std::abort();
  gRealBase = real;
  std::free(real);
}

bool Inside(const std::string& real) {
  return real == gRealBase || (real.size() > gRealBase.size() && real.compare(0, gRealBase.size(), gRealBase) == 0 &&
                               real[gRealBase.size()] == '/');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gBase.empty()) MakeTree();
  std::string name(reinterpret_cast<const char*>(data), size);
  auto joined = plat::ConfinedJoin(gBase, name);
  if (!joined) return 0;

  const std::string& path = *joined;
  if (path.compare(0, gBase.size() + 1, gBase + "/") != 0 || path.size() == gBase.size() + 1) std::abort();
  if (path.find('\0') != std::string::npos) std::abort();
  // Below the base: no empty, "." or ".." component.
  std::string rest = path.substr(gBase.size() + 1) + "/";
  for (size_t start = 0, end; (end = rest.find('/', start)) != std::string::npos; start = end + 1) {
    std::string part = rest.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") std::abort();
  }
  // The deepest part that exists must really be inside the base.
  std::string existing = path;
  struct stat st {};
  while (::lstat(existing.c_str(), &st) != 0) existing.erase(existing.rfind('/'));
  char* real = ::realpath(existing.c_str(), nullptr);
  if (!real) std::abort();  // a dangling link was accepted
  bool inside = Inside(real);
  std::free(real);
  if (!inside) std::abort();
  (void)plat::ResolveCaseInsensitive(path);
  return 0;
}
