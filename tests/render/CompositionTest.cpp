/*
 * Checks the multi-monitor wallpaper planner from plan to pixels. PlanComposition turns monitor
 * rectangles, a mode, an orientation and picture sizes into a bitmap size, an origin and a list of
 * placements. ComposeJobs groups the placements that share one resized picture, and StartCanvas
 * and DrawPlacement paint them. Most tests feed solid-colour sources through the local Compose
 * helper and read the canvas back through At, which maps a virtual-screen point to a bitmap pixel
 * with wrap-around. The rest check placement numbers, job grouping, monitor order, picture counts
 * and the empty plans returned for refused input.
 */
#include "render/Composition.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render/codecs/Codecs.h"

using backlume::PixelBuffer;

namespace {

constexpr uint32_t kBackground = 0x808000;  // COLORREF teal: red 0, green 128, blue 128
constexpr uint32_t kTeal = 0x008080;        // the same as 0xRRGGBB, as pixels are checked
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// Writes bytes in blue, green, red, alpha order, so the low byte of 0xRRGGBB lands in byte 0. A
// failed Allocate is recorded by EXPECT_TRUE but does not stop the fill.
PixelBuffer Solid(int w, int h, uint32_t rgb, uint8_t alpha = 255) {
  PixelBuffer p;
  EXPECT_TRUE(p.Allocate(w, h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* px = p.Row(y) + size_t(x) * 4;
      px[0] = uint8_t(rgb), px[1] = uint8_t(rgb >> 8), px[2] = uint8_t(rgb >> 16), px[3] = alpha;
    }
  return p;
}

// What Wallpaper.cpp does through the worker: each job resampled once from
// its source, drawn wherever the plan wants it.
PixelBuffer Compose(const Composition& plan, const std::vector<PixelBuffer>& sources) {
  PixelBuffer canvas;
  EXPECT_TRUE(StartCanvas(plan, kBackground, canvas));
  for (const ComposeJob& job : ComposeJobs(plan)) {
    const PixelBuffer& src = sources[job.picture];
    PixelBuffer resized;
    const PixelBuffer* drawn = &src;
    // The source is used as it is when it already has the job's size; otherwise it is resampled
    // into the local buffer, which must outlive the draws below.
    if (src.width != job.width || src.height != job.height) {
      EXPECT_TRUE(backlume::ResizeBgra(src, job.width, job.height, resized));
      drawn = &resized;
    }
    // Every placement in one job reads the same resized buffer, so a picture shown at one size on
    // several monitors is resampled only once.
    for (size_t i : job.placements) DrawPlacement(plan, plan.placements[i], *drawn, canvas);
  }
  return canvas;
}

// 0xRRGGBB of the bitmap pixel that shows virtual-screen point (vx, vy).
uint32_t At(const Composition& plan, const PixelBuffer& canvas, int vx, int vy) {
  // The double modulo wraps points left of or above the origin to the far side of the bitmap. With
  // originX 0 and width 3200, vx = -1280 gives -1280 % 3200 = -1280, plus 3200 is 1920, and 1920 %
  // 3200 is 1920.
  const int bx = ((vx - plan.originX) % plan.width + plan.width) % plan.width;
  const int by = ((vy - plan.originY) % plan.height + plan.height) % plan.height;
  const uint8_t* px = canvas.Row(by) + size_t(bx) * 4;
  // Canvas bytes are blue, green, red, so byte 2 becomes the top byte of the result.
  return uint32_t(px[2]) << 16 | uint32_t(px[1]) << 8 | px[0];
}

// Allows each of the three colour channels to differ by up to 2, which absorbs rounding from
// resampling. The top byte is not compared.
bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return false;
  return true;
}

std::string Hex(uint32_t v) {
  char text[16];
  // Six upper-case hex digits, padded with zeros; the 16-byte buffer holds any 32-bit value and
  // its terminator.
  std::snprintf(text, sizeof text, "%06X", v);
  return text;
}

struct MonitorExpect {
  uint32_t corners;  // all four corner pixels of the monitor
  uint32_t centre;
};

struct Layout {
  const char* name;
  std::vector<ScreenRect> monitors;
  // Index into monitors of the primary, whose top-left corner the plan must use as its origin.
  size_t primary;
  MonitorMode mode;
  PaperOrient orient;
  std::vector<PictureSize> pictures;  // solid colours kPictureColours[i]
  int bitmapW, bitmapH;
  std::vector<MonitorExpect> expect;  // per monitor, in the order given
};

// Picture i of a layout is filled with colour i, so a layout can use at most four pictures.
const uint32_t kPictureColours[] = {kRed, kGreen, kBlue, kWhite};

TEST(Composition, LayoutsShowEachMonitorItsPicture) {
  const MonitorMode kSame = MonitorMode::kSame, kDifferent = MonitorMode::kDifferent;
  const PaperOrient kFit = PaperOrient::kFit, kFill = PaperOrient::kFill;
  // In kDifferent layouts the pictures go to the monitors sorted by left edge, not in list order.
  // In "three monitors" the leftmost monitor (index 2) gets picture 0, red; monitor 0 gets green;
  // monitor 1 gets blue.
  const Layout layouts[] = {
      {"two equal side by side", {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}}, 0, kSame, kFit, {{1600, 900}},
       3840, 1080, {{kRed, kRed}, {kRed, kRed}}},
      // The secondary is fitted by its own size: a picture of the primary's
      // shape letterboxed on a 4:3 secondary.
      {"different sizes", {{0, 0, 2560, 1440}, {2560, 0, 3584, 768}}, 0, kSame, kFit, {{1600, 900}},
       3584, 1440, {{kRed, kRed}, {kTeal, kRed}}},
      {"secondary left of the primary", {{0, 0, 1920, 1080}, {-1280, 56, 0, 1080}}, 0, kDifferent, kFill,
       {{800, 600}, {1600, 900}}, 3200, 1080, {{kGreen, kGreen}, {kRed, kRed}}},
      {"secondary above the primary", {{0, 0, 1920, 1080}, {-200, -1200, 1720, 0}}, 0, kDifferent, kFit,
       {{1920, 1200}, {1600, 900}}, 2120, 2280, {{kGreen, kGreen}, {kRed, kRed}}},
      // A landscape picture on a portrait monitor: fitted across its width.
      {"portrait monitor", {{0, 0, 1920, 1080}, {1920, -420, 3000, 1500}}, 0, kSame, kFit, {{1500, 1000}},
       3000, 1920, {{kTeal, kRed}, {kTeal, kRed}}},
      {"portrait monitor filled", {{0, 0, 1920, 1080}, {1920, -420, 3000, 1500}}, 0, kSame, kFill, {{1500, 1000}},
       3000, 1920, {{kRed, kRed}, {kRed, kRed}}},
      {"three monitors", {{0, 0, 1920, 1080}, {1920, 100, 3200, 1124}, {-1024, -300, 0, 468}}, 0, kDifferent, kFill,
       {{640, 480}, {1920, 1080}, {1280, 1024}}, 4224, 1424, {{kGreen, kGreen}, {kBlue, kBlue}, {kRed, kRed}}},
      {"one monitor", {{0, 0, 1024, 768}}, 0, kSame, kFit, {{2000, 1000}}, 1024, 768, {{kTeal, kRed}}},
      {"one monitor filled", {{0, 0, 1024, 768}}, 0, kSame, kFill, {{2000, 1000}}, 1024, 768, {{kRed, kRed}}},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    const Composition plan = PlanComposition(l.monitors, l.primary, l.mode, l.orient, l.pictures);
    // ASSERT ends the whole test on a wrong bitmap size, not just this layout, because At would
    // index outside the canvas. "secondary above the primary" spans x -200..1920 and y
    // -1200..1080, giving 2120 x 2280.
    ASSERT_EQ(plan.width, l.bitmapW);
    ASSERT_EQ(plan.height, l.bitmapH);
    EXPECT_EQ(plan.originX, l.monitors[l.primary].left);
    EXPECT_EQ(plan.originY, l.monitors[l.primary].top);
    std::vector<PixelBuffer> sources;
    for (size_t i = 0; i < l.pictures.size(); ++i)
      sources.push_back(Solid(l.pictures[i].width, l.pictures[i].height, kPictureColours[i]));
    const PixelBuffer canvas = Compose(plan, sources);
    // For "different sizes", 1600 x 900 fitted into the 1024 x 768 secondary is 1024 x 576, which
    // leaves 96 rows of background above and below. Its corners are therefore teal and its centre
    // red.
    for (size_t m = 0; m < l.monitors.size(); ++m) {
      const ScreenRect& r = l.monitors[m];
      // Right and bottom are exclusive, so the last pixel of each edge is at right - 1 and bottom
      // - 1.
      const int points[5][2] = {{r.left, r.top},
                                {r.right - 1, r.top},
                                {r.left, r.bottom - 1},
                                {r.right - 1, r.bottom - 1},
                                {(r.left + r.right) / 2, (r.top + r.bottom) / 2}};
      for (int i = 0; i < 5; ++i) {
        const uint32_t want = i < 4 ? l.expect[m].corners : l.expect[m].centre;
        const uint32_t got = At(plan, canvas, points[i][0], points[i][1]);
        EXPECT_TRUE(Near(got, want)) << "monitor " << m << " at " << points[i][0] << "," << points[i][1] << ": "
                                     << Hex(got) << " instead of " << Hex(want);
      }
    }
  }
}

