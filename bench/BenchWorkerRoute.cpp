// The worker route of a wallpaper change, timed as the program runs it: the
// image worker loads the picture, the size is fitted to a 1920 x 1080
// screen, the worker resizes it with filter 2 and saves the wallpaper bitmap.
// For comparison the same pictures go through vipsthumbnail and ImageMagick's
// convert (native Linux programs, started through Wine's CreateProcess).
//
//   wine BenchWorkerRoute.exe [--runs N] IMAGE...
//
// Prints per image the median of every stage, the totals, the ratios, the
// peak memory above the process's baseline, and the PSNR of our resized
// picture against ImageMagick's Lanczos result of the same size.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/FileUtil.h"
#include "base/Utf.h"
#include "render/ImageWorker.h"
#include "render/codecs/Codecs.h"

namespace {

constexpr UINT kLoaded = WM_USER + 3;
constexpr UINT kSaved = WM_USER + 4;
constexpr UINT kResized = WM_USER + 5;
constexpr int kScreenW = 1920, kScreenH = 1080;

double Now() {
  static LARGE_INTEGER freq = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return double(c.QuadPart) * 1000.0 / double(freq.QuadPart);
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

size_t PeakCommit() {
  PROCESS_MEMORY_COUNTERS pmc{};
  pmc.cb = sizeof pmc;
  GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
  return pmc.PeakPagefileUsage;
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

// "/usr/bin/x" -> the Windows path Wine maps it to.
std::string UnixToWine(const std::string& unixPath) {
  std::string s = "Z:" + unixPath;
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}
std::string WineToUnix(const std::string& winPath) {
  std::string s = winPath;
  if (s.size() > 2 && (s[0] == 'Z' || s[0] == 'z') && s[1] == ':') s = s.substr(2);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// Runs a native program and returns its wall time in ms, or -1.
double RunTimed(const std::string& commandLine) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::wstring cmd = ToWide(commandLine);
  const double t0 = Now();
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
  WaitForSingleObject(pi.hProcess, INFINITE);
  const double t = Now() - t0;
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return code == 0 ? t : -1;
}

double Psnr(const backlume::PixelBuffer& a, const backlume::PixelBuffer& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  double sum = 0;
  size_t n = 0;
  for (int y = 0; y < a.height; ++y) {
    const uint8_t* pa = a.Row(y);
    const uint8_t* pb = b.Row(y);
    for (int x = 0; x < a.width * 4; ++x) {
      if (x % 4 == 3) continue;
      double d = double(pa[x]) - double(pb[x]);
      sum += d * d;
      ++n;
    }
  }
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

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
    else images.push_back(a);
  }
  if (images.empty()) {
    std::fprintf(stderr, "usage: BenchWorkerRoute [--runs N] IMAGE...\n");
    return 2;
  }
  // The worker posts to a window of this thread, as it does to TrayWindow.
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  const std::string outBmp = ToUtf8(tmp) + "bench_bkpaper.bmp";
  const std::string vipsOut = ToUtf8(tmp) + "bench_vips.bmp";
  const std::string imOut = ToUtf8(tmp) + "bench_im.bmp";
  const std::string imLanczos = ToUtf8(tmp) + "bench_im_lanczos.bmp";
  SaveOptions options;
  options.background = RGB(0, 128, 128);

  std::printf("%-28s %9s %9s %9s %9s | %9s %9s | %7s %7s | %8s %6s\n", "image (medians, ms)", "load", "resize",
              "save", "total", "vips", "convert", "/vips", "/IM", "peak/dec", "PSNR");
  for (const std::string& image : images) {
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
    const size_t baseline = Commit();
    size_t peak = 0;
    Stages s;
    backlume::PixelBuffer ours;
    for (int r = 0; r < runs; ++r) {
      const double t0 = Now();
      worker.StartLoad(image, window, kLoaded);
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
      if (r == 0) {
        peak = PeakCommit();
        worker.TryHold();
        ours = worker.HeldImage()->GetObjectDataPtr()->Pixels();
        worker.Release();
      }
      worker.DiscardImage();
    }
    std::vector<double> vips, im;
    const std::string unixImage = WineToUnix(image);
    for (int r = 0; r < runs; ++r) {
      double v = RunTimed(UnixToWine("/usr/bin/vipsthumbnail") + " " + unixImage + " -s " +
                          std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + " -o " + WineToUnix(vipsOut));
      if (v >= 0) vips.push_back(v);
      double c = RunTimed(UnixToWine("/usr/bin/convert") + " " + unixImage + " -resize " + std::to_string(kScreenW) +
                          "x" + std::to_string(kScreenH) + " " + WineToUnix(imOut));
      if (c >= 0) im.push_back(c);
    }
    double psnr = -1;
    if (RunTimed(UnixToWine("/usr/bin/convert") + " " + unixImage + " -filter Lanczos -resize " +
                 std::to_string(fit.width) + "x" + std::to_string(fit.height) + "! -type TrueColor " +
                 WineToUnix(imLanczos)) >= 0) {
      backlume::PixelBuffer ref;
      if (DecodeImageFile(imLanczos, ref)) psnr = Psnr(ours, ref);
    }
    const double total = Median(s.total), mv = Median(vips), mi = Median(im);
    std::string name = FileNameOfPath(image);
    char label[64];
    std::snprintf(label, sizeof label, "%.14s %dx%d", name.c_str(), srcW, srcH);
    std::printf("%-28s %9.1f %9.1f %9.1f %9.1f | %9.1f %9.1f | %7.2f %7.2f | %8.2f %6.1f\n", label,
                Median(s.load), Median(s.resize), Median(s.save), total, mv, mi, mv > 0 ? total / mv : 0,
                mi > 0 ? total / mi : 0, double(peak > baseline ? peak - baseline : 0) / double(decoded), psnr);
    std::fflush(stdout);
  }
  StopImageWorker();
  DeleteFileUtf8(outBmp);
  DeleteFileUtf8(vipsOut);
  DeleteFileUtf8(imOut);
  DeleteFileUtf8(imLanczos);
  return 0;
}
