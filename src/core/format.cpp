/*
 * Parses a format text from left to right and builds the result from typed arguments. TryFormat
 * makes a one-use Formatter, whose Run copies plain characters and leaves each placeholder to
 * Placeholder, which reads the index, width and precision, fetches the argument and picks the
 * conversion by type and kind. Two positions, one in the text and one in the arguments, carry the
 * state from one placeholder to the next. Float types go on to FormatFloat, which rounds first,
 * then inserts the separators and adds the sign last. A failure travels up as an empty optional
 * and ends the whole call.
 */
#include "core/format.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

// One instance for the program, created on the first call; a change through the reference affects
// later float formatting everywhere.
TFormatSettings& FormatSettings() {
  static TFormatSettings settings;
  return settings;
}

namespace {

constexpr int kMaxFloatDigits = 18;

bool IsInteger(const TFormatArg& arg) {
  return arg.kind() == TFormatArg::Kind::Integer || arg.kind() == TFormatArg::Kind::Int64;
}

// Zero-fills the digits to the precision, after the sign.
std::string ZeroFill(std::string digits, std::optional<int> precision, bool negative) {
  // The sign is not counted: -5 with precision 3 becomes "-005".
  if (precision && static_cast<int>(digits.size()) < *precision)
    digits.insert(0, static_cast<size_t>(*precision) - digits.size(), '0');
  return negative ? "-" + digits : digits;
}

std::string Unsigned(const TFormatArg& arg, bool hex) {
  // The argument holds its value sign-extended to 64 bits. Narrowing an Integer first makes -1
  // come out as FFFFFFFF and not as sixteen F digits.
  uint64_t bits = arg.kind() == TFormatArg::Kind::Integer ? static_cast<uint64_t>(static_cast<uint32_t>(arg.integer()))
                                                          : static_cast<uint64_t>(arg.integer());
  return hex ? fmt::format("{:X}", bits) : fmt::format("{}", bits);
}

// Looks only for the digits 1 to 9, so a decimal point does not matter.
bool AllZero(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return c >= '1' && c <= '9'; });
}

// The decimal digits of a finite value of at least 2^53, which is whole, worked out exactly
// in base 10^9 by doubling. fmt's general path for wide fixed output divides a big number
// once per digit: a few hundred divisions for the largest values.
std::string WholeDigits(double value) {
  constexpr uint32_t kBase = 1000000000;
  int exponent = 0;
  const double fraction = std::frexp(value, &exponent);  // value = fraction * 2^exponent
  // The fraction lies in [0.5, 1), so scaling by 2^53 gives the full mantissa as a whole number
  // without rounding.
  uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
  int shift = exponent - 53;
  std::vector<uint32_t> limbs;  // the lowest first
  for (; mantissa > 0; mantissa /= kBase) limbs.push_back(static_cast<uint32_t>(mantissa % kBase));
  // A limb is below 10^9, so shifted by 29 bits plus the carry it stays below 2^59 and fits 64
  // bits. The carry stays below 2^29, less than the base, so one new limb is enough for it.
  for (; shift > 0; shift -= 29) {
    const int step = std::min(shift, 29);
    uint64_t carry = 0;
    for (uint32_t& limb : limbs) {
      const uint64_t x = (static_cast<uint64_t>(limb) << step) + carry;
      limb = static_cast<uint32_t>(x % kBase);
      carry = x / kBase;
    }
    if (carry > 0) limbs.push_back(static_cast<uint32_t>(carry));
  }
  // The top limb is written without leading zeros, the lower ones as nine digits each, filled from
  // the end backwards: limbs 5 and 12 give "12000000005".
  std::string text = std::to_string(limbs.back());
  const size_t lead = text.size();
  text.resize(lead + 9 * (limbs.size() - 1));
  char* end = text.data() + text.size();
  for (size_t i = 0; i + 1 < limbs.size(); ++i) {
    uint32_t limb = limbs[i];
    for (int k = 0; k < 9; ++k, limb /= 10) *--end = static_cast<char>('0' + limb % 10);
  }
  return text;
}

// Fixed notation of |value| with a '.' point; negative when the rounded text is not zero.
std::string Fixed(double value, int decimals, bool& negative) {
  const double magnitude = std::fabs(value);
  std::string text;
  // A double this large has no fractional part, so the decimals are plain zeros.
  if (magnitude >= 0x1p53 && std::isfinite(magnitude)) {
    text = WholeDigits(magnitude);
    if (decimals > 0) text += '.' + std::string(static_cast<size_t>(decimals), '0');
  } else {
    text = fmt::format("{:.{}f}", magnitude, decimals);
  }
  // Decided on the rounded text: -0.001 with two decimals is "0.00", without a sign.
  negative = std::signbit(value) && !AllZero(text);
  return text;
}

