#include <gtest/gtest.h>

#include "render/codecs/Codecs.h"

namespace backlume {
namespace {

TEST(Bmp, GoldenBytesForTinyImageOverBackground) {
  // 2x2, top row: opaque red, fully transparent; bottom row: opaque blue,
  // half-transparent white. Background COLORREF 0x00808000 = RGB(0,128,128).
  PixelBuffer image;
  ASSERT_TRUE(image.Allocate(2, 2));
  const uint8_t bgra[16] = {0, 0, 255, 255, 9, 9, 9, 0, 255, 0, 0, 255, 255, 255, 255, 128};
  std::copy(bgra, bgra + 16, image.pixels.begin());
  const std::string bmp = EncodeBmp24(image, 0x00808000);
  const uint8_t expected[] = {
      'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,        // file header
      40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,      // size, w, h, planes, bits
      0, 0, 0, 0, 16, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0,
      0, 0, 0, 0, 0, 0, 0, 0,                                // colours used/important
      255, 0, 0, 192, 192, 128, 0, 0,                        // bottom row first, padded
      0, 0, 255, 128, 128, 0, 0, 0,                          // top row: transparent = background
  };
  ASSERT_EQ(bmp.size(), sizeof expected);
  for (size_t i = 0; i < sizeof expected; ++i) EXPECT_EQ(uint8_t(bmp[i]), expected[i]) << "byte " << i;
}

TEST(Bmp, RowsPaddedToFourBytes) {
  for (int w = 1; w <= 5; ++w) {
    PixelBuffer image;
    ASSERT_TRUE(image.Allocate(w, 3));
    const std::string bmp = EncodeBmp24(image, 0);
    const size_t row = (size_t(w) * 3 + 3) / 4 * 4;
    EXPECT_EQ(bmp.size(), 54 + row * 3) << w;
  }
}

TEST(Bmp, RefusesEmptyOrInconsistentBuffers) {
  PixelBuffer empty;
  EXPECT_TRUE(EncodeBmp24(empty, 0).empty());
  PixelBuffer lying;
  ASSERT_TRUE(lying.Allocate(4, 4));
  lying.height = 400;  // more rows than pixels
  EXPECT_TRUE(EncodeBmp24(lying, 0).empty());
}

TEST(FitSize, LargestSizeWithImageProportions) {
  struct Case {
    int imageW, imageH, screenW, screenH, w, h;
  };
  const Case cases[] = {
      {2000, 1000, 1024, 768, 1024, 512},
      {1000, 2000, 1024, 768, 384, 768},
      {800, 600, 1024, 768, 1024, 768},  // enlarged up to the screen
      {6000, 4000, 1920, 1080, 1620, 1080},
      {1920, 1080, 1920, 1080, 1920, 1080},
      {3, 1000, 1920, 1080, 3, 1080},       // 1080 * 0.003 truncates to 3
      {100000, 1, 1920, 1080, 1920, 1},     // never collapses to 0
      {0, 10, 1920, 1080, 0, 0},
  };
  for (const auto& c : cases) {
    FitResult r = FitSize(c.imageW, c.imageH, c.screenW, c.screenH);
    EXPECT_EQ(r.width, c.w) << c.imageW << "x" << c.imageH;
    EXPECT_EQ(r.height, c.h) << c.imageW << "x" << c.imageH;
  }
}

}  // namespace
}  // namespace backlume
