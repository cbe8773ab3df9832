/*
 * Converts between calendar dates and day-count values, and reads and writes dates as text.
 * TryStrToDate splits the text into number fields, settles which is the year and leaves the
 * validity check to TryEncodeDate, which also serves Now. DaysFromCivil does the calendar
 * arithmetic, and the current time comes from LocalNow, so it follows the system's local time
 * zone.
 */
#include "core/datetime.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/text.h"

using plat::Trim;

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counting years from March puts the leap day last, so month lengths before it never depend on
  // the year. 2000-03-01 gives era 5 and day 0 of it: 5 * 146097 - 719468 = 11017.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

constexpr int64_t kUnixEpochDays = 25569;  // 1970-01-01 as a day count

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::tm LocalNow() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&t, &local);
  return local;
}

}  // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be in range before it indexes kDays below.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  int last = kDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
  if (day > last) return false;
  date = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                             kUnixEpochDays);
  return true;
}

TDateTime Now() {
  std::tm local = LocalNow();
  TDateTime date = 0;
  TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date);
  // The time becomes a fraction of a day: 18:00:00 is 64800 / 86400 = 0.75.
  return date + (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
}

bool TryStrToDate(std::string_view text, TDateTime& date) {
  std::string s = Trim(text);
  std::vector<std::string> fields(1);
  char separator = 0;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      // Four digits at most also keeps std::stoi below from overflowing.
      if (fields.back().size() >= 4) return false;
      fields.back() += c;
    } else if ((c == '.' || c == '/' || c == '-') && (separator == 0 || c == separator)) {
      separator = c;
      fields.emplace_back();
    } else {
      return false;
    }
  }
  if (fields.size() == 3 && fields[2].empty() && separator == '.') fields.pop_back();  // "24.12."
  if (fields.size() < 2 || fields.size() > 3) return false;
  for (const auto& f : fields)
    if (f.empty()) return false;
  const int thisYear = LocalNow().tm_year + 1900;
  int a = std::stoi(fields[0]), b = std::stoi(fields[1]);
  // Only the length of the first field selects year-first order, so "2026.12.24" passes as well.
  if (fields.size() == 3 && fields[0].size() == 4) return TryEncodeDate(a, b, std::stoi(fields[2]), date);
  int year = thisYear;
  if (fields.size() == 3) {
    year = std::stoi(fields[2]);
    if (fields[2].size() <= 2) {
      // Two-digit years: the century that puts the year within 50 years before now.
      int base = thisYear - 50;
      // If this year is 2026, base is 1976: 80 becomes 1980, while 75 becomes 1975, lies before
      // base and moves to 2075.
      year += base / 100 * 100;
      if (year < base) year += 100;
    }
  }
  return TryEncodeDate(year, b, a, date);
}

std::string ShortDateText(const std::tm& local) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
  return buffer;
}

std::string TimeText(const std::tm& local, bool seconds) {
  char buffer[32];
  if (seconds)
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  else
    std::snprintf(buffer, sizeof buffer, "%02d:%02d", local.tm_hour, local.tm_min);
  return buffer;
}

std::tm LocalTimeNow() { return LocalNow(); }
