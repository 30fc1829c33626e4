// The image worker's state machine and messages, with a real thread, a real
// window and real files.
#include <gtest/gtest.h>

#include "RenderTestSupport.h"
#include "base/FileUtil.h"
#include "base/Utf.h"
#include "base/WinOwners.h"
#include "diag/Logger.h"
#include "render/ImageWorker.h"

namespace {

constexpr UINT kLoaded = WM_USER + 3;
constexpr UINT kSaved = WM_USER + 4;
constexpr UINT kResized = WM_USER + 5;

class ImageWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Big enough that the load is still running when the test acts.
    ASSERT_TRUE(WriteBmp(dir.File("big.bmp"), TwoColourPicture(3000, 2000, 0xFF00FF00u, 0xFF0000FFu)));
    ASSERT_TRUE(WriteBmp(dir.File("small.bmp"), TwoColourPicture(40, 30, 0xFF00FF00u, 0xFF0000FFu)));
  }
  // Waits for one more message of that number, then a little longer to see
  // that no second one follows.
  void WaitFor(UINT message, int expectedCount) {
    ASSERT_TRUE(PumpUntil([&] { return window.Count(message) >= expectedCount; })) << message;
    PumpFor(200);
    ASSERT_EQ(window.Count(message), expectedCount) << message;
  }

  TempFolder dir;
  MessageWindow window;
  ImageWorker worker;
};

TEST_F(ImageWorkerTest, LoadPostsOnceAndRefusesASecondStart) {
  EXPECT_EQ(worker.GetState(), ImageWorker::kIdle);
  ASSERT_TRUE(worker.StartLoad(dir.File("big.bmp"), window.Get(), kLoaded));
  EXPECT_TRUE(worker.Busy());
  EXPECT_FALSE(worker.StartLoad(dir.File("small.bmp"), window.Get(), kLoaded));
  EXPECT_FALSE(worker.StartResize(10, 10, 2, window.Get(), kResized));
  EXPECT_FALSE(worker.StartSave(dir.File("x.bmp"), "bmp", window.Get(), kSaved));
  EXPECT_FALSE(worker.TryHold());
  WaitFor(kLoaded, 1);
  EXPECT_EQ(window.Count(kResized) + window.Count(kSaved), 0);
  EXPECT_FALSE(worker.Failed());
  EXPECT_EQ(worker.GetState(), ImageWorker::kLoaded);
  EXPECT_FALSE(worker.Busy());
  // It was the first request that ran.
  ASSERT_TRUE(worker.TryHold());
  ASSERT_NE(worker.HeldImage(), nullptr);
  EXPECT_EQ(worker.HeldImage()->GetObjectDataPtr()->GetWidth(), 3000);
  worker.Release();
  EXPECT_EQ(worker.HeldImage(), nullptr);
  EXPECT_EQ(worker.GetState(), ImageWorker::kHeld);
  EXPECT_FALSE(worker.Busy());
}

TEST_F(ImageWorkerTest, HintedLoadComesOutReducedAndAPlainLoadInFull) {
  const std::string big = SourceDir() + "\\tests\\fixtures\\images\\jpeg\\big-420.jpg";  // 1024 x 1024
  const DecodeHint hint{400, 300, 0};
  struct Case {
    const DecodeHint* hint;
    int width;
  } const cases[] = {{&hint, 512}, {nullptr, 1024}};
  int loads = 0;
  for (const Case& c : cases) {
    ASSERT_TRUE(worker.StartLoad(big, window.Get(), kLoaded, c.hint));
    WaitFor(kLoaded, ++loads);
    ASSERT_FALSE(worker.Failed());
    ASSERT_TRUE(worker.TryHold());
    const ImageData& d = *worker.HeldImage()->GetObjectDataPtr();
    EXPECT_EQ(d.GetWidth(), c.width);
    EXPECT_EQ(d.GetHeight(), c.width);
    EXPECT_EQ(d.SourceWidth(), 1024);
    worker.Release();
  }
}

TEST_F(ImageWorkerTest, UndecodableFileReportsFailed) {
  ASSERT_TRUE(WriteBytes(dir.File("broken.png"), "\x89PNG\r\n\x1a\n not really"));
  ASSERT_TRUE(worker.StartLoad(dir.File("broken.png"), window.Get(), kLoaded));
  WaitFor(kLoaded, 1);
  EXPECT_TRUE(worker.Failed());
  EXPECT_EQ(worker.GetState(), ImageWorker::kLoaded);
  // The next start clears the flag.
  ASSERT_TRUE(worker.StartLoad(dir.File("small.bmp"), window.Get(), kLoaded));
  WaitFor(kLoaded, 2);
  EXPECT_FALSE(worker.Failed());
}

