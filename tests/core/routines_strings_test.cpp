/*
 * Checks the string helpers of core/routines.h against tables of inputs and expected results:
 * reading tokens, numbers and hex text, Roman numerals, splitting document addresses, character
 * searches and the trailing backslash. The tests loop over their tables with EXPECT macros, so one
 * failing row does not hide the rows after it. They share no state, so rows and tests can be added
 * in any order.
 */
#include <gtest/gtest.h>

#include <climits>

#include "core/routines.h"

namespace {

// The index counts from 0, and an empty field between two delimiters counts too: in "a,b,,d" index
// 2 is "" and index 3 is "d". An index past the last field also gives "", so a caller cannot tell
// a missing field from an empty one.
TEST(GetToken, FieldsOfADelimitedText) {
  struct Case {
    const char* text;
    char delimiter;
    int index;
    const char* expected;
  } cases[] = {
      {"a,b,,d", ',', 0, "a"}, {"a,b,,d", ',', 1, "b"}, {"a,b,,d", ',', 2, ""}, {"a,b,,d", ',', 3, "d"},
      {"a,b,,d", ',', 4, ""},  {"abc", ',', 0, "abc"},  {"abc", ',', 1, ""},    {"", ',', 0, ""},
      {"x^y^", '^', 2, ""},    {",lead", ',', 0, ""},   {"k=v=w", '=', 1, "v"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetToken(c.text, c.delimiter, c.index), c.expected) << c.text << " #" << c.index;
}

// Reading stops at the first character that does not fit, so "1.5" gives 1. A $, x or 0x prefix
// switches to hex: 1F is 1*16+15 = 31. One past INT32_MAX gives 0 and is not clamped, while
// $FFFFFFFF fills all 32 bits and reads as -1.
TEST(ParseInt, LenientReading) {
  struct Case {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"12px", 12},
      {" 50% ", 50},
      {"%50", 50},
      {"$1F", 31},
      {"x1f", 31},
      {"0x1F", 31},
      {"-5", -5},
      {"+7", 7},
      {"-5px", 5},  // the sign counts only when the whole text is a number
      {"abc", 0},
      {"", 0},
      {"   ", 0},
      {"-", 0},
      {"\t42\r\n", 42},
      {"  9 ", 9},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"2147483648", 0},
      {"99999999999", 0},
      {"$FFFFFFFF", -1},
      {"-$10", -16},
      {"1.5", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInt(c.text), c.expected) << '"' << c.text << '"';
}

// Text outside the range, or not a number at all, comes back as it was, so callers need no error
// check. 1994 is put together as M, CM, XC and IV.
TEST(IntToRoman, ConvertsOneTo3999AndLeavesTheRest) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"1", "I"},         {"4", "IV"},    {"9", "IX"},         {"40", "XL"},
      {"90", "XC"},       {"400", "CD"},  {"1994", "MCMXCIV"}, {"3999", "MMMCMXCIX"},
      {"2024", "MMXXIV"}, {"0", "0"},     {"4000", "4000"},    {"-3", "-3"},
      {"", ""},           {"12a", "12a"},
  };
  for (const auto& c : cases) EXPECT_EQ(IntToRoman(c.text), c.expected) << c.text;
}

