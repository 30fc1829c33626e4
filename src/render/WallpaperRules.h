#pragma once
// The decisions of a wallpaper change that need no system: which route a
// file takes, whether the worker resizes it, and what the desktop's registry
// values say for a placement. Wallpaper.cpp acts on them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
// when the shell can place them itself, which it does the same way on
// every Windows version only for one monitor.
WallpaperRoute ChooseRoute(bool isImageFile, bool isBitmapFile, PaperOrient orient, size_t monitorCount = 1);

// Whether the worker route composes the whole desktop itself (Composition.h)
// rather than handing Windows one resized picture to place. On one monitor
// with the placements Windows has always done for us, the bitmap and the
// desktop values stay exactly what they have always been.
bool ComposesDesktop(PaperOrient orient, size_t monitorCount);

// Whether a decoded picture is resized to the screen before it is saved.
bool NeedsResize(PaperOrient orient, uint32_t decodedBytes);

struct DesktopStyle {
  const char* wallpaperStyle;  // "WallpaperStyle" under Control Panel\Desktop
  const char* tileWallpaper;   // "TileWallpaper"
  uint32_t activeDesktopStyle; // WALLPAPEROPT::dwStyle on the direct route
};
// The pictures we place ourselves (Fit, Fill) are handed over centred; a
// bitmap composed for several monitors is tiled from the primary's corner.
DesktopStyle DesktopStyleFor(PaperOrient orient, size_t monitorCount = 1);

// "R G B" in decimal from a COLORREF (red in the low byte), as the desktop's
// "Background" colour value is written.
std::string BackgroundColourText(uint32_t colorref);

class ImageListCore;
// The selection step for `count` monitors of "different picture on each
// monitor": forward takes the next `count` entries; back shows the group
// before the one on screen and leaves the stored index at its last entry,
// so forward and back are inverse and a restart continues where it was.
// With count 1 this is the single step it has always been. Pictures in
// left-to-right monitor order; empty when the list yields nothing.
std::vector<std::string> SelectImageGroup(ImageListCore& list, bool forward, size_t count,
                                          const std::string& playlistPath, int32_t& indexOfLastImage,
                                          int32_t& lastSeed, int32_t shuffleImagelist);
