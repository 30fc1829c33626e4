#include "render/ImageWorker.h"

ImageWorker g_imageWorker;

void StopImageWorker() { g_imageWorker.Join(); }

WorkerThread::~WorkerThread() { Join(); }

DWORD WINAPI WorkerThread::ThreadMain(void* self) { return static_cast<WorkerThread*>(self)->Run(); }

bool WorkerThread::Start() {
  if (thread_) Join();
  thread_ = CreateThread(nullptr, 0, &WorkerThread::ThreadMain, this, CREATE_SUSPENDED, &threadId_);
  if (!thread_) return false;
  running_ = true;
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

bool ImageWorker::StartLoad(const std::string& path, HWND window, UINT message) {
  if (Busy()) return false;
  path_ = path;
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

bool ImageWorker::DiscardImage() {
  if (Busy()) return false;
  image_.GetObjectDataPtr()->DeleteObject();
  return true;
}

DWORD ImageWorker::Run() {
  switch (command_) {
    case kLoad:
      if (image_.Load(path_, nullptr, nullptr, 2) == -1) failed_ = true;
      state_ = kLoaded;
      break;
    case kResize:
      if (!image_.GetObjectDataPtr()->Resize(width_, height_, filter_)) failed_ = true;
      state_ = kResized;
      break;
    case kSave: {
      const int32_t codec = image_.GetCodecIdFromExtension(extension_, ImageObject::kEncoderType);
      if (image_.Save(path_, codec, &saveOptions_) != 0) failed_ = true;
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
