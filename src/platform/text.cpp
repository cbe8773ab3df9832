/*
 * Converts between Windows-1252 byte strings and Unicode, and compares, folds, trims, splits and
 * rewrites such strings. The conversion tables all derive from one list of code points for bytes
 * 80-9F and are built at compile time, so both directions agree. Case folding uses two byte tables
 * built at the first call that needs them: the Ansi routines read these, the plain ones fold A-Z
 * and a-z by arithmetic. The functions share nothing but read-only tables, so they can be called
 * in any order.
 */
#include "platform/text.h"

#include <array>
#include <utility>

namespace plat {
namespace {

// Indexed by byte minus 0x80. The values are not in ascending order, so the way back from a code
// point needs the sorted copy further down.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// The UTF-8 form of each byte, so a conversion writes a byte's form without deciding it again.
struct Utf8Form {
  unsigned char length;
  char bytes[3];
};

// Three bytes are enough because every code point here is below U+10000. Byte 0x80 is U+20AC and
// becomes E2 82 AC.
constexpr std::array<Utf8Form, 256> kUtf8Forms = [] {
  std::array<Utf8Form, 256> forms{};
  for (int c = 0; c < 256; ++c) {
    char32_t cp = c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : static_cast<char32_t>(c);
    Utf8Form& form = forms[c];
    if (cp < 0x80) {
      form = {1, {static_cast<char>(cp), 0, 0}};
    } else if (cp < 0x800) {
      form = {2, {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F)), 0}};
    } else {
      form = {3,
              {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
               static_cast<char>(0x80 | (cp & 0x3F))}};
    }
  }
  return forms;
}();

// The code points of 80-9F in order, each with its byte: a few halvings find a code point
// where a pass over all 32 compared each.
struct HighByte {
  char16_t cp;
  unsigned char byte;
};

constexpr std::array<HighByte, 32> kHighByCodePoint = [] {
  std::array<HighByte, 32> sorted{};
  for (int i = 0; i < 32; ++i) sorted[i] = {kHigh[i], static_cast<unsigned char>(0x80 + i)};
  // Insertion sort, run by the compiler. The binary search in UnicodeToCp1252 depends on this
  // ascending order, and its early exit on the last entry being the largest.
  for (int i = 1; i < 32; ++i)
    for (int j = i; j > 0 && sorted[j - 1].cp > sorted[j].cp; --j) std::swap(sorted[j - 1], sorted[j]);
  return sorted;
}();

// How long a form each byte starts, 0 for a byte no character starts with: continuation
// bytes, C0 and C1 (only overlong forms start with them) and F5 up (past U+10FFFF).
constexpr std::array<unsigned char, 256> kFormLength = [] {
  std::array<unsigned char, 256> lengths{};
  for (int b = 0; b < 256; ++b) lengths[b] = b < 0x80 ? 1 : b < 0xC2 ? 0 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF5 ? 4 : 0;
  return lengths;
}();

// The byte of each code point of the two-byte forms (U+0080 to U+07FF), '?' for none.
constexpr std::array<char, 0x800> kTwoByteForms = [] {
  std::array<char, 0x800> bytes{};
  for (int cp = 0; cp < 0x800; ++cp) bytes[cp] = cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF) ? static_cast<char>(cp) : '?';
  // Overwrites the '?' of those code points that do have a byte in 80-9F: U+0160 stands at index
  // 10, so its entry becomes 0x8A. Larger ones such as U+20AC have three-byte forms and are not
  // looked up here.
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] < 0x800) bytes[kHigh[i]] = static_cast<char>(0x80 + i);
  return bytes;
}();

}  // namespace

char32_t Cp1252ToUnicode(unsigned char c) {
  if (c >= 0x80 && c < 0xA0) return kHigh[c - 0x80];
  return c;
}

