// Loads and shuffles a generated 100,000-entry playlist, the way start-up
// does, and prints the time of each step and the process's peak memory.
//   cmake --build <dir> --target bench_imagelist && <dir>/src/imagelist/bench_imagelist
// Measure in a build without sanitizers (-DBACKLUME_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release).
#include <chrono>
#include <cstdio>
#include <string>

#include "imagelist/ImageListCore.h"

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>

#include "base/Utf.h"
// On Windows a path counts as there when its attributes can be read, so a folder passes as well as
// a file.
static bool FileThere(const std::string& path) {
  return GetFileAttributesW(ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}
// Reports the process's peak working set so far in MiB; it never goes down, so each reading also
// covers everything before it.
static double PeakMiB() {
  PROCESS_MEMORY_COUNTERS pmc{};
  GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
  return pmc.PeakWorkingSetSize / (1024.0 * 1024.0);
}
#else
#include <sys/resource.h>
#include <sys/stat.h>
static bool FileThere(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}
// Reports peak resident size in MiB, since Linux gives ru_maxrss in kilobytes.
static double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}
#endif

namespace {

// Its Load reads no file: it clears the list, then parses the in-memory bytes, so the timings
// cover decoding and parsing without disk reads.
class BytesImageList : public ImageListCore {
 public:
  using ImageListCore::Load;
  bool Load(const char* path) override {
    Clear();
    filePath = path;
    ParseBytes(bytes);
    return true;
  }
  std::string bytes;
};

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  constexpr int kEntries = 100000;
  std::vector<std::string> generated;
  generated.reserve(kEntries);
  // The folder's year cycles through 25 values and the file number is unique, for example entry 30
  // becomes Holiday 2005\IMG_100030.jpg.
  for (int i = 0; i < kEntries; ++i)
    generated.push_back("C:\\Users\\someone\\Pictures\\Holiday " + std::to_string(2000 + i % 25) + "\\IMG_" +
                        std::to_string(100000 + i) + ".jpg");
  BytesImageList list;
  WritePlaylist(generated, kFormatPls, list.bytes);
  generated.clear();
  generated.shrink_to_fit();
  // This is already a peak, so it includes the generated vector and the written bytes; later
  // readings can only be equal or higher.
  const double baseMiB = PeakMiB();

  auto t0 = std::chrono::steady_clock::now();
  // Only the name is used; the entries come from list.bytes.
  list.Load("C:\\Users\\someone\\AppData\\Roaming\\Quorvex\\Backlume\\someone.PLS");
  const double loadMs = MsSince(t0);
  auto t1 = std::chrono::steady_clock::now();
  // A fixed seed keeps the shuffled order the same from run to run.
  list.Shuffle(12345, kShufflePasses);
  const double shuffleMs = MsSince(t1);
  auto t2 = std::chrono::steady_clock::now();
  std::string saved;
  WritePlaylist(list.entries, kFormatPls, saved);
  const double writeMs = MsSince(t2);

  // Percent-encoded .m3u lines whose files exist under neither name: the
  // worst case, two file-system questions per line.
  BytesImageList encoded;
  encoded.fileExists = FileThere;
  // This builds 10,000 lines, a tenth of kEntries, with %20 where the space would be.
  for (int i = 0; i < kEntries / 10; ++i)
    encoded.bytes += "C:\\Users\\someone\\Pictures\\Holiday%20" + std::to_string(2000 + i % 25) + "\\IMG_" +
                     std::to_string(100000 + i) + ".jpg\r\n";
  auto t3 = std::chrono::steady_clock::now();
  encoded.Load("C:\\Users\\someone\\Music\\exported.m3u");
  const double encodedMs = MsSince(t3);

  std::printf("entries: %d (file %.1f MiB)\n", list.Count(), list.bytes.size() / (1024.0 * 1024.0));
  std::printf("load (decode + parse .pls): %.1f ms\n", loadMs);
  std::printf("shuffle (%d passes): %.1f ms\n", kShufflePasses, shuffleMs);
  std::printf("write .pls: %.1f ms\n", writeMs);
  std::printf("load .m3u of %d percent-encoded lines, none found: %.1f ms\n", encoded.Count(), encodedMs);
  std::printf("peak memory: %.1f MiB (%.1f MiB before loading)\n", PeakMiB(), baseMiB);
  return 0;
}
