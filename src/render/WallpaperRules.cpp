#include "render/WallpaperRules.h"

WallpaperRoute ChooseRoute(bool isImageFile, bool isBitmapFile, PaperOrient orient) {
  if (!isImageFile) return WallpaperRoute::kDirect;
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

DesktopStyle DesktopStyleFor(PaperOrient orient) {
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
