#include "library/served/servedtokens.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/logging.h"

namespace {

std::mutex gLock;

std::vector<std::string>& Tokens() {
  static std::vector<std::string> tokens;
  return tokens;
}

// Compares every byte whatever the first difference, so the answer's timing tells a
// guesser nothing about how much of a token was right.
bool SameBytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  volatile uint8_t difference = 0;
  for (size_t i = 0; i < a.size(); ++i)
    difference = difference | static_cast<uint8_t>(static_cast<uint8_t>(a[i]) ^ static_cast<uint8_t>(b[i]));
  return difference == 0;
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
  Tokens().push_back(token);
  return token;
}

bool IsServedToken(std::string_view token) {
  if (token.empty()) return false;
  std::lock_guard guard(gLock);
  // Every token is looked at, as a search would stop where the guess went wrong.
  bool found = false;
  for (const std::string& issued : Tokens()) found = SameBytes(issued, token) || found;
  return found;
}
