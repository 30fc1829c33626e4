#pragma once
// Keeping the image list in step with folders the user asked us to watch:
// the merge of one folder's new contents into the play order, and the small
// file that names the watched folders. No file system calls here: the
// watcher (FolderWatcher.h) scans, the tray window applies the result.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct FolderMergeResult {
  std::vector<std::string> entries;  // the new play order
  int32_t indexOfLastImage = 0;      // still at the picture that is showing
  int added = 0;
  int removed = 0;
  bool Changed() const { return added != 0 || removed != 0; }
};

// playOrder is the working list as it plays now and indexOfLastImage the
// position of the picture showing. oldContents is what the list held of the
// folder, newContents what the folder holds now. Pictures that left the
// folder are dropped everywhere in the list; pictures new to it (and not in
// the list already, nor among the excluded ones the user took out of the
// list) are appended in folder order with shuffle off, and scattered at
// random positions after the current one with shuffle on (insertionSeed
// drives that). Everything else keeps its relative order, and the index
// keeps pointing at the picture that shows. When that picture itself is
// gone, the index points just before where it was, so the next step forward
// shows the picture that would have followed it.
FolderMergeResult MergeFolderContents(const std::vector<std::string>& playOrder, int32_t indexOfLastImage,
                                      const std::vector<std::string>& oldContents,
                                      const std::vector<std::string>& newContents, bool shuffle,
                                      uint32_t insertionSeed, const std::vector<std::string>& excluded = {});

// The entries of list that lie inside folder (or its subfolders) and are
// pictures a folder scan would find. Paths compare without regard to ASCII
// letter case, as the file system does.
std::vector<std::string> FolderEntriesInList(const std::vector<std::string>& list, std::string_view folder);

// The file order that, loaded and shuffled by seed (the working list's
// rebuild), gives playOrder back. Writing this order is what lets a restart,
// or the wrap at the end of the list, continue with the merged play order.
std::vector<std::string> FileOrderForPlayOrder(const std::vector<std::string>& playOrder, int32_t seed);

// The watched-folders file: UTF-8 text, one absolute folder per line; blank
// lines and lines starting with ';' are comments. Lines that are not an
// absolute folder path, and repeats, are dropped; trailing backslashes are
// trimmed (a drive root keeps its own). At most kMaxWatchedFolders are read.
// The watcher waits on two handles a folder plus its stop event, and one wait
// holds at most 64.
// Lines starting with '-' name pictures the user removed from the list while
// they sat in a watched folder: scans must not add them back. Older readers
// drop such lines as no folder, and a file without them reads as before.
constexpr size_t kMaxWatchedFolders = 31;
constexpr size_t kMaxExcludedPictures = 4096;
// Large enough for every folder and excluded picture at full path length;
// the file is read whole, and a bigger one is no file of ours.
constexpr size_t kMaxWatchedFoldersFileBytes = 4u << 20;
struct WatchedFolderSet {
  std::vector<std::string> folders;
  std::vector<std::string> excluded;  // absolute paths of pictures, each once
  bool operator==(const WatchedFolderSet& o) const { return folders == o.folders && excluded == o.excluded; }
  bool operator!=(const WatchedFolderSet& o) const { return !(*this == o); }
};
WatchedFolderSet ParseWatchedFolders(std::string_view text);
std::string FormatWatchedFolders(const WatchedFolderSet& set);
// "C:\Data\alice.PLS" -> "C:\Data\alice_watched.txt": beside the playlist.
std::string WatchedFoldersPathFor(const std::string& playlistPath);
// Adds folder unless it (in any letter case) is there already. False when it
// is not there and there is no room for it.
bool AddWatchedFolder(std::vector<std::string>& folders, const std::string& folder);

// The user took picture out of the list. Remembered when a scan of one of
// the watched folders would find it (it lies inside one and is of a scanned
// type); kFull when the file has no room left for it.
enum class ExcludeResult { kNotWatched, kExcluded, kFull };
ExcludeResult ExcludePicture(WatchedFolderSet& set, const std::string& picture);
// After a scan of folder found newContents: the exclusions that still
// matter. Those inside the folder whose file is gone end, so that a picture
// saved later under that name joins the list.
std::vector<std::string> ExclusionsAfterScan(const std::vector<std::string>& excluded, std::string_view folder,
                                             const std::vector<std::string>& newContents);
// When the image dialog's OK writes folders and list: exclusions whose
// folder is no longer watched end, and so do those of pictures the user put
// back in the list by hand.
std::vector<std::string> ExclusionsToKeep(const std::vector<std::string>& excluded,
                                          const std::vector<std::string>& folders,
                                          const std::vector<std::string>& list);
