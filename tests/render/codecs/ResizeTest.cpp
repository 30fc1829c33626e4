#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>

#include "render/codecs/Codecs.h"

namespace backlume {
namespace {

PixelBuffer Filled(int w, int h, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  PixelBuffer p;
  EXPECT_TRUE(p.Allocate(w, h));
  for (size_t i = 0; i < p.pixels.size(); i += 4) {
    p.pixels[i] = b;
    p.pixels[i + 1] = g;
    p.pixels[i + 2] = r;
    p.pixels[i + 3] = a;
  }
  return p;
}

struct SizeCase {
  int srcW, srcH, dstW, dstH;
};

// Reductions with and without the box stage, enlargements, a single pixel
// and extreme aspect ratios.
const SizeCase kSizes[] = {
    {64, 48, 64, 48},  {640, 480, 37, 29},  {6000, 40, 1620, 11}, {1, 1, 5, 3},
    {4, 4, 17, 16},    {3000, 1, 10, 1},    {1, 3000, 1, 7},      {7, 5, 1, 1},
    {2, 2, 3000, 2},   {1000, 10, 999, 10},
};

TEST(Resize, ExactSizeAndConstantStaysConstant) {
  for (const auto& c : kSizes) {
    SCOPED_TRACE(testing::Message() << c.srcW << "x" << c.srcH << " -> " << c.dstW << "x" << c.dstH);
    PixelBuffer src = Filled(c.srcW, c.srcH, 12, 200, 99, 255), dst;
    ASSERT_TRUE(ResizeBgra(src, c.dstW, c.dstH, dst));
    ASSERT_EQ(dst.width, c.dstW);
    ASSERT_EQ(dst.height, c.dstH);
    ASSERT_EQ(dst.pixels.size(), size_t(c.dstW) * c.dstH * 4);
    for (size_t i = 0; i < dst.pixels.size(); i += 4) {
      ASSERT_EQ(dst.pixels[i], 12) << i;
      ASSERT_EQ(dst.pixels[i + 1], 200) << i;
      ASSERT_EQ(dst.pixels[i + 2], 99) << i;
      ASSERT_EQ(dst.pixels[i + 3], 255) << i;
    }
  }
}

// A linear ramp is reproduced by any normalised symmetric filter, so away
// from the edges the output must sample the ramp at the output pixel centres.
// Catches half-pixel offsets and wrong box-stage bookkeeping.
TEST(Resize, LinearRampSampledAtPixelCentres) {
  const SizeCase cases[] = {{1200, 4, 200, 2}, {1000, 3, 300, 3}, {100, 2, 250, 2}, {6000, 2, 1620, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.srcW << " -> " << c.dstW);
    PixelBuffer src = Filled(c.srcW, c.srcH, 0, 0, 0, 255), dst;
    for (int y = 0; y < c.srcH; ++y) {
      for (int x = 0; x < c.srcW; ++x) src.Row(y)[x * 4 + 1] = uint8_t(20 + 200.0 * (x + 0.5) / c.srcW);
    }
    ASSERT_TRUE(ResizeBgra(src, c.dstW, c.dstH, dst));
    for (int x = c.dstW / 10; x < c.dstW - c.dstW / 10; ++x) {
      const double expected = 20 + 200.0 * (x + 0.5) / c.dstW;
      ASSERT_NEAR(dst.Row(0)[x * 4 + 1], expected, 1.01) << x;
    }
  }
}

// Transparent pixels are black here; an edge filtered without weighting by
// alpha would come out dark grey.
TEST(Resize, TransparentNeighboursDoNotDarkenEdges) {
  for (int dstW : {33, 160}) {
    PixelBuffer src = Filled(120, 8, 0, 0, 0, 0), dst;
    for (int y = 0; y < 8; ++y) {
      for (int x = 60; x < 120; ++x) std::memset(src.Row(y) + x * 4, 255, 4);
    }
    ASSERT_TRUE(ResizeBgra(src, dstW, 4, dst));
    int partial = 0;
    for (size_t i = 0; i < dst.pixels.size(); i += 4) {
      const int a = dst.pixels[i + 3];
      if (a == 0) continue;
      partial += a < 250;
      ASSERT_GE(dst.pixels[i], 250) << "alpha " << a;
      ASSERT_GE(dst.pixels[i + 2], 250) << "alpha " << a;
    }
    EXPECT_GT(partial, 0);  // the edge really was blended
  }
}

std::atomic<int> gHelperStarts{0};

// Splitting the rows between threads must not change a single byte, and the
// helper hook runs on each helper.
TEST(Resize, ThreadedResultIdenticalToSingleThreaded) {
  PixelBuffer src;
  ASSERT_TRUE(src.Allocate(1500, 1100));
  uint32_t x = 12345;
  for (auto& b : src.pixels) {
    x = x * 1103515245u + 12345u;
    b = uint8_t(x >> 24);
  }
  PixelBuffer one, three;
  SetImageThreading(1, nullptr, nullptr);
  ASSERT_TRUE(ResizeBgra(src, 700, 500, one));
  // Each helper gets what was captured on the calling thread.
  SetImageThreading(3, [] { return intptr_t(42); }, [](intptr_t caller) { gHelperStarts += caller == 42; });
  ASSERT_TRUE(ResizeBgra(src, 700, 500, three));
  SetImageThreading(0, nullptr, nullptr);
  EXPECT_EQ(gHelperStarts.load(), 2);
  EXPECT_TRUE(one.pixels == three.pixels);
}

TEST(Resize, RefusesBadArguments) {
  PixelBuffer src = Filled(8, 8, 1, 2, 3, 255), dst, empty;
  EXPECT_FALSE(ResizeBgra(src, 0, 5, dst));
  EXPECT_FALSE(ResizeBgra(src, 5, -1, dst));
  EXPECT_FALSE(ResizeBgra(src, 40000, 5, dst));
  EXPECT_FALSE(ResizeBgra(empty, 5, 5, dst));
  EXPECT_FALSE(ResizeBgra(src, 4, 4, src));
  PixelBuffer shortBuffer = src;
  shortBuffer.pixels.resize(10);
  EXPECT_FALSE(ResizeBgra(shortBuffer, 4, 4, dst));
}

}  // namespace
}  // namespace backlume