// U+0080 to U+009F are not passed through as bytes: U+0085 gives -1, since byte 0x85 means U+2026.
int UnicodeToCp1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  if (cp > kHighByCodePoint.back().cp) return -1;
  const HighByte* high = kHighByCodePoint.data();
  size_t low = 0, count = kHighByCodePoint.size();
  // The first entry not below cp lies in low to low + count, both included. For U+20AC the probes
  // are entries 16, 24, 28, 30 and 29, ending with low at 30. A code point without an entry stops
  // at a neighbour, hence the equality test afterwards.
  while (count > 0) {
    size_t half = count / 2;
    if (high[low + half].cp < cp) {
      low += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  return low < kHighByCodePoint.size() && high[low].cp == cp ? high[low].byte : -1;
}

std::string Cp1252ToUtf8(std::string_view text) {
  const Utf8Form* forms = kUtf8Forms.data();
  size_t length = 0;
  // The exact length is summed first, so the loop below can write through a plain pointer without
  // growing the string.
  for (unsigned char c : text) length += forms[c].length;
  std::string out(length, '\0');
  char* to = out.data();
  for (unsigned char c : text) {
    const Utf8Form& form = forms[c];
    to[0] = form.bytes[0];
    // Bytes past the form's length are not written: after the last character there is no room left
    // for them in out.
    if (form.length > 1) {
      to[1] = form.bytes[1];
      if (form.length > 2) to[2] = form.bytes[2];
    }
    to += form.length;
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view text) {
  // Never longer than the input: every character and every malformed byte gives one byte.
  std::string out(text.size(), '\0');
  char* to = out.data();
  size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      *to++ = static_cast<char>(b);
      ++i;
      continue;
    }
    const size_t len = kFormLength[b];
    // The length test must come before text[i + 1] is read, or a lead byte at the very end would
    // read past the text. Only one byte is consumed on failure, so a cut-off E2 82 at the end
    // gives two '?'.
    if (len == 0 || len > text.size() - i || (static_cast<unsigned char>(text[i + 1]) & 0xC0) != 0x80) {
      *to++ = '?';
      ++i;
      continue;
    }
    // Keeps the payload bits of the lead byte: five, four or three for forms of two, three or four
    // bytes. C3 A9 gives 3 << 6 | 0x29, which is U+00E9.
    const int leadBits = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    char32_t cp = static_cast<char32_t>(leadBits << 6 | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
    // Lead bytes C2 to DF give U+0080 to U+07FF, so cp stays inside the table.
    if (len == 2) {  // never overlong, nor a surrogate
      *to++ = kTwoByteForms[cp];
      i += 2;
      continue;
    }
    bool ok = true;
    for (size_t k = 2; ok && k < len; ++k) {
      auto cont = static_cast<unsigned char>(text[i + k]);
      if ((cont & 0xC0) != 0x80)
        ok = false;
      else
        cp = (cp << 6) | (cont & 0x3F);
    }
    // Overlong forms and surrogates are malformed, not characters.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // kMin is indexed by form length. E0 80 AF decodes to 0x2F, below the 0x800 a three-byte form
    // must reach, and F4 90 80 80 to 0x110000, past the last code point.
    if (ok && (cp < kMin[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)) ok = false;
    // Again only the lead byte is consumed; its continuation bytes then come up as malformed
    // themselves, so E0 80 AF gives three '?'. A well-formed character without a Windows-1252 byte
    // gives a single one.
    if (!ok) {
      *to++ = '?';
      ++i;
      continue;
    }
    int c = UnicodeToCp1252(cp);
    *to++ = c < 0 ? '?' : static_cast<char>(c);
    i += len;
  }
  out.resize(static_cast<size_t>(to - out.data()));
  return out;
}

namespace {

struct CaseTables {
  std::array<unsigned char, 256> upper{};
  std::array<unsigned char, 256> lower{};
  CaseTables() {
    // Every byte starts as its own counterpart, so those not paired below, digits and ß among
    // them, pass through both tables unchanged.
    for (int i = 0; i < 256; ++i) upper[i] = lower[i] = static_cast<unsigned char>(i);
    auto pair = [this](int big, int small) {
      upper[small] = static_cast<unsigned char>(big);
      lower[big] = static_cast<unsigned char>(small);
    };
    for (int c = 'A'; c <= 'Z'; ++c) pair(c, c + 32);
    // 0xD7 and 0xF7, 32 apart like the letters around them, are the signs × and ÷ and must not be
    // paired.
    for (int c = 0xC0; c <= 0xDE; ++c)
      if (c != 0xD7) pair(c, c + 32);
    pair(0x8A, 0x9A);  // Š š
    pair(0x8C, 0x9C);  // Œ œ
    pair(0x8E, 0x9E);  // Ž ž
    pair(0x9F, 0xFF);  // Ÿ ÿ
  }
};

const CaseTables& Tables() {
  // Built on the first call, which C++ makes safe between threads; this also lets initializers of
  // static objects elsewhere fold text.
  static const CaseTables tables;
  return tables;
}

template <typename Fn>
std::string MapBytes(std::string_view text, Fn fn) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(fn(static_cast<unsigned char>(c)));
  return out;
}

// Chosen over the template when a table is passed, because a plain function wins when both match
// equally well.
std::string MapBytes(std::string_view text, const std::array<unsigned char, 256>& table) {
  std::string out(text);
  const unsigned char* map = table.data();
  for (char& c : out) c = static_cast<char>(map[static_cast<unsigned char>(c)]);
  return out;
}

unsigned char AsciiUpper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }
unsigned char AsciiLower(unsigned char c) { return static_cast<unsigned char>(LowerChar(static_cast<char>(c))); }

template <typename Fold>
int CompareFolded(std::string_view a, std::string_view b, Fold fold) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    int x = fold(static_cast<unsigned char>(a[i]));
    int y = fold(static_cast<unsigned char>(b[i]));
    // Folded bytes are compared as unsigned values, so letters from 0x80 up sort after ASCII. When
    // one text is the beginning of the other, the shorter comes first.
    if (x != y) return x - y;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

unsigned char AnsiUpperChar(unsigned char c) { return Tables().upper[c]; }
unsigned char AnsiLowerChar(unsigned char c) { return Tables().lower[c]; }
const std::array<unsigned char, 256>& AnsiLowerTable() { return Tables().lower; }
std::string AnsiUpperCase(std::string_view text) { return MapBytes(text, Tables().upper); }
std::string AnsiLowerCase(std::string_view text) { return MapBytes(text, Tables().lower); }
std::string UpperCase(std::string_view text) { return MapBytes(text, AsciiUpper); }
std::string LowerCase(std::string_view text) { return MapBytes(text, AsciiLower); }

int AnsiCompareText(std::string_view a, std::string_view b) {
  // Names in maps mostly agree byte for byte: only bytes that differ are folded.
  const unsigned char* lower = Tables().lower.data();
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(a[i]);
    const unsigned char y = static_cast<unsigned char>(b[i]);
    // Folding to lower case decides where the signs between 'Z' and 'a' sort: '_' (0x5F) comes
    // before "Z", which counts as 0x7A.
    if (x != y && lower[x] != lower[y]) return lower[x] - lower[y];
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
bool AnsiSameText(std::string_view a, std::string_view b) {
  // Folding maps byte to byte, so texts of different length cannot be equal and need no
  // comparison.
  return a.size() == b.size() && (a == b || AnsiCompareText(a, b) == 0);
}
int CompareText(std::string_view a, std::string_view b) { return CompareFolded(a, b, AsciiLower); }
bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }

std::string TrimLeft(std::string_view text) {
  // The cast matters where char is signed: without it, bytes from 0x80 up would be negative and
  // accented letters would be trimmed as blanks.
  size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
  return std::string(text.substr(i));
}

bool StartsWithText(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  // The size test keeps a text shorter than the prefix from matching. An empty prefix matches any
  // text.
  for (std::string_view prefix : prefixes)
    if (text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix)) return true;
  return false;
}

