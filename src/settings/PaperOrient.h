#pragma once
// Wallpaper placement and the multiple-monitor choice, as stored in the
// registry. The numbers are what users' registries hold: never renumber.
#include <cstdint>

// Fill came after the other four and took a number no earlier version wrote,
// so a registry from then still means what it meant.
enum class PaperOrient : int32_t { kCenter = 0, kTile = 1, kStretch = 2, kFill = 3, kFit = 10 };

// A stored number that is none of the above (edited by hand, or written by a
// later version) is Fit, the default; the configuration dialog shows it so.
constexpr PaperOrient KnownPaperOrient(PaperOrient stored) {
  switch (stored) {
    case PaperOrient::kCenter:
    case PaperOrient::kTile:
    case PaperOrient::kStretch:
    case PaperOrient::kFill:
    case PaperOrient::kFit:
      return stored;
  }
  return PaperOrient::kFit;
}

constexpr int32_t ToStored(PaperOrient orient) { return static_cast<int32_t>(orient); }

// "Multiple monitors": what each monitor shows when there is more than one.
enum class MonitorMode : int32_t {
  kSame = 0,       // the same picture on each, placed by each monitor's size
  kDifferent = 1,  // the next pictures of the list, one per monitor
  kSpan = 2,       // one picture over the rectangle around all monitors
};

constexpr MonitorMode KnownMonitorMode(MonitorMode stored) {
  switch (stored) {
    case MonitorMode::kSame:
    case MonitorMode::kDifferent:
    case MonitorMode::kSpan:
      return stored;
  }
  return MonitorMode::kSame;
}
