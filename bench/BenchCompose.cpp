// Memory of composing a wallpaper for three 4K monitors side by side, with a
// different 24-megapixel picture on each (the worst case of the composition):
// the same steps as the wallpaper change takes through the worker, one
// picture at a time (decode, resample in place, draw, discard), then the
// bitmap file of the whole. Pictures are generated, not decoded, so the
// figure is our own buffers: every allocation goes through the counting
// operator new below. Prints the peak against the goal of 1.5 x the largest
// decoded picture plus the composed bitmap.
//
//   cmake --build build/native --target BenchCompose
//   build/native/src/render/BenchCompose

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "render/Composition.h"
#include "render/codecs/Codecs.h"

namespace {
std::atomic<size_t> liveBytes{0}, peakBytes{0};

void Count(size_t n) {
  const size_t now = liveBytes += n;
  size_t peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
}
}  // namespace

// Sized allocations carry their size in front, so delete can count them down.
void* operator new(size_t n) {
  void* p = std::malloc(n + 16);
  if (!p) throw std::bad_alloc();
  *static_cast<size_t*>(p) = n;
  Count(n);
  return static_cast<char*>(p) + 16;
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return operator new(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t n) { return operator new(n); }
void operator delete(void* p) noexcept {
  if (!p) return;
  char* base = static_cast<char*>(p) - 16;
  liveBytes -= *reinterpret_cast<size_t*>(base);
  std::free(base);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }

int main() {
  using backlume::PixelBuffer;
  const std::vector<ScreenRect> monitors = {{0, 0, 3840, 2160}, {3840, 0, 7680, 2160}, {-3840, 0, 0, 2160}};
  const PictureSize photo{6000, 4000};
  const double mib = 1024.0 * 1024.0;
  const auto start = std::chrono::steady_clock::now();

  const Composition plan = PlanComposition(monitors, 0, MonitorMode::kDifferent, PaperOrient::kFill,
                                           std::vector<PictureSize>(3, photo));
  PixelBuffer canvas;
  if (!StartCanvas(plan, 0x808000, canvas)) return 1;
  const size_t canvasBytes = canvas.ByteSize();
  size_t largestPicture = 0;
  for (const ComposeJob& job : ComposeJobs(plan)) {
    PixelBuffer picture;  // what the worker's Load leaves
    if (!picture.Allocate(photo.width, photo.height)) return 1;
    for (size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = uint8_t(i * 7 + job.picture * 50);
    largestPicture = std::max(largestPicture, picture.ByteSize());
    PixelBuffer resized;  // ImageData::Resize: the result, then it replaces the picture
    if (!backlume::ResizeBgra(picture, job.width, job.height, resized)) return 1;
    picture = std::move(resized);
    for (size_t i : job.placements) DrawPlacement(plan, plan.placements[i], picture, canvas);
  }
  const std::string file = backlume::EncodeBmp24(canvas, 0x808000);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const double goal = 1.5 * double(largestPicture) + double(canvasBytes);
  std::printf("bitmap %d x %d (%.1f MiB), largest picture %.1f MiB, bitmap file %.1f MiB\n", plan.width, plan.height,
              canvasBytes / mib, largestPicture / mib, file.size() / mib);
  std::printf("peak of our buffers %.1f MiB; goal 1.5 x picture + bitmap = %.1f MiB (%s); %.2f s\n",
              peakBytes.load() / mib, goal / mib, peakBytes.load() <= goal ? "within" : "OVER", seconds);
  return 0;
}
