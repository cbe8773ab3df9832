#include "library/served/servedtokens.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <set>

#include "core/logging.h"

namespace {

std::mutex gLock;

std::set<std::string, std::less<>>& Tokens() {
  static std::set<std::string, std::less<>> tokens;
  return tokens;
}

bool RandomBytes(uint8_t* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::getrandom(bytes + done, size - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string IssueServedToken() {
  uint8_t bytes[16];
  if (!RandomBytes(bytes, sizeof bytes)) {
    // A guessable token would open the books to every local program: serve nothing.
    LogError("No random source for the local server's access token");
    return {};
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (uint8_t b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 0xF];
  }
  std::lock_guard guard(gLock);
  Tokens().insert(token);
  return token;
}

bool IsServedToken(std::string_view token) {
  if (token.empty()) return false;
  std::lock_guard guard(gLock);
  return Tokens().count(token) > 0;
}
