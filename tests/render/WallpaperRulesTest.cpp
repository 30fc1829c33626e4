/*
 * Table-driven checks of the wallpaper rules that need no window or files: the route each
 * placement takes for three file kinds, when a picture is resized, which desktop values each
 * placement gets, the background colour text, and how SelectImageGroup steps through a list in
 * groups. Placements are built from the raw stored numbers through Stored, so each row pins the
 * meaning of a registry value. FixedList acts as a playlist whose reload yields the same entries,
 * which the wrap-round cases rely on.
 */
#include "render/WallpaperRules.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "imagelist/ImageListCore.h"

namespace {

// Rows use the numbers users' registries hold, so a renumbered enum fails here.
PaperOrient Stored(int32_t n) { return static_cast<PaperOrient>(n); }

TEST(WallpaperRules, RouteOfEachPlacement) {
  struct Row {
    int32_t orient;
    WallpaperRoute bmp, png, html;
  };
  // Each row gives one placement and the expected route for the three argument pairs in the bmp,
  // png and html columns; only 0, 1 and 2 send the bmp case straight to the shell.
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
    // With more than one monitor we compose every picture ourselves.
    EXPECT_EQ(ChooseRoute(true, true, Stored(r.orient), 2), W);
    // With a monitor count of 2, the (true, true) case always goes to the worker, while (false,
    // false) stays direct.
    EXPECT_EQ(ChooseRoute(false, false, Stored(r.orient), 2), D);
  }
}

TEST(WallpaperRules, OneMonitorKeepsTodaysBitmapExceptForFill) {
  for (int32_t orient : {0, 1, 2, 10, 5}) {
    EXPECT_FALSE(ComposesDesktop(Stored(orient), 1)) << orient;
    EXPECT_TRUE(ComposesDesktop(Stored(orient), 2)) << orient;
  }
  EXPECT_TRUE(ComposesDesktop(PaperOrient::kFill, 1));
  for (int32_t orient : {0, 1, 2, 3, 10}) {
    // With three monitors, every placement gets style "0" and tile "1", whatever its
    // single-monitor values are.
    DesktopStyle d = DesktopStyleFor(Stored(orient), 3);
    EXPECT_STREQ(d.wallpaperStyle, "0") << orient;
    EXPECT_STREQ(d.tileWallpaper, "1") << orient << ": the composed bitmap is tiled from the primary's corner";
  }
}

TEST(WallpaperRules, ResizeAlwaysForFitAndFillOtherwiseOnlyAboveTheThreshold) {
  struct Row {
    int32_t orient;
    uint32_t bytes;
    bool resize;
  };
  // The limit is inclusive: 10000000 bytes keeps Center, Tile and Stretch unresized, and 10000001
  // resizes them. Fit, Fill and the unknown 5 resize even at 4 bytes.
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
  // 0x000700FF splits into red 0xFF, green 0x00 and blue 0x07, giving "255 0 7".
  EXPECT_EQ(BackgroundColourText(0x000700FFu), "255 0 7");
  EXPECT_EQ(BackgroundColourText(0xFFFFFFFFu), "255 255 255") << "the top byte is not a colour";
}

// Reloading gives the same entries, as a playlist file would.
class FixedList : public ImageListCore {
 public:
  explicit FixedList(int n) {
    for (int i = 0; i < n; ++i) names.push_back(std::to_string(i));
    Append(names);
  }
  // Reloading clears the list and appends the same names, so the order after a wrap matches a
  // fresh load.
  bool Load(const char*) override {
    Clear();
    Append(names);
    return true;
  }
  std::vector<std::string> names;
};

TEST(WallpaperRules, GroupsOfPicturesStepForwardAndBackTogether) {
  FixedList list(5);
  int32_t index = -1, seed = 0;
  using Group = std::vector<std::string>;
  // index holds the last entry shown, starting at -1. Forward by 2 from -1 gives 0 and 1, with
  // index 1.
  auto select = [&](bool forward, size_t n) { return SelectImageGroup(list, forward, n, "list.m3u", index, seed, 0); };
  EXPECT_EQ(select(true, 2), (Group{"0", "1"}));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(select(true, 2), (Group{"2", "3"}));
  EXPECT_EQ(index, 3);
  // Back returns the group before the one last shown: from {2, 3} that is {0, 1}, and from {0, 1}
  // it wraps to {3, 4}.
  EXPECT_EQ(select(false, 2), (Group{"0", "1"}));
  EXPECT_EQ(index, 1) << "back leaves the index where forward had left it";
  EXPECT_EQ(select(false, 2), (Group{"3", "4"})) << "wrapping round the start";
  EXPECT_EQ(index, 4);
  EXPECT_EQ(select(true, 2), (Group{"0", "1"}));
  // One monitor: the single step of old.
  EXPECT_EQ(select(false, 1), (Group{"0"}));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(select(true, 3), (Group{"1", "2", "3"}));
}

TEST(WallpaperRules, GroupsKeepTheShuffleSeedAcrossTheWrap) {
  FixedList list(4);
  list.Shuffle(7, 50);
  // Index 2 with seed 7 stands for the group of shuffled entries 1 and 2.
  int32_t index = 2, seed = 7;
  const std::vector<std::string> shown = {*list.At(1), *list.At(2)};
  const std::vector<std::string> next = SelectImageGroup(list, true, 2, "list.m3u", index, seed, 1);
  ASSERT_EQ(next.size(), 2u);
  EXPECT_EQ(seed, 8) << "running off the end reshuffles with the next seed";
  EXPECT_EQ(index, 0);
  // Going back across the wrap restores seed 7 and gives the earlier group again.
  EXPECT_EQ(SelectImageGroup(list, false, 2, "list.m3u", index, seed, 1), shown);
  EXPECT_EQ(seed, 7);
  EXPECT_EQ(index, 2);
  // An empty list yields an empty group.
  EXPECT_TRUE(SelectImageGroup(*std::make_unique<FixedList>(0), true, 2, "list.m3u", index, seed, 1).empty());
}

}  // namespace
