/*
 * Checks the conversions between HTML colour text and TColor, and the distance test for two
 * points. A TColor holds red in its lowest byte and blue in its third, the reverse of the text
 * order, so most expected values look swapped.
 */
#include <gtest/gtest.h>

#include <climits>

#include "core/routines.h"

namespace {

// Lies above 0xFFFFFF, so no six-digit text can produce it and a returned default is unmistakable.
constexpr TColor kDefault = 0x1FFFFFFF;

TEST(Colours, HtmlColorToColorReadsRedGreenBlueOrGivesTheDefault) {
  // "#123456" has red 12, green 34 and blue 56, which gives 0x563412. One # may lead and at least
  // six hex digits must follow; a blank or a second # gives the default.
  struct Case {
    const char* text;
    TColor expected;
  } cases[] = {
      {"#FF0000", 255},      {"00FF00", 65280},      {"#0000FF", 16711680},
      {"#123456", 0x563412}, {"abcdef", 0xEFCDAB},   {"#ABCDEF99", 0xEFCDAB},  // extra characters ignored
      {"#FFF", kDefault},    {"", kDefault},         {"#GG0000", kDefault},
      {"#", kDefault},       {"##FF0000", kDefault}, {"#12345", kDefault},
      {"#12 456", kDefault}, {" #123456", kDefault}, {"#00000g", kDefault},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlColorToColor(c.text, kDefault), c.expected) << '"' << c.text << '"';
}

TEST(Colours, ColorToHexWritesRedFirstInLowerCaseAndRoundTrips) {
  EXPECT_EQ(ColorToHex(16711680), "0000ff");
  EXPECT_EQ(ColorToHex(255), "ff0000");
  EXPECT_EQ(ColorToHex(0), "000000");
  EXPECT_EQ(ColorToHex(0x1FABCDEF), "efcdab");  // bits above the blue byte are not a colour
  for (TColor color : {0x000000u, 0x563412u, 0xFFFFFFu, 0x0A0B0Cu})
    EXPECT_EQ(HtmlColorToColor("#" + ColorToHex(color), kDefault), color);
}

TEST(Colours, PointsWithinMeasuresTheStraightLine) {
  // The limit is inclusive: 3*3 + 4*4 = 25 is within 5 but not 4. For the extreme corners each
  // difference is 4294967295, and the sum of the squares exceeds even 64 bits, so plain integer
  // arithmetic would wrap.
  struct Case {
    TPoint a, b;
    int32_t distance;
    bool within;
  } cases[] = {
      {{0, 0}, {3, 4}, 5, true},
      {{0, 0}, {3, 4}, 4, false},
      {{3, 4}, {0, 0}, 5, true},
      {{-3, -4}, {0, 0}, 5, true},
      {{7, 7}, {7, 7}, 0, true},
      {{0, 0}, {1, 0}, -1, false},
      {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, INT32_MAX, false},
      {{0, 0}, {INT32_MAX, 0}, INT32_MAX, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PointsWithin(c.a, c.b, c.distance), c.within)
        << c.a.X << "," << c.a.Y << " " << c.b.X << "," << c.b.Y << " " << c.distance;
  }
}

}  // namespace
