#include "platform/text.h"

#include <gtest/gtest.h>

#include <QString>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/text_qt.h"
#include "support/test_support.h"

using plat::AnsiCompareText;
using plat::AnsiLowerCase;
using plat::AnsiLowerChar;
using plat::AnsiSameText;
using plat::AnsiUpperCase;
using plat::AnsiUpperChar;
using plat::LowerCase;
using plat::SameText;
using plat::SplitSkippingEmpty;
using plat::Trim;
using plat::UpperCase;

namespace {

using quilltest::RunCommand;
using quilltest::TestFolder;
using quilltest::WriteFile;

// Every byte but the line feed, each on a line of its own, decoded by one iconv run that
// drops what it cannot decode: an undefined byte leaves its line empty.
std::vector<std::string> IconvDecodeAll() {
  std::string input;
  for (int b = 0; b < 256; ++b)
    if (b != '\n') input += std::string(1, static_cast<char>(b)) + '\n';
  std::string file = TestFolder() + "bytes.bin";
  WriteFile(file, input);
  std::string out = RunCommand("iconv -c -f CP1252 -t UTF-8 '" + file + "' 2>/dev/null");
  std::vector<std::string> lines;
  size_t pos = 0;
  for (size_t end; (end = out.find('\n', pos)) != std::string::npos; pos = end + 1)
    lines.push_back(out.substr(pos, end - pos));
  return lines;
}

TEST(Cp1252, AgreesWithIconvAndMapsUndefinedBytesToControls) {
  ASSERT_TRUE(quilltest::HaveProgram("iconv"));
  std::vector<std::string> decoded = IconvDecodeAll();
  ASSERT_EQ(decoded.size(), 255u);
  int defined = 1;  // the line feed, checked on its own below
  EXPECT_EQ(plat::Cp1252ToUtf8("\n"), "\n");
  size_t line = 0;
  for (int b = 0; b < 256; ++b) {
    if (b == '\n') continue;
    auto byte = static_cast<unsigned char>(b);
    const std::string& expected = decoded[line++];
    std::string ours = plat::Cp1252ToUtf8(std::string(1, static_cast<char>(byte)));
    if (expected.empty()) {
      EXPECT_TRUE(b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) << "byte " << b;
      EXPECT_EQ(plat::Cp1252ToUnicode(byte), static_cast<char32_t>(b));
    } else {
      ++defined;
      EXPECT_EQ(ours, expected) << "byte " << b;
    }
    EXPECT_EQ(plat::Utf8ToCp1252(ours), std::string(1, static_cast<char>(byte))) << "byte " << b;
  }
  EXPECT_EQ(defined, 251);
  // All bytes in one text: each converts as on its own, and the text comes back whole.
  std::string all, each;
  for (int b = 0; b < 256; ++b) {
    all += static_cast<char>(b);
    each += plat::Cp1252ToUtf8(std::string(1, static_cast<char>(b)));
  }
  EXPECT_EQ(plat::Cp1252ToUtf8(all), each);
  EXPECT_EQ(plat::Utf8ToCp1252(each), all);
}

TEST(Cp1252, EveryCodePointWithAByteMapsToItAndNoOther) {
  // The 256 bytes and their code points are the only pairs; all else has no byte.
  int mapped = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    int byte = plat::UnicodeToCp1252(cp);
    if (byte < 0) continue;
    ++mapped;
    ASSERT_LT(byte, 256) << "code point " << static_cast<uint32_t>(cp);
    EXPECT_EQ(plat::Cp1252ToUnicode(static_cast<unsigned char>(byte)), cp) << "code point " << static_cast<uint32_t>(cp);
  }
  EXPECT_EQ(mapped, 256);
}

