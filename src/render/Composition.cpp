/*
 * Builds the one wallpaper bitmap in two steps: PlanComposition places pictures in virtual-screen
 * coordinates, then StartCanvas and DrawPlacement paint them into a bitmap whose pixel (0, 0) is
 * the primary's top-left. The planner bounds all monitors, sizes each picture by its orientation
 * through DrawnSize and centres or anchors it. ComposeJobs groups placements sharing a picture and
 * size so each is resampled once. Drawing maps every virtual pixel to the bitmap through Wrap, so
 * monitors left of or above the primary land at the far edges.
 */
#include "render/Composition.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "render/WallpaperRules.h"
#include "render/codecs/Codecs.h"

namespace {

// The smallest size with the picture's proportions that covers the area;
// FitSize's arithmetic turned round. The long side is never short of the
// area by a truncated pixel.
PictureSize CoverSize(PictureSize pic, int aw, int ah) {
  // The picture's and the area's width-to-height ratios decide which side matches the area
  // exactly; e.g. 1600x900 into 1280x1024 gives a 1.78 against 1.25, so height 1024 and width
  // int(1024 * 1.78) = 1820.
  const float a = float(pic.width) / float(pic.height);
  const float s = float(aw) / float(ah);
  PictureSize r;
  if (a >= s) {
    r.height = ah;
    r.width = std::max(aw, int(float(ah) * a));
  } else {
    r.width = aw;
    r.height = std::max(ah, int(float(aw) / a));
  }
  // A proportion so extreme that the cover would exceed what the image layer
  // can hold is clamped; the overflow is cropped anyway.
  r.width = std::min(r.width, backlume::kMaxImageSide);
  r.height = std::min(r.height, backlume::kMaxImageSide);
  return r;
}

uint32_t DecodedBytes(PictureSize pic) {
  // Four bytes a pixel, computed in 64 bits and saturated so a huge picture still reads as too big
  // rather than wrapping round.
  const unsigned long long n = (unsigned long long)pic.width * (unsigned long long)pic.height * 4ull;
  return n > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(n);
}

PictureSize DrawnSize(PaperOrient orient, PictureSize pic, int aw, int ah) {
  switch (KnownPaperOrient(orient)) {
    case PaperOrient::kFill:
      return CoverSize(pic, aw, ah);
    case PaperOrient::kStretch:
      return {aw, ah};
    case PaperOrient::kCenter:
    case PaperOrient::kTile:
      // Centre and tile keep the picture's own size unless NeedsResize judges the decoded picture
      // too large; then it is fitted like kFit.
      if (!NeedsResize(orient, DecodedBytes(pic))) return pic;
      break;
    case PaperOrient::kFit:
      break;
  }
  backlume::FitResult fit = backlume::FitSize(pic.width, pic.height, aw, ah);
  return {fit.width, fit.height};
}

Placement Place(PaperOrient orient, size_t picture, PictureSize pic, const ScreenRect& area) {
  Placement p;
  p.picture = picture;
  p.area = area;
  const PictureSize drawn = DrawnSize(orient, pic, area.Width(), area.Height());
  p.width = drawn.width;
  p.height = drawn.height;
  if (KnownPaperOrient(orient) == PaperOrient::kTile) {
    p.tile = true;
    p.x = area.left;
    p.y = area.top;
  } else {
    // Halving a negative difference centres a covering picture too: 1820 drawn into a 1280-wide
    // area starting at 0 gives x = -270.
    p.x = area.left + (area.Width() - p.width) / 2;
    p.y = area.top + (area.Height() - p.height) / 2;
  }
  return p;
}

int Wrap(long long v, int period) {
  // The remainder is made non-negative, so Wrap(-1920, 3840) = 1920; period must be above 0.
  long long m = v % period;
  return int(m < 0 ? m + period : m);
}

// Straight alpha over the opaque canvas, rounded as the bitmap writer
// flattens a transparent picture onto the background colour.
void BlendRun(uint8_t* out, const uint8_t* in, int count) {
  for (int i = 0; i < count; ++i, out += 4, in += 4) {
    // Fully transparent pixels leave the canvas as is; the canvas alpha stays 255. With source
    // 200, canvas 0 and alpha 128: (25600 + 127) / 255 = 100.
    const unsigned a = in[3];
    if (a == 255) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
    } else if (a != 0) {
      const unsigned na = 255 - a;
      out[0] = uint8_t((in[0] * a + out[0] * na + 127) / 255);
      out[1] = uint8_t((in[1] * a + out[1] * na + 127) / 255);
      out[2] = uint8_t((in[2] * a + out[2] * na + 127) / 255);
    }
  }
}

// Source pixels for virtual x in [vx, vx + count) of one bitmap row, split
// where the row wraps round.
void PutRun(const Composition& plan, uint8_t* canvasRow, int vx, const uint8_t* src, int count) {
  while (count > 0) {
    // A run crossing the bitmap's right edge is split and continues at column 0, as the
    // primary-relative wrap demands.
    const int bx = Wrap((long long)vx - plan.originX, plan.width);
    const int n = std::min(count, plan.width - bx);
    BlendRun(canvasRow + size_t(bx) * 4, src, n);
    vx += n;
    src += size_t(n) * 4;
    count -= n;
  }
}

}  // namespace

std::vector<size_t> MonitorOrder(const std::vector<ScreenRect>& monitors) {
  std::vector<size_t> order(monitors.size());
  std::iota(order.begin(), order.end(), size_t(0));
  // Stable, so monitors sharing a top-left corner keep their index order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (monitors[a].left != monitors[b].left) return monitors[a].left < monitors[b].left;
    return monitors[a].top < monitors[b].top;
  });
  return order;
}