// The fixed text with the reader's separators: the decimal one, and with grouping the
// thousands one in the integral part.
std::string Localised(const std::string& fixed, bool grouping, const TFormatSettings& settings) {
  const size_t point = std::min(fixed.find('.'), fixed.size());
  std::string text;
  text.reserve(fixed.size() + point / 3 + 1);
  // The integral digits go in whole groups of three from the point; the first may be shorter.
  const size_t first = grouping ? (point % 3 == 0 ? 3 : point % 3) : point;
  size_t at = 0;
  if (point > 0) {
    text.append(fixed, 0, first);
    at = first;
  }
  for (; at < point; at += 3) {
    text += settings.thousandSeparator;
    text.append(fixed, at, 3);
  }
  if (point < fixed.size()) {
    text += settings.decimalSeparator;
    text.append(fixed, point + 1);
  }
  return text;
}

// Mantissa digits (without point) and decimal exponent of |value| rounded to `digits`
// significant digits.
void Scientific(double value, int digits, std::string& mantissa, int& exponent) {
  // One digit stands before the point, hence digits - 1. The exponent is read after rounding: 9.99
  // to two digits is "1.0e+01", giving mantissa "10" and exponent 1.
  std::string text = fmt::format("{:.{}e}", std::fabs(value), digits - 1);
  size_t e = text.find('e');
  mantissa.clear();
  for (size_t i = 0; i < e; ++i)
    if (text[i] != '.') mantissa += text[i];
  exponent = std::stoi(text.substr(e + 1));
}

std::string Exponent(int exponent, bool alwaysSign) {
  std::string digits = std::to_string(std::abs(exponent));
  // At least three exponent digits: 5 becomes "005".
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  if (exponent < 0) return "-" + digits;
  return alwaysSign ? "+" + digits : digits;
}

std::optional<std::string> FormatFloat(char type, double value, std::optional<int> precision) {
  const TFormatSettings& settings = FormatSettings();
  // These return before any separator or currency is applied; the caller still pads them to the
  // width.
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  bool negative = false;
  std::string text;
  switch (type) {
    case 'F':
    case 'N':
    case 'M': {
      int fallback = type == 'M' ? settings.currencyDecimals : 2;
      int decimals = std::clamp(precision.value_or(fallback), 0, kMaxFloatDigits);
      text = Fixed(value, decimals, negative);
      text = Localised(text, type != 'F', settings);
      if (type == 'M') {
        const std::string& c = settings.currencyString;
        // The amount is still unsigned here, so a negative one gets its "-" before a leading
        // currency string. Any value other than 0 to 2 acts like 3.
        switch (settings.currencyFormat) {
          case 0: text = c + text; break;
          case 1: text += c; break;
          case 2: text = c + " " + text; break;
          default: text += " " + c; break;
        }
      }
      break;
    }
    case 'E': {
      int digits = std::clamp(precision.value_or(15), 1, kMaxFloatDigits);
      std::string mantissa;
      int exponent = 0;
      Scientific(value, digits, mantissa, exponent);
      negative = std::signbit(value) && !AllZero(mantissa);
      text = mantissa.substr(0, 1);
      if (mantissa.size() > 1) text += settings.decimalSeparator + mantissa.substr(1);
      text += "E" + Exponent(exponent, true);
      break;
    }
    // The exponent after rounding picks the notation. 1234567 with precision 3 has exponent 6 and
    // becomes "1.23E006"; with the default precision it stays "1234567".
    case 'G': {
      int digits = std::clamp(precision.value_or(15), 1, kMaxFloatDigits);
      std::string mantissa;
      int exponent = 0;
      Scientific(value, digits, mantissa, exponent);
      negative = std::signbit(value) && !AllZero(mantissa);
      while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
      if (AllZero(mantissa)) {
        text = "0";
      } else if (exponent >= digits || exponent < -5) {
        text = mantissa.substr(0, 1);
        if (mantissa.size() > 1) text += settings.decimalSeparator + mantissa.substr(1);
        text += "E" + Exponent(exponent, false);
      } else if (exponent >= 0) {
        std::string integral = mantissa.substr(0, std::min<size_t>(mantissa.size(), exponent + 1));
        // Trailing zeros were stripped from the mantissa and must return in the integral part:
        // 1200 has mantissa "12" and exponent 3, so "00" is appended.
        integral.append(static_cast<size_t>(exponent + 1) - integral.size(), '0');
        text = integral;
        if (mantissa.size() > static_cast<size_t>(exponent + 1))
          text += settings.decimalSeparator + mantissa.substr(static_cast<size_t>(exponent + 1));
      } else {
        // 0.00012 has mantissa "12" and exponent -4, so three zeros go between the separator and
        // the mantissa.
        text = std::string("0") + settings.decimalSeparator + std::string(static_cast<size_t>(-exponent - 1), '0') +
               mantissa;
      }
      break;
    }
    default: return std::nullopt;
  }
  return negative ? "-" + text : text;
}

// Good for one Run, as the positions are not reset. It keeps a view of the format and a reference
// to the arguments, so both must outlive it.
class Formatter {
 public:
  Formatter(std::string_view format, const TFormatArgs& args) : f_(format), args_(args) {}

