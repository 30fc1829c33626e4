#pragma once
// The decisions of a wallpaper change that need no system: which route a
// file takes, whether the worker resizes it, and what the desktop's registry
// values say for a placement. Wallpaper.cpp acts on them.
#include <cstdint>
#include <string>

#include "settings/PaperOrient.h"

// Decoded pictures above this many bytes are always reduced to the screen,
// whatever the placement: a bitmap that large slows every desktop repaint.
constexpr uint32_t kAlwaysFitBytes = 10000000;

enum class WallpaperRoute {
  kDirect,  // the file goes to the shell unchanged
  kWorker,  // decoded, placed, written as our wallpaper bitmap
};

// isImageFile/isBitmapFile: the playlist's extension tests of the path.
// Files we cannot decode (web pages) always go direct; bitmaps go direct
// when the shell can place them itself.
WallpaperRoute ChooseRoute(bool isImageFile, bool isBitmapFile, PaperOrient orient);

// Whether a decoded picture is resized to the screen before it is saved.
bool NeedsResize(PaperOrient orient, uint32_t decodedBytes);

struct DesktopStyle {
  const char* wallpaperStyle;  // "WallpaperStyle" under Control Panel\Desktop
  const char* tileWallpaper;   // "TileWallpaper"
  uint32_t activeDesktopStyle; // WALLPAPEROPT::dwStyle on the direct route
};
// The pictures we place ourselves (Fit, Fill) are handed over centred.
DesktopStyle DesktopStyleFor(PaperOrient orient);

// "R G B" in decimal from a COLORREF (red in the low byte), as the desktop's
// "Background" colour value is written.
std::string BackgroundColourText(uint32_t colorref);
