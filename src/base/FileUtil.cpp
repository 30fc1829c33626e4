#include "base/FileUtil.h"

#include <windows.h>

#include <algorithm>
#include <atomic>

#include "base/TempName.h"
#include "base/Utf.h"
#include "base/WinOwners.h"

bool PathExists(const std::string& path) {
  return GetFileAttributesW(ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const std::string& path) {
  DWORD a = GetFileAttributesW(ToWide(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool CanOpenForReading(const std::string& path) {
  UniqueFile f(CreateFileW(ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return static_cast<bool>(f) && !IsDirectory(path);
}

bool ReadWholeFile(const std::string& path, std::string& out, size_t maxBytes, ReadFailure* why) {
  out.clear();
  auto fail = [why](const char* api) {
    if (why) *why = {api, api ? GetLastError() : 0, api == nullptr};
    return false;
  };
  UniqueFile f(CreateFileW(ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) return fail("CreateFile");
  LARGE_INTEGER size;
  if (!GetFileSizeEx(f.Get(), &size)) return fail("GetFileSizeEx");
  if (size.QuadPart < 0 || static_cast<unsigned long long>(size.QuadPart) > maxBytes) return fail(nullptr);
  out.resize(static_cast<size_t>(size.QuadPart));
  size_t done = 0;
  while (done < out.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(out.size() - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(f.Get(), out.data() + done, chunk, &got, nullptr)) return fail("ReadFile");
    if (got == 0) break;
    done += got;
  }
  out.resize(done);
  return true;
}

std::string TempPathBeside(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return TempNameFor(path, GetCurrentProcessId(), counter++);
}

namespace {

// Up to a second in all for a reader to let go of the file being replaced.
constexpr int kReplaceAttempts = 20;
constexpr DWORD kReplaceWaitMs = 50;

// Moves the finished temporary file over the real one. Another program
// reading the old file (the shell painting the wallpaper, a virus scanner, a
// thumbnailer) blocks the replace for a moment; a full disk or a read-only
// folder does not go away, and fails after the waits.
bool MoveOver(const std::wstring& temp, const std::wstring& path) {
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD error = GetLastError();
    if (attempt >= kReplaceAttempts || (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED)) return false;
    Sleep(kReplaceWaitMs);
  }
}

}  // namespace

bool CommitTempFile(const std::string& tempPath, const std::string& path) {
  std::wstring wtemp = ToWide(tempPath);
  {
    // The encoder closed its handle; reopen to force the data to disk before
    // the rename makes it visible under the real name.
    UniqueFile f(CreateFileW(wtemp.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (f) FlushFileBuffers(f.Get());
  }
  if (MoveOver(wtemp, ToWide(path))) return true;
  DeleteFileW(wtemp.c_str());
  return false;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes) {
  std::string temp = TempPathBeside(path);
  std::wstring wtemp = ToWide(temp);
  bool ok = true;
  {
    UniqueFile f(CreateFileW(wtemp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) return false;
    size_t done = 0;
    while (ok && done < bytes.size()) {
      DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
      DWORD written = 0;
      ok = WriteFile(f.Get(), bytes.data() + done, chunk, &written, nullptr) && written == chunk;
      done += written;
    }
    ok = ok && FlushFileBuffers(f.Get());
  }
  if (ok) ok = MoveOver(wtemp, ToWide(path));
  if (!ok) DeleteFileW(wtemp.c_str());
  return ok;
}

bool DeleteFileUtf8(const std::string& path) { return DeleteFileW(ToWide(path).c_str()) != 0; }

std::string FolderOfPath(const std::string& path) {
  size_t p = path.find_last_of("\\/");
  return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

std::string FileNameOfPath(const std::string& path) {
  size_t p = path.find_last_of("\\/");
  return p == std::string::npos ? path : path.substr(p + 1);
}
