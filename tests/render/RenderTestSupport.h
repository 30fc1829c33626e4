#pragma once
// Shared pieces of the Wine tests of the image layer and the wallpaper
// change: a window that receives the worker's messages, a message pump with a
// deadline, temporary folders and little picture files.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "render/codecs/PixelBuffer.h"

// A message-only window. WM_TIMER and every message number >= WM_USER are
// counted; the handler, when set, runs for each of them.
class MessageWindow {
 public:
  MessageWindow();
  ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  HWND Get() const { return hwnd_; }
  int Count(UINT message) const;
  std::function<void(UINT)> onMessage;

 private:
  static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
  HWND hwnd_ = nullptr;
  std::vector<UINT> seen_;
};

// Dispatches messages until done() holds or timeoutMs passes; returns done().
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 20000);
// Dispatches whatever arrives for ms milliseconds.
void PumpFor(DWORD ms);

// A fresh folder under %TEMP%, removed with its files at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }  // ends in a backslash
  std::string File(const std::string& name) const { return path_ + name; }
  std::vector<std::string> FileNames() const;

 private:
  std::string path_;
};

// Makes a file impossible to replace while it lives (read-only, and held
// open without delete sharing), standing in for a disk that fills up while
// the replacement is written: the old file must survive.
class UnreplaceableFile {
 public:
  explicit UnreplaceableFile(const std::string& path);
  ~UnreplaceableFile();
  UnreplaceableFile(const UnreplaceableFile&) = delete;
  UnreplaceableFile& operator=(const UnreplaceableFile&) = delete;

 private:
  std::wstring path_;
  HANDLE handle_;
};

// w x h picture filled with one colour (B, G, R, A), left quarter in another.
backlume::PixelBuffer TwoColourPicture(int w, int h, uint32_t bgra, uint32_t leftBgra);
// Writes a picture as a 24-bit BMP (our own writer) / PNG (WIC, with alpha).
bool WriteBmp(const std::string& path, const backlume::PixelBuffer& p);
bool WritePng(const std::string& path, const backlume::PixelBuffer& p);
bool WriteBytes(const std::string& path, const std::string& bytes);

struct BmpInfo {
  int width = 0;
  int height = 0;  // positive: bottom-up
  int bitCount = 0;
  std::string bytes;
};
bool ReadBmpInfo(const std::string& path, BmpInfo* info);
// B, G, R of pixel (x, y) counted from the top of a bottom-up 24-bit BMP.
uint32_t BmpPixel(const BmpInfo& info, int x, int y);

// The test-data corpus (../shared/corpus beside the source tree, or
// BACKLUME_CORPUS); empty when absent.
std::string CorpusFolder();
std::string SourceDir();
