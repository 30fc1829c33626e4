#include "app/WatchedFolders.h"

#include <memory>
#include <string>

#include "app/AppGlobals.h"
#include "base/FileUtil.h"
#include "diag/Logger.h"
#include "imagelist/FolderSync.h"
#include "imagelist/FolderWatcher.h"
#include "imagelist/ImageList.h"
#include "settings/AppSettings.h"
#include "ui/UiDialogs.h"

namespace {

FolderWatcher g_watcher;
// Scans posted by an earlier watcher (before the folders changed) are stale.
WPARAM g_generation = 0;

std::string WatchedFile() { return WatchedFoldersPathFor(playlistPath); }

// The watched-folders file, or an empty set when there is none. False (and
// logged) when it exists but cannot be read: then nothing is known of which
// pictures the user took out of the list.
bool ReadWatchedFile(WatchedFolderSet& set, std::string* text = nullptr) {
  std::string bytes;
  ReadFailure why;
  set = {};
  if (!ReadWholeFile(WatchedFile(), bytes, kMaxWatchedFoldersFileBytes, &why)) {
    if (why.api && (why.code == ERROR_FILE_NOT_FOUND || why.code == ERROR_PATH_NOT_FOUND)) return true;
    BL_LOG(LOG_CRITICAL, why.tooLarge ? "The watched-folders file is too large: " + WatchedFile()
                                      : std::string(why.api) + " failed: error " + std::to_string(why.code) +
                                            ": " + WatchedFile());
    return false;
  }
  set = ParseWatchedFolders(bytes);
  if (text) *text = std::move(bytes);
  return true;
}

bool WriteWatchedFile(const std::string& text) {
  if (WriteFileAtomically(WatchedFile(), text)) return true;
  BL_LOG(LOG_CRITICAL, "Writing the watched-folders file failed: error " + std::to_string(GetLastError()) + ": " +
                           WatchedFile());
  return false;
}

}  // namespace

void StartFolderWatching() {
  g_watcher.Stop();
  ++g_generation;
  WatchedFolderSet set;
  if (!ReadWatchedFile(set)) return;
  std::vector<std::string> folders = std::move(set.folders);
  if (folders.empty()) return;
  BL_LOG(LOG_INFO, "Watching " + std::to_string(folders.size()) + " folder(s) for new pictures");
  if (!g_watcher.Start(g_trayWindow, WM_FOLDERSCANNED, g_generation, std::move(folders)))
    BL_LOG(LOG_CRITICAL, "CreateThread for the folder watcher failed: error " + std::to_string(GetLastError()));
}

void StopFolderWatching() { g_watcher.Stop(); }

void OnFolderScanned(WPARAM generation, LPARAM lParam) {
  std::unique_ptr<FolderScan> scan(reinterpret_cast<FolderScan*>(lParam));
  if (!scan || generation != g_generation || programEnding || !g_settings || !g_workingList || !g_stagingList) return;
  if (!scan->failure.empty()) {
    BL_LOG(LOG_INFO, "Watched folder " + scan->folder + ": " + scan->failure);
    return;
  }
  // The open dialog writes the list on OK from what it shows; it asks for a
  // fresh scan of every folder when it closes.
  if (ImageSelectWindow()) return;
  // A playlist that exists but could not be read is still the user's: the
  // folder's pictures alone must not replace it.
  if (g_stagingList->lastError != kImageListOk && !g_stagingList->fileMissing) return;

  // Without the pictures the user took out of the list, the scan would
  // bring them back: wait for the next one.
  WatchedFolderSet watched;
  if (!ReadWatchedFile(watched)) return;
  // A picture the user took out that is gone from disk is no longer kept
  // out: a new file saved under its name is wanted.
  std::vector<std::string> stillExcluded = ExclusionsAfterScan(watched.excluded, scan->folder, scan->pictures);
  if (stillExcluded.size() != watched.excluded.size()) {
    BL_LOG(LOG_INFO, "Watched folder " + scan->folder + ": " +
                         std::to_string(watched.excluded.size() - stillExcluded.size()) +
                         " removed picture(s) no longer on disk");
    watched.excluded = stillExcluded;
    WriteWatchedFile(FormatWatchedFolders(watched));
  }

  std::vector<std::string>& playOrder = g_workingList->entries;
  const bool shuffle = g_settings->ShuffleImagelist != 0;
  FolderMergeResult merged =
      MergeFolderContents(playOrder, g_settings->IndexOfLastImage, FolderEntriesInList(playOrder, scan->folder),
                          scan->pictures, shuffle, static_cast<uint32_t>(GetTickCount()), stillExcluded);
  if (!merged.Changed()) return;
  BL_LOG(LOG_INFO, "Watched folder changed: " + scan->folder + " (" + std::to_string(merged.added) + " added, " +
                       std::to_string(merged.removed) + " removed)");
  std::vector<std::string> fileOrder =
      shuffle ? FileOrderForPlayOrder(merged.entries, g_settings->LastSeed) : merged.entries;
  if (fileOrder.empty()) {
    // As OK on an empty list in the selection dialog: no list file.
    if (!DeleteFileUtf8(playlistPath)) {
      BL_LOG(LOG_CRITICAL, "DeleteFile of the playlist failed: error " + std::to_string(GetLastError()));
      return;
    }
  } else {
    ImageList written;
    written.entries = fileOrder;
    if (!written.SaveAs(playlistPath, kFormatPls)) {
      // The lists stay as the file is, so the next start agrees with this run.
      BL_LOG(LOG_CRITICAL, "Writing the playlist failed: error " + std::to_string(GetLastError()) + ": " + playlistPath);
      return;
    }
  }
  playOrder = std::move(merged.entries);
  g_stagingList->entries = std::move(fileOrder);
  g_settings->IndexOfLastImage = merged.indexOfLastImage;
  g_settings->SaveToRegistry();
}

bool RememberRemovedPicture(const std::string& picture, std::string* previous, bool* recorded, std::string* problem) {
  *recorded = false;
  WatchedFolderSet set;
  if (!ReadWatchedFile(set, previous)) {
    *problem = "The list of folders kept in sync could not be read:\n" + WatchedFile();
    return false;
  }
  const size_t before = set.excluded.size();
  switch (ExcludePicture(set, picture)) {
    case ExcludeResult::kNotWatched:
      return true;
    case ExcludeResult::kFull:
      BL_LOG(LOG_INFO, "No room left in " + WatchedFile() + " for " + picture);
      *problem = "Backlume remembers at most " + std::to_string(kMaxExcludedPictures) +
                 " pictures taken out of folders kept in sync. Delete the picture from its folder, or stop "
                 "keeping that folder in sync.";
      return false;
    case ExcludeResult::kExcluded:
      break;
  }
  if (set.excluded.size() == before) return true;  // recorded already: the list held it twice
  if (!WriteWatchedFile(FormatWatchedFolders(set))) {
    *problem = "The list of folders kept in sync could not be saved to\n" + WatchedFile();
    return false;
  }
  *recorded = true;
  return true;
}

void UndoRemovedPicture(const std::string& previous) {
  if (WriteWatchedFile(previous)) BL_LOG(LOG_INFO, "Restored " + WatchedFile());
}