TEST_F(ImageWorkerTest, HoldBlocksSaveUntilRelease) {
  ASSERT_TRUE(worker.StartLoad(dir.File("small.bmp"), window.Get(), kLoaded));
  WaitFor(kLoaded, 1);
  ASSERT_TRUE(worker.TryHold());
  EXPECT_FALSE(worker.StartSave(dir.File("out.bmp"), "bmp", window.Get(), kSaved));
  EXPECT_FALSE(worker.DiscardImage());
  worker.Release();
  ASSERT_TRUE(worker.StartResize(20, 15, 2, window.Get(), kResized));
  WaitFor(kResized, 1);
  EXPECT_EQ(worker.GetState(), ImageWorker::kResized);
  ASSERT_TRUE(worker.StartSave(dir.File("out.bmp"), "bmp", window.Get(), kSaved));
  WaitFor(kSaved, 1);
  EXPECT_FALSE(worker.Failed());
  EXPECT_EQ(worker.GetState(), ImageWorker::kSaved);
  BmpInfo info;
  ASSERT_TRUE(ReadBmpInfo(dir.File("out.bmp"), &info));
  EXPECT_EQ(info.width, 20);
  EXPECT_EQ(info.height, 15);
}

// The picture of a change that failed is released at once, not kept until
// the next change.
TEST_F(ImageWorkerTest, FailedResizeAndSaveAreReportedAndReleaseThePicture) {
  auto heldIsEmpty = [this] {
    EXPECT_TRUE(worker.TryHold());
    const bool empty = worker.HeldImage() && worker.HeldImage()->GetObjectDataPtr()->Empty();
    worker.Release();
    return empty;
  };
  ASSERT_TRUE(worker.StartLoad(dir.File("small.bmp"), window.Get(), kLoaded));
  WaitFor(kLoaded, 1);
  ASSERT_TRUE(worker.StartResize(-5, 15, 2, window.Get(), kResized));
  WaitFor(kResized, 1);
  EXPECT_TRUE(worker.Failed());
  EXPECT_TRUE(heldIsEmpty());

  const struct {
    const char* path;
    const char* extension;
  } saves[] = {{"out.gif", "gif"}, {"no such folder\\out.bmp", "bmp"}};
  for (const auto& save : saves) {
    ASSERT_TRUE(worker.StartLoad(dir.File("small.bmp"), window.Get(), kLoaded));
    WaitFor(kLoaded, window.Count(kLoaded) + 1);
    ASSERT_FALSE(heldIsEmpty());
    ASSERT_TRUE(worker.StartSave(dir.File(save.path), save.extension, window.Get(), kSaved));
    WaitFor(kSaved, window.Count(kSaved) + 1);
    EXPECT_TRUE(worker.Failed()) << save.path;
    EXPECT_FALSE(PathExists(dir.File(save.path))) << save.path;
    EXPECT_TRUE(heldIsEmpty()) << save.path;
  }
}

// The log names the system call that failed and its HRESULT.
TEST_F(ImageWorkerTest, LoadErrorSaysWhy) {
  ASSERT_TRUE(WriteBytes(dir.File("letter.png"), "Dear reader, this is no picture."));
  ASSERT_TRUE(worker.StartLoad(dir.File("letter.png"), window.Get(), kLoaded));
  EXPECT_EQ(worker.LoadError(), "");  // nothing to say while busy
  WaitFor(kLoaded, 1);
  ASSERT_TRUE(worker.Failed());
  EXPECT_EQ(worker.LoadError().rfind("CreateDecoderFromFilename failed (0x", 0), 0u) << worker.LoadError();
  ASSERT_TRUE(worker.StartLoad(dir.File("small.bmp"), window.Get(), kLoaded));
  WaitFor(kLoaded, 2);
  EXPECT_EQ(worker.LoadError(), "");
}

