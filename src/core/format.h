#pragma once
// Type-checked formatting of texts that come from files (language texts), in the manner
// of the platform's Format routine. The format text is data: it is parsed here and never
// handed to printf.
//
// Placeholders: "%" [index ":"] ["-"] [width] ["." precision] type, where index, width
// and precision are decimal numbers or "*" (taken from the next argument, an integer).
// An index selects the argument for this placeholder; the following ones continue after
// it. "-" pads on the right instead of the left; padding is with blanks. "%%" is a "%".
// Types (either case):
//   d  integer: precision = least digits, zero-filled after the sign
//   u  integer as unsigned (32 or 64 bits as given); x: the same in upper-case hexadecimal
//   s  string or character: precision = most characters
//   f  fixed, precision = decimals (default 2);  n: the same with thousands separators
//   e  scientific "d.dddE+ddd", precision = significant digits (default 15)
//   g  the shorter of fixed and scientific, precision = significant digits (default 15),
//      without trailing zeros
//   m  money: n with the currency string of the settings
// There is no pointer argument, so "p" never matches, and no placeholder writes through
// an argument.
// Any mismatch (unknown type, missing argument, an argument of another kind, a width or
// precision over kMaxFormatWidth) fails the whole call. Extra arguments are ignored.
// Float precisions are limited to 18 digits. Numbers are rounded from the exact binary
// value (half to even).

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TFormatArg {
 public:
  enum class Kind { Integer, Int64, Float, String, Char };

  // 32-bit signed integers are Integer; every other integer type is Int64.
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) TFormatArg(T value)  // NOLINT(google-explicit-constructor)
      : kind_(std::is_signed_v<T> && sizeof(T) <= 4 ? Kind::Integer : Kind::Int64),
        integer_(static_cast<int64_t>(value)) {}
  TFormatArg(double value) : kind_(Kind::Float), float_(value) {}                    // NOLINT
  TFormatArg(char value) : kind_(Kind::Char), text_(1, value) {}                     // NOLINT
  TFormatArg(const char* value) : kind_(Kind::String), text_(value ? value : "") {}  // NOLINT
  TFormatArg(std::string value) : kind_(Kind::String), text_(std::move(value)) {}    // NOLINT
  TFormatArg(std::string_view value) : kind_(Kind::String), text_(value) {}          // NOLINT
  TFormatArg(bool) = delete;

  Kind kind() const { return kind_; }
  int64_t integer() const { return integer_; }
  double floating() const { return float_; }
  const std::string& text() const { return text_; }

 private:
  Kind kind_;
  int64_t integer_ = 0;
  double float_ = 0;
  std::string text_;
};

using TFormatArgs = std::vector<TFormatArg>;

// Separators and currency of the f, n, g, e and m types. The shell may set them from the
// reader's locale; until then a point, a comma and the euro sign after the amount.
struct TFormatSettings {
  char decimalSeparator = '.';
  char thousandSeparator = ',';
  std::string currencyString = "\x80";  // Windows-1252 euro sign
  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"; a negative amount gets a leading "-".
  int currencyFormat = 3;
  int currencyDecimals = 2;
};
TFormatSettings& FormatSettings();

inline constexpr int kMaxFormatWidth = 4096;

// False (result untouched) on any mismatch.
bool TryFormat(std::string_view format, const TFormatArgs& args, std::string& result);
// The formatted text, or the format itself when formatting fails.
std::string FormatOrUnformatted(std::string_view format, const TFormatArgs& args);
