// Feeds arbitrary bytes to the playlist reader under each of the six
// extensions (and an unknown one), then checks what came out.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/Utf.h"
#include "imagelist/Playlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kPaths[] = {"C:\\f\\list.m3u", "C:\\f\\list.b4s", "C:\\f\\list.pls", "C:\\f\\list.asx",
                                       "C:\\f\\list.wpl", "C:\\f\\list.bpl", "C:\\f\\list.txt"};
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = DecodePlaylistText(bytes, Cp1252ToUtf8);
  // Every line end has become LF.
  if (!IsValidUtf8(text) || text.find_first_of(std::string_view("\0\r", 2)) != std::string::npos) abort();
  // A file system where only names without '%' exist, so that percent-encoded
  // .m3u lines take the decoding path.
  const FileExists exists = [](const std::string& p) { return p.find('%') == std::string::npos; };
  for (const char* path : kPaths) {
    ParsedPlaylist parsed = ParsePlaylistText(text, path, kFormatM3u, true, exists);
    if (parsed.format < 1 || parsed.format > 6) abort();
    bool plain = true;
    for (const std::string& e : parsed.entries) {
      // No NUL or Ctrl-Z: either would cut the path or a saved list short.
      if (!IsValidUtf8(e) || e.find_first_of(std::string_view("\0\x1A", 2)) != std::string::npos || e.empty())
        abort();
      // The writer cannot carry line breaks, and the reader drops the spaces
      // after "=", so such entries are not expected back unchanged.
      if (e.find_first_of("\r\n") != std::string::npos || e[0] == ' ') plain = false;
    }
    // What the writer saves, the reader must give back unchanged.
    std::string saved;
    if (!WritePlaylist(parsed.entries, kFormatPls, saved)) abort();
    if (plain && !parsed.entries.empty()) {
      ParsedPlaylist back = ParsePlaylistText(DecodePlaylistText(saved, Cp1252ToUtf8), "C:\\g\\back.pls");
      if (back.entries != parsed.entries) abort();
    }
    for (const std::string& e : parsed.entries) {
      IsImageFile(e);
      IsWallpaperFile(e);
      EntryTitle(e);
    }
  }
  return 0;
}
