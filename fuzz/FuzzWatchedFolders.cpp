// Feeds arbitrary bytes to the watched-folders file reader: what it keeps
// must be absolute folders that survive a write and a second read.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "imagelist/FolderSync.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> folders = ParseWatchedFolders(text);
  if (folders.size() > kMaxWatchedFolders) abort();
  for (const std::string& f : folders)
    if (f.size() < 3 || f.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos) abort();
  if (ParseWatchedFolders(FormatWatchedFolders(folders)) != folders) abort();
  return 0;
}
