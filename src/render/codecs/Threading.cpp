#include "render/codecs/Threading.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "render/codecs/Codecs.h"

namespace backlume {
namespace {
std::atomic<int> gMaxThreads{0};  // 0: decide from the core count
std::atomic<void (*)()> gHelperInit{nullptr};
}  // namespace

int ImageThreads() {
  const int n = gMaxThreads.load();
  if (n > 0) return n;
  return int(std::min(2u, std::max(1u, std::thread::hardware_concurrency())));
}

void InitImageHelperThread() {
  if (auto init = gHelperInit.load()) init();
}

void SetImageThreading(int maxThreads, void (*helperInit)()) {
  gMaxThreads.store(maxThreads);
  gHelperInit.store(helperInit);
}

}  // namespace backlume
