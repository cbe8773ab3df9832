// Delimited texts, addresses and number conversions.
#include <array>
#include <cstdio>
#include <limits>

#include "core/routines.h"
#include "platform/text.h"

using plat::HexDigit;
using plat::LowerCase;
using plat::SameText;
using plat::Trim;

void IncludeTrailingSlash(std::string& text) {
  if (text.empty()) return;
  char last = text.back();
  if (last != '/' && last != ':' && last != '\\') text += '\\';
}

bool SplitDocumentUrl(const std::string& address, std::string& folder, std::string& name, std::string& suffix) {
  folder.clear();
  suffix.clear();
  name = address;
  std::string lower = LowerCase(address);
  for (const char* outside : {"www.", "http:", "ftp:", "mailto:", "reg2exe:", "exe:"})
    if (lower.rfind(outside, 0) == 0) return false;

  bool result = false;
  if (int p = FirstCharPos("#^?", name); p > 0) {
    suffix = name.substr(static_cast<size_t>(p - 1));
    name.resize(static_cast<size_t>(p - 1));
    result = true;
  }
  if (auto q = name.rfind('/'); q != std::string::npos) {
    folder = name.substr(0, q + 1);
    name = name.substr(q + 1);
    return true;
  }
  return result;
}

std::string GetToken(std::string_view text, char delimiter, int index) {
  for (int i = 0; i < index; ++i) {
    auto pos = text.find(delimiter);
    if (pos == std::string_view::npos) return {};
    text.remove_prefix(pos + 1);
  }
  if (auto pos = text.find(delimiter); pos != std::string_view::npos) text = text.substr(0, pos);
  return std::string(text);
}

int CountChar(char c, std::string_view text) {
  int count = 0;
  for (char x : text)
    if (x == c) ++count;
  return count;
}

int FirstCharPos(std::string_view chars, std::string_view text) {
  auto pos = text.find_first_of(chars);
  return pos == std::string_view::npos ? 0 : static_cast<int>(pos) + 1;
}

int LastPos(std::string_view substring, std::string_view text) {
  if (substring.empty()) return 0;
  const auto pos = text.rfind(substring);
  return pos == std::string_view::npos ? 0 : static_cast<int>(pos) + 1;
}

std::string ReplaceChar(std::string text, char from, char to) {
  for (char& c : text)
    if (c == from) c = to;
  return text;
}

namespace {

// The lenient reading of a number: the value read before the first character that does
// not belong to it. complete tells whether the whole text was a number.
int32_t ReadLenient(std::string_view s, bool& complete) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  bool hex = false;
  if (i < s.size() && s[i] == '$') {
    hex = true;
    ++i;
  } else if (i < s.size() && (s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  uint64_t value = 0;
  size_t digits = 0;
  complete = false;
  for (; i < s.size(); ++i, ++digits) {
    int d = hex ? HexDigit(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
    if (d < 0) return static_cast<int32_t>(static_cast<uint32_t>(value));
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(d);
    // A value too large for 32 bits is an error, and errors read as 0.
    uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    if (value > limit) return 0;
  }
  if (digits == 0) return 0;
  complete = true;
  auto bits = static_cast<uint32_t>(value);
  return static_cast<int32_t>(negative ? 0u - bits : bits);
}

}  // namespace

bool TryStrToInt(std::string_view text, int32_t& value) {
  bool complete = false;
  int32_t read = ReadLenient(text, complete);
  if (complete) value = read;
  return complete;
}

int32_t ParseInt(std::string_view text) {
  std::string s = Trim(text);
  if (auto percent = s.find('%'); percent != std::string::npos) s.erase(percent, 1);
  if (s.empty()) return 0;
  bool complete = false;
  return ReadLenient(s, complete);
}

std::string IntToRoman(const std::string& decimalText) {
  // Only plain decimal texts are converted; anything else comes back unchanged.
  if (decimalText.empty() || decimalText.size() > 9) return decimalText;
  int value = 0;
  for (char c : decimalText) {
    if (c < '0' || c > '9') return decimalText;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 3999) return decimalText;

  static constexpr char kUnit[] = {'I', 'X', 'C', 'M'};
  static constexpr char kFive[] = {'V', 'L', 'D', '?'};
  static constexpr const char* kPattern[] = {"", "U", "UU", "UUU", "UF", "F", "FU", "FUU", "FUUU", "UT"};
  std::string digits = std::to_string(value);
  std::string result;
  for (size_t i = 0; i < digits.size(); ++i) {
    size_t place = digits.size() - 1 - i;
    for (const char* p = kPattern[digits[i] - '0']; *p; ++p)
      result += *p == 'U' ? kUnit[place] : *p == 'F' ? kFive[place] : kUnit[place + 1];
  }
  return result;
}

std::string IntToHex8(int32_t value) {
  if (value < 0) return "FFFFFFFF";
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%08X", static_cast<unsigned>(value));
  return buffer;
}

namespace {

// HexDigit of every byte, asked once: a lookup reads several of these per line it meets.
const std::array<int8_t, 256>& HexDigits() {
  static const std::array<int8_t, 256> kDigits = [] {
    std::array<int8_t, 256> digits{};
    for (int c = 0; c < 256; ++c) digits[static_cast<size_t>(c)] = static_cast<int8_t>(HexDigit(static_cast<char>(c)));
    return digits;
  }();
  return kDigits;
}

// The digits of text (at most eight) as bits; false when one is no digit. Without a branch
// per digit: index lines are read a few at each lookup.
bool ReadHexDigits(std::string_view text, uint32_t& value) {
  const std::array<int8_t, 256>& digits = HexDigits();
  int bad = 0;
  uint32_t bits = 0;
  for (char c : text.substr(0, 8)) {
    const int d = digits[static_cast<unsigned char>(c)];
    bad |= d;
    bits = bits << 4 | static_cast<uint32_t>(d & 15);
  }
  value = bits;
  return bad >= 0;
}

}  // namespace

int32_t Hex8ToInt(std::string_view text) {
  // "FFFFFFFF" in either case reads as -1 without being named: its value is all ones.
  uint32_t value = 0;
  if (text.empty() || !ReadHexDigits(text, value)) return -1;
  return static_cast<int32_t>(value);
}

bool ReadHex8(std::string_view text, uint32_t& value) {
  return text.size() == 8 && ReadHexDigits(text, value);
}