std::string TrimRight(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && static_cast<unsigned char>(text[n - 1]) <= ' ') --n;
  return std::string(text.substr(0, n));
}

std::string Trim(std::string_view text) {
  // Both ends found first: one text made, not one per end.
  size_t end = text.size();
  while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  // Bounded by end rather than the text size: for an all-blank text both are 0 and the result is
  // empty.
  size_t begin = 0;
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  return std::string(text.substr(begin, end - begin));
}

std::vector<std::string> SplitSkippingEmpty(std::string_view text, char delimiter) {
  // The view points at the parameter, which outlives the call, and its explicit length makes even
  // a NUL usable as delimiter.
  return SplitSkippingEmpty(text, std::string_view(&delimiter, 1));
}

std::vector<std::string> SplitSkippingEmpty(std::string_view text, std::string_view delimiters) {
  std::vector<std::string> parts;
  size_t start = 0;
  // start ends at size + 1, which stops the loop. For "a//b/" it takes the values 0, 2, 3, 5 and
  // 6; the empty fields at 2 and 5 are skipped.
  while (start <= text.size()) {
    size_t end = text.find_first_of(delimiters, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Built anew: replacing in place moves the rest of the text once per hit.
void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
  // An empty what would be found at the same place forever.
  if (what.empty()) return;
  size_t at = text.find(what);
  if (at == std::string::npos) return;
  std::string out;
  // Room for the most hits that can fit: 10 bytes with 2 replaced by 5 reserve 10 + 5 * 3 = 25.
  out.reserve(text.size() + (with.size() > what.size() ? text.size() / what.size() * (with.size() - what.size()) : 0));
  size_t from = 0;
  while (at != std::string::npos) {
    out.append(text, from, at - from);
    out.append(with);
    // Searching resumes behind the hit, so hits do not overlap: "aa" to "b" turns "aaa" into "ba".
    from = at + what.size();
    at = text.find(what, from);
  }
  out.append(text, from, std::string::npos);
  // text changes only here, after the last use of what and with, so either may be a view into text
  // itself.
  text = std::move(out);
}

std::string WithLineFeeds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR before an LF is dropped and the LF copied on the next round; any other CR, also one at
    // the end, becomes an LF. CR CR LF therefore gives two line ends.
    if (text[i] != '\r')
      out += text[i];
    else if (i + 1 >= text.size() || text[i + 1] != '\n')
      out += '\n';
  }
  return out;
}

}  // namespace plat
