#pragma once
// Date-time values as the settings store keeps them: days since 30 December 1899 as a
// 64-bit floating-point number, the time of day as its fraction, in local time.

#include <ctime>
#include <string>
#include <string_view>

using TDateTime = double;

// Days of the date; false for a date outside the years 1 to 9999 or an invalid day.
bool TryEncodeDate(int year, int month, int day, TDateTime& date);
// The current local date and time.
TDateTime Now();
// A date in the short date format: day, month and year separated by '.', '/' or '-'
// ("24.12.2026"; a missing year is this year; two-digit years fall within the 50 years
// around now), or an ISO date "2026-12-24". False for anything else.
bool TryStrToDate(std::string_view text, TDateTime& date);

// A local date in the short date format ("24.12.2026") and a time of day in the time
// format, hours and minutes ("09:05"), with seconds when asked ("09:05:30").
std::string ShortDateText(const std::tm& local);
std::string TimeText(const std::tm& local, bool seconds);
// The current local date and time as its parts.
std::tm LocalTimeNow();