// The shortest UTF-8 form of a code point.
std::string Utf8Form(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

TEST(Cp1252, Utf8DecodingOfEveryFormAndMalformedBytes) {
  // Every character's form gives its byte, or '?' without one.
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const int byte = plat::UnicodeToCp1252(cp);
    ASSERT_EQ(plat::Utf8ToCp1252(Utf8Form(cp)), std::string(1, byte < 0 ? '?' : static_cast<char>(byte)))
        << static_cast<uint32_t>(cp);
  }
  // Byte runs that start with no character's form: the first byte is one '?' and the rest
  // is read on its own. The runs are every pair, and from each lead byte through every
  // second byte with third and fourth bytes at the edges of the continuation range.
  const unsigned char later[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xE2, 0xFF};
  std::vector<std::string> runs;
  for (int first = 0x80; first < 0x100; ++first) {
    for (int second = 0; second < 0x100; ++second) {
      runs.push_back({static_cast<char>(first), static_cast<char>(second)});
      if (first < 0xE0) continue;
      for (unsigned char third : later) {
        runs.push_back({static_cast<char>(first), static_cast<char>(second), static_cast<char>(third)});
        if (first < 0xF0) continue;
        for (unsigned char fourth : {0x80, 0xBF, 0xC0})
          runs.push_back({static_cast<char>(first), static_cast<char>(second), static_cast<char>(third),
                          static_cast<char>(fourth)});
      }
    }
  }
  for (const std::string& run : runs) {
    // The character whose form would lead the run, if any.
    const auto lead = static_cast<unsigned char>(run[0]);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    bool whole = length > 0 && length <= run.size() && lead < 0xF8;
    char32_t cp = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (size_t k = 1; whole && k < length; ++k) {
      whole = (static_cast<unsigned char>(run[k]) & 0xC0) == 0x80;
      cp = cp << 6 | (static_cast<unsigned char>(run[k]) & 0x3F);
    }
    whole = whole && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) && Utf8Form(cp) == run.substr(0, length);
    const std::string expected = whole ? plat::Utf8ToCp1252(Utf8Form(cp)) + plat::Utf8ToCp1252(run.substr(length))
                                       : "?" + plat::Utf8ToCp1252(run.substr(1));
    ASSERT_EQ(plat::Utf8ToCp1252(run), expected) << testing::PrintToString(run);
  }
}

TEST(Cp1252, UnmappableAndMalformedUtf8BecomeQuestionMarks) {
  struct Case {
    std::string utf8;
    std::string expected;
  } cases[] = {
      {"\xE2\x82\xAC", "\x80"},      // euro sign
      {"\xC3\xA4rger", "\xE4rger"},  // ärger
      {"\xE4\xB8\xAD", "?"},         // a CJK character
      {"\xF0\x9F\x98\x80x", "?x"},   // outside the BMP
      {"\xC3", "?"},                 // cut short
      {"\xC0\xAF", "??"},            // overlong '/'
      {"\xED\xA0\x80", "???"},       // surrogate
      {"\xC2\x80", "?"},             // U+0080 has no byte in Windows-1252
  };
  for (const auto& c : cases) EXPECT_EQ(plat::Utf8ToCp1252(c.utf8), c.expected) << c.utf8;
}

TEST(Cp1252, CaseTablesAgreeWithPython) {
  if (!quilltest::HaveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
  // For every byte: the upper and lower case byte when Python's rule keeps the result one
  // Windows-1252 character, else the byte itself.
  std::string script =
      "import sys\n"
      "out = []\n"
      "for b in range(256):\n"
      "    try: ch = bytes([b]).decode('cp1252')\n"
      "    except UnicodeDecodeError: ch = None\n"
      "    row = []\n"
      "    for f in (str.upper, str.lower):\n"
      "        r = b\n"
      "        if ch is not None:\n"
      "            try:\n"
      "                e = f(ch).encode('cp1252')\n"
      "                if len(e) == 1: r = e[0]\n"
      "            except UnicodeEncodeError: pass\n"
      "        row.append(str(r))\n"
      "    out.append(' '.join(row))\n"
      "print('\\n'.join(out))\n";
  std::string file = TestFolder() + "case.py";
  WriteFile(file, script);
  int code = -1;
  std::string output = RunCommand("python3 '" + file + "'", &code);
  ASSERT_EQ(code, 0);
  size_t pos = 0;
  for (int b = 0; b < 256; ++b) {
    size_t end = output.find('\n', pos);
    ASSERT_NE(end, std::string::npos);
    std::string line = output.substr(pos, end - pos);
    pos = end + 1;
    int upper = std::stoi(line.substr(0, line.find(' ')));
    int lower = std::stoi(line.substr(line.find(' ') + 1));
    EXPECT_EQ(AnsiUpperChar(static_cast<unsigned char>(b)), upper) << "byte " << b;
    EXPECT_EQ(AnsiLowerChar(static_cast<unsigned char>(b)), lower) << "byte " << b;
  }
}

TEST(Cp1252, AsciiFoldingLeavesOtherLettersAlone) {
  EXPECT_EQ(UpperCase("stra\xDF"
                      "e \xE4"),
            "STRA\xDF"
            "E \xE4");
  EXPECT_EQ(AnsiUpperCase("stra\xDF"
                          "e \xE4 \xFF \xB5"),
            "STRA\xDF"
            "E \xC4 \x9F \xB5");
  EXPECT_EQ(LowerCase("\xC4X"), "\xC4x");
  EXPECT_TRUE(AnsiSameText("\xC4rger", "\xE4RGER"));
  EXPECT_FALSE(SameText("\xC4rger", "\xE4RGER"));
  EXPECT_LT(AnsiCompareText("abc", "ABD"), 0);
  EXPECT_GT(AnsiCompareText("abcd", "ABC"), 0);
  EXPECT_EQ(Trim(" \t x y\r\n"), "x y");
  EXPECT_TRUE(plat::StartsWithText("HTTP://x", {"www.", "http:"}));
  EXPECT_FALSE(plat::StartsWithText("htt", {"http:"}));  // shorter than the prefix
  EXPECT_FALSE(plat::StartsWithText("a.exe:", {"exe:"}));
}

// Comparing without case orders as comparing the lower-cased bytes would, for every pair
// of bytes between a prefix and a tail that differ only in case.
TEST(Cp1252, CaseInsensitiveOrderIsTheOrderOfTheLowerCasedBytes) {
  auto sign = [](int value) { return (value > 0) - (value < 0); };
  for (int x = 1; x < 256; ++x)
    for (int y = 1; y < 256; ++y) {
      const std::string a = std::string("Id") + static_cast<char>(x) + "a";
      const std::string b = std::string("iD") + static_cast<char>(y) + "A";
      const std::string la = AnsiLowerCase(a), lb = AnsiLowerCase(b);
      const int expected = sign(std::memcmp(la.data(), lb.data(), la.size()));
      ASSERT_EQ(sign(AnsiCompareText(a, b)), expected) << x << " " << y;
      ASSERT_EQ(AnsiSameText(a, b), expected == 0) << x << " " << y;
    }
}

TEST(Cp1252, QStringRoundTrip) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  QString q = plat::ToQString(all);
  EXPECT_EQ(q.at(0x80 - 1), QChar(0x20AC));
  EXPECT_EQ(plat::FromQString(q), all);
  EXPECT_EQ(plat::FromQString(QString::fromUtf8("\xF0\x9F\x98\x80")), "?");
}

