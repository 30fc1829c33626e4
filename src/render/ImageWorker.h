#pragma once
// The background worker that loads, resizes or saves one image at a time on
// an idle-priority thread and posts a completion message to a window.
// Only the UI thread calls the operations; only the worker thread touches
// the image while an operation runs. The busy test is the hand-over: the UI
// thread writes a request only when the worker is not busy, the worker writes
// its results only while it is.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "render/ImageObject.h"

// Owns at most one thread at a time.
class WorkerThread {
 public:
  WorkerThread() = default;
  virtual ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Joins the previous thread, then creates a new one suspended; the caller
  // resumes it. False when the thread cannot be created.
  bool Start();
  // Waits without a time limit for the thread to end and closes its handle.
  void Join();
  // Raises the thread to normal priority (it may be an idle-priority thread
  // on a busy machine) and waits at most timeoutMs for it to end. False when
  // it is still running; the handle is kept and the thread abandoned.
  bool JoinWithin(DWORD timeoutMs);
  bool Running() const { return running_.load(); }

 protected:
  virtual DWORD Run() { return 0; }
  HANDLE ThreadHandle() const { return thread_; }

  std::atomic<bool> running_{false};

 private:
  static DWORD WINAPI ThreadMain(void* self);

  HANDLE thread_ = nullptr;
  DWORD threadId_ = 0;
};

class ImageWorker : public WorkerThread {
 public:
  enum Command : int32_t { kLoad = 0, kResize = 1, kSave = 2 };
  enum State : int32_t {
    kIdle = 0,
    kLoading = 1,
    kLoaded = 2,
    kResizing = 3,
    kResized = 4,
    kSaving = 5,
    kSaved = 6,
    kHeld = 7,
  };

  ImageWorker() = default;
  ~ImageWorker() override;

  // Each start returns false, and changes nothing, while the worker is busy.
  // The worker keeps its own copies of the texts. With a hint the load may
  // decode a reduced picture (DecodeHint); the data's source size is the
  // file's own either way.
  bool StartLoad(const std::string& path, HWND window, UINT message, const DecodeHint* hint = nullptr);
  bool StartResize(int32_t width, int32_t height, int32_t filter, HWND window, UINT message);
  bool StartSave(const std::string& path, const std::string& extension, HWND window, UINT message,
                 const SaveOptions* options = nullptr);

  // Busy -> false; else the UI thread holds the image until Release.
  bool TryHold();
  // The image while held, null otherwise.
  ImageObject* HeldImage();
  void Release() { held_ = false; }
  // Busy -> false; else frees the picture's pixels.
  bool DiscardImage();
  bool Failed() const { return failed_.load(); }
  // Why the last load failed; read it only while the worker is not busy.
  std::string LoadError() const;
  bool Busy() const;
  int32_t GetState() const { return state_.load(); }

 protected:
  DWORD Run() override;

 private:
  bool Launch(int32_t command, int32_t state, HWND window, UINT message);

  std::atomic<bool> failed_{false};
  std::atomic<bool> held_{false};
  int32_t command_ = kLoad;
  std::atomic<int32_t> state_{kIdle};
  HWND window_ = nullptr;
  UINT message_ = WM_USER + 1;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t filter_ = 0;
  std::string path_;
  DecodeHint hint_;
  std::string extension_;
  SaveOptions saveOptions_;
  ImageObject image_;
};

// The process's one worker, used by the wallpaper change. It lives until the
// process ends; it is destroyed at exit unless StopImageWorker gave up on it.
extern ImageWorker& g_imageWorker;
// Shutdown calls this before it tears anything else down: waits for an
// operation in progress to end, at normal priority and for a few seconds at
// most (log-off must not wait on an idle thread of a busy machine). When it
// gives up it logs so and the worker is left to the end of the process.
// Messages the worker posts are left in the queue. UI thread only.
void StopImageWorker();
