/*
 * Writes the trace log through a Logger reached by the global TheLogger. Begin deletes any earlier
 * file and writes a header, and End appends a footer. Each Write, Dump, EnterFunction and
 * ExitFunction line gets a prefix built from the logger's recorded call site, depth and settings.
 * Every append opens the file, turns line feeds into CR LF, writes, flushes and closes it again.
 * Depth is shared state: EnterFunction raises it only after its line reached the file, and
 * ExitFunction lowers it before writing.
 */
#include "diag/Logger.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "diag/LogFormat.h"
#ifdef _WIN32
#include "base/Utf.h"
#endif

Logger* TheLogger = nullptr;

namespace {

// The path is UTF-8; Windows needs the wide call to reach non-ANSI names.
// Binary mode: ToCrLf already did what text mode would do.
FILE* OpenForAppend(const std::string& path) {
#ifdef _WIN32
  return _wfopen(ToWide(path).c_str(), L"ab");
#else
  return std::fopen(path.c_str(), "ab");
#endif
}

void DeleteLogFile(const std::string& path) {
#ifdef _WIN32
  _wremove(ToWide(path).c_str());
#else
  std::remove(path.c_str());
#endif
}

// One open-write-flush-close per call, so the file is complete after a crash.
// Returns false when the file could not be opened.
bool AppendToFile(const std::string& path, std::string_view text) {
  FILE* f = OpenForAppend(path);
  if (!f) return false;
  const std::string bytes = ToCrLf(text);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fflush(f);
  std::fclose(f);
  return true;
}

}  // namespace

Logger::Logger(std::string path) : path(std::move(path)) { Begin(); }

Logger::~Logger() { End(); }

void Logger::Begin() {
  // begun keeps a second Begin from wiping the file again, and makes End a no-op unless Begin ran;
  // End clears it, so a later Begin starts a new file.
  if (begun) return;
  begun = true;
  const std::string timeText = FormatAscTime(LogLocalTime());
  // The file is otherwise only ever opened for append, so deleting it here is what makes each run
  // start from an empty file.
  DeleteLogFile(path);
  AppendToFile(path, LogHeaderLine(timeText));
}

void Logger::End() {
  if (!begun) return;
  const std::string timeText = FormatAscTime(LogLocalTime());
  FILE* f = OpenForAppend(path);
  if (f) {
    // The footer carries no line feed of its own; the loop below supplies the CR LF pairs
    // directly, already in file form.
    const std::string footer = ToCrLf(LogFooterLine(timeText));
    std::fwrite(footer.data(), 1, footer.size(), f);
    // The line end and four empty lines, flushed one by one.
    for (int i = 0; i < 5; ++i) {
      std::fwrite("\r\n", 1, 2, f);
      std::fflush(f);
    }
    std::fclose(f);
  }
  begun = false;
}

void Logger::Write(const std::string& text, int level) {
  // The cast makes LOG_ALWAYS (-1) all ones, so it passes any non-zero mask, while a level of 0
  // never passes.
  if ((static_cast<uint32_t>(level) & levelMask) == 0) return;
  AppendToFile(path, FormatPrefix(level) + text + "\n");
}

void Logger::WriteRaw(const std::string& text) { AppendToFile(path, text); }

void Logger::Dump(const void* bytes, size_t length, int level) {
  // A null pointer writes nothing, and so does a length of 0. For 45 bytes the loop writes lines
  // of 20, 20 and 5 bytes, each with its own prefix.
  if (!bytes || (static_cast<uint32_t>(level) & levelMask) == 0) return;
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (size_t offset = 0; offset < length; offset += kLogDumpBytesPerLine) {
    const size_t count = std::min(kLogDumpBytesPerLine, length - offset);
    AppendToFile(path, FormatPrefix(level) + FormatDumpLine(p + offset, count) + "\n");
  }
}

void Logger::EnterFunction(const std::string& text, int level) {
  if ((static_cast<uint32_t>(level) & levelMask) == 0) return;
  if (AppendToFile(path, FormatPrefix(level) + LogEnterMarker(boxChars) + text + "\n")) {
    // Depth grows only when the enter line was written, so a failed open does not leave later
    // lines indented under an enter line that never appeared.
    depth += indentStep;
  }
}

void Logger::ExitFunction(const std::string& text, int level) {
  if ((static_cast<uint32_t>(level) & levelMask) == 0) return;
  // Lowering before formatting puts the exit line at the same indentation as its enter line; the
  // clamp keeps extra exits from driving depth negative.
  depth -= indentStep;
  if (depth < 0) depth = 0;
  AppendToFile(path, FormatPrefix(level) + LogExitMarker(boxChars) + text + "\n");
}

std::string Logger::FormatPrefix(int level) {
  LogPrefixFields fields;
  fields.level = level;
  // sourceFile is a view of the logger's own string and is only used within this call.
  fields.sourceFile = sourceFile;
  fields.sourceLine = sourceLine;
  fields.depth = depth;
  fields.indentStep = indentStep;
  fields.boxChars = boxChars;
  return FormatLogPrefix(fields, LogLocalTime());
}
