/*
 * Checks text formatting first, then the lookup of translated texts that uses it. Tables of
 * formats and arguments run through TryFormat, which reports a failure, and FormatOrUnformatted,
 * which gives back the format itself in that case. The later tests write .lll files before
 * building a TQLLanguage, with texts that differ from the defaults passed to GetText, so the
 * source of each answer shows. Separators and currency sit in shared settings that a test has to
 * put back.
 */
#include "core/language.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/format.h"
#include "core/globals.h"
#include "core/programstart.h"
#include "core/settings.h"
#include "platform/environment.h"
#include "support/test_support.h"

namespace {

// An explicit index also moves the position for the next placeholder: in "%1:s %0:s %s" the last
// one follows index 0 and takes argument 1. A star takes its number from the arguments ahead of
// the value, so {4, 7, 3, 2, 5} is width 4 for 7, then width 3 and precision 2 for 5. Leftover
// arguments are no failure.
TEST(Format, Placeholders) {
  struct Case {
    const char* format;
    TFormatArgs args;
    // For %e the precision counts all digits, so %.3e gives -1.23E-004. Exact halves go to the
    // even neighbour, 2.5 to 2 and -12.25 to -12.2, and a negative value rounded to zero loses its
    // sign.
    const char* expected;
  } cases[] = {
      {"Seite %d/%d", {3, 7}, "Seite 3/7"},
      {"%.012d", {42}, "000000000042"},
      {"%.3d|%5d|%-5d|", {-5, 12, 12}, "-005|   12|12   |"},
      {"%D %S", {1, "x"}, "1 x"},
      {"%u %u", {-1, int64_t{-1}}, "4294967295 18446744073709551615"},
      {"%x %.4x %X", {255, 10, int64_t{-1}}, "FF 000A FFFFFFFFFFFFFFFF"},
      {"%s|%.2s|%4s|%-4s|", {"abc", "abc", "ab", "ab"}, "abc|ab|  ab|ab  |"},
      {"%s%s", {'C', std::string("har")}, "Char"},
      {"%1:s %0:s %s", {"a", "b"}, "b a b"},
      {"%*d|%-*.*d", {4, 7, 3, 2, 5}, "   7|05 "},
      {"100%% sicher", {1}, "100% sicher"},
      {"%f %.0f %.3f", {1.5, 2.5, -0.0004}, "1.50 2 0.000"},
      {"%n", {1234567.891}, "1,234,567.89"},
      {"%n|%n|%.0n|%.1n|%.0n", {100.0, 123456.5, 1e6, -12.25, 0.0}, "100.00|123,456.50|1,000,000|-12.2|0"},
      {"%e", {1234.5}, "1.23450000000000E+003"},
      {"%.3e", {-0.000123456}, "-1.23E-004"},
      {"%g %g %g %g", {1234.5, 0.00001, 1e20, 100.0}, "1234.5 0.00001 1E020 100"},
      {"%.2g %g", {0.000001234, 0.0}, "1.2E-006 0"},
      {"%m", {-1234.5}, "-1,234.50 \x80"},
      {"%f %e", {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}, "NAN -INF"},
      {"%s and nothing else", {"one", "two", 3}, "one and nothing else"},
  };
  for (const auto& c : cases) {
    std::string result;
    EXPECT_TRUE(TryFormat(c.format, c.args, result)) << c.format;
    EXPECT_EQ(result, c.expected) << c.format;
  }
}

TEST(Format, FixedOfLargeValuesIsTheExactValue) {
  // From 2^53 every value is whole; the C library prints the exact value of each.
  std::vector<double> values = {0x1p53, 0x1p53 + 2, 0x1p54 - 2, 0x1p64, 1e20, 1e22, 1e23, 123456789e300 / 1e300,
                                1e300, std::numeric_limits<double>::max()};
  // A fixed start value gives the same 400 numbers on every run; the unsigned arithmetic wraps
  // modulo 2^64.
  uint64_t bits = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 400; ++i) {
    bits = bits * 6364136223846793005u + 1442695040888963407u;
    // Exponents from 2^53 up to the largest.
    const uint64_t exponent = 1023 + 53 + (bits >> 11) % (2047 - 1023 - 53);
    double value = 0;
    const uint64_t pattern = exponent << 52 | (bits & ((uint64_t{1} << 52) - 1));
    std::memcpy(&value, &pattern, sizeof value);
    values.push_back(value);
  }
  for (double value : values) {
    for (int decimals : {0, 2, 18}) {
      // The longest text is the largest double with 18 decimals: 309 digits, sign, point and 18
      // zeros make 329 characters plus the terminator.
      char expected[400];
      std::snprintf(expected, sizeof expected, "%.*f", decimals, -value);
      EXPECT_EQ(FormatOrUnformatted("%.*f", {decimals, -value}), expected) << value;
    }
  }
}

