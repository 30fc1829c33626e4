#pragma once
// One wallpaper bitmap for every monitor. Windows tiles a tiled wallpaper
// from the primary monitor's top-left corner, so a bitmap the size of the
// rectangle around all monitors, with each monitor's picture at that
// monitor's place relative to the primary (monitors left of or above it
// wrapped round to the far side), shows each monitor its own part. That
// works from Windows 7 on, without the Windows 8 wallpaper interface.
//
// Everything here works on plain rectangles; the monitor enumeration is the
// one system call and lives in Wallpaper.cpp.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/codecs/PixelBuffer.h"
#include "settings/PaperOrient.h"

struct ScreenRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

inline bool operator==(const ScreenRect& a, const ScreenRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Every monitor's rectangle in virtual-screen coordinates, and which is the
// primary (its top-left corner is (0, 0) on Windows).
struct MonitorLayout {
  std::vector<ScreenRect> monitors;
  size_t primary = 0;
};
inline bool operator==(const MonitorLayout& a, const MonitorLayout& b) {
  return a.primary == b.primary && a.monitors == b.monitors;
}

struct PictureSize {
  int width = 0, height = 0;
};

// One picture drawn into one area (a monitor, or all of them for a span).
struct Placement {
  size_t picture = 0;  // index into the pictures given to PlanComposition
  int width = 0, height = 0;  // the picture's size as drawn: resampled to this unless it is its own size
  ScreenRect area;            // virtual-screen coordinates; nothing is drawn outside it
  int x = 0, y = 0;           // the drawn picture's top-left, virtual-screen coordinates (may lie outside `area`)
  bool tile = false;          // repeated from (x, y) across the area
};

struct Composition {
  int width = 0, height = 0;  // the bitmap: the rectangle around every monitor
  int originX = 0, originY = 0;  // the primary's top-left: bitmap pixel (0, 0)
  std::vector<Placement> placements;
};

// Monitor indices left to right, then top to bottom (by top-left corner):
// the order in which "different picture on each monitor" hands out pictures.
std::vector<size_t> MonitorOrder(const std::vector<ScreenRect>& monitors);

// How many pictures a change needs: one per monitor for kDifferent, else one.
size_t PicturesNeeded(MonitorMode mode, size_t monitorCount);

// Empty placements (and a zero size) when there is no monitor, a monitor
// rectangle is empty, the primary index is out of range or a picture has no
// size. `pictures` holds PicturesNeeded(...) sizes; with fewer, they are
// reused in turn.
Composition PlanComposition(const std::vector<ScreenRect>& monitors, size_t primary, MonitorMode mode,
                            PaperOrient orient, const std::vector<PictureSize>& pictures);

// A picture resampled to one size, drawn at every placement that wants it
// at that size. Pictures are resampled once per job, from the decoded file.
struct ComposeJob {
  size_t picture = 0;
  int width = 0, height = 0;
  std::vector<size_t> placements;
};
std::vector<ComposeJob> ComposeJobs(const Composition& plan);

// Sizes `canvas` to the composition and fills it with the background
// (a COLORREF: red in the low byte), opaque. False when it cannot be allocated.
bool StartCanvas(const Composition& plan, uint32_t backgroundColorref, backlume::PixelBuffer& canvas);

// Draws `picture` (already at the placement's size) over the canvas by its
// alpha, wrapped round the bitmap's edges as Windows' tiling needs.
void DrawPlacement(const Composition& plan, const Placement& placement, const backlume::PixelBuffer& picture,
                   backlume::PixelBuffer& canvas);
