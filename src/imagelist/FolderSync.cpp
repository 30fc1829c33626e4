/*
 * Pure string logic behind folder watching: merging one folder's fresh scan into the play order,
 * inverting the playlist shuffle so the merged order can be saved, and reading, writing and
 * editing the watched-folders file with its exclusion lines. Paths are compared through Key, which
 * lowers ASCII letters only, so sets of keys stand in for case-insensitive comparison throughout.
 * A folder becomes a prefix key ending in a backslash, and a path lies inside it when its key
 * starts with that prefix and is longer. The exclusion functions keep the excluded list in step
 * with folders and list, and MergeFolderContents takes that list so scans do not add those
 * pictures back.
 */
#include "imagelist/FolderSync.h"

#include <algorithm>
#include <random>
#include <unordered_set>

#include "imagelist/ImageExtensions.h"
#include "imagelist/Playlist.h"

namespace {

// Only ASCII letters change; bytes of UTF-8 sequences pass through, so non-ASCII letters that
// differ only in case do not match.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Key(std::string_view path) {
  std::string key(path);
  std::transform(key.begin(), key.end(), key.begin(), AsciiLower);
  return key;
}

constexpr std::string_view kFoldersComment =
    "; Backlume: folders kept in sync with the image list, one a line (UTF-8)\r\n";
constexpr std::string_view kExcludedComment =
    "; Pictures removed from the list, which the folders do not add back:\r\n";

// From the end: paths of one folder differ in their file names.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = a.size(); i-- > 0;)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  // The tail is compared as given against a lowered key, so it only matches when it is itself
  // lower case.
  return text.size() >= tail.size() && Key(text.substr(text.size() - tail.size())) == tail;
}

// The types a folder scan collects.
bool IsScannedPicture(std::string_view path) {
  for (const std::string& ext : ImageExtensions())
    if (EndsWithNoCase(path, ext)) return true;
  return false;
}

// Any control character rejects the path. The first form is letter, colon, backslash; "| 0x20"
// folds an upper-case drive letter to lower. "\\srv\share" passes, while "\\srv\" and "\\\x" fail.
bool IsAbsoluteFolder(std::string_view path) {
  for (char c : path)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  const char drive = static_cast<char>(path.empty() ? 0 : (path[0] | 0x20));
  if (path.size() >= 3 && drive >= 'a' && drive <= 'z' && path[1] == ':' && path[2] == '\\') return true;
  // \\server\share at least.
  if (path.size() < 5 || path.substr(0, 2) != "\\\\" || path[2] == '\\') return false;
  const size_t shareStart = path.find('\\', 2);
  return shareStart != std::string_view::npos && shareStart + 1 < path.size() && path[shareStart + 1] != '\\';
}

// "C:\pics\ " -> "C:\pics"; "C:\" stays.
std::string TrimFolder(std::string_view path) {
  for (;;) {
    const size_t before = path.size();
    while (!path.empty() && (path.back() == ' ' || path.back() == '\t' || path.back() == '\r')) path.remove_suffix(1);
    while (path.size() > 3 && path.back() == '\\') path.remove_suffix(1);
    if (path.size() == before) return std::string(path);
  }
}

// "C:\pics" -> "c:\pics\", the key every path inside it starts with;
// empty for no folder.
std::string FolderPrefixKey(std::string_view folder) {
  std::string prefix = Key(TrimFolder(folder));
  // A drive root already ends in a backslash after trimming, so "C:\" gives "c:\" and not "c:\\".
  if (!prefix.empty() && prefix.back() != '\\') prefix += '\\';
  return prefix;
}

bool IsInside(std::string_view path, const std::string& prefixKey) {
  // The path must be strictly longer than the prefix, so a folder never counts as inside itself,
  // and an empty prefix matches nothing.
  return !prefixKey.empty() && path.size() > prefixKey.size() && Key(path.substr(0, prefixKey.size())) == prefixKey;
}

std::unordered_set<std::string> KeySet(const std::vector<std::string>& paths) {
  std::unordered_set<std::string> keys;
  for (const std::string& p : paths) keys.insert(Key(p));
  return keys;
}

}  // namespace

