#include "render/ImageWorker.h"

#include "diag/Logger.h"

namespace {

constexpr DWORD kShutdownWaitMs = 3000;

// Owns the process's worker. A worker whose thread StopImageWorker gave up
// on is never destroyed: that thread may still be decoding into its image
// while the process ends.
struct WorkerHome {
  ImageWorker* worker = new ImageWorker();
  bool abandoned = false;
  ~WorkerHome() {
    if (!abandoned) delete worker;
  }
} g_workerHome;

}  // namespace

ImageWorker& g_imageWorker = *g_workerHome.worker;

void StopImageWorker() {
  if (g_workerHome.abandoned || g_imageWorker.JoinWithin(kShutdownWaitMs)) return;
  g_workerHome.abandoned = true;
  BL_LOG(LOG_INFO, "Image worker still busy after " + std::to_string(kShutdownWaitMs / 1000) +
                       " s; shutting down without it");
}

WorkerThread::~WorkerThread() { Join(); }

DWORD WINAPI WorkerThread::ThreadMain(void* self) { return static_cast<WorkerThread*>(self)->Run(); }

bool WorkerThread::Start() {
  if (thread_) Join();
  thread_ = CreateThread(nullptr, 0, &WorkerThread::ThreadMain, this, CREATE_SUSPENDED, &threadId_);
  if (!thread_) return false;
  running_ = true;
  return true;
}

bool WorkerThread::JoinWithin(DWORD timeoutMs) {
  if (!thread_) return true;
  SetThreadPriority(thread_, THREAD_PRIORITY_NORMAL);
  if (WaitForSingleObject(thread_, timeoutMs) != WAIT_OBJECT_0) return false;
  running_ = false;
  CloseHandle(thread_);
  thread_ = nullptr;
  return true;
}

void WorkerThread::Join() {
  if (!thread_) return;
  running_ = false;
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  thread_ = nullptr;
}

ImageWorker::~ImageWorker() {
  // Join here, not only in the base destructor: by then Run's overrides and
  // the image would already be gone.
  Join();
  image_.GetObjectDataPtr()->DeleteObject();
}

bool ImageWorker::Busy() const {
  const int32_t s = state_.load();
  return s == kLoading || s == kResizing || s == kSaving || running_.load() || held_.load();
}

bool ImageWorker::Launch(int32_t command, int32_t state, HWND window, UINT message) {
  window_ = window;
  message_ = message;
  command_ = command;
  state_ = state;
  failed_ = false;
  if (!Start()) {
    // No thread: report the operation as failed rather than leaving the
    // worker busy for ever.
    failed_ = true;
    state_ = state + 1;
    return false;
  }
  SetThreadPriority(ThreadHandle(), THREAD_PRIORITY_IDLE);
  ResumeThread(ThreadHandle());
  return true;
}

bool ImageWorker::StartLoad(const std::string& path, HWND window, UINT message, const DecodeHint* hint) {
  if (Busy()) return false;
  path_ = path;
  hint_ = hint ? *hint : DecodeHint{};
  return Launch(kLoad, kLoading, window, message);
}

bool ImageWorker::StartResize(int32_t width, int32_t height, int32_t filter, HWND window, UINT message) {
  if (Busy()) return false;
  width_ = width;
  height_ = height;
  filter_ = filter;
  return Launch(kResize, kResizing, window, message);
}

bool ImageWorker::StartSave(const std::string& path, const std::string& extension, HWND window, UINT message,
                            const SaveOptions* options) {
  if (Busy()) return false;
  path_ = path;
  extension_ = extension;
  saveOptions_ = options ? *options : SaveOptions{};
  return Launch(kSave, kSaving, window, message);
}

bool ImageWorker::TryHold() {
  if (Busy()) return false;
  state_ = kHeld;
  held_ = true;
  return true;
}

ImageObject* ImageWorker::HeldImage() { return held_.load() ? &image_ : nullptr; }

std::string ImageWorker::LoadError() const { return Busy() ? std::string() : image_.LoadError(); }

bool ImageWorker::DiscardImage() {
  if (Busy()) return false;
  image_.GetObjectDataPtr()->DeleteObject();
  return true;
}

DWORD ImageWorker::Run() {
  switch (command_) {
    case kLoad:
      if (image_.LoadToCover(path_, hint_) == -1) failed_ = true;
      state_ = kLoaded;
      break;
    // A failed resize or save ends the change: the picture is of no more
    // use, and it may be the largest allocation the program ever makes, so
    // it goes now rather than at the next change.
    case kResize:
      if (!image_.GetObjectDataPtr()->Resize(width_, height_, filter_)) {
        image_.GetObjectDataPtr()->DeleteObject();
        failed_ = true;
      }
      state_ = kResized;
      break;
    case kSave: {
      const int32_t codec = image_.GetCodecIdFromExtension(extension_, ImageObject::kEncoderType);
      if (image_.Save(path_, codec, &saveOptions_) != 0) {
        image_.GetObjectDataPtr()->DeleteObject();
        failed_ = true;
      }
      state_ = kSaved;
      break;
    }
    default:
      return 0;
  }
  running_ = false;
  PostMessageW(window_, message_, 0, 0);
  return 0;
}
