/*
 * Pins the whole-number arithmetic that the layout builds on. Round takes halves to the even
 * neighbour while MulDiv takes them away from zero, so one can't stand in for the other, and Div
 * drops the fraction. Input without a usable result, such as a zero denominator, has a fixed
 * answer too.
 */
#include <gtest/gtest.h>

#include <limits>

#include "renderer/layoutnumbers.h"

TEST(LayoutNumbers, RoundGoesToTheEvenNeighbourOnHalves) {
  struct Case {
    double value;
    int32_t rounded;
  } cases[] = {{2.5, 2},   {12.5, 12}, {27.5, 28}, {3.5, 4},    {0.5, 0},   {-0.5, 0},
               {-2.5, -2}, {-3.5, -4}, {5.6, 6},   {5.4999, 5}, {-5.6, -6}, {0.0, 0}};
  for (const auto& c : cases) EXPECT_EQ(Round(c.value), c.rounded) << c.value;
}

// Both values lie far beyond the 32-bit limit of about 2.1e9, where a bare cast from double would
// be undefined.
TEST(LayoutNumbers, RoundSaturatesOutsideThirtyTwoBits) {
  EXPECT_EQ(Round(1e12), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(Round(-1e12), std::numeric_limits<int32_t>::min());
}

TEST(LayoutNumbers, MulDivRoundsHalvesAwayFromZeroThroughSixtyFourBits) {
  struct Case {
    int32_t value, numerator, denominator, result;
  } cases[] = {
      {10, 400, 100, 40},                // 10 % of 400
      {1, 1, 2, 1},                      // 0.5 -> 1 (a plain Round would give 0)
      {5, 1, 2, 3},                      // 2.5 -> 3
      {-5, 1, 2, -3},                    // -2.5 -> -3
      {5, -1, 2, -3},                    //
      {8, 96, 72, 11},                   // 10.67
      {10, 96, 72, 13},                  // 13.33
      {100000, 100000, 100000, 100000},  // the product needs 64 bits
      {7, 3, 0, -1},                     // zero denominator
      {2000000000, 4, 1, -1},            // beyond 32 bits
  };
  for (const auto& c : cases)
    EXPECT_EQ(MulDiv(c.value, c.numerator, c.denominator), c.result)
        << c.value << "*" << c.numerator << "/" << c.denominator;
}

TEST(LayoutNumbers, DivTruncatesTowardZeroAndSurvivesZero) {
  EXPECT_EQ(Div(7, 2), 3);
  EXPECT_EQ(Div(-7, 2), -3);
  EXPECT_EQ(Div(7, -2), -3);
  EXPECT_EQ(-7 % 2, -1);  // the remainder keeps the dividend's sign, as the layout rules expect
  EXPECT_EQ(Div(5, 0), 0);
  // The true quotient, 2147483648, is one above the largest int32_t, so a bare division would be
  // undefined.
  EXPECT_EQ(Div(std::numeric_limits<int32_t>::min(), -1), std::numeric_limits<int32_t>::min());
}

TEST(LayoutNumbers, SampleTextsStartWithTheAcuteAccentByte) {
  EXPECT_EQ(std::string(SampleRowText), std::string("\xB4q_AW", 5));
  // The A is spelled \x41 because a hex escape swallows the hex digits after it and would take
  // \xB4A as one character.
  EXPECT_EQ(std::string(SampleGlyphText), std::string("\xB4\x41q_", 4));
  EXPECT_EQ(sizeof SampleGlyphText, 5u);
}
