/*
 * Exercises Logger on real files in a per-test temporary folder with a fixed clock. It covers the
 * header on begin, prefixed CRLF lines, and the footer on End or destruction. It also covers the
 * level mask, function-entry indentation, hex dumps, an unopenable path that drops all output,
 * non-ASCII paths, and BL_LOG writing through the global TheLogger.
 */
#include "diag/Logger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "diag/LogFormat.h"
#include "diag/SampleTime.h"

namespace fs = std::filesystem;

namespace {

// Header and footer as they land in the file after CRLF conversion; the footer's line end is
// followed by four blank lines.
const std::string kHeader = std::string(46, '-') + " Log begins on Sun Dec 07 01:36:28 2025 " +
                            std::string(46, '-') + "\r\n";
const std::string kFooter = std::string(47, '-') + " Log ends on Sun Dec 07 01:36:28 2025 " +
                            std::string(47, '-') + "\r\n\r\n\r\n\r\n\r\n";
const std::string kPrefix = "I     settings[0917]12/07 01:36:28 ";

// A scratch folder per test with the clock fixed; both go away afterwards.
class LoggerTest : public ::testing::Test {
 protected:
  // Every timestamp becomes SampleTime's, and the random suffix keeps the folders of separate test
  // runs apart.
  void SetUp() override {
    SetLogClock(&SampleTime);
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("backlume_log_" + std::to_string(rd()));
    fs::create_directories(dir_);
    logPath_ = Utf8(dir_ / "qvx_bk_log.txt");
  }
  void TearDown() override {
    // The real clock is restored, and the folder is removed with an error_code so that a failed
    // removal does not throw.
    SetLogClock(nullptr);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  static std::string Utf8(const fs::path& p) { return p.u8string(); }

  static std::string ReadBytes(const std::string& utf8Path) {
    std::ifstream in(fs::u8path(utf8Path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string Log() const { return ReadBytes(logPath_); }

  // Sets the source location that the next prefix reports.
  static void At(Logger& log, const char* file, int line) {
    log.sourceFile = file;
    log.sourceLine = line;
  }

  fs::path dir_;
  std::string logPath_;
};

TEST_F(LoggerTest, WholeRunWritesHeaderLinesAndFooterWithCrLf) {
  {
    // The file is pre-filled to show that constructing the logger starts a fresh log instead of
    // appending to it.
    std::ofstream(fs::u8path(logPath_), std::ios::binary) << "previous run";
    Logger log(logPath_);
    At(log, "C:\\src\\settings", 917);
    log.Write("Backlume started.", LOG_INFO);
    // Embedded newlines turn into CRLF, and WriteRaw adds no prefix of its own.
    log.Write("C:\\list.pls\nNumber of images:", LOG_INFO);
    log.WriteRaw("42\n");
  }
  EXPECT_EQ(Log(), kHeader + kPrefix + "Backlume started.\r\n" + kPrefix +
                       "C:\\list.pls\r\nNumber of images:\r\n42\r\n" + kFooter);
}

// Construction has already begun the log, so the second Begin neither truncates the file nor
// writes another header.
TEST_F(LoggerTest, BeginTwiceKeepsTheFileAndWritesOneHeader) {
  Logger log(logPath_);
  At(log, "settings", 917);
  log.Write("one", LOG_INFO);
  log.Begin();
  EXPECT_EQ(Log(), kHeader + kPrefix + "one\r\n");
}

// End writes the footer only while begun is set, then clears it. Once the file is deleted, a
// further End must not create it again.
TEST_F(LoggerTest, EndTwiceWritesOneFooterAndEndWithoutBeginNothing) {
  Logger log(logPath_);
  log.End();
  log.End();
  EXPECT_EQ(Log(), kHeader + kFooter);
  EXPECT_FALSE(log.begun);
  fs::remove(fs::u8path(logPath_));
  log.End();  // the destructor's End as well: begun is clear
  EXPECT_FALSE(fs::exists(fs::u8path(logPath_)));
}

TEST_F(LoggerTest, BeginAfterEndStartsAFreshLog) {
  Logger log(logPath_);
  log.End();
  log.Begin();
  EXPECT_EQ(Log(), kHeader);
}

TEST_F(LoggerTest, LevelMask) {
  Logger log(logPath_);
  At(log, "m", 1);
  // Besides those levels, level zero is dropped even once every mask bit is set, while LOG_ALWAYS
  // still gets through. Suppressed EnterFunction and ExitFunction calls leave depth untouched.
  log.levelMask = LOG_DEBUG;  // 16: lets 18, 20 and 24 through, not 2 or 32
  const unsigned char byte = 0x41;
  log.Write("out", LOG_OUT);
  log.Write("critical", LOG_CRITICAL);
  log.Write("zero", 0);
  log.Dump(&byte, 1, LOG_OUT);
  log.EnterFunction("enter", LOG_OUT);
  log.ExitFunction("exit", LOG_OUT);
  EXPECT_EQ(log.depth, 0);
  log.Write("warning", LOG_WARNING);
  log.levelMask = 0xFFFFFFFFu;
  log.Write("zero again", 0);
  log.Write("always", LOG_ALWAYS);
  const std::string column = "           m[0001]12/07 01:36:28 ";
  EXPECT_EQ(Log(), kHeader + "W " + column + "warning\r\n" + "A " + column + "always\r\n");
}

TEST_F(LoggerTest, FunctionTraceIndentsBetweenEntryAndExit) {
  Logger log(logPath_);
  At(log, "f", 2);
  log.ExitFunction("stray exit", LOG_FUNCTION);  // at depth 0: stays there
  EXPECT_EQ(log.depth, 0);
  // Entry prints at the current depth, then adds four; exit subtracts four, then prints, so each
  // exit line lines up with its entry. Box mode draws box characters in place of "+-" and "|".
  log.EnterFunction("Outer", LOG_FUNCTION);
  log.EnterFunction("Inner", LOG_FUNCTION);
  EXPECT_EQ(log.depth, 8);
  log.Write("inside", LOG_INFO);
  log.ExitFunction("Inner", LOG_FUNCTION);
  log.ExitFunction("Outer", LOG_FUNCTION);
  EXPECT_EQ(log.depth, 0);
  log.boxChars = true;
  log.EnterFunction("Boxed", LOG_FUNCTION);
  log.Write("inside", LOG_INFO);
  log.ExitFunction("Boxed", LOG_FUNCTION);
  const std::string c = "           f[0002]12/07 01:36:28 ";
  EXPECT_EQ(Log(), kHeader +
                       "F " + c + " +- stray exit\r\n" +
                       "F " + c + " +- Outer\r\n" +
                       "F " + c + " |   +- Inner\r\n" +
                       "I " + c + " |   |  inside\r\n" +
                       "F " + c + " |   +- Inner\r\n" +
                       "F " + c + " +- Outer\r\n" +
                       "F " + c + " \xDA Boxed\r\n" +
                       "I " + c + " \xB3  inside\r\n" +
                       "F " + c + " \xC0 Boxed\r\n");
}

// Twenty bytes fill a line, so 45 bytes give lines of 20, 20 and 5. There 0x80 shows as a dot and
// 0x7F as itself. A zero length or a null buffer writes nothing.
TEST_F(LoggerTest, DumpOf45BytesGivesTwoFullLinesAndOneOfFive) {
  unsigned char bytes[45];
  for (int i = 0; i < 45; ++i) bytes[i] = static_cast<unsigned char>(0x30 + i);  // '0'.. 0x5C
  bytes[44] = 0x7F;
  bytes[43] = 0x80;
  Logger log(logPath_);
  At(log, "d", 9);
  log.Dump(bytes, 45, LOG_DEBUG);
  log.Dump(bytes, 0, LOG_DEBUG);
  log.Dump(nullptr, 45, LOG_DEBUG);
  const std::string p = "D            d[0009]12/07 01:36:28 ";
  std::string rest;
  for (int i = 0; i < 15; ++i) rest += "-- ";
  EXPECT_EQ(Log(), kHeader +
                       p + "30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F 40 41 42 43 "
                           "0123456789:;<=>?@ABC\r\n" +
                       p + "44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 "
                           "DEFGHIJKLMNOPQRSTUVW\r\n" +
                       p + "58 59 5A 80 7F " + rest + "XYZ.\x7F" + std::string(15, '.') + "\r\n");
}

// If the file cannot be opened, every write is dropped and the missing folder is not created. Yet
// begun stays set, so End still runs and clears it.
TEST_F(LoggerTest, UnopenableFileMakesEveryCallANoOp) {
  const fs::path missing = dir_ / "missing" / "qvx_bk_log.txt";
  Logger log(Utf8(missing));
  EXPECT_TRUE(log.begun);  // a later End still owes the footer
  At(log, "x", 1);
  const unsigned char byte = 0;
  log.Write("lost", LOG_INFO);
  log.WriteRaw("lost");
  log.Dump(&byte, 1, LOG_INFO);
  log.EnterFunction("lost", LOG_FUNCTION);
  EXPECT_EQ(log.depth, 0);
  log.End();
  EXPECT_FALSE(log.begun);
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(LoggerTest, NonAsciiPathIsHonoured) {
  const fs::path folder = dir_ / fs::u8path(u8"Ren\u00e9 \u65e5\u8a18");
  fs::create_directories(folder);
  const std::string path = Utf8(folder / "qvx_bk_log.txt");
  {
    Logger log(path);
    At(log, "settings", 917);
    log.Write("x", LOG_INFO);
  }
  EXPECT_EQ(ReadBytes(path), kHeader + kPrefix + "x\r\n" + kFooter);
}

TEST_F(LoggerTest, BlLogRecordsTheCallSite) {
  Logger log(logPath_);
  TheLogger = &log;
  BL_LOG(LOG_CRITICAL, "saved");
  // __LINE__ - 1 is the BL_LOG line, which the prefix must show after the file's base name, padded
  // to four digits.
  const int line = __LINE__ - 1;
  TheLogger = nullptr;
  BL_LOG(LOG_CRITICAL, "skipped");  // logging off: nothing happens
  char column[32];
  std::snprintf(column, sizeof column, "LoggerTest.cpp[%04d]", line);
  EXPECT_EQ(Log(), kHeader + "! " + column + "12/07 01:36:28 saved\r\n");
}

}  // namespace
