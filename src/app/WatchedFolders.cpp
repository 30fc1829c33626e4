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

}  // namespace

void StartFolderWatching() {
  g_watcher.Stop();
  ++g_generation;
  std::string text;
  if (!ReadWholeFile(WatchedFoldersPathFor(playlistPath), text, 1u << 20)) return;
  std::vector<std::string> folders = ParseWatchedFolders(text);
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

  std::vector<std::string>& playOrder = g_workingList->entries;
  const bool shuffle = g_settings->ShuffleImagelist != 0;
  FolderMergeResult merged =
      MergeFolderContents(playOrder, g_settings->IndexOfLastImage, FolderEntriesInList(playOrder, scan->folder),
                          scan->pictures, shuffle, static_cast<uint32_t>(GetTickCount()));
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
