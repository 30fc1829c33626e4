// A wallpaper much smaller than the photo is made by decoding the JPEG at a
// reduced DCT scale and resampling that; these tests hold its quality to
// the full decode resampled to the same size.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "TestImages.h"
#include "render/codecs/Codecs.h"

namespace backlume {
namespace {

using test::FixtureDir;
using test::ReadFile;

// Over the colour channels; the JPEG route's pixels are opaque.
double Psnr(const PixelBuffer& a, const PixelBuffer& b) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    if (i % 4 == 3) continue;
    const double d = double(a.pixels[i]) - double(b.pixels[i]);
    sum += d * d;
    ++n;
  }
  return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

// The wallpaper route decodes at 1/2 at the finest (smaller DCT scales alias
// detail the full route smooths away) and resamples from there to any size
// the half picture still covers.
TEST(ScaledRoute, HalfScaleCloseToTheFullDecodeResampled) {
  // flower-420.jpg: a real 510 x 532 photo (see make-jpeg-fixtures.sh).
  const std::vector<uint8_t> photo = ReadFile(FixtureDir() + "/jpeg/flower-420.jpg");
  PixelBuffer full, half;
  ASSERT_EQ(DecodeJpeg(photo.data(), photo.size(), full), JpegStatus::kDecoded);
  ASSERT_EQ(DecodeJpegScaled(photo.data(), photo.size(), 2, half), JpegStatus::kDecoded);
  ASSERT_EQ(half.width, 255);
  ASSERT_EQ(half.height, 266);
  struct Case {
    int width, height;
  } const cases[] = {
      {250, 260},  // hardly reduced: the half picture's own detail shows
      {160, 140},  // proportions changed
      {85, 88},    // a third: the resampler's reduction dominates
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    PixelBuffer ours, reference;
    ASSERT_TRUE(ResizeBgra(half, c.width, c.height, ours));
    ASSERT_TRUE(ResizeBgra(full, c.width, c.height, reference));
    EXPECT_GE(Psnr(ours, reference), 38.0);
  }
}

}  // namespace
}  // namespace backlume
