#pragma once
// Start-up and shutdown steps that belong to other subsystems, gathered so
// WinMain reads as the sequence it is.
#include <string>

// The playlist of the user's name beside the program, from older versions,
// is moved into the data folder.
void MigrateOldPlaylistFromProgramFolder(const std::string& oldPath, const std::string& newPath);
// Loads the staging and working lists (building the playlist from the
// pictures folder when it is missing or empty) and shuffles the working list.
void PrepareStartupImageLists();
void StopImageWorkerForShutdown();
void CloseNetClientForShutdown();
