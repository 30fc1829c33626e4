// JPEG decoder benchmark: each file decoded in full and at 1/2, 1/4, 1/8,
// median wall and CPU time of several runs, and the peak of the memory the
// decode holds (every allocation counted, the picture and the coefficients
// of progressive files included) as a multiple of the decoded picture.
//
// Built with the system's g++: a clang build instruments every library for
// the fuzzers, which would be timed too.
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBACKLUME_SANITIZE=OFF
//         -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++
//   cmake --build build-bench --target BenchJpeg
//   build-bench/src/render/codecs/BenchJpeg [--runs N] [--threads N] [--fit WxH] FILE.jpg...
//
// With --fit, it also times the route a wallpaper change can take: decode at
// the largest scale that still covers the picture fitted to a WxH screen,
// then resize to the fitted size (filter 2), against decoding in full and
// resizing; both results are written beside the file as FILE.scaled.bmp and
// FILE.full.bmp for a quality comparison.
//
// bench/run-jpeg.sh makes the pictures (baseline and progressive 24 MP) and
// puts djpeg's times beside ours.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "render/codecs/Codecs.h"

namespace {

std::atomic<size_t> gLive{0}, gPeak{0};

void* Take(size_t n) {
  // A size header in front of each block, so that delete knows what it gives back.
  void* p = std::malloc(n + 16);
  if (!p) throw std::bad_alloc();
  *static_cast<size_t*>(p) = n;
  const size_t live = gLive += n;
  size_t peak = gPeak.load();
  while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
  }
  return static_cast<char*>(p) + 16;
}

void Give(void* p) {
  if (!p) return;
  char* block = static_cast<char*>(p) - 16;
  gLive -= *reinterpret_cast<size_t*>(block);
  std::free(block);
}

double CpuMs() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

void* operator new(size_t n) { return Take(n); }
void* operator new[](size_t n) { return Take(n); }
void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, size_t) noexcept { Give(p); }
void operator delete[](void* p, size_t) noexcept { Give(p); }

int main(int argc, char** argv) {
  int runs = 5, threads = 0, fitW = 0, fitH = 0;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--threads" && i + 1 < argc) threads = std::atoi(argv[++i]);
    else if (a == "--fit" && i + 1 < argc) std::sscanf(argv[++i], "%dx%d", &fitW, &fitH);
    else files.push_back(a);
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: BenchJpeg [--runs N] [--threads N] [--fit WxH] FILE.jpg...\n");
    return 2;
  }
  backlume::SetImageThreading(threads, nullptr, nullptr);
  std::printf("%-28s %5s %11s %9s %9s %11s\n", "file", "scale", "size", "wall ms", "cpu ms", "peak/out");
  for (const std::string& f : files) {
    std::ifstream in(f, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string name = f.substr(f.find_last_of('/') + 1);
    for (int scale : {1, 2, 4, 8}) {
      std::vector<double> wall, cpu;
      double peakRatio = 0;
      int w = 0, h = 0;
      for (int r = 0; r < runs; ++r) {
        backlume::PixelBuffer out;
        const size_t before = gLive.load();
        gPeak = before;
        const double c0 = CpuMs();
        const auto t0 = std::chrono::steady_clock::now();
        const backlume::JpegStatus st = backlume::DecodeJpegScaled(bytes.data(), bytes.size(), scale, out);
        const auto t1 = std::chrono::steady_clock::now();
        const double c1 = CpuMs();
        if (st != backlume::JpegStatus::kDecoded) {
          std::printf("%-28s %5d: not decoded (%d)\n", name.c_str(), scale, int(st));
          break;
        }
        wall.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        cpu.push_back(c1 - c0);
        peakRatio = double(gPeak.load() - before) / double(out.ByteSize());
        w = out.width;
        h = out.height;
      }
      if (wall.empty()) continue;
      char size[32];
      std::snprintf(size, sizeof size, "%dx%d", w, h);
      std::printf("%-28.28s   1/%d %11s %9.1f %9.1f %11.2f\n", name.c_str(), scale, size, Median(wall), Median(cpu),
                  peakRatio);
    }
  }
  if (fitW > 0 && fitH > 0) {
    std::printf("\n%-28s %5s %11s %9s %9s %11s\n", "decode + resize", "scale", "fitted", "wall ms", "cpu ms",
                "peak/full");
    for (const std::string& f : files) {
      std::ifstream in(f, std::ios::binary);
      const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const std::string name = f.substr(f.find_last_of('/') + 1);
      int w = 0, h = 0;
      if (!backlume::ReadJpegSize(bytes.data(), bytes.size(), &w, &h)) continue;
      const backlume::FitResult fit = backlume::FitSize(w, h, fitW, fitH);
      const int scaled = backlume::JpegScaleFor(w, h, fit.width, fit.height);
      for (int scale : {1, scaled}) {
        std::vector<double> wall, cpu;
        double peakRatio = 0;
        backlume::PixelBuffer resized;
        for (int r = 0; r < runs; ++r) {
          const size_t before = gLive.load();
          gPeak = before;
          const double c0 = CpuMs();
          const auto t0 = std::chrono::steady_clock::now();
          backlume::PixelBuffer decoded;
          bool ok = backlume::DecodeJpegScaled(bytes.data(), bytes.size(), scale, decoded) ==
                    backlume::JpegStatus::kDecoded;
          ok = ok && backlume::ResizeBgra(decoded, fit.width, fit.height, resized);
          decoded.Clear();
          const auto t1 = std::chrono::steady_clock::now();
          const double c1 = CpuMs();
          if (!ok) break;
          wall.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
          cpu.push_back(c1 - c0);
          peakRatio = double(gPeak.load() - before) / (double(w) * double(h) * 4.0);
        }
        if (wall.empty()) {
          std::printf("%-28s   1/%d: failed\n", name.c_str(), scale);
          continue;
        }
        char size[32];
        std::snprintf(size, sizeof size, "%dx%d", fit.width, fit.height);
        std::printf("%-28.28s   1/%d %11s %9.1f %9.1f %11.2f\n", name.c_str(), scale, size, Median(wall), Median(cpu),
                    peakRatio);
        const std::string bmp = backlume::EncodeBmp24(resized, 0);
        std::ofstream(f + (scale == 1 ? ".full.bmp" : ".scaled.bmp"), std::ios::binary) << bmp;
        if (scaled == 1) break;
      }
    }
  }
  return 0;
}