size_t PicturesNeeded(MonitorMode mode, size_t monitorCount) {
  return KnownMonitorMode(mode) == MonitorMode::kDifferent && monitorCount > 0 ? monitorCount : 1;
}

Composition PlanComposition(const std::vector<ScreenRect>& monitors, size_t primary, MonitorMode mode,
                            PaperOrient orient, const std::vector<PictureSize>& pictures) {
  Composition plan;
  // Any invalid input yields a zero-sized plan with no placements, which DrawPlacement then
  // refuses to draw into.
  if (monitors.empty() || primary >= monitors.size() || pictures.empty()) return plan;
  for (const ScreenRect& m : monitors)
    if (m.Width() <= 0 || m.Height() <= 0) return plan;
  for (const PictureSize& p : pictures)
    if (p.width <= 0 || p.height <= 0) return plan;

  ScreenRect all = monitors[0];
  for (const ScreenRect& m : monitors) {
    all.left = std::min(all.left, m.left);
    all.top = std::min(all.top, m.top);
    all.right = std::max(all.right, m.right);
    all.bottom = std::max(all.bottom, m.bottom);
  }
  plan.width = all.Width();
  plan.height = all.Height();
  plan.originX = monitors[primary].left;
  plan.originY = monitors[primary].top;

  switch (KnownMonitorMode(mode)) {
    case MonitorMode::kSpan:
      plan.placements.push_back(Place(orient, 0, pictures[0], all));
      break;
    case MonitorMode::kDifferent: {
      const std::vector<size_t> order = MonitorOrder(monitors);
      for (size_t i = 0; i < order.size(); ++i) {
        // With fewer pictures than monitors the pictures repeat: three monitors and two pictures
        // get 0, 1, 0.
        const size_t picture = i % pictures.size();
        plan.placements.push_back(Place(orient, picture, pictures[picture], monitors[order[i]]));
      }
      break;
    }
    case MonitorMode::kSame:
      for (const ScreenRect& m : monitors) plan.placements.push_back(Place(orient, 0, pictures[0], m));
      break;
  }
  return plan;
}

std::vector<ComposeJob> ComposeJobs(const Composition& plan) {
  std::vector<ComposeJob> jobs;
  for (size_t i = 0; i < plan.placements.size(); ++i) {
    const Placement& p = plan.placements[i];
    // Placements match only on picture index and drawn size, so the same picture at two sizes
    // makes two jobs; jobs keep first-seen order.
    auto same = std::find_if(jobs.begin(), jobs.end(), [&](const ComposeJob& j) {
      return j.picture == p.picture && j.width == p.width && j.height == p.height;
    });
    if (same == jobs.end()) {
      jobs.push_back(ComposeJob{p.picture, p.width, p.height, {i}});
    } else {
      same->placements.push_back(i);
    }
  }
  return jobs;
}

bool StartCanvas(const Composition& plan, uint32_t backgroundColorref, backlume::PixelBuffer& canvas) {
  if (!canvas.Allocate(plan.width, plan.height)) return false;
  // A COLORREF holds red in its low byte, so the bytes are reversed into the canvas's
  // blue-green-red-alpha order.
  const uint8_t bgra[4] = {uint8_t(backgroundColorref >> 16), uint8_t(backgroundColorref >> 8),
                           uint8_t(backgroundColorref), 255};
  uint8_t* row = canvas.Row(0);
  for (int x = 0; x < canvas.width; ++x) std::memcpy(row + size_t(x) * 4, bgra, 4);
  // Only the first row is filled pixel by pixel; every other row copies it whole.
  for (int y = 1; y < canvas.height; ++y) std::memcpy(canvas.Row(y), row, canvas.stride);
  return true;
}

void DrawPlacement(const Composition& plan, const Placement& p, const backlume::PixelBuffer& picture,
                   backlume::PixelBuffer& canvas) {
  // A canvas not sized by StartCanvas for this plan is left untouched, so rows and Wrap periods
  // stay in range.
  if (picture.Empty() || canvas.width != plan.width || canvas.height != plan.height || plan.width <= 0) return;
  const ScreenRect& a = p.area;
  const int pw = picture.width, ph = picture.height;
  if (p.tile) {
    for (int vy = a.top; vy < a.bottom; ++vy) {
      // Both source and canvas rows wrap: the picture repeats from (p.y) upward and downward, the
      // canvas round the primary's origin.
      const uint8_t* srcRow = picture.Row(Wrap((long long)vy - p.y, ph));
      uint8_t* out = canvas.Row(Wrap((long long)vy - plan.originY, plan.height));
      for (int vx = a.left; vx < a.right;) {
        const int sx = Wrap((long long)vx - p.x, pw);
        // Each piece ends at the picture's right edge or the area's, whichever comes first.
        const int n = std::min(pw - sx, a.right - vx);
        PutRun(plan, out, vx, srcRow + size_t(sx) * 4, n);
        vx += n;
      }
    }
    return;
  }
  // The drawn rectangle is clipped to the area; when it misses, the loops or PutRun's count <= 0
  // draw nothing.
  const int x0 = std::max(a.left, p.x), x1 = std::min(a.right, p.x + pw);
  const int y0 = std::max(a.top, p.y), y1 = std::min(a.bottom, p.y + ph);
  for (int vy = y0; vy < y1; ++vy) {
    uint8_t* out = canvas.Row(Wrap((long long)vy - plan.originY, plan.height));
    PutRun(plan, out, x0, picture.Row(vy - p.y) + size_t(x0 - p.x) * 4, x1 - x0);
  }
}
