#include "render/WallpaperRules.h"

#include <algorithm>
#include <optional>

#include "imagelist/ImageListCore.h"

WallpaperRoute ChooseRoute(bool isImageFile, bool isBitmapFile, PaperOrient orient, size_t monitorCount) {
  if (!isImageFile) return WallpaperRoute::kDirect;
  if (monitorCount > 1) return WallpaperRoute::kWorker;
  switch (KnownPaperOrient(orient)) {
    case PaperOrient::kCenter:
    case PaperOrient::kTile:
    case PaperOrient::kStretch:
      return isBitmapFile ? WallpaperRoute::kDirect : WallpaperRoute::kWorker;
    case PaperOrient::kFit:
    case PaperOrient::kFill:
      break;
  }
  return WallpaperRoute::kWorker;
}

bool NeedsResize(PaperOrient orient, uint32_t decodedBytes) {
  const PaperOrient known = KnownPaperOrient(orient);
  return known == PaperOrient::kFit || known == PaperOrient::kFill || decodedBytes > kAlwaysFitBytes;
}

bool ComposesDesktop(PaperOrient orient, size_t monitorCount) {
  return monitorCount > 1 || KnownPaperOrient(orient) == PaperOrient::kFill;
}

DesktopStyle DesktopStyleFor(PaperOrient orient, size_t monitorCount) {
  if (monitorCount > 1) return {"0", "1", 0};
  switch (KnownPaperOrient(orient)) {
    case PaperOrient::kTile:
      return {"1", "1", 1};
    case PaperOrient::kStretch:
      return {"2", "0", 2};
    case PaperOrient::kCenter:
    case PaperOrient::kFit:
    case PaperOrient::kFill:
      break;
  }
  return {"0", "0", 0};
}

std::string BackgroundColourText(uint32_t colorref) {
  return std::to_string(colorref & 0xFF) + " " + std::to_string((colorref >> 8) & 0xFF) + " " +
         std::to_string((colorref >> 16) & 0xFF);
}

std::vector<std::string> SelectImageGroup(ImageListCore& list, bool forward, size_t count,
                                          const std::string& playlistPath, int32_t& indexOfLastImage,
                                          int32_t& lastSeed, int32_t shuffleImagelist) {
  std::vector<std::string> group;
  if (count == 0) return group;
  auto step = [&](bool fwd) {
    return SelectNextImage(list, fwd, playlistPath, indexOfLastImage, lastSeed, shuffleImagelist);
  };
  if (forward) {
    for (size_t i = 0; i < count; ++i) {
      std::optional<std::string> next = step(true);
      if (!next || next->empty()) return {};
      group.push_back(*next);
    }
    return group;
  }
  // The group on screen ends at the stored index. Going back 2n-1 entries
  // passes the rest of it and then reads the previous group from its end;
  // n-1 steps forward put the index at that group's last entry. Crossing the
  // start of a shuffled list and back restores the same order and seed.
  std::vector<std::string> passed;
  for (size_t i = 0; i + 1 < 2 * count; ++i) {
    std::optional<std::string> prev = step(false);
    if (!prev || prev->empty()) return {};
    passed.push_back(*prev);
  }
  group.assign(passed.rbegin(), passed.rbegin() + static_cast<std::ptrdiff_t>(count));
  for (size_t i = 0; i + 1 < count; ++i)
    if (!step(true)) return {};
  return group;
}
