#pragma once
// The one entry point of every wallpaper change, and the completion steps of
// the worker route that TrayWindow runs on the worker's messages.
#include <string>

// path empty = no path: the selection step of the working list picks the image.
void ChangeWallpaper(bool scheduled, bool forward, const std::string& path = std::string());
void OnImageLoaded();
void OnImageResized();
void OnImageSaved();

// Consecutive failed loads; the image selection dialog resets it to 0.
extern int failedLoadsInARow;
