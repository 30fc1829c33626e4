// The worker route of a wallpaper change, timed as the program runs it: the
// image worker loads the picture (told, as for Fit, that it need cover no
// more than the screen), the size is fitted to a 1920 x 1080 screen, the
// worker resizes it with filter 2 and saves the wallpaper bitmap.
// bench/run-worker-route.sh runs it under Wine, times vipsthumbnail and
// ImageMagick's convert natively on the same files (Wine cannot wait for a
// Unix process) and compares.
//
//   wine BenchWorkerRoute.exe [--runs N] IMAGE...
//
// Prints per image the median of every stage and the total, the peak memory
// above the process's baseline as a multiple of the full decoded size, the
// same for the change decoding in full (as before loads knew the screen's
// size), the memory left above the baseline after a change that failed in
// its resize or its save, and one "RESULT" line for the script (name, load,
// resize, save, total, peak, fitted size, full-decode total and peak); the wallpaper bitmap it wrote is left beside
// the image as IMAGE.backlume.bmp for the quality comparison.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BenchClock.h"
#include "base/FileUtil.h"
#include "base/Utf.h"
#include "render/ImageWorker.h"
#include "render/codecs/Codecs.h"

namespace {

constexpr UINT kLoaded = WM_USER + 3;
constexpr UINT kSaved = WM_USER + 4;
constexpr UINT kResized = WM_USER + 5;
constexpr int kScreenW = 1920, kScreenH = 1080;


double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

size_t Commit() {
  PROCESS_MEMORY_COUNTERS pmc{};
  pmc.cb = sizeof pmc;
  GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
  return pmc.PagefileUsage;
}

// Waits for the worker's message on this thread's queue.
void WaitMessage(UINT message) {
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0)
    if (m.message == message) return;
}

// Wine keeps no true peak of the private bytes; a sampling thread does.
class MemorySampler {
 public:
  MemorySampler() : stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    thread_ = CreateThread(nullptr, 0, &MemorySampler::Main, this, 0, nullptr);
  }
  ~MemorySampler() {
    SetEvent(stop_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(stop_);
  }
  size_t Peak() const { return peak_.load(); }

 private:
  static DWORD WINAPI Main(void* p) {
    auto* self = static_cast<MemorySampler*>(p);
    do {
      self->peak_ = std::max<size_t>(self->peak_.load(), Commit());
    } while (WaitForSingleObject(self->stop_, 1) == WAIT_TIMEOUT);
    return 0;
  }
  HANDLE stop_;
  HANDLE thread_;
  std::atomic<size_t> peak_{0};
};

