#pragma once
// File helpers on UTF-8 paths (wide Win32 calls underneath).
#include <cstddef>
#include <string>
#include <string_view>

bool PathExists(const std::string& path);  // file or folder
bool IsDirectory(const std::string& path);
bool CanOpenForReading(const std::string& path);
// Why ReadWholeFile failed: the system call and its error code, or the size.
struct ReadFailure {
  const char* api = nullptr;  // "CreateFile", "GetFileSizeEx", "ReadFile"; null when tooLarge
  unsigned long code = 0;     // GetLastError of that call
  bool tooLarge = false;
};
// Reads the whole file; fails when it is larger than maxBytes.
bool ReadWholeFile(const std::string& path, std::string& out, size_t maxBytes = 64u << 20, ReadFailure* why = nullptr);
// Writes to a temporary file beside `path`, flushes it to disk and only then
// moves it over `path`. A full disk or a crash leaves the old file intact.
bool WriteFileAtomically(const std::string& path, std::string_view bytes);
// Creates a unique temporary name beside `path` for callers that produce the
// file through another writer (the image encoder) and then commit it with
// CommitTempFile, which flushes and replaces `path`.
std::string TempPathBeside(const std::string& path);
bool CommitTempFile(const std::string& tempPath, const std::string& path);
bool DeleteFileUtf8(const std::string& path);
// "C:\a\b.txt" -> "C:\a\" ; "b.txt" -> "".
std::string FolderOfPath(const std::string& path);
std::string FileNameOfPath(const std::string& path);