TEST(Hex8, BothDirections) {
  EXPECT_EQ(IntToHex8(-1), "FFFFFFFF");
  EXPECT_EQ(IntToHex8(INT32_MIN), "FFFFFFFF");
  EXPECT_EQ(IntToHex8(255), "000000FF");
  EXPECT_EQ(IntToHex8(0), "00000000");
  EXPECT_EQ(IntToHex8(INT32_MAX), "7FFFFFFF");

  // Unreadable and empty text give -1, the same result as "FFFFFFFF"; ReadHex8 below reports
  // success separately. The literal "\xC4" "0" is split because the escape would otherwise take
  // the 0 as a further hex digit.
  struct Case {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"FFFFFFFF", -1},        {"ffffffff", -1},        {"", -1},    {"000000ff", 255},         {"12G", -1},
      {"80000000", INT32_MIN}, {"7FFFFFFF", INT32_MAX}, {"FF", 255}, {"0000000A trailing", 10},  // only the first eight
                                                                                                 // characters count
      {"00\xC4" "0", -1},      {"0 1", -1},             {"aBcD", 0xABCD},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex8ToInt(c.text), c.expected) << c.text;

  // Exactly eight digits, or nothing.
  struct Exact {
    const char* text;
    bool read;
    uint32_t value;
  } exact[] = {
      {"FFFFFFFF", true, 0xFFFFFFFF}, {"0000abCD", true, 0xABCD}, {"80000000", true, 0x80000000},
      {"0000000", false, 0},          {"000000000", false, 0},     {"0000000g", false, 0},
      {"-0000001", false, 0},         {"", false, 0},
  };
  for (const Exact& c : exact) {
    // Starts at a value that no row expects, so a read that returns true without storing anything
    // fails.
    uint32_t value = 7;
    EXPECT_EQ(ReadHex8(c.text, value), c.read) << c.text;
    if (c.read) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

// The result is true when a folder or a suffix was split off. A bare "page.qlx" gives false
// although its name is filled in, and an outside address gives false with the whole address as the
// name.
TEST(SplitDocumentUrl, BookAddressesAndOutsideAddresses) {
  struct Case {
    const char* address;
    bool result;
    const char* folder;
    const char* name;
    const char* suffix;
  } cases[] = {
      {"dir/sub/page.qlx#a12", true, "dir/sub/", "page.qlx", "#a12"},
      {"page.qlx", false, "", "page.qlx", ""},
      {"page.qlx?q=1", true, "", "page.qlx", "?q=1"},
      {"a/b.qlx^x#y", true, "a/", "b.qlx", "^x#y"},
      {"a/b#c/d", true, "a/", "b", "#c/d"},  // the anchor is cut off before the folder is found
      {"HTTP://host/x.htm", false, "", "HTTP://host/x.htm", ""},
      {"www.example.org/a", false, "", "www.example.org/a", ""},
      {"Mailto:x@y", false, "", "Mailto:x@y", ""},
      {"reg2exe:calc", false, "", "reg2exe:calc", ""},
      {"exe:x", false, "", "exe:x", ""},
  };
  for (const auto& c : cases) {
    // The old contents show that folder and suffix are cleared when the address has none.
    std::string folder = "old", name, suffix = "old";
    EXPECT_EQ(SplitDocumentUrl(c.address, folder, name, suffix), c.result) << c.address;
    EXPECT_EQ(folder, c.folder) << c.address;
    EXPECT_EQ(name, c.name) << c.address;
    EXPECT_EQ(suffix, c.suffix) << c.address;
  }
}

// Position 0 means not found. FirstCharPos takes its first argument as a set of characters, and
// the # of "page#a?b" is the fifth character. LastPos also finds overlapping matches: "aa" in
// "aaa" starts at 2.
TEST(StringRoutines, PositionsAreOneBased) {
  EXPECT_EQ(FirstCharPos("#^?", "page#a?b"), 5);
  EXPECT_EQ(FirstCharPos("#^?", "page"), 0);
  const struct {
    const char* substring;
    const char* text;
    int expected;
  } lastPos[] = {
      {"/", "a/b/c", 4},  {"ab", "abxab", 4}, {"aa", "aaa", 2},   {"z", "abc", 0},
      {"abcd", "abc", 0}, {"", "abc", 0},     {"a", "", 0},       {"abc", "abc", 1},
      {"\xE4", "\xE4\xC4\xE4x", 3},  // bytes compare: no case folding
  };
  for (const auto& c : lastPos) EXPECT_EQ(LastPos(c.substring, c.text), c.expected) << c.substring << " in " << c.text;
  EXPECT_EQ(CountChar('^', "a^b^^c"), 3);
  EXPECT_EQ(ReplaceChar("a/b/c", '/', '\\'), "a\\b\\c");
}

// Text that is empty or already ends in a backslash, a slash or a colon is left alone.
TEST(IncludeTrailingSlash, AppendsOnlyWhenMissing) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {{"", ""}, {"a", "a\\"}, {"a\\", "a\\"}, {"a/", "a/"}, {"C:", "C:"}};
  for (const auto& c : cases) {
    std::string text = c.text;
    IncludeTrailingSlash(text);
    EXPECT_EQ(text, c.expected);
  }
}

}  // namespace
