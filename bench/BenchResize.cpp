// Resize benchmark: 6000x4000 -> 1620x1080 (a 24-megapixel photo fitted to a
// 1920x1080 screen) with ResizeBgra, median of several runs, and the PSNR of
// the result against ImageMagick's Lanczos resize of the same picture.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBACKLUME_SANITIZE=OFF \
//         -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
//   cmake --build build-bench --target BenchResize
//   build-bench/src/render/codecs/BenchResize [picture]
//
// It needs ImageMagick's `convert` on PATH (or BACKLUME_CONVERT) for the
// reference. Besides wall time it prints process CPU time, which a busy
// shared machine disturbs much less.
//
// With an argument, the picture is that file (anything ImageMagick reads,
// resized to 6000x4000 first); without, a generated 1/f-noise picture with
// hard edges, which is harder on a resampler than most photos.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "render/codecs/Codecs.h"

using backlume::PixelBuffer;

namespace {

constexpr int kSrcW = 6000, kSrcH = 4000, kDstW = 1620, kDstH = 1080;

uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352d;
  x ^= x >> 15;
  x *= 0x846ca68b;
  x ^= x >> 16;
  return x;
}

// Value noise in [0,1) on a lattice of `cell` pixels.
float Lattice(int ix, int iy, uint32_t seed) {
  return float(Hash(uint32_t(ix) * 73856093u ^ uint32_t(iy) * 19349663u ^ seed) & 0xFFFF) / 65536.f;
}

float Noise(float x, float y, uint32_t seed) {
  int ix = int(x), iy = int(y);
  float fx = x - ix, fy = y - iy;
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  float a = Lattice(ix, iy, seed), b = Lattice(ix + 1, iy, seed);
  float c = Lattice(ix, iy + 1, seed), d = Lattice(ix + 1, iy + 1, seed);
  return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

void Generate(PixelBuffer& img) {
  img.Allocate(kSrcW, kSrcH);
  for (int y = 0; y < kSrcH; ++y) {
    uint8_t* row = img.Row(y);
    for (int x = 0; x < kSrcW; ++x) {
      float ch[3];
      for (int c = 0; c < 3; ++c) {
        float v = 0, amp = 0.5f, freq = 1.f / 700;
        for (int o = 0; o < 8; ++o, amp *= 0.55f, freq *= 2.1f) {
          v += amp * Noise(x * freq, y * freq, uint32_t(c * 101 + o));
        }
        ch[c] = v;
      }
      // Hard-edged blocks, like window frames or text in a photo.
      if (((x / 37) ^ (y / 53)) % 11 == 0) ch[0] = ch[1] = ch[2] = 0.9f - ch[1] * 0.3f;
      for (int c = 0; c < 3; ++c) row[x * 4 + c] = uint8_t(std::clamp(ch[c] * 255.f, 0.f, 255.f));
      row[x * 4 + 3] = 255;
    }
  }
}

bool WritePpm(const std::string& path, const PixelBuffer& img) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << img.width << " " << img.height << "\n255\n";
  std::vector<char> row(size_t(img.width) * 3);
  for (int y = 0; y < img.height; ++y) {
    const uint8_t* in = img.Row(y);
    for (int x = 0; x < img.width; ++x) {
      row[size_t(x) * 3] = char(in[x * 4 + 2]);
      row[size_t(x) * 3 + 1] = char(in[x * 4 + 1]);
      row[size_t(x) * 3 + 2] = char(in[x * 4]);
    }
    out.write(row.data(), std::streamsize(row.size()));
  }
  return bool(out);
}

bool ReadPpm(const std::string& path, PixelBuffer& img) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  in >> magic >> w >> h >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255 || !img.Allocate(w, h)) return false;
  std::vector<char> row(size_t(w) * 3);
  for (int y = 0; y < h; ++y) {
    if (!in.read(row.data(), std::streamsize(row.size()))) return false;
    uint8_t* out = img.Row(y);
    for (int x = 0; x < w; ++x) {
      out[x * 4 + 2] = uint8_t(row[size_t(x) * 3]);
      out[x * 4 + 1] = uint8_t(row[size_t(x) * 3 + 1]);
      out[x * 4] = uint8_t(row[size_t(x) * 3 + 2]);
      out[x * 4 + 3] = 255;
    }
  }
  return true;
}

