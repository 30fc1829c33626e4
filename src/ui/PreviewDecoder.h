#pragma once
// The image selection dialog's preview pictures, decoded on a thread of the
// dialog's own so that stepping through a folder of large photos never
// stalls the dialog. The newest request wins: a request replaces the one
// still waiting, and a decode that finishes after a newer request was made
// is thrown away. The thread touches nothing of the dialog's; it tells the
// dialog by a posted message that carries only the request's number, and the
// dialog then takes the picture from here. So a message that arrives after
// the dialog has gone, or never arrives, leaks nothing.
#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "base/WinOwners.h"
#include "render/codecs/PixelBuffer.h"

// The picture of `path` fitted into a boxW x boxH box (proportions kept,
// small pictures enlarged), decoded no larger than that needs: JPEGs at the
// largest DCT scale that still covers the preview, other formats through
// WIC's own scaled decode where the codec offers one, else in full and then
// resampled. False, with `out` empty, when the file cannot be decoded.
bool DecodePreviewPicture(const std::string& path, int boxW, int boxH, backlume::PixelBuffer& out);

class PreviewDecoder {
 public:
  PreviewDecoder() = default;
  ~PreviewDecoder() { Stop(); }
  PreviewDecoder(const PreviewDecoder&) = delete;
  PreviewDecoder& operator=(const PreviewDecoder&) = delete;

  // Asks for the preview of `path`; `message` is posted to `window` with the
  // returned number as wParam when it is ready. Starts the thread on first
  // use. 0 when there is no thread (it could not be created, or Stop has
  // been called since the last Restart).
  uint32_t Request(const std::string& path, int boxW, int boxH, HWND window, UINT message);
  // Drops the waiting request and makes the one in progress stale.
  void Cancel();
  // The finished picture of request `id` and the file it shows, when it is
  // still the newest and decoded; false for a stale, failed or already taken
  // one.
  bool Take(uint32_t id, backlume::PixelBuffer* out, std::string* path);
  // Ends the thread: waits for the decode in progress (which cannot be
  // interrupted) and frees anything not taken. Later requests are refused
  // until Restart.
  void Stop();
  // Allows a thread again after Stop (the next dialog).
  void Restart();
  bool ThreadRunning() const;

 private:
  static DWORD WINAPI ThreadMain(void* self);
  void Run();

  struct Job {
    uint32_t id = 0;
    std::string path;
    int boxW = 0;
    int boxH = 0;
    HWND window = nullptr;
    UINT message = 0;
  };

  mutable std::mutex lock_;
  std::condition_variable wake_;
  UniqueHandle thread_;  // joined by Stop
  bool stopping_ = false;
  bool refused_ = false;
  bool hasJob_ = false;
  Job job_;                 // the waiting request
  uint32_t latest_ = 0;     // the newest request's number; results of others are stale
  uint32_t doneId_ = 0;     // number of the finished picture in `done_`, 0 when none
  backlume::PixelBuffer done_;
  std::string donePath_;
};