struct Stages {
  std::vector<double> load, resize, save, total;
};

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::vector<std::string> images;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) runs = std::max(1, atoi(argv[++i]));
    else {
      std::replace(a.begin(), a.end(), '/', '\\');
      images.push_back(a);
    }
  }
  if (images.empty()) {
    std::fprintf(stderr, "usage: BenchWorkerRoute [--runs N] IMAGE...\n");
    return 2;
  }
  // The worker posts to a window of this thread, as it does to TrayWindow.
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  SaveOptions options;
  options.background = RGB(0, 128, 128);

  std::printf("%-28s %9s %9s %9s %9s %9s\n", "worker route (medians, ms)", "load", "resize", "save", "total",
              "peak/dec");
  for (const std::string& image : images) {
    const std::string outBmp = image + ".backlume.bmp";
    ImageWorker& worker = g_imageWorker;
    // Loads the codec DLLs once so that the baseline includes them.
    worker.StartLoad(image, window, kLoaded);
    WaitMessage(kLoaded);
    if (worker.Failed()) {
      std::printf("%s: cannot load\n", image.c_str());
      continue;
    }
    worker.TryHold();
    const int srcW = worker.HeldImage()->GetObjectDataPtr()->GetWidth();
    const int srcH = worker.HeldImage()->GetObjectDataPtr()->GetHeight();
    const size_t decoded = worker.HeldImage()->GetObjectDataPtr()->GetImageSize();
    worker.Release();
    worker.DiscardImage();
    const backlume::FitResult fit = backlume::FitSize(srcW, srcH, kScreenW, kScreenH);
    // As the change loads for Fit: no more than covers the screen.
    const DecodeHint fitHint{kScreenW, kScreenH, 0, true};
    const size_t baseline = Commit();
    // Runs the whole change `runs` times; the peak memory is sampled on the
    // first run.
    auto route = [&](const DecodeHint* hint, Stages& s, size_t& peak) {
      for (int r = 0; r < runs; ++r) {
        std::unique_ptr<MemorySampler> sampler;
        if (r == 0) sampler = std::make_unique<MemorySampler>();
        const double t0 = Now();
        worker.StartLoad(image, window, kLoaded, hint);
        WaitMessage(kLoaded);
        const double t1 = Now();
        worker.StartResize(fit.width, fit.height, 2, window, kResized);
        WaitMessage(kResized);
        const double t2 = Now();
        worker.StartSave(outBmp, "bmp", window, kSaved, &options);
        WaitMessage(kSaved);
        const double t3 = Now();
        if (worker.Failed()) {
          std::printf("%s: the route failed\n", image.c_str());
          break;
        }
        s.load.push_back(t1 - t0);
        s.resize.push_back(t2 - t1);
        s.save.push_back(t3 - t2);
        s.total.push_back(t3 - t0);
        if (r == 0) peak = sampler->Peak();
        worker.DiscardImage();
      }
    };
    // The full decode first, as every change ran before loads were told the
    // screen's size: same machine, same minute. The hinted run writes the
    // bitmap the script compares.
    Stages full;
    size_t fullPeak = 0;
    route(nullptr, full, fullPeak);
    size_t peak = 0;
    Stages s;
    route(&fitHint, s, peak);
    const double peakRatio = double(peak > baseline ? peak - baseline : 0) / double(decoded);
    std::string name = FileNameOfPath(image);
    char label[64];
    std::snprintf(label, sizeof label, "%.14s %dx%d", name.c_str(), srcW, srcH);
    std::printf("%-28s %9.1f %9.1f %9.1f %9.1f %9.2f\n", label, Median(s.load), Median(s.resize), Median(s.save),
                Median(s.total), peakRatio);
    std::printf("%-28s %9.1f %9.1f %9.1f %9.1f %9.2f\n", "  decoded in full", Median(full.load),
                Median(full.resize), Median(full.save), Median(full.total),
                double(fullPeak > baseline ? fullPeak - baseline : 0) / double(decoded));
    std::printf("RESULT %s %.1f %.1f %.1f %.1f %.2f %dx%d %.1f %.2f\n", name.c_str(), Median(s.load),
                Median(s.resize), Median(s.save), Median(s.total), peakRatio, fit.width, fit.height,
                Median(full.total), double(fullPeak > baseline ? fullPeak - baseline : 0) / double(decoded));
    // A change that fails half-way gives its memory back at once.
    auto aboveBaseline = [baseline] { return (double(Commit()) - double(baseline)) / 1048576.0; };
    worker.StartLoad(image, window, kLoaded);
    WaitMessage(kLoaded);
    worker.StartResize(0, 0, 2, window, kResized);
    WaitMessage(kResized);
    const double afterResize = aboveBaseline();
    worker.StartLoad(image, window, kLoaded);
    WaitMessage(kLoaded);
    worker.StartSave(image + ".no-such-folder\\wallpaper.bmp", "bmp", window, kSaved, &options);
    WaitMessage(kSaved);
    const double afterSave = aboveBaseline();
    std::printf("%-28s after a failed resize %+.1f MiB, after a failed save %+.1f MiB (decoded: %.1f MiB)\n", "",
                afterResize, afterSave, double(decoded) / 1048576.0);
    std::fflush(stdout);
  }
  StopImageWorker();
  return 0;
}
