#pragma once
// The tray window's side of watched folders: starts and stops the watcher
// thread and applies each folder scan it posts to the working list, the
// playlist file and the stored play position. User-interface thread only.
#include <windows.h>

// Reads the watched-folders file beside the playlist and (re)starts watching
// them; stops watching when there are none.
void StartFolderWatching();
// Joins the watcher thread (Shutdown).
void StopFolderWatching();
// WM_FOLDERSCANNED: takes ownership of the FolderScan in lParam.
void OnFolderScanned(WPARAM generation, LPARAM scan);
