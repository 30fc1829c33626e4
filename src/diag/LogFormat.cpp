/*
 * Builds the text of log lines without writing anything. Each prefix is a level tag, the
 * right-aligned source file name, the line number and time, and an indent of bars; hex dump rows,
 * the header and footer rules and CRLF conversion cover the rest. LogLocalTime supplies the time,
 * from a clock set through SetLogClock or else from the system.
 */
#include "diag/LogFormat.h"

#include <cstdio>

namespace {
LogClockFn g_clock = nullptr;

std::tm SystemLocalTime() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
#ifdef _WIN32
  localtime_s(&t, &now);
#else
  localtime_r(&now, &t);
#endif
  return t;
}
}  // namespace

// Every tag is two characters, and unknown levels get two spaces, so the columns after it line up.
const char* LogLevelTag(int level) {
  switch (level) {
    case -1: return "A ";
    case 1: return "> ";
    case 2: return "< ";
    case 4: return "F ";
    case 16: return "D ";
    case 18: return "I ";
    case 20: return "W ";
    case 24: return "E ";
    case 32: return "! ";
    default: return "  ";
  }
}

std::string FormatAscTime(const std::tm& t) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const char* day = (t.tm_wday >= 0 && t.tm_wday < 7) ? kDays[t.tm_wday] : "???";
  const char* month = (t.tm_mon >= 0 && t.tm_mon < 12) ? kMonths[t.tm_mon] : "???";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %s %02d %02d:%02d:%02d %04d", day, month, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
  return buf;
}

std::string_view SourceFileName(std::string_view sourcePath) {
  size_t cut = sourcePath.find_last_of("\\/");
  return cut == std::string_view::npos ? sourcePath : sourcePath.substr(cut + 1);
}

// For example depth 7 with step 3 gives seven spaces with bars at columns 1 and 4; a step of 0
// becomes 7, leaving a single bar at column 1.
std::string FormatLogIndent(int32_t depth, int32_t indentStep, bool boxChars) {
  if (depth <= 0) return std::string();
  if (depth > kMaxLogIndent) depth = kMaxLogIndent;
  std::string indent(static_cast<size_t>(depth), ' ');
  const char bar = boxChars ? '\xB3' : '|';
  // A step of zero or less would never move past column 1.
  const int32_t step = indentStep > 0 ? indentStep : depth;
  for (int32_t col = 1; col < depth; col += step) indent[static_cast<size_t>(col)] = bar;
  return indent;
}

std::string FormatLogPrefix(const LogPrefixFields& f, const std::tm& now) {
  std::string prefix = LogLevelTag(f.level);
  const std::string name(SourceFileName(f.sourceFile));
  // "%12s" by hand: right-aligned, never cut, whatever the name's length.
  if (name.size() < 12) prefix.append(12 - name.size(), ' ');
  prefix += name;
  char buf[64];
  std::snprintf(buf, sizeof buf, "[%04d]%02d/%02d %02d:%02d:%02d ", static_cast<int>(f.sourceLine),
                now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
  prefix += buf;
  prefix += FormatLogIndent(f.depth, f.indentStep, f.boxChars);
  return prefix;
}

const char* LogEnterMarker(bool boxChars) { return boxChars ? " \xDA " : " +- "; }
const char* LogExitMarker(bool boxChars) { return boxChars ? " \xC0 " : " +- "; }

// The row is first filled with "-- " placeholders and dots, so a short final row keeps the columns
// of a full one; characters start at index 60, and bytes outside the range below show as dots.
std::string FormatDumpLine(const unsigned char* bytes, size_t count) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string line;
  line.reserve(80);
  for (size_t k = 0; k < kLogDumpBytesPerLine; ++k) line += "-- ";
  line.append(kLogDumpBytesPerLine, '.');
  if (count > kLogDumpBytesPerLine) count = kLogDumpBytesPerLine;
  for (size_t k = 0; k < count; ++k) {
    const unsigned char b = bytes[k];
    line[3 * k] = kHex[b >> 4];
    line[3 * k + 1] = kHex[b & 0x0F];
    line[60 + k] = (b >= 0x20 && b <= 0x7F) ? static_cast<char>(b) : '.';
  }
  return line;
}

std::string LogHeaderLine(std::string_view timeText) {
  // 46 dashes each side plus the 15 characters of " Log begins on " make 107 around the time; the
  // footer's 47 each side plus 13 also make 107, so both lines have the same width.
  const std::string rule(46, '-');
  return rule + " Log begins on " + std::string(timeText) + " " + rule + "\n";
}

std::string LogFooterLine(std::string_view timeText) {
  const std::string rule(47, '-');
  return rule + " Log ends on " + std::string(timeText) + " " + rule;
}

std::string ToCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

void SetLogClock(LogClockFn clock) { g_clock = clock; }

std::tm LogLocalTime() { return g_clock ? g_clock() : SystemLocalTime(); }
