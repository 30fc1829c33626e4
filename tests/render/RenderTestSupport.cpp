/*
 * Provides shared helpers for the render tests. A message-only window records each posted user or
 * timer message, and PumpUntil and PumpFor dispatch messages on the calling thread so those
 * records appear while a test waits with a timeout. TempFolder gives each test a uniquely named
 * folder that it empties and removes on destruction. Other helpers build striped pictures, write
 * them as BMP or PNG, and read back a BMP's size and pixels. The remaining functions find the
 * source tree and the image corpus, turning Unix paths into Wine's Z: form.
 */
#include "RenderTestSupport.h"

#include <shellapi.h>
#include <wincodec.h>

#include <algorithm>
#include <cstring>

#include "base/FileUtil.h"
#include "base/Utf.h"
#include "base/WinOwners.h"
#include "render/codecs/Codecs.h"
#include "support/WicPng.h"

namespace {
const wchar_t kClassName[] = L"BacklumeRenderTestWindow";
}

MessageWindow::MessageWindow() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &MessageWindow::Proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kClassName;
  RegisterClassW(&wc);  // fails harmlessly when already registered
  hwnd_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  // Proc finds this object through GWLP_USERDATA. Messages sent during creation, before this line,
  // see null and go to DefWindowProcW.
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

MessageWindow::~MessageWindow() {
  // Cleared before destruction so that messages sent while the window is torn down are not
  // recorded into a dying object.
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  DestroyWindow(hwnd_);
}

int MessageWindow::Count(UINT message) const {
  return static_cast<int>(std::count(seen_.begin(), seen_.end(), message));
}

LRESULT CALLBACK MessageWindow::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<MessageWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Only WM_USER and above plus WM_TIMER are counted, so system messages never change Count.
  if (self && (msg >= WM_USER || msg == WM_TIMER)) {
    self->seen_.push_back(msg);
    if (self->onMessage) self->onMessage(msg);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  while (!done()) {
    if (GetTickCount64() >= end) return false;
    // Sleeps at most 20 ms, so done is checked again at least that often even when no message
    // arrives.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  return true;
}

void PumpFor(DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  // The extra second keeps PumpUntil's own limit from ending the wait before the deadline passes.
  PumpUntil([&] { return GetTickCount64() >= end; }, ms + 1000);
}

TempFolder::TempFolder() {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  static int counter = 0;
  // The process ID and a per-process counter keep folders apart across processes and between tests
  // in one run.
  path_ = ToUtf8(base) + "backlume-render-" + std::to_string(GetCurrentProcessId()) + "-" +
          std::to_string(counter++) + "\\";
  CreateDirectoryW(ToWide(path_).c_str(), nullptr);
}

std::vector<std::string> TempFolder::FileNames() const {
  std::vector<std::string> names;
  WIN32_FIND_DATAW fd;
  UniqueFind find(FindFirstFileW(ToWide(path_ + "*").c_str(), &fd));
  if (!find) return names;
  do {
    std::string n = ToUtf8(fd.cFileName);
    if (n != "." && n != "..") names.push_back(n);
  } while (FindNextFileW(find.Get(), &fd));
  std::sort(names.begin(), names.end());
  return names;
}

TempFolder::~TempFolder() {
  for (const std::string& n : FileNames()) {
    std::wstring f = ToWide(path_ + n);
    // Clears read-only, such as UnreplaceableFile sets, before deleting. Only files are removed,
    // so a subfolder left inside keeps RemoveDirectoryW from succeeding.
    SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(f.c_str());
  }
  RemoveDirectoryW(ToWide(path_).c_str());
}

UnreplaceableFile::UnreplaceableFile(const std::string& path) : path_(ToWide(path)) {
  SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_READONLY);
  // Sharing only reads stops other opens for writing or deleting while the handle is held.
  handle_ = CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

UnreplaceableFile::~UnreplaceableFile() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
}

backlume::PixelBuffer TwoColourPicture(int w, int h, uint32_t bgra, uint32_t leftBgra) {
  backlume::PixelBuffer p;
  p.Allocate(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The left quarter takes leftBgra: for w = 40, columns 0 to 9.
      uint32_t c = x < w / 4 ? leftBgra : bgra;
      // On little-endian Windows, a value written 0xAARRGGBB lands in memory as B, G, R, A.
      std::memcpy(p.Row(y) + x * 4, &c, 4);
    }
  return p;
}

bool WriteBytes(const std::string& path, const std::string& bytes) { return WriteFileAtomically(path, bytes); }

bool WriteBmp(const std::string& path, const backlume::PixelBuffer& p) {
  std::string bytes = backlume::EncodeBmp24(p, 0);
  return !bytes.empty() && WriteBytes(path, bytes);
}

bool WritePng(const std::string& path, const backlume::PixelBuffer& p) {
  return WritePngFile(ToWide(path), p.width, p.height, GUID_WICPixelFormat32bppBGRA, p.pixels.data(),
                      static_cast<UINT>(p.stride));
}

bool ReadBmpInfo(const std::string& path, BmpInfo* info) {
  if (!ReadWholeFile(path, info->bytes)) return false;
  const std::string& b = info->bytes;
  // 54 bytes is the 14-byte file header plus the 40-byte info header. Width, height and bit count
  // sit at offsets 18, 22 and 28.
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
  int32_t w, h;
  uint16_t bits;
  std::memcpy(&w, b.data() + 18, 4);
  std::memcpy(&h, b.data() + 22, 4);
  std::memcpy(&bits, b.data() + 28, 2);
  info->width = w;
  info->height = h;
  info->bitCount = bits;
  return true;
}

uint32_t BmpPixel(const BmpInfo& info, int x, int y) {
  uint32_t offset;
  std::memcpy(&offset, info.bytes.data() + 10, 4);
  // Rows are padded to 4 bytes: width 21 gives 63 bytes, rounded to 64.
  const size_t stride = (size_t(info.width) * 3 + 3) & ~size_t(3);
  // A positive height means bottom-up rows: with height 15, y = 0 reads stored row 14.
  const int row = info.height > 0 ? info.height - 1 - y : y;
  const size_t at = offset + size_t(row) * stride + size_t(x) * 3;
  // All ones cannot come from a real 24-bit pixel, whose top byte is always zero.
  if (at + 3 > info.bytes.size()) return 0xFFFFFFFFu;
  const auto* p = reinterpret_cast<const uint8_t*>(info.bytes.data() + at);
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

std::string SourceDir() {
  std::string s = BACKLUME_SOURCE_DIR;
  // The build passes a Unix path; Wine maps the root file system to Z:.
  if (!s.empty() && s[0] == '/') {
    s = "Z:" + s;
    std::replace(s.begin(), s.end(), '/', '\\');
  }
  return s;
}

std::string CorpusFolder() {
  char env[1024];
  DWORD n = GetEnvironmentVariableA("BACKLUME_CORPUS", env, sizeof env);
  std::string dir;
  // A zero return means the variable is unset, and a return at or above the buffer size means it
  // did not fit. Both fall back to the corpus beside the source tree.
  if (n > 0 && n < sizeof env) {
    dir = env;
    if (dir[0] == '/') {
      dir = "Z:" + dir;
      std::replace(dir.begin(), dir.end(), '/', '\\');
    }
  } else {
    dir = SourceDir() + "\\..\\shared\\corpus";
  }
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  // An empty result tells callers there is no corpus with an images folder.
  return IsDirectory(dir + "images") ? dir : std::string();
}
