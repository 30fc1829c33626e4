#pragma once
// Where the playlist test data lives, for the native tests (plain file I/O).
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "imagelist/ImageListCore.h"

inline bool ReadBytes(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

inline bool ReadFixture(const std::string& name, std::string& bytes) {
  return ReadBytes(std::string(BACKLUME_SOURCE_DIR) + "/tests/fixtures/playlists/" + name, bytes);
}

// The shared third-party corpus: $BACKLUME_CORPUS, else ../shared/corpus beside
// the checkout. Empty when neither exists (a clean clone on CI).
std::string PlaylistCorpusDir();

// An image list whose "files" are byte strings in memory, for the selection
// step: its Load goes through the same decoding and parsing as the real one.
class MemoryImageList : public ImageListCore {
 public:
  using ImageListCore::Load;
  bool Load(const char* path) override {
    Clear();
    if (!path) {
      lastError = kImageListNoName;
      return false;
    }
    filePath = path;
    auto it = files.find(path);
    if (it == files.end()) {
      lastError = kImageListCannotOpen;
      fileMissing = true;
      return false;
    }
    ParseBytes(it->second);
    return true;
  }
  std::map<std::string, std::string> files;
};