// Fitting 2000 x 1000 into 1024 x 768 scales by 1024 / 2000 = 0.512, giving 1024 x 512, with (768
// - 512) / 2 = 128 rows above.
TEST(Composition, OneMonitorFitIsTodaysFittedBitmapCentredOnTheBackground) {
  // Until now the fitted picture alone was written and Windows centred it on
  // the desktop colour; the composed bitmap must show exactly that.
  const Composition plan =
      PlanComposition({{0, 0, 1024, 768}}, 0, MonitorMode::kSame, PaperOrient::kFit, {{2000, 1000}});
  ASSERT_EQ(plan.placements.size(), 1u);
  const Placement& p = plan.placements[0];
  EXPECT_EQ(p.width, 1024);
  EXPECT_EQ(p.height, 512);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 128);
  // A picture with transparency: it is flattened onto the background as the
  // bitmap writer flattens it.
  PixelBuffer src = Solid(2000, 1000, kRed, 100);
  PixelBuffer fitted;
  ASSERT_TRUE(backlume::ResizeBgra(src, 1024, 512, fitted));
  const std::string today = backlume::EncodeBmp24(fitted, kBackground);
  const PixelBuffer canvas = Compose(plan, {src});
  // Strides of 7 and 13 sample the canvas sparsely while still hitting rows and columns on both
  // sides of the picture's edges.
  for (int y = 0; y < 768; y += 7) {
    for (int x = 0; x < 1024; x += 13) {
      uint32_t want = kTeal;
      if (y >= 128 && y < 640) {
        // Bottom-up rows of 24-bit pixels, 1024 * 3 bytes a row (no padding).
        const size_t at = 54 + size_t(511 - (y - 128)) * 1024 * 3 + size_t(x) * 3;
        want = uint32_t(uint8_t(today[at + 2])) << 16 | uint32_t(uint8_t(today[at + 1])) << 8 | uint8_t(today[at]);
      }
      // An exact comparison, not Near: the composed canvas must blend alpha the same way as the
      // 24-bit bitmap encoder.
      ASSERT_EQ(At(plan, canvas, x, y), want) << x << "," << y;
    }
  }
}

