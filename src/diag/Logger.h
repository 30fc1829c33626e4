#pragma once
// Plain-text trace log: one file per run, opened, appended, flushed and
// closed for every line so that it is complete up to the last line even when
// the process dies. TheLogger is null when logging is off.
//
// Threads: the user-interface thread only. A write records its call site in
// the logger's own fields and appends to the file without a lock, so two
// threads writing at once would mix call sites and interleave lines. The image
// worker and the other helper threads never log; they post their results to
// the tray window, which logs them.
#include <cstdint>
#include <string>

enum LogLevel : int {
  LOG_ALWAYS = -1,
  LOG_IN = 1,
  LOG_OUT = 2,
  LOG_FUNCTION = 4,
  LOG_DEBUG = 16,
  LOG_INFO = 18,
  LOG_WARNING = 20,
  LOG_ERROR = 24,
  LOG_CRITICAL = 32,
};

class Logger {
 public:
  explicit Logger(std::string path);  // calls Begin
  virtual ~Logger();                  // calls End
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  virtual void Begin();
  virtual void End();
  virtual void Write(const std::string& text, int level);
  virtual void WriteRaw(const std::string& text);
  virtual void Dump(const void* bytes, size_t length, int level);
  virtual void EnterFunction(const std::string& text, int level);
  virtual void ExitFunction(const std::string& text, int level);
  virtual std::string FormatPrefix(int level);

  std::string path;
  std::string sourceFile;
  int32_t sourceLine = 0;
  int32_t depth = 0;
  int32_t indentStep = 4;
  uint32_t levelMask = 0xFFFFFFFFu;
  bool begun = false;
  bool boxChars = false;
};

extern Logger* TheLogger;

// The one way to write a line: skip when logging is off, otherwise record the
// call site, then write.
#define BL_LOG(level, text)                \
  do {                                     \
    if (TheLogger) {                       \
      TheLogger->sourceFile = __FILE__;    \
      TheLogger->sourceLine = __LINE__;    \
      TheLogger->Write((text), (level));   \
    }                                      \
  } while (0)