double Psnr(const PixelBuffer& a, const PixelBuffer& b) {
  double se = 0;
  size_t n = 0;
  for (size_t i = 0; i < a.pixels.size(); i += 4) {
    for (int c = 0; c < 3; ++c, ++n) {
      double d = double(a.pixels[i + c]) - double(b.pixels[i + c]);
      se += d * d;
    }
  }
  double mse = se / double(n);
  return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

double CpuMs() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
#if defined(BACKLUME_BENCH_SANITIZED)
  std::printf("WARNING: built with ASan/UBSan; timings are not meaningful. "
              "Configure with -DBACKLUME_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release.\n");
#endif
  const char* convert = std::getenv("BACKLUME_CONVERT");
  if (!convert) convert = "convert";
  char dirTemplate[] = "/tmp/bench-resize-XXXXXX";
  if (!mkdtemp(dirTemplate)) return 1;
  const std::string dir = dirTemplate;
  const std::string srcPath = dir + "/src.ppm", refPath = dir + "/ref.ppm";

  PixelBuffer src;
  if (argc > 1) {
    std::string cmd = std::string(convert) + " '" + argv[1] + "' -resize 6000x4000! " + srcPath;
    if (std::system(cmd.c_str()) != 0 || !ReadPpm(srcPath, src)) {
      std::fprintf(stderr, "cannot read %s through %s\n", argv[1], convert);
      return 1;
    }
    std::printf("picture: %s, resized to %dx%d\n", argv[1], src.width, src.height);
  } else {
    Generate(src);
    WritePpm(srcPath, src);
    std::printf("picture: generated %dx%d 1/f noise with hard edges\n", src.width, src.height);
  }

  // Wall time is what a user waits; process CPU time (all threads) is less
  // disturbed by other work on a shared machine.
  PixelBuffer dst;
  for (int threads : {1, 2}) {
    backlume::SetImageThreading(threads, nullptr, nullptr);
    std::vector<double> wall, cpu;
    for (int run = 0; run < 9; ++run) {
      const double cpu0 = CpuMs();
      auto t0 = std::chrono::steady_clock::now();
      if (!backlume::ResizeBgra(src, kDstW, kDstH, dst)) {
        std::fprintf(stderr, "ResizeBgra failed\n");
        return 1;
      }
      wall.push_back(Seconds(t0) * 1000);
      cpu.push_back(CpuMs() - cpu0);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("ResizeBgra %dx%d -> %dx%d, %d thread%s: median %.1f ms wall (min %.1f), %.1f ms CPU; 9 runs\n",
                src.width, src.height, kDstW, kDstH, threads, threads > 1 ? "s" : "", wall[4], wall[0], cpu[4]);
  }
  backlume::SetImageThreading(0, nullptr, nullptr);

  auto t0 = std::chrono::steady_clock::now();
  std::string cmd = std::string(convert) + " " + srcPath + " -filter Lanczos -resize " +
                    std::to_string(kDstW) + "x" + std::to_string(kDstH) + "! " + refPath;
  PixelBuffer ref;
  if (std::system(cmd.c_str()) != 0 || !ReadPpm(refPath, ref) || ref.width != kDstW || ref.height != kDstH) {
    std::fprintf(stderr, "ImageMagick reference failed: %s\n", cmd.c_str());
    return 1;
  }
  const double imageMagickMs = Seconds(t0) * 1000;
  std::printf("ImageMagick -filter Lanczos -resize (PPM in/out, whole command): %.0f ms\n", imageMagickMs);
  std::printf("PSNR vs ImageMagick Lanczos: %.2f dB\n", Psnr(dst, ref));

  std::remove(srcPath.c_str());
  std::remove(refPath.c_str());
  rmdir(dir.c_str());
  return 0;
}