TEST(Composition, FillCoversCentredAndCropsBothEnds) {
  // 2000 x 1000 on 1024 x 768: scaled up to 1536 x 768, 256 columns cropped
  // each side. Red and blue ends, a green middle.
  PixelBuffer src = Solid(2000, 1000, kGreen);
  for (int y = 0; y < 1000; ++y)
    for (int x = 0; x < 2000; ++x) {
      uint8_t* px = src.Row(y) + size_t(x) * 4;
      // Source x below 300 becomes red and x from 1700 up becomes blue. At scale 0.768 these ends
      // reach x 230 and start at x 1305 of the 1536-wide picture, both inside the 256 columns
      // cropped at each side.
      if (x < 300) px[0] = 0, px[1] = 0, px[2] = 255;
      if (x >= 1700) px[0] = 255, px[1] = 0, px[2] = 0;
    }
  const Composition plan =
      PlanComposition({{0, 0, 1024, 768}}, 0, MonitorMode::kSame, PaperOrient::kFill, {{2000, 1000}});
  ASSERT_EQ(plan.placements.size(), 1u);
  EXPECT_EQ(plan.placements[0].width, 1536);
  EXPECT_EQ(plan.placements[0].height, 768);
  EXPECT_EQ(plan.placements[0].x, -256);
  const PixelBuffer canvas = Compose(plan, {src});
  // Green at the edges and the centre shows that both coloured ends fell in the cropped columns.
  for (int y : {0, 384, 767})
    for (int x : {0, 512, 1023}) EXPECT_TRUE(Near(At(plan, canvas, x, y), kGreen)) << x << "," << y;

  // A picture smaller than the monitor is scaled up, like Fit.
  const Composition small = PlanComposition({{0, 0, 1024, 768}}, 0, MonitorMode::kSame, PaperOrient::kFill, {{400, 100}});
  // Fill takes the larger scale: max(1024 / 400, 768 / 100) = 7.68, so 400 x 100 becomes 3072 x
  // 768.
  EXPECT_EQ(small.placements[0].width, 3072);
  EXPECT_EQ(small.placements[0].height, 768);
  // Nearly the monitor's shape: the truncated side must still cover it.
  const Composition near = PlanComposition({{0, 0, 1366, 768}}, 0, MonitorMode::kSame, PaperOrient::kFill, {{1365, 768}});
  // The scale 1366 / 1365 applied to 1365 can fall just short of 1366 if truncated. The check
  // requires both sides to reach the monitor anyway.
  EXPECT_GE(near.placements[0].width, 1366);
  EXPECT_GE(near.placements[0].height, 768);
}

