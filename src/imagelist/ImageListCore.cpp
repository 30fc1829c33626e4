/*
 * Platform-free list operations: ParseBytes joins DecodePlaylistText and ParsePlaylistText.
 * ReloadPlayOrder and SelectNextImage advance an index and a seed kept by the caller, reloading
 * and reshuffling on each wrap.
 */
#include "imagelist/ImageListCore.h"

#include <limits>

void ImageListCore::Clear() {
  entries.clear();
  // shrink_to_fit also releases the memory of a large earlier list.
  entries.shrink_to_fit();
  lastError = kImageListOk;
  failedCall.clear();
  systemError = 0;
  fileMissing = false;
  format = kFormatNone;
  filePath.clear();
  folder.clear();
}

const std::string* ImageListCore::At(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return &entries[static_cast<size_t>(index)];
}

void ImageListCore::Append(const std::string* texts, int n) {
  if (!texts || n <= 0) return;
  entries.insert(entries.end(), texts, texts + n);
}

void ImageListCore::Shuffle(int32_t seed, int passes) { ShuffleEntries(entries, seed, passes); }

void ImageListCore::ParseBytes(std::string_view bytes) {
  std::string text = DecodePlaylistText(bytes, ansiDecoder);
  ParsedPlaylist parsed = ParsePlaylistText(text, filePath, defaultFormat, decodeEntities, fileExists);
  folder = std::move(parsed.folder);
  format = parsed.format;
  // An empty parse keeps the current entries; after Load's Clear those are empty anyway.
  if (!parsed.entries.empty()) entries = std::move(parsed.entries);
}

bool ReloadPlayOrder(ImageListCore& list, const std::string& playlistPath, int32_t shuffleImagelist, int32_t seed,
                     const ImageListLog& log) {
  list.Clear();
  const bool loaded = list.Load(playlistPath);
  if (shuffleImagelist != 0) {
    if (log) log("Shuffling playlist");
    list.Shuffle(seed, kShufflePasses);
  }
  return loaded;
}

std::optional<std::string> SelectNextImage(ImageListCore& list, bool forward, const std::string& playlistPath,
                                           int32_t& indexOfLastImage, int32_t& lastSeed, int32_t shuffleImagelist) {
  // The stored values come from the registry and may sit at the limits of
  // their type; step and seed arithmetic wrap instead of overflowing.
  const int64_t next = static_cast<int64_t>(indexOfLastImage) + (forward ? 1 : -1);
  // Forward from INT32_MAX leaves the index unchanged and falls through to the wrap below.
  if (next >= std::numeric_limits<int32_t>::min() && next <= std::numeric_limits<int32_t>::max()) {
    indexOfLastImage = static_cast<int32_t>(next);
    if (const std::string* entry = list.At(indexOfLastImage)) return *entry;
  }
  if (list.Count() == 0) return std::nullopt;
  if (shuffleImagelist != 0) {
    // Adding 0xFFFFFFFF is minus one modulo 2^32: going back from seed 0 gives -1.
    const auto seed = static_cast<int32_t>(static_cast<uint32_t>(lastSeed) + (forward ? 1u : 0xFFFFFFFFu));
    ReloadPlayOrder(list, playlistPath, shuffleImagelist, seed);
    lastSeed = seed;
  }
  // The reload may have emptied the list; then At fails and nullopt is returned.
  indexOfLastImage = forward ? 0 : list.Count() - 1;
  if (const std::string* entry = list.At(indexOfLastImage)) return *entry;
  return std::nullopt;
}
