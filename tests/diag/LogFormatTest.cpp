/*
 * Tests the pure pieces of a log line with the clock fixed by SampleTime: the level tag, the
 * source column, the indentation bars, the prefix that joins them, the hex dump line, the header
 * and footer rules, CRLF conversion, and the default local clock.
 */
#include "diag/LogFormat.h"

#include <gtest/gtest.h>

#include "diag/SampleTime.h"

namespace {

TEST(LogFormat, PrefixOfTheExampleLine) {
  LogPrefixFields f;
  f.level = 18;
  f.sourceFile = "settings";
  f.sourceLine = 917;
  EXPECT_EQ(FormatLogPrefix(f, SampleTime()), "I     settings[0917]12/07 01:36:28 ");
}

TEST(LogFormat, SourceColumn) {
  struct Case {
    const char* source;
    int32_t line;
    const char* column;
  };
  // Only the base name after the last slash or backslash is kept, right-aligned in twelve
  // characters, with the line number zero-padded to four digits. Longer names or numbers widen the
  // column instead of being cut. A path ending in a separator leaves the name blank.
  const Case cases[] = {
      {"C:\\src\\app\\Tray.cpp", 5, "    Tray.cpp[0005]"},
      {"/work/main/src/diag/Logger.cpp", 42, "  Logger.cpp[0042]"},  // MinGW's __FILE__
      {"C:\\src\\WallpaperChanger.cpp", 1234, "WallpaperChanger.cpp[1234]"},
      {"twelve_chars", 1, "twelve_chars[0001]"},
      {"thirteen_char", 12345, "thirteen_char[12345]"},
      {"", 0, "            [0000]"},
      {"C:\\dir\\", 7, "            [0007]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    LogPrefixFields f;
    f.level = 18;
    f.sourceFile = c.source;
    f.sourceLine = c.line;
    EXPECT_EQ(FormatLogPrefix(f, SampleTime()), std::string("I ") + c.column + "12/07 01:36:28 ");
  }
}

TEST(LogFormat, LevelTags) {
  struct Case {
    int level;
    const char* tag;
  };
  // Only the listed levels have a tag; zero, in-between values and other negatives give two
  // spaces.
  const Case cases[] = {
      {-1, "A "}, {1, "> "}, {2, "< "}, {4, "F "},  {16, "D "}, {18, "I "}, {20, "W "},
      {24, "E "}, {32, "! "}, {0, "  "}, {3, "  "}, {17, "  "}, {64, "  "}, {-2, "  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_STREQ(LogLevelTag(c.level), c.tag);
  }
}

TEST(LogFormat, Indentation) {
  struct Case {
    int32_t depth;
    int32_t step;
    bool box;
    std::string expected;
  };
  // The result is depth characters long, and empty when depth is zero or negative. It has a bar at
  // index 1 and then every step after it; for example, depth 6 with step 4 puts bars at 1 and 5. A
  // zero step yields the same as four.
  const Case cases[] = {
      {0, 4, false, ""},
      {-4, 4, false, ""},
      {1, 4, false, " "},
      {4, 4, false, " |  "},
      {5, 4, false, " |   "},
      {6, 4, false, " |   |"},
      {8, 4, false, " |   |  "},
      {8, 4, true, " \xB3   \xB3  "},
      {6, 2, false, " | | |"},
      {4, 0, false, " |  "},  // a zero step must not loop forever
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    EXPECT_EQ(FormatLogIndent(c.depth, c.step, c.box), c.expected);
  }
  // Nesting deeper than the line buffer is cut at its size, bars included.
  const std::string deep = FormatLogIndent(5000, 4, false);
  // With step 4 the bars sit at 1 + 4k, so index 1021 = 1 + 4×255 holds one and 1022 does not,
  // which shows the pattern survives the cut.
  ASSERT_EQ(deep.size(), static_cast<size_t>(kMaxLogIndent));
  EXPECT_EQ(deep[1021], '|');
  EXPECT_EQ(deep[1022], ' ');
}

TEST(LogFormat, PrefixEndsWithIndentation) {
  LogPrefixFields f;
  f.level = 4;
  f.sourceFile = "a.cpp";
  f.sourceLine = 3;
  f.depth = 8;
  EXPECT_EQ(FormatLogPrefix(f, SampleTime()), "F        a.cpp[0003]12/07 01:36:28  |   |  ");
}

std::string EmptyDumpTemplate() {
  std::string t;
  for (int i = 0; i < 20; ++i) t += "-- ";
  return t + std::string(20, '.');
}

// Bytes 0x20 to 0x7F appear as themselves in the character column and all others as dots; unused
// slots keep the empty template's "--" and dots.
TEST(LogFormat, DumpLineHexAndCharacterColumns) {
  const unsigned char bytes[] = {0x00, 0x1F, 0x20, 0x41, 0x7E, 0x7F, 0x80, 0xFF};
  EXPECT_EQ(FormatDumpLine(bytes, sizeof bytes),
            "00 1F 20 41 7E 7F 80 FF -- -- -- -- -- -- -- -- -- -- -- -- "
            ".. A~\x7F" + std::string(14, '.'));
  EXPECT_EQ(FormatDumpLine(bytes, 0), EmptyDumpTemplate());
  EXPECT_EQ(EmptyDumpTemplate().size(), 80u);
}

TEST(LogFormat, AscTimeHeaderAndFooter) {
  EXPECT_EQ(FormatAscTime(SampleTime()), "Sun Dec 07 01:36:28 2025");
  const std::string h46(46, '-');
  const std::string h47(47, '-');
  // "ends" is two letters shorter than "begins", so the footer takes one more dash per side to
  // keep the width. The header ends with a newline and the footer does not.
  EXPECT_EQ(LogHeaderLine("Sun Dec 07 01:36:28 2025"),
            h46 + " Log begins on Sun Dec 07 01:36:28 2025 " + h46 + "\n");
  EXPECT_EQ(LogFooterLine("Sun Dec 07 01:36:28 2025"),
            h47 + " Log ends on Sun Dec 07 01:36:28 2025 " + h47);
}

TEST(LogFormat, CrLfConversion) {
  EXPECT_EQ(ToCrLf(""), "");
  EXPECT_EQ(ToCrLf("a\nb\n\n"), "a\r\nb\r\n\r\n");
  EXPECT_EQ(ToCrLf("no line feed"), "no line feed");
}

TEST(LogFormat, DefaultClockIsTheLocalTime) {
  SetLogClock(nullptr);
  const std::time_t before = std::time(nullptr);
  std::tm now = LogLocalTime();
  const std::time_t after = std::time(nullptr);
  // Setting -1 lets mktime decide daylight saving itself, so the round trip does not depend on the
  // stored flag.
  now.tm_isdst = -1;
  const std::time_t stamped = std::mktime(&now);  // mktime reads local time
  EXPECT_GE(stamped, before);
  EXPECT_LE(stamped, after);
}

}  // namespace