TEST(Format, MismatchesFail) {
  struct Case {
    const char* format;
    TFormatArgs args;
  } cases[] = {
      {"Seite %d/%d", {3}},  // too few
      {"%d", {"3"}},         // string for an integer
      {"%s", {3}},           // integer for a string
      {"%f", {3}},           // integer for a float
      {"%d", {1.5}},         // float for an integer
      {"%n", {"x"}},         // "n" is a number type here, never a write
      {"%p", {1}},           // no pointer arguments
      {"%c", {'x'}},         // unknown types
      {"%i", {1}},           //
      {"%5%", {1}},          // "%" takes no modifiers
      {"%", {1}},            // unfinished
      {"%-", {1}},           //
      {"%3:d", {1}},         // index past the arguments
      {"%*d", {"w", 1}},     // width from a string
      {"%99999d", {1}},      // width over the limit
      {"%.5000d", {1}},      // precision over the limit
      {"%*d", {-3, 1}},      // negative width from an argument
  };
  for (const auto& c : cases) {
    // The preset text shows that a failing TryFormat leaves its output alone instead of storing
    // the part done so far.
    std::string result = "untouched";
    EXPECT_FALSE(TryFormat(c.format, c.args, result)) << c.format;
    EXPECT_EQ(result, "untouched");
    EXPECT_EQ(FormatOrUnformatted(c.format, c.args), c.format);
  }
}

TEST(Format, SettingsChangeSeparatorsAndCurrency) {
  // FormatSettings() hands out a reference to shared state; without this copy and the assignment
  // at the end, later tests would see a decimal comma.
  TFormatSettings saved = FormatSettings();
  FormatSettings().decimalSeparator = ',';
  FormatSettings().thousandSeparator = '.';
  FormatSettings().currencyString = "EUR";
  FormatSettings().currencyFormat = 0;
  EXPECT_EQ(FormatOrUnformatted("%n|%m|%g|%.2e", {1234.5, 2.0, 0.5, 10.0}), "1.234,50|EUR2,00|0,5|1,0E+001");
  FormatSettings() = saved;
}

// Files are written under plat::ProgramFolder() but named to TQLLanguage through ProgramDir, so
// both have to mean the same folder.
class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override { InitProgramPaths(); }
  std::string FileName(const std::string& code) { return ProgramDir + code + ".lll"; }
};

// In prefix mode a text is found under prefix, dash and name, whatever the case: "Page" matches
// ql-PAGE. The first of two equal keys wins. A key without the prefix or in another section does
// not count, so "Missing" falls back to its default.
TEST_F(LanguageTest, FileOverridesDefaultsInPrefixMode) {
  quilltest::WriteFile(plat::ProgramFolder() + "en.lll",
                       "[Quillarium7Q7]\r\n"
                       "QL-Ok=Okay\r\n"
                       "ql-PAGE=Page %d of %d\r\n"
                       "QL-Lines=Line1\\nLine2\r\n"
                       "QL-Ok=Later\r\n"
                       "Ok=without prefix\r\n"
                       "QL-Bad=%d items\r\n"
                       "[Other]\r\nQL-Missing=elsewhere\r\n");
  TQLLanguage english(FileName("en"), false, "", "QL");
  EXPECT_EQ(english.GetText("Ok", "Ok"), "Okay");
  EXPECT_EQ(english.GetText("Page", "Seite %d/%d", {3, 7}), "Page 3 of 7");
  EXPECT_EQ(english.GetText("Page", "Seite %d/%d", {3}), "Page %d of %d") << "a failing format stays unformatted";
  EXPECT_EQ(english.GetText("Bad", "%d Treffer", {"drei"}), "%d items");
  // The file holds a backslash and an n, two characters, which come back as one carriage return.
  EXPECT_EQ(english.GetText("Lines", ""), "Line1\rLine2");
  EXPECT_EQ(english.GetText("Missing", "Fehlt\\nnoch"), "Fehlt\rnoch") << "the default is converted too";
  EXPECT_EQ(english.GetText("NoContentTimeout", "Diesen Hinweis nicht mehr bringen"),
            "Diesen Hinweis nicht mehr bringen");
  EXPECT_EQ(english.GetText("Percent", "100%"), "100%") << "no arguments, no formatting";
}

