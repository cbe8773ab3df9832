#pragma once
// The arithmetic every layout step shares, so screen, print and tests round alike, and
// the sample texts whose measured heights the builders use as yardsticks.

#include <cmath>
#include <cstdint>
#include <limits>

// Nearest integer, halves to the even neighbour: 2.5 -> 2, 12.5 -> 12, 27.5 -> 28, -2.5 -> -2.
inline int32_t Round(double value) {
  if (std::isnan(value)) return 0;
  double floor = std::floor(value);
  double rest = value - floor;
  double result = floor;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(floor, 2.0) != 0.0)) result = floor + 1.0;
  if (result >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (result <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(result);
}

// The whole part of value (toward zero), saturating at the ends of the 32-bit range; 0 for
// a value that is not a number.
inline int32_t Trunc32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// value * numerator / denominator through 64 bits, halves away from zero; -1 for a zero
// denominator or a result beyond 32 bits, as the platform's multiply-divide answers.
inline int32_t MulDiv(int32_t value, int32_t numerator, int32_t denominator) {
  if (denominator == 0) return -1;
  int64_t product = static_cast<int64_t>(value) * numerator;
  int64_t d = denominator;
  bool negative = (product < 0) != (d < 0);
  uint64_t p = product < 0 ? static_cast<uint64_t>(-product) : static_cast<uint64_t>(product);
  uint64_t q = d < 0 ? static_cast<uint64_t>(-d) : static_cast<uint64_t>(d);
  uint64_t result = (p + q / 2) / q;
  if (result > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) + (negative ? 1u : 0u)) return -1;
  return negative ? static_cast<int32_t>(-static_cast<int64_t>(result)) : static_cast<int32_t>(result);
}

// Integer division truncating toward zero (the remainder takes the dividend's sign);
// 0 for a zero divisor, where the layout rules would otherwise stop the walk.
inline int32_t Div(int32_t value, int32_t divisor) {
  if (divisor == 0) return 0;
  if (divisor == -1) return value == std::numeric_limits<int32_t>::min() ? value : -value;
  return value / divisor;
}

// A 64-bit sum or product brought back into the 32-bit range, saturating at its ends:
// extreme attribute values lay out far away instead of wrapping round.
inline int32_t Clamp32(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Screen units are pixels at this resolution.
inline constexpr int32_t ScreenDpi = 96;
// Printer units per screen point, for font sizes and absolute table sizes.
inline constexpr double PrintUnitsPerPoint = 2.5;
// Printer units per millimetre.
inline constexpr double PrintUnitsPerMillimetre = 3.779527559055118;

// Sample texts (Windows-1252; 0xB4 is the acute accent). Each has one fixed role:
// height of an empty block, a BR, a letter-sized picture:
inline constexpr char SampleRowText[] = "\xB4q_AW";
// height that glyph pictures are scaled to:
inline constexpr char SampleGlyphText[] =
    "\xB4"
    "Aq_";
// height of a text that begins with a character reference:
inline constexpr char SampleReferenceText[] = "A_q'";
// the underline offset:
inline constexpr char SampleUnderlineText[] = "a";
// height of the background under a raised or lowered glyph picture:
inline constexpr char SampleGlyphBackgroundText[] = "A";
// half height of a rule:
inline constexpr char SampleRuleText[] = "-";
// row height of the result navigator:
inline constexpr char SampleNavigatorText[] = "1";
// an empty page-break label:
inline constexpr char SamplePageBreakText[] = "*_g";
// the placeholder of a sub-document not loaded yet:
inline constexpr char SubDocPlaceholderText[] = "Daten werden geladen...";

// The markup's hard space: drawn as a blank, never a break.
inline constexpr char HardSpace = '\xFF';
