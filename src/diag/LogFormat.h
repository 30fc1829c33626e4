#pragma once
// The log's line formatting, kept free of file access and of <windows.h> so
// that the exact bytes of every line are tested natively.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// Two characters that start every line of a level; "  " for unknown levels.
const char* LogLevelTag(int level);

// "Sun Dec 07 01:36:28 2025": the 24-character form of the C runtime's
// asctime as Windows prints it (day of month zero-padded), without the line
// feed. Built by hand so that glibc's blank-padded day cannot creep in.
std::string FormatAscTime(const std::tm& t);

// The part of a source path after its last separator. Both '\\' and '/' count:
// MinGW builds on Linux put forward slashes into __FILE__.
std::string_view SourceFileName(std::string_view sourcePath);

struct LogPrefixFields {
  int level = 0;
  std::string_view sourceFile;
  int32_t sourceLine = 0;
  int32_t depth = 0;
  int32_t indentStep = 4;
  bool boxChars = false;
};
// Tag, "%12s[%04d]" source column, "MM/DD hh:mm:ss " and the indentation.
std::string FormatLogPrefix(const LogPrefixFields& fields, const std::tm& now);

// Indentation of `depth` columns (at most kMaxLogIndent): blanks with a bar
// at columns 1, 1 + indentStep, ...
constexpr int32_t kMaxLogIndent = 1023;
std::string FormatLogIndent(int32_t depth, int32_t indentStep, bool boxChars);

// Markers of EnterFunction / ExitFunction lines.
const char* LogEnterMarker(bool boxChars);
const char* LogExitMarker(bool boxChars);

// One 80-character dump line for up to 20 bytes (extra bytes are ignored).
constexpr size_t kLogDumpBytesPerLine = 20;
std::string FormatDumpLine(const unsigned char* bytes, size_t count);

std::string LogHeaderLine(std::string_view timeText);  // ends in one line feed
std::string LogFooterLine(std::string_view timeText);  // without the line feeds

// The file is written as Windows text mode stores it: every line feed becomes
// CR LF. Doing it here rather than through the C runtime makes native and
// Windows builds write identical bytes.
std::string ToCrLf(std::string_view text);

// Local time for time stamps. Tests replace the source with a fixed time;
// pass nullptr to go back to the C runtime's local time.
using LogClockFn = std::tm (*)();
void SetLogClock(LogClockFn clock);
std::tm LogLocalTime();