// With true as second argument the last one names the section, and the keys stand without a
// prefix.
TEST_F(LanguageTest, SectionModeReplacementTextAndMissingFiles) {
  quilltest::WriteFile(plat::ProgramFolder() + "fr.lll", "[Texts]\nOk=D'accord\nCancel=Annuler\n");
  TQLLanguage sections(FileName("fr"), true, "", "Texts");
  EXPECT_EQ(sections.GetText("ok", "Ok"), "D'accord");

  TQLLanguage replaced(FileName("fr"), true, "[Texts]\nOk=Replaced\n", "Texts");
  EXPECT_EQ(replaced.GetText("Ok", "Ok"), "Replaced");
  EXPECT_EQ(replaced.GetText("Cancel", "Cancel"), "Cancel");  // nothing of the file is left

  TQLLanguage none(FileName("xx"), false, "", "QL");
  EXPECT_EQ(none.GetText("Page", "Seite %d/%d", {3, 7}), "Seite 3/7");
}

// Without an instance the default is still formatted, but its backslash and n stay as they are,
// unlike in TQLLanguage::GetText.
TEST_F(LanguageTest, WithoutAnInstanceAndTranslate) {
  EXPECT_EQ(GetText(nullptr, "Page", "A\\nB %s", {"x"}), "A\\nB x");
  EXPECT_EQ(GetText(nullptr, "Page", "Seite %d/%d", {3}), "Seite %d/%d");
  EXPECT_EQ(Translate("Key", "A\\nB"), "A\\nB");
  EXPECT_EQ(Translate("Key", "Datei %s fehlt", {"a.doc"}), "Datei a.doc fehlt");
  EXPECT_EQ(Translate("Key", "Datei %s fehlt", {7}), "Datei %s fehlt");
}

TEST_F(LanguageTest, SetLanguageReadsTheFileBesideTheProgram) {
  quilltest::WriteFile(plat::ProgramFolder() + "en.lll", "[Quillarium7Q7]\nQL-Ok=Okay\n");
  quilltest::WriteFile(quilltest::TestFolder() + "evil.lll", "[Quillarium7Q7]\nQL-Ok=Evil\n");
  TTools tools;
  EXPECT_EQ(tools.FLanguage, nullptr);
  tools.SetLanguage("en");
  ASSERT_NE(tools.FLanguage, nullptr);
  EXPECT_EQ(tools.FLanguageCode, "en");
  EXPECT_EQ(tools.FLanguage->GetText("Ok", "Ok"), "Okay");
  // Read again after two more SetLanguage calls, so a replaced language object has to stay alive
  // although FLanguage no longer points to it.
  const TQLLanguage* english = tools.FLanguage.get();
  tools.SetLanguage("../evil");
  EXPECT_EQ(tools.FLanguage->GetText("Ok", "Ok"), "Ok") << "a code is a name, not a path";
  tools.SetLanguage("it");
  EXPECT_EQ(tools.FLanguageCode, "it");
  EXPECT_EQ(tools.FLanguage->GetText("Ok", "Ok"), "Ok");
  // A pane built before the change (the register pane's counts) still reads the language it
  // was given, until the layout is built again.
  EXPECT_EQ(english->GetText("Ok", "Ok"), "Okay");
}

}  // namespace