  std::optional<std::string> Run() {
    std::string out;
    while (pos_ < f_.size()) {
      char c = f_[pos_++];
      if (c != '%') {
        out += c;
        continue;
      }
      // Only a directly following "%" is an escape; in "%5%" the second one is read as a type and
      // fails.
      if (pos_ < f_.size() && f_[pos_] == '%') {
        out += '%';
        ++pos_;
        continue;
      }
      auto field = Placeholder();
      if (!field) return std::nullopt;
      out += *field;
    }
    return out;
  }

 private:
  // A decimal number or "*"; nothing when neither stands here; false on failure.
  bool Number(std::optional<int>& value) {
    // An absent number is a success with an empty value, so callers must test the value as well as
    // the return.
    value.reset();
    if (pos_ < f_.size() && f_[pos_] == '*') {
      ++pos_;
      const TFormatArg* arg = Next();
      if (!arg || !IsInteger(*arg) || arg->integer() < 0 || arg->integer() > kMaxFormatWidth) return false;
      value = static_cast<int>(arg->integer());
      return true;
    }
    int64_t n = 0;
    bool any = false;
    while (pos_ < f_.size() && f_[pos_] >= '0' && f_[pos_] <= '9') {
      n = n * 10 + (f_[pos_++] - '0');
      // Checked after each digit, so a long run of digits cannot overflow n.
      if (n > kMaxFormatWidth) return false;
      any = true;
    }
    if (any) value = static_cast<int>(n);
    return true;
  }

  // Null once the arguments run out, or when an index points past them.
  const TFormatArg* Next() { return next_ < args_.size() ? &args_[next_++] : nullptr; }

  std::optional<std::string> Placeholder() {
    std::optional<int> width, precision;
    bool left = false;
    // This number may be an index or a width; only a following ":" tells. In "%1:-8s" the 1
    // selects the second argument, since indexes count from 0, and the width 8 is read afterwards.
    if (!Number(width)) return std::nullopt;
    if (width && pos_ < f_.size() && f_[pos_] == ':') {
      ++pos_;
      next_ = static_cast<size_t>(*width);
      width.reset();
    }
    // Skipped when the first number was already the width, so a "-" after it is taken as the type
    // and fails.
    if (!width) {
      if (pos_ < f_.size() && f_[pos_] == '-') {
        left = true;
        ++pos_;
      }
      if (!Number(width)) return std::nullopt;
    }
    if (pos_ < f_.size() && f_[pos_] == '.') {
      ++pos_;
      if (!Number(precision)) return std::nullopt;
      // A point without a number means precision 0, not the type's default: "%.f" prints no
      // decimals.
      if (!precision) precision = 0;
    }
    if (pos_ >= f_.size()) return std::nullopt;
    char type = f_[pos_++];
    if (type >= 'a' && type <= 'z') type = static_cast<char>(type - 'a' + 'A');
    // Fetched after any "*" values, so "%*.*f" takes width, precision and value in that order.
    const TFormatArg* arg = Next();
    if (!arg) return std::nullopt;

    std::optional<std::string> text;
    switch (type) {
      case 'D':
        if (IsInteger(*arg)) {
          int64_t v = arg->integer();
          // Negated as unsigned because the smallest int64_t has no positive counterpart.
          uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
          text = ZeroFill(std::to_string(magnitude), precision, v < 0);
        }
        break;
      case 'U':
      case 'X':
        if (IsInteger(*arg)) text = ZeroFill(Unsigned(*arg, type == 'X'), precision, false);
        break;
      case 'S':
        if (arg->kind() == TFormatArg::Kind::String || arg->kind() == TFormatArg::Kind::Char) {
          text = arg->text();
          if (precision && static_cast<size_t>(*precision) < text->size())
            text->resize(static_cast<size_t>(*precision));
        }
        break;
      case 'E':
      case 'F':
      case 'G':
      case 'N':
      case 'M':
        // Integers are not converted: passing 3 to "%f" fails, 3.0 works.
        if (arg->kind() == TFormatArg::Kind::Float) text = FormatFloat(type, arg->floating(), precision);
        break;
      default: break;
    }
    // Still unset when the type is unknown or the argument's kind does not suit it; an empty
    // string argument counts as set.
    if (!text) return std::nullopt;
    // The width only pads and never cuts a longer text.
    if (width && static_cast<size_t>(*width) > text->size()) {
      size_t fill = static_cast<size_t>(*width) - text->size();
      if (left)
        text->append(fill, ' ');
      else
        text->insert(0, fill, ' ');
    }
    return text;
  }

  std::string_view f_;
  const TFormatArgs& args_;
  size_t pos_ = 0;
  // The argument taken next; an index moves it, and a "*" advances it too.
  size_t next_ = 0;
};

}  // namespace

bool TryFormat(std::string_view format, const TFormatArgs& args, std::string& result) {
  try {
    auto text = Formatter(format, args).Run();
    if (!text) return false;
    // Assigned only after the whole format succeeded, so a late failure leaves no partial text
    // with the caller.
    result = std::move(*text);
    return true;
  } catch (const std::exception&) { return false; }
}

// Does not report the failure: the caller gets the format with its placeholders still in it.
std::string FormatOrUnformatted(std::string_view format, const TFormatArgs& args) {
  std::string result;
  return TryFormat(format, args, result) ? result : std::string(format);
}
