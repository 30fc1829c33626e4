#include "render/WallpaperRules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Rows use the numbers users' registries hold, so a renumbered enum fails here.
PaperOrient Stored(int32_t n) { return static_cast<PaperOrient>(n); }

TEST(WallpaperRules, RouteOfEachPlacement) {
  struct Row {
    int32_t orient;
    WallpaperRoute bmp, png, html;
  };
  const WallpaperRoute D = WallpaperRoute::kDirect, W = WallpaperRoute::kWorker;
  const Row rows[] = {
      {0, D, W, D},   // Center: the shell centres a bitmap itself
      {1, D, W, D},   // Tile
      {2, D, W, D},   // Stretch
      {3, W, W, D},   // Fill: we crop, so even a bitmap is decoded
      {10, W, W, D},  // Fit
      {5, W, W, D},   // unknown: taken as Fit, as the dialog shows it
      {-1, W, W, D},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.orient);
    EXPECT_EQ(ChooseRoute(true, true, Stored(r.orient)), r.bmp);
    EXPECT_EQ(ChooseRoute(true, false, Stored(r.orient)), r.png);
    EXPECT_EQ(ChooseRoute(false, false, Stored(r.orient)), r.html);
  }
}

TEST(WallpaperRules, ResizeAlwaysForFitAndFillOtherwiseOnlyAboveTheThreshold) {
  struct Row {
    int32_t orient;
    uint32_t bytes;
    bool resize;
  };
  const Row rows[] = {
      {10, 4, true},         {3, 4, true},          {5, 4, true},
      {0, 10000000, false},  {1, 10000000, false},  {2, 10000000, false},
      {0, 10000001, true},   {1, 10000001, true},   {2, 10000001, true},
  };
  for (const Row& r : rows) EXPECT_EQ(NeedsResize(Stored(r.orient), r.bytes), r.resize) << r.orient << " " << r.bytes;
}

TEST(WallpaperRules, DesktopValuesOfEachPlacement) {
  struct Row {
    int32_t orient;
    std::string style, tile;
    uint32_t activeDesktop;
  };
  const Row rows[] = {
      {0, "0", "0", 0}, {1, "1", "1", 1}, {2, "2", "0", 2}, {3, "0", "0", 0},
      {10, "0", "0", 0},
      // An unknown number was once written through as "WallpaperStyle" 5,
      // which Windows does not define; it is Fit now.
      {5, "0", "0", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.orient);
    DesktopStyle d = DesktopStyleFor(Stored(r.orient));
    EXPECT_EQ(d.wallpaperStyle, r.style);
    EXPECT_EQ(d.tileWallpaper, r.tile);
    EXPECT_EQ(d.activeDesktopStyle, r.activeDesktop);
  }
}

TEST(WallpaperRules, BackgroundColourText) {
  EXPECT_EQ(BackgroundColourText(0x00808000u), "0 128 128");  // COLORREF: red in the low byte
  EXPECT_EQ(BackgroundColourText(0x000700FFu), "255 0 7");
  EXPECT_EQ(BackgroundColourText(0xFFFFFFFFu), "255 255 255") << "the top byte is not a colour";
}

}  // namespace
