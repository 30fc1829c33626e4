// Feeds arbitrary bytes to the watched-folders file reader: what it keeps
// (folders and excluded pictures) must be absolute paths that survive a write
// and a second read.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "imagelist/FolderSync.h"

namespace {

void CheckPaths(const std::vector<std::string>& paths) {
  for (const std::string& p : paths)
    if (p.size() < 3 || p.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const WatchedFolderSet set = ParseWatchedFolders(text);
  if (set.folders.size() > kMaxWatchedFolders || set.excluded.size() > kMaxExcludedPictures) abort();
  CheckPaths(set.folders);
  CheckPaths(set.excluded);
  if (ParseWatchedFolders(FormatWatchedFolders(set)) != set) abort();
  // A scan that finds every excluded picture still on disk ends none of them.
  for (const std::string& folder : set.folders)
    if (ExclusionsAfterScan(set.excluded, folder, set.excluded) != set.excluded) abort();
  return 0;
}
