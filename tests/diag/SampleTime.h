#pragma once
// The moment every log test writes at, so the expected lines can be spelt
// out: Sunday 7 December 2025, 01:36:28. Shaped as a log clock, so the
// logger's tests can install it with SetLogClock.

#include <ctime>

inline std::tm SampleTime() {
  std::tm t{};
  t.tm_year = 2025 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 7;
  t.tm_wday = 0;
  t.tm_hour = 1;
  t.tm_min = 36;
  t.tm_sec = 28;
  return t;
}
