/*
 * Keeps the image threading set-up in atomics, so codec threads can read it while
 * SetImageThreading may replace it. Each getter loads its value once; with no callbacks set,
 * capture yields 0 and helper set-up does nothing.
 */
#include "render/codecs/Threading.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "render/codecs/Codecs.h"

namespace backlume {
namespace {
std::atomic<int> gMaxThreads{0};  // 0: decide from the core count
std::atomic<intptr_t (*)()> gCaptureCaller{nullptr};
std::atomic<void (*)(intptr_t)> gHelperInit{nullptr};
}  // namespace

int ImageThreads() {
  const int n = gMaxThreads.load();
  if (n > 0) return n;
  // With no limit set, the core count is clamped to 1..2: 8 cores give 2, and an unknown count (0)
  // gives 1.
  return int(std::min(2u, std::max(1u, std::thread::hardware_concurrency())));
}

intptr_t CaptureImageCaller() {
  auto capture = gCaptureCaller.load();
  return capture ? capture() : 0;
}

void InitImageHelperThread(intptr_t caller) {
  if (auto init = gHelperInit.load()) init(caller);
}

void SetImageThreading(int maxThreads, intptr_t (*captureCaller)(), void (*helperInit)(intptr_t)) {
  gMaxThreads.store(maxThreads);
  gCaptureCaller.store(captureCaller);
  gHelperInit.store(helperInit);
}

}  // namespace backlume
