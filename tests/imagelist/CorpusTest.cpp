/*
 * Reads every file of a shared playlist corpus as raw bytes, decodes it to text, then parses that
 * text under the file's own name and again under each forced extension, so every parser sees every
 * sample. Each parsed entry must be non-empty valid UTF-8. The test skips when no corpus folder is
 * found; otherwise it needs at least 60 files, nearly all of which yield entries under their own
 * name.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/Utf.h"
#include "imagelist/Playlist.h"
#include "imagelist/TestPlaylists.h"

namespace fs = std::filesystem;

// With the environment variable set and non-empty, only its playlists subfolder is tried, never
// the source tree. An empty result means no folder, and the error code keeps is_directory from
// throwing.
std::string PlaylistCorpusDir() {
  std::error_code ec;
  if (const char* env = std::getenv("BACKLUME_CORPUS"); env && *env) {
    fs::path dir = fs::path(env) / "playlists";
    return fs::is_directory(dir, ec) ? dir.string() : std::string();
  }
  fs::path dir = fs::path(BACKLUME_SOURCE_DIR) / ".." / "shared" / "corpus" / "playlists";
  return fs::is_directory(dir, ec) ? dir.string() : std::string();
}

namespace {

// Every file of the corpus, under its own name and under each of the six
// extensions: no crash, no hang, and what comes out is usable text.
TEST(PlaylistCorpus, EveryFileReads) {
  const std::string dir = PlaylistCorpusDir();
  if (dir.empty()) GTEST_SKIP() << "playlist corpus not found (set BACKLUME_CORPUS)";
  int files = 0, withEntries = 0;
  for (const auto& item : fs::recursive_directory_iterator(dir)) {
    // SOURCE.txt sits beside the samples and is neither parsed nor counted.
    if (!item.is_regular_file() || item.path().filename() == "SOURCE.txt") continue;
    std::string bytes;
    ASSERT_TRUE(ReadBytes(item.path().string(), bytes)) << item.path();
    const std::string text = DecodePlaylistText(bytes, Cp1252ToUtf8);
    ASSERT_TRUE(IsValidUtf8(text)) << item.path();
    const std::string name = item.path().filename().string();
    const std::string own = "C:\\corpus\\" + name;
    for (const std::string& path : {own, own + ".m3u", own + ".b4s", own + ".pls", own + ".asx", own + ".wpl",
                                    own + ".bpl"}) {
      ParsedPlaylist parsed = ParsePlaylistText(text, path);
      for (const std::string& e : parsed.entries) {
        EXPECT_TRUE(IsValidUtf8(e)) << path;
        EXPECT_FALSE(e.empty()) << path;
      }
      // Only the parse under the file's own name counts, so each file adds at most one.
      if (path == own && !parsed.entries.empty()) ++withEntries;
    }
    ++files;
  }
  EXPECT_GE(files, 60);
  // All but the deliberately empty ones name something.
  EXPECT_GE(withEntries, files - 8);
}

}  // namespace
