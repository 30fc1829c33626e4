#include "render/Orientation.h"

#include <gtest/gtest.h>

using backlume::ApplyExifOrientation;
using backlume::PixelBuffer;

namespace {

// A 3 x 2 picture whose pixels carry their own index in the blue byte:
//   0 1 2
//   3 4 5
PixelBuffer Numbered() {
  PixelBuffer p;
  EXPECT_TRUE(p.Allocate(3, 2));
  for (int i = 0; i < 6; ++i) {
    uint8_t* px = p.pixels.data() + i * 4;
    px[0] = static_cast<uint8_t>(i);
    px[3] = 255;
  }
  return p;
}

std::vector<int> Indices(const PixelBuffer& p) {
  std::vector<int> out;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) out.push_back(p.Row(y)[x * 4]);
  return out;
}

TEST(Orientation, EveryExifValue) {
  struct Case {
    int orientation;
    int width, height;
    std::vector<int> upright;
  };
  const Case cases[] = {
      {1, 3, 2, {0, 1, 2, 3, 4, 5}},
      {0, 3, 2, {0, 1, 2, 3, 4, 5}},   // missing tag
      {9, 3, 2, {0, 1, 2, 3, 4, 5}},   // nonsense value
      {2, 3, 2, {2, 1, 0, 5, 4, 3}},   // mirrored
      {3, 3, 2, {5, 4, 3, 2, 1, 0}},   // upside down
      {4, 3, 2, {3, 4, 5, 0, 1, 2}},   // mirrored vertically
      {5, 2, 3, {0, 3, 1, 4, 2, 5}},   // transposed
      {6, 2, 3, {3, 0, 4, 1, 5, 2}},   // phone held upright: turn clockwise
      {7, 2, 3, {5, 2, 4, 1, 3, 0}},   // transversed
      {8, 2, 3, {2, 5, 1, 4, 0, 3}},   // turn counter-clockwise
  };
  for (const Case& c : cases) {
    PixelBuffer p = Numbered();
    ASSERT_TRUE(ApplyExifOrientation(p, c.orientation));
    EXPECT_EQ(p.width, c.width) << c.orientation;
    EXPECT_EQ(p.height, c.height) << c.orientation;
    EXPECT_EQ(p.stride, size_t(c.width) * 4) << c.orientation;
    EXPECT_EQ(Indices(p), c.upright) << c.orientation;
  }
}

}  // namespace
