#include "StartupHooks.h"

#include "app/AppGlobals.h"
#include "diag/Logger.h"
#include "imagelist/ImageList.h"
#include "net/HttpPosts.h"
#include "render/ImageWorker.h"
#include "settings/AppSettings.h"

void MigrateOldPlaylistFromProgramFolder(const std::string& /*oldPath*/, const std::string& newPath) {
  MigrateOldPlaylist(newPath, programFolder);
}

void PrepareStartupImageLists() {
  if (!g_stagingList) g_stagingList = new ImageList();
  if (!g_workingList) g_workingList = new ImageList();
  PrepareImageLists(*g_stagingList, *g_workingList, playlistPath, g_settings->ShuffleImagelist, g_settings->LastSeed,
                    [](const std::string& line) { LOG_INFO_LINE(line); });
}

// The update check's client is g_netClient; stopping the check closes and
// deletes it together with its time-out timer.
void CloseNetClientForShutdown() { StopUpdateCheck(); }

void StopImageWorkerForShutdown() { StopImageWorker(); }
