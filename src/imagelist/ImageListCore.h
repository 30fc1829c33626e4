#pragma once
// The in-memory image list without its file system side: the entries of one
// playlist in play order. ImageList (ImageList.h) adds reading and writing
// files on Windows; tests derive their own Load from bytes in memory.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "imagelist/Playlist.h"

enum ImageListError : int32_t {
  kImageListOk = 0,
  kImageListNoName = 1,       // Load got no file name
  kImageListNotAbsolute = 2,  // the name could not be made absolute
  kImageListCannotOpen = 3,   // the file does not exist or could not be opened
  kImageListTooLarge = 4,     // larger than the reader's bound
  kImageListReadFailed = 5,   // opened, but reading it failed
};

class ImageListCore {
 public:
  ImageListCore() = default;
  virtual ~ImageListCore() = default;
  ImageListCore(const ImageListCore&) = delete;
  ImageListCore& operator=(const ImageListCore&) = delete;

  // Clear, then read and parse the file; false with lastError set on failure.
  virtual bool Load(const char* path) = 0;
  bool Load(const std::string& path) { return Load(path.c_str()); }

  void Clear();
  int Count() const { return static_cast<int>(entries.size()); }
  // Null when index is outside the list.
  const std::string* At(int index) const;
  const std::string& FilePath() const { return filePath; }
  // Copies of texts[0..n) after the present entries; nothing when texts is null.
  void Append(const std::string* texts, int n);
  void Append(const std::vector<std::string>& texts) { Append(texts.data(), static_cast<int>(texts.size())); }
  void Shuffle(int32_t seed, int passes);

  // Decodes and parses a file's bytes as the file at filePath (already set):
  // replaces entries, sets folder and format.
  void ParseBytes(std::string_view bytes);

  std::string filePath;  // absolute path given to the last Load
  std::string folder;    // filePath up to and including its last backslash
  std::vector<std::string> entries;
  int32_t lastError = kImageListOk;
  // The system call behind the last failure to open or read the file and its
  // error code (empty and 0 when there was none, or for kImageListTooLarge).
  std::string failedCall;
  uint32_t systemError = 0;
  // With lastError kImageListCannotOpen: the file is known not to exist, as
  // opposed to existing but being locked or access being denied.
  bool fileMissing = false;
  int32_t format = kFormatNone;
  int32_t defaultFormat = kFormatM3u;
  bool decodeEntities = true;
  AnsiDecoder ansiDecoder;  // empty: Windows-1252
  FileExists fileExists;    // empty: percent-encoded .m3u lines are read as written
};

using ImageListLog = std::function<void(const std::string&)>;

// Rebuilds the play order: clears list, loads playlistPath and, when
// shuffleImagelist is on, shuffles it by seed ("Shuffling playlist" goes to
// log first). Returns what Load returned.
bool ReloadPlayOrder(ImageListCore& list, const std::string& playlistPath, int32_t shuffleImagelist, int32_t seed,
                     const ImageListLog& log = {});

// The selection step of a wallpaper change without an explicit path: moves
// indexOfLastImage one step and returns the image there. Running off either
// end (or a stored index the list no longer reaches) wraps round; with
// shuffleImagelist on, the list is first reloaded from playlistPath and
// shuffled by lastSeed + 1 going forward or lastSeed - 1 going back, and that
// seed is stored in lastSeed. Nothing (nullopt) when the list is empty.
std::optional<std::string> SelectNextImage(ImageListCore& list, bool forward, const std::string& playlistPath,
                                           int32_t& indexOfLastImage, int32_t& lastSeed, int32_t shuffleImagelist);