// A file name the code page cannot spell travels through the Windows-1252 texts as
// FromNativePath's escapes; what the reader is shown spells it as the file system does.
TEST(Cp1252, FileNamesOutsideTheCodePageAreShownAsTheFileSystemSpellsThem) {
  struct Case {
    std::string native;
    const char* shown;  // UTF-8
  } const cases[] = {
      {"/home/\xD0\x94\xD0\xBE\xD0\xBC-ro/recovery/a.recovery",
       "/home/\xD0\x94\xD0\xBE\xD0\xBC-ro/recovery/a.recovery"},
      {"/x/B\xC3\xBC" "cher/\xE6\x9B\xB8\xF0\x9F\x93\x9A", "/x/B\xC3\xBC" "cher/\xE6\x9B\xB8\xF0\x9F\x93\x9A"},
      {"/a/\xFF" "b", "/a/\xEF\xBF\xBD" "b"},  // a byte that is no UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    const std::string message = "Die Datei \"" + plat::FromNativePath(c.native) + "\" bleibt.";
    EXPECT_EQ(plat::ToQString(message), QString::fromUtf8("Die Datei \"") + QString::fromUtf8(c.shown) +
                                             QString::fromUtf8("\" bleibt."));
  }
  // A character that prints nothing (a direction mark, say) stays escaped: no name can
  // hide or turn the text around it.
  const QString turned = plat::ToQString(plat::FromNativePath("/a/\xE2\x80\xAE" "txt.exe"));
  EXPECT_FALSE(turned.contains(QChar(0x202E)));
  // The undefined bytes alone stay what they were.
  EXPECT_EQ(plat::ToQString("a\x81" "b"), QString::fromUtf8("a\xC2\x81" "b"));
}

}  // namespace

TEST(Split, SkipsEmptyFieldsWithOneOrSeveralDelimiters) {
  struct Case {
    std::string_view text, delimiters;
    std::vector<std::string> parts;
  } cases[] = {
      {"a//b/", "/", {"a", "b"}},
      {"", "/", {}},
      {"eins\r\nzwei\rdrei\n\n", "\r\n", {"eins", "zwei", "drei"}},
      {"\r\n\r\n", "\r\n", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitSkippingEmpty(c.text, c.delimiters), c.parts) << c.text;
    if (c.delimiters.size() == 1) { EXPECT_EQ(SplitSkippingEmpty(c.text, c.delimiters[0]), c.parts); }
  }
}
