#pragma once
// The tray window's side of watched folders: starts and stops the watcher
// thread and applies each folder scan it posts to the working list, the
// playlist file and the stored play position. User-interface thread only.
#include <windows.h>

#include <string>

// Reads the watched-folders file beside the playlist and (re)starts watching
// them; stops watching when there are none.
void StartFolderWatching();
// Joins the watcher thread (Shutdown).
void StopFolderWatching();
// WM_FOLDERSCANNED: takes ownership of the FolderScan in lParam.
void OnFolderScanned(WPARAM generation, LPARAM scan);

// Before the tray's "Remove Picture from List" saves the list: a picture that
// lies in a watched folder is recorded as excluded, or the next scan of the
// folder would add it straight back. True when that was done or not needed;
// *previous then holds the file as it was (for UndoRemovedPicture), *recorded
// whether it changed. False, with what to tell the user in *problem, when the
// picture had to be recorded and could not be.
bool RememberRemovedPicture(const std::string& picture, std::string* previous, bool* recorded, std::string* problem);
// Puts the watched-folders file back as it was, when the list that should
// have lost the picture could not be saved after all.
void UndoRemovedPicture(const std::string& previous);
