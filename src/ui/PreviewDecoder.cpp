#include "ui/PreviewDecoder.h"

#include <chrono>
#include <utility>

#include "base/WinOwners.h"
#include "diag/Logger.h"
#include "render/ImageObject.h"
#include "render/codecs/Codecs.h"
#include "ui/DialogMath.h"

using backlume::PixelBuffer;

namespace {

// Longer than a keyboard's fastest repeat (30 per second), short enough
// not to be noticed after a click.
constexpr std::chrono::milliseconds kSettle(45);

// The preview size for a picture of w x h (as shown, after orientation);
// never a zero side, so that a sliver of a picture still resamples.
backlume::Size2 PreviewFor(int w, int h, int boxW, int boxH) {
  backlume::Size2 size = backlume::PreviewSize(w, h, boxW, boxH);
  if (size.width < 1) size.width = 1;
  if (size.height < 1) size.height = 1;
  return size;
}

bool ResampleTo(PixelBuffer& picture, int boxW, int boxH, PixelBuffer& out) {
  const backlume::Size2 size = PreviewFor(picture.width, picture.height, boxW, boxH);
  if (size.width == picture.width && size.height == picture.height) {
    out = std::move(picture);
    return true;
  }
  const bool ok = backlume::ResizeBgra(picture, size.width, size.height, out);
  picture.Clear();
  return ok;
}

}  // namespace

bool DecodePreviewPicture(const std::string& path, int boxW, int boxH, PixelBuffer& out) {
  out.Clear();
  if (boxW <= 0 || boxH <= 0) return false;
  // Whatever covers the box: JPEGs at the smallest DCT scale that still
  // does, WIC's own scaled decode where the codec has one, else in full.
  DecodeHint hint;
  hint.width = boxW;
  hint.height = boxH;
  hint.fit = true;
  hint.preview = true;
  PixelBuffer picture;
  if (!DecodeImageFile(path, picture, nullptr, &hint)) return false;
  if (!ResampleTo(picture, boxW, boxH, out)) {
    out.Clear();
    return false;
  }
  return true;
}

uint32_t PreviewDecoder::Request(const std::string& path, int boxW, int boxH, HWND window, UINT message) {
  std::lock_guard<std::mutex> hold(lock_);
  if (refused_) return 0;
  if (!thread_) {
    stopping_ = false;
    thread_.Reset(CreateThread(nullptr, 0, &PreviewDecoder::ThreadMain, this, CREATE_SUSPENDED, nullptr));
    if (!thread_) {
      BL_LOG(LOG_INFO, "CreateThread (preview) failed: error " + std::to_string(GetLastError()));
      return 0;
    }
    // The dialog's own thread always comes first; the preview can wait.
    SetThreadPriority(thread_.Get(), THREAD_PRIORITY_BELOW_NORMAL);
    ResumeThread(thread_.Get());
  }
  if (++latest_ == 0) latest_ = 1;  // 0 means "none"
  job_.id = latest_;
  job_.path = path;
  job_.boxW = boxW;
  job_.boxH = boxH;
  job_.window = window;
  job_.message = message;
  hasJob_ = true;
  doneId_ = 0;
  done_.Clear();
  donePath_.clear();
  wake_.notify_one();
  return latest_;
}

void PreviewDecoder::Cancel() {
  std::lock_guard<std::mutex> hold(lock_);
  if (++latest_ == 0) latest_ = 1;
  hasJob_ = false;
  doneId_ = 0;
  done_.Clear();
  donePath_.clear();
}

bool PreviewDecoder::Take(uint32_t id, PixelBuffer* out, std::string* path) {
  std::lock_guard<std::mutex> hold(lock_);
  if (id == 0 || id != latest_ || id != doneId_) return false;
  *out = std::move(done_);
  *path = std::move(donePath_);
  done_.Clear();
  donePath_.clear();
  doneId_ = 0;
  return true;
}

void PreviewDecoder::Stop() {
  UniqueHandle thread;
  {
    std::lock_guard<std::mutex> hold(lock_);
    refused_ = true;
    stopping_ = true;
    hasJob_ = false;
    thread = std::move(thread_);
    wake_.notify_all();
  }
  // Only posts go from that thread to this one, so this wait cannot
  // deadlock; it lasts at most the rest of one decode.
  if (thread) WaitForSingleObject(thread.Get(), INFINITE);
  std::lock_guard<std::mutex> hold(lock_);
  doneId_ = 0;
  done_.Clear();
  donePath_.clear();
  job_ = Job{};
}

void PreviewDecoder::Restart() {
  std::lock_guard<std::mutex> hold(lock_);
  refused_ = false;
}

bool PreviewDecoder::ThreadRunning() const {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<bool>(thread_);
}

DWORD WINAPI PreviewDecoder::ThreadMain(void* self) {
  static_cast<PreviewDecoder*>(self)->Run();
  return 0;
}

void PreviewDecoder::Run() {
  // Free-threaded: this thread runs no message loop that an apartment would need.
  ComInit com(COINIT_MULTITHREADED);
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> hold(lock_);
      wake_.wait(hold, [this] { return stopping_ || hasJob_; });
      // A held arrow key selects every 33 ms or so, far quicker than a
      // large picture decodes, and a decode cannot be interrupted: start
      // only once the selection has rested for a moment, so that the last
      // key does not find the thread busy with a picture already left.
      for (;;) {
        if (stopping_) return;
        const uint32_t seen = job_.id;
        if (!wake_.wait_for(hold, kSettle, [&] { return stopping_ || !hasJob_ || job_.id != seen; })) break;
        if (!hasJob_) break;  // cancelled
      }
      if (!hasJob_) continue;
      job = std::move(job_);
      hasJob_ = false;
    }
    PixelBuffer picture;
    const bool ok = DecodePreviewPicture(job.path, job.boxW, job.boxH, picture);
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (stopping_) return;
      // A newer selection made this one stale while it decoded.
      if (!ok || job.id != latest_) continue;
      done_ = std::move(picture);
      donePath_ = std::move(job.path);
      doneId_ = job.id;
    }
    // Fails harmlessly when the dialog has gone; the picture then waits here
    // until the next request or Stop frees it.
    PostMessageW(job.window, job.message, job.id, 0);
  }
}