TEST(Composition, CentreTileAndStretchPerMonitor) {
  const std::vector<ScreenRect> two = {{0, 0, 1024, 768}, {1024, 0, 2304, 1024}};
  const Composition centre = PlanComposition(two, 0, MonitorMode::kSame, PaperOrient::kCenter, {{100, 50}});
  ASSERT_EQ(centre.placements.size(), 2u);
  EXPECT_EQ(centre.placements[1].width, 100) << "a small picture is not resized";
  // Centred on the 1280 x 1024 secondary: x = 1024 + (1280 - 100) / 2 and y = (1024 - 50) / 2 =
  // 487.
  EXPECT_EQ(centre.placements[1].x, 1024 + 590);
  EXPECT_EQ(centre.placements[1].y, 487);

  const Composition stretch = PlanComposition(two, 0, MonitorMode::kSame, PaperOrient::kStretch, {{100, 50}});
  EXPECT_EQ(stretch.placements[1].width, 1280);
  EXPECT_EQ(stretch.placements[1].height, 1024);
  // The two monitors differ in size, so stretching needs one resized picture for each of them.
  EXPECT_EQ(ComposeJobs(stretch).size(), 2u) << "two monitor sizes, two resizes";

  // Tiles start at each monitor's own corner.
  PixelBuffer tile = Solid(100, 50, kRed);
  // Marks the left half of the tile's top row only, so a sampled point is blue exactly where it
  // falls at tile offset (0..49, 0).
  for (int x = 0; x < 50; ++x) std::memcpy(tile.Row(0) + size_t(x) * 4, "\xFF\x00\x00\xFF", 4);  // blue top-left
  const Composition tiled = PlanComposition(two, 0, MonitorMode::kSame, PaperOrient::kTile, {{100, 50}});
  const PixelBuffer canvas = Compose(tiled, {tile});
  EXPECT_EQ(At(tiled, canvas, 1024, 0), kBlue);
  // 1124, 50 is exactly one tile to the right and one tile down from the secondary's corner, so it
  // shows the tile's first pixel again.
  EXPECT_EQ(At(tiled, canvas, 1024 + 100, 50), kBlue);
  EXPECT_EQ(At(tiled, canvas, 1024 + 50, 0), kRed);
  // The last pixel of the secondary lies at tile offset (79, 23), below the marked top row, so it
  // is red.
  EXPECT_EQ(At(tiled, canvas, 2303, 1023), kRed);

  // Above the size threshold a centred picture is fitted to each monitor.
  const Composition big = PlanComposition(two, 0, MonitorMode::kSame, PaperOrient::kCenter, {{2000, 1300}});
  EXPECT_EQ(big.placements[0].width, 1024);
  // 2000 x 1300 is fitted with min(1024 / 2000, 768 / 1300) = 0.512 on the first monitor, giving
  // width 1024, and with min(1280 / 2000, 1024 / 1300) = 0.64 on the second, giving height 832.
  EXPECT_EQ(big.placements[1].height, 832);
}