FolderMergeResult MergeFolderContents(const std::vector<std::string>& playOrder, int32_t indexOfLastImage,
                                      const std::vector<std::string>& oldContents,
                                      const std::vector<std::string>& newContents, bool shuffle,
                                      uint32_t insertionSeed, const std::vector<std::string>& excluded) {
  const std::unordered_set<std::string> nowInFolder = KeySet(newContents), wasInFolder = KeySet(oldContents);
  std::unordered_set<std::string> inList = KeySet(playOrder);
  const std::unordered_set<std::string> notWanted = KeySet(excluded);

  FolderMergeResult result;
  // Kept pictures up to and including the current position stay where they
  // are; an index past the end counts as the last picture.
  const int64_t count = static_cast<int64_t>(playOrder.size());
  // An empty list gives current -1, so no entry counts as kept up to the current one.
  const int64_t current = std::min<int64_t>(indexOfLastImage, count - 1);
  int64_t keptUpToCurrent = 0;
  for (int64_t i = 0; i < count; ++i) {
    const std::string& entry = playOrder[static_cast<size_t>(i)];
    const std::string key = Key(entry);
    // Only entries that belonged to the folder before and are gone now are removed; entries the
    // list got some other way stay, and each duplicate in playOrder is removed and counted
    // separately.
    if (wasInFolder.count(key) && !nowInFolder.count(key)) {
      ++result.removed;
      continue;
    }
    result.entries.push_back(entry);
    // Example: [a,b,c,d] at index 2 (c) with b gone leaves [a,c,d] and index 1, still at c. With c
    // gone it leaves [a,b,d] and index 1, at b, so stepping forward shows d.
    if (i <= current) ++keptUpToCurrent;
  }
  std::vector<std::string> added;
  for (const std::string& p : newContents) {
    std::string key = Key(p);
    // A scanned file is skipped when it was already in the old contents, is already in the list,
    // or was excluded by the user.
    if (wasInFolder.count(key) || inList.count(key) || notWanted.count(key)) continue;
    inList.insert(std::move(key));  // a file the scan listed twice goes in once
    added.push_back(p);
  }
  result.added = static_cast<int>(added.size());
  // A negative index, nothing shown yet, passes through unchanged.
  result.indexOfLastImage =
      indexOfLastImage < 0 ? indexOfLastImage : static_cast<int32_t>(keptUpToCurrent - 1);

  if (!shuffle || added.empty()) {
    result.entries.insert(result.entries.end(), added.begin(), added.end());
    return result;
  }
  // Shuffle on: the new pictures take random places among those still to
  // come, which themselves keep their order. A random interleaving of the
  // two sequences puts each new picture at a uniformly random slot.
  std::mt19937 random(insertionSeed);
  // A Fisher-Yates shuffle driven by the seed, so the same seed and inputs give the same
  // placement.
  for (size_t i = added.size(); i > 1; --i) std::swap(added[i - 1], added[random() % i]);
  // past counts the entries up to and including the current one; they are copied unchanged and
  // only the rest is interleaved.
  const size_t past = static_cast<size_t>(std::max<int32_t>(result.indexOfLastImage + 1, 0));
  std::vector<std::string> merged(result.entries.begin(), result.entries.begin() + static_cast<std::ptrdiff_t>(past));
  size_t a = past, b = 0;
  while (a < result.entries.size() || b < added.size()) {
    const size_t leftA = result.entries.size() - a, leftB = added.size() - b;
    // The next entry comes from the remaining list with chance leftA/(leftA+leftB). With 3 list
    // entries left and 1 added picture, the picture goes first with chance 1/4 and into each later
    // gap likewise, which gives the uniform placement.
    if (leftB == 0 || (leftA != 0 && random() % (leftA + leftB) < leftA)) {
      merged.push_back(std::move(result.entries[a++]));
    } else {
      merged.push_back(std::move(added[b++]));
    }
  }
  result.entries = std::move(merged);
  return result;
}

std::vector<std::string> FolderEntriesInList(const std::vector<std::string>& list, std::string_view folder) {
  const std::string prefix = FolderPrefixKey(folder);
  std::vector<std::string> inside;
  for (const std::string& entry : list)
    if (IsInside(entry, prefix) && IsScannedPicture(entry)) inside.push_back(entry);
  return inside;
}

std::vector<std::string> FileOrderForPlayOrder(const std::vector<std::string>& playOrder, int32_t seed) {
  // Shuffle the positions themselves with the list's own shuffle, so the
  // inverse is exact for whatever that shuffle does.
  std::vector<std::string> positions(playOrder.size());
  // Positions are written as decimal strings so that the playlist's own shuffle can take them.
  // Afterwards positions[k] names the file slot that lands at play position k. Example: if the
  // shuffle turns ["0","1","2"] into ["2","0","1"], then [x,y,z] gives the file order [y,z,x],
  // which that shuffle turns back into [x,y,z].
  for (size_t i = 0; i < positions.size(); ++i) positions[i] = std::to_string(i);
  ShuffleEntries(positions, seed, kShufflePasses);
  std::vector<std::string> fileOrder(playOrder.size());
  for (size_t k = 0; k < positions.size(); ++k) fileOrder[std::stoul(positions[k])] = playOrder[k];
  return fileOrder;
}