TEST_F(ImageWorkerTest, DiscardWhileBusyFreesNothing) {
  ASSERT_TRUE(worker.StartLoad(dir.File("small.bmp"), window.Get(), kLoaded));
  WaitFor(kLoaded, 1);
  ASSERT_TRUE(worker.StartResize(400, 300, 2, window.Get(), kResized));
  EXPECT_FALSE(worker.DiscardImage());
  WaitFor(kResized, 1);
  ASSERT_TRUE(worker.TryHold());
  EXPECT_EQ(worker.HeldImage()->GetObjectDataPtr()->GetWidth(), 400);
  EXPECT_FALSE(worker.HeldImage()->GetObjectDataPtr()->Empty());
  worker.Release();
  ASSERT_TRUE(worker.DiscardImage());
  ASSERT_TRUE(worker.TryHold());
  EXPECT_TRUE(worker.HeldImage()->GetObjectDataPtr()->Empty());
  worker.Release();
}

TEST_F(ImageWorkerTest, JoinWaitsForTheOperation) {
  ASSERT_TRUE(worker.StartLoad(dir.File("big.bmp"), window.Get(), kLoaded));
  worker.Join();
  EXPECT_EQ(worker.GetState(), ImageWorker::kLoaded);
  EXPECT_FALSE(worker.Running());
  WaitFor(kLoaded, 1);
}

// Stands in for an image operation that takes long on an idle thread.
class BlockedThread : public WorkerThread {
 public:
  BlockedThread() : release_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~BlockedThread() override {
    SetEvent(release_.Get());
    Join();
  }
  bool Begin() {
    if (!Start()) return false;
    SetThreadPriority(ThreadHandle(), THREAD_PRIORITY_IDLE);
    return ResumeThread(ThreadHandle()) != DWORD(-1);
  }
  int Priority() const { return GetThreadPriority(ThreadHandle()); }
  void Finish() { SetEvent(release_.Get()); }

 protected:
  DWORD Run() override {
    WaitForSingleObject(release_.Get(), INFINITE);
    running_ = false;
    return 0;
  }

 private:
  UniqueHandle release_;
};

TEST(WorkerThread, ShutdownWaitRaisesThePriorityAndIsBounded) {
  BlockedThread thread;
  ASSERT_TRUE(thread.Begin());
  EXPECT_EQ(thread.Priority(), THREAD_PRIORITY_IDLE);
  const ULONGLONG start = GetTickCount64();
  EXPECT_FALSE(thread.JoinWithin(300));
  const ULONGLONG waited = GetTickCount64() - start;
  EXPECT_GE(waited, 250u);
  EXPECT_LT(waited, 5000u);
  EXPECT_EQ(thread.Priority(), THREAD_PRIORITY_NORMAL);
  thread.Finish();
  EXPECT_TRUE(thread.JoinWithin(5000));
  EXPECT_FALSE(thread.Running());
  EXPECT_TRUE(thread.JoinWithin(0));  // nothing left to wait for
}

// The process's own worker, stuck in a read that never returns (a pipe
// nobody writes to stands in for a decode on a machine too busy to run an
// idle thread): shutdown gives up on it after a few seconds and says so.
// It stays abandoned for the rest of this test process, so this runs last.
TEST(ImageWorkerShutdown, GivesUpOnAWorkerThatDoesNotEnd) {
  TempFolder dir;
  TheLogger = new Logger(dir.File("log.txt"));
  const std::wstring pipeName = L"\\\\.\\pipe\\backlume-stuck-" + std::to_wstring(GetCurrentProcessId());
  UniqueHandle pipe(CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096,
                                     4096, 0, nullptr));
  ASSERT_TRUE(pipe);
  MessageWindow window;
  ASSERT_TRUE(g_imageWorker.StartLoad(ToUtf8(pipeName), window.Get(), kLoaded));
  // Returns once the worker has opened the pipe; its read then waits.
  ConnectNamedPipe(pipe.Get(), nullptr);

  ULONGLONG start = GetTickCount64();
  StopImageWorker();
  const ULONGLONG waited = GetTickCount64() - start;
  EXPECT_GE(waited, 2500u);
  EXPECT_LT(waited, 10000u);
  EXPECT_TRUE(g_imageWorker.Busy()) << "an abandoned worker takes no new work";
  // The log-off path shuts down twice; the second time does not wait again.
  start = GetTickCount64();
  StopImageWorker();
  EXPECT_LT(GetTickCount64() - start, 1000u);
  delete TheLogger;
  TheLogger = nullptr;
  std::string log;
  ASSERT_TRUE(ReadWholeFile(dir.File("log.txt"), log));
  EXPECT_NE(log.find("Image worker still busy after 3 s; shutting down without it"), std::string::npos) << log;

  // Let the thread end, so the test process can.
  pipe.Reset();
  EXPECT_TRUE(PumpUntil([&] { return window.Count(kLoaded) == 1; }));
}

}  // namespace