TEST(Composition, SpanAndSharedResizes) {
  const std::vector<ScreenRect> two = {{0, 0, 1920, 1080}, {-1920, 0, 0, 1080}};
  // Span treats the union, -1920..1920 by 1080, as one area. Fill scales 3000 x 1000 by max(3840 /
  // 3000, 1080 / 1000) = 1.28, giving 3840 x 1280.
  const Composition span = PlanComposition(two, 0, MonitorMode::kSpan, PaperOrient::kFill, {{3000, 1000}});
  ASSERT_EQ(span.placements.size(), 1u);
  EXPECT_EQ(span.placements[0].area.left, -1920);
  EXPECT_EQ(span.placements[0].width, 3840);
  EXPECT_EQ(span.placements[0].height, 1280);
  // The same picture on two equal monitors is resized once.
  const Composition same = PlanComposition(two, 0, MonitorMode::kSame, PaperOrient::kFit, {{3000, 1000}});
  const std::vector<ComposeJob> jobs = ComposeJobs(same);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].placements.size(), 2u);
}

TEST(Composition, MonitorOrderAndRefusedInput) {
  const std::vector<ScreenRect> grid = {{0, 0, 10, 10}, {10, 0, 20, 10}, {-10, 0, 0, 10}, {0, -10, 10, 0}};
  // Monitors are ordered by left edge, then by top edge: index 3 (0, -10) comes before index 0 (0,
  // 0).
  EXPECT_EQ(MonitorOrder(grid), (std::vector<size_t>{2, 3, 0, 1}));
  EXPECT_EQ(PicturesNeeded(MonitorMode::kDifferent, 3), 3u);
  EXPECT_EQ(PicturesNeeded(MonitorMode::kSame, 3), 1u);
  EXPECT_EQ(PicturesNeeded(MonitorMode::kSpan, 3), 1u);
  EXPECT_EQ(PicturesNeeded(static_cast<MonitorMode>(9), 3), 1u) << "an unknown stored mode is the first choice";

  const PictureSize pic{10, 10};
  // Each call below gets an empty plan: no monitors, a primary index past the list, a monitor of
  // zero width, a picture of zero width, and no pictures.
  EXPECT_TRUE(PlanComposition({}, 0, MonitorMode::kSame, PaperOrient::kFit, {pic}).placements.empty());
  EXPECT_TRUE(PlanComposition({{0, 0, 10, 10}}, 1, MonitorMode::kSame, PaperOrient::kFit, {pic}).placements.empty());
  EXPECT_TRUE(PlanComposition({{0, 0, 0, 10}}, 0, MonitorMode::kSame, PaperOrient::kFit, {pic}).placements.empty());
  EXPECT_TRUE(PlanComposition({{0, 0, 10, 10}}, 0, MonitorMode::kSame, PaperOrient::kFit, {{0, 5}}).placements.empty());
  EXPECT_TRUE(PlanComposition({{0, 0, 10, 10}}, 0, MonitorMode::kSame, PaperOrient::kFit, {}).placements.empty());
  // Fewer pictures than monitors (a list shorter than the monitors): reused in turn.
  const Composition reuse = PlanComposition(grid, 0, MonitorMode::kDifferent, PaperOrient::kFit, {pic, pic});
  ASSERT_EQ(reuse.placements.size(), 4u);
  // With four monitors and two pictures, the fourth placement takes picture 3 % 2 = 1.
  EXPECT_EQ(reuse.placements[3].picture, 1u);
}

}  // namespace