WatchedFolderSet ParseWatchedFolders(std::string_view text) {
  // A leading UTF-8 byte order mark is skipped.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  WatchedFolderSet set;
  std::unordered_set<std::string> excludedKeys;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a line feed is still read; a CR before the feed is removed by
    // TrimFolder.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // The '-' is removed before trimming, and TrimFolder trims only the end, so "- C:\x" keeps its
    // leading blank and fails IsAbsoluteFolder.
    const bool isExclusion = !line.empty() && line[0] == '-';
    if (isExclusion) line.remove_prefix(1);
    const std::string path = TrimFolder(line);
    // The ';' test runs on the trimmed text, so a comment marker must be the line's first
    // character; "-;" lines are dropped too.
    if (path.empty() || path[0] == ';' || !IsAbsoluteFolder(path)) continue;
    if (!isExclusion) {
      AddWatchedFolder(set.folders, path);  // past the limit: dropped
    } else if (set.excluded.size() < kMaxExcludedPictures && excludedKeys.insert(Key(path)).second) {
      set.excluded.push_back(path);
    }
  }
  return set;
}

std::string FormatWatchedFolders(const WatchedFolderSet& set) {
  // The comment line is always written, so an empty set still gives a non-empty file; the
  // exclusion header appears only when there are exclusions.
  std::string text(kFoldersComment);
  for (const std::string& folder : set.folders) text += folder + "\r\n";
  if (set.excluded.empty()) return text;
  text += kExcludedComment;
  for (const std::string& picture : set.excluded) text += "-" + picture + "\r\n";
  return text;
}

std::string WatchedFoldersPathFor(const std::string& playlistPath) {
  const size_t slash = playlistPath.find_last_of('\\');
  const size_t dot = playlistPath.find_last_of('.');
  // A dot counts only after the last backslash: "C:\my.dir\list" gives
  // "C:\my.dir\list_watched.txt".
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? playlistPath.substr(0, dot) : playlistPath) + "_watched.txt";
}

bool AddWatchedFolder(std::vector<std::string>& folders, const std::string& folder) {
  // Stored folders are compared untrimmed, since they were trimmed when added. A folder already
  // there returns true even when the list is full.
  const std::string key = Key(TrimFolder(folder));
  for (const std::string& f : folders)
    if (Key(f) == key) return true;
  if (folders.size() >= kMaxWatchedFolders) return false;
  folders.push_back(TrimFolder(folder));
  return true;
}

ExcludeResult ExcludePicture(WatchedFolderSet& set, const std::string& picture) {
  const std::string path = TrimFolder(picture);
  if (!IsAbsoluteFolder(path) || !IsScannedPicture(path)) return ExcludeResult::kNotWatched;
  const auto inside = [&](const std::string& folder) { return IsInside(path, FolderPrefixKey(folder)); };
  if (std::none_of(set.folders.begin(), set.folders.end(), inside)) return ExcludeResult::kNotWatched;
  // Each exclusion is a line of its own: '-', the path, CR LF.
  size_t fileBytes = FormatWatchedFolders({set.folders, {}}).size() + kExcludedComment.size() + path.size() + 3;
  for (const std::string& e : set.excluded) {
    // A picture already excluded returns kExcluded before the limits are checked, so repeating an
    // exclusion succeeds even when the file is full.
    if (EqualNoCase(e, path)) return ExcludeResult::kExcluded;
    fileBytes += e.size() + 3;
  }
  if (set.excluded.size() >= kMaxExcludedPictures || fileBytes > kMaxWatchedFoldersFileBytes)
    return ExcludeResult::kFull;
  set.excluded.push_back(path);
  return ExcludeResult::kExcluded;
}

std::vector<std::string> ExclusionsAfterScan(const std::vector<std::string>& excluded, std::string_view folder,
                                             const std::vector<std::string>& newContents) {
  const std::string prefix = FolderPrefixKey(folder);
  const std::unordered_set<std::string> onDisk = KeySet(newContents);
  std::vector<std::string> kept;
  for (const std::string& e : excluded)
    if (!IsInside(e, prefix) || onDisk.count(Key(e))) kept.push_back(e);
  return kept;
}

std::vector<std::string> ExclusionsToKeep(const std::vector<std::string>& excluded,
                                          const std::vector<std::string>& folders,
                                          const std::vector<std::string>& list) {
  const std::unordered_set<std::string> inList = KeySet(list);
  std::vector<std::string> kept;
  for (const std::string& e : excluded) {
    const bool watched = std::any_of(folders.begin(), folders.end(),
                                     [&](const std::string& f) { return IsInside(e, FolderPrefixKey(f)); });
    // An exclusion ends when no watched folder contains it or when its picture is in the list
    // again.
    if (watched && !inList.count(Key(e))) kept.push_back(e);
  }
  return kept;
}
