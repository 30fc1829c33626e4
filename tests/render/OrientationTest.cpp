/*
 * Checks two orientation helpers against hand-built inputs. ApplyExifOrientation is tested on a
 * numbered 3 x 2 picture, where each output order shows exactly where every pixel went.
 * JpegExifOrientation is tested on small JPEG headers assembled byte by byte, in both TIFF byte
 * orders and after other IFD entries, and on inputs where it must fall back to 1: wrong segments,
 * bad values, truncation and an IFD offset past the data.
 */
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
    // Pixels are 4 bytes wide with the index in the first byte.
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
  // Orientations 5 to 8 swap width and height. For 6, the first upright row is the old left column
  // read bottom to top, giving 3, 0.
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
    // The stride must follow the new width, for example 8 bytes for the 2-wide turned cases.
    EXPECT_EQ(p.stride, size_t(c.width) * 4) << c.orientation;
    EXPECT_EQ(Indices(p), c.upright) << c.orientation;
  }
}

}  // namespace

namespace {

using backlume::JpegExifOrientation;

// SOI, an APP0, then an APP1 "Exif" segment whose IFD0 holds `entries`
// 12-byte entries, the orientation one last.
std::string Jpeg(bool bigEndian, int orientation, int entries = 1, bool exif = true) {
  auto put16 = [&](std::string& s, int v) {
    if (bigEndian) {
      s += char(v >> 8);
      s += char(v & 0xFF);
    } else {
      s += char(v & 0xFF);
      s += char(v >> 8);
    }
  };
  auto put32 = [&](std::string& s, uint32_t v) {
    if (bigEndian) {
      put16(s, int(v >> 16));
      put16(s, int(v & 0xFFFF));
    } else {
      put16(s, int(v & 0xFFFF));
      put16(s, int(v >> 16));
    }
  };
  std::string tiff = bigEndian ? "MM" : "II";
  put16(tiff, 42);
  put32(tiff, 8);
  put16(tiff, entries);
  for (int i = 0; i < entries; ++i) {
    // Every entry before the last gets a different tag, so the reader must walk past them to find
    // its value.
    put16(tiff, i + 1 == entries ? 0x0112 : 0x010F);  // Make before Orientation
    // Type 3 with count 1 is a single SHORT, which fits in the first half of the 4-byte value
    // field; the second half is padded with zero.
    put16(tiff, 3);
    put32(tiff, 1);
    put16(tiff, orientation);
    put16(tiff, 0);
  }
  // A zero next-IFD offset ends the chain after IFD0.
  put32(tiff, 0);
  std::string payload = std::string(exif ? "Exif" : "Xmp_", 4) + std::string(2, '\0') + tiff;
  std::string out = "\xFF\xD8";
  // An APP0 of length 6 counts its own two length bytes plus the four bytes of "JFIF".
  out += std::string("\xFF\xE0\x00\x06JFIF", 8);
  out += "\xFF\xE1";
  // JPEG segment lengths are big-endian whatever the TIFF order, and they include the two length
  // bytes themselves.
  out += char((payload.size() + 2) >> 8);
  out += char((payload.size() + 2) & 0xFF);
  out += payload;
  // A start-of-scan marker ends the header, so a reader stops looking there.
  out += "\xFF\xDA\x00\x02";
  return out;
}

int Orientation(const std::string& bytes) {
  return JpegExifOrientation(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(JpegExifOrientation, ReadsTheTag) {
  EXPECT_EQ(Orientation(Jpeg(false, 6)), 6);
  EXPECT_EQ(Orientation(Jpeg(true, 8)), 8);
  EXPECT_EQ(Orientation(Jpeg(true, 3, 5)), 3);
  EXPECT_EQ(Orientation(Jpeg(false, 9)), 1) << "out of range";
  EXPECT_EQ(Orientation(Jpeg(false, 6, 1, false)), 1) << "not an EXIF segment";
  EXPECT_EQ(Orientation("\xFF\xD8\xFF\xDA\x00\x02"), 1);
  EXPECT_EQ(Orientation("GIF89a"), 1);
  EXPECT_EQ(Orientation(""), 1);
}

TEST(JpegExifOrientation, TruncatedFilesAreSafe) {
  const std::string full = Jpeg(false, 6, 4);
  // Every prefix must give either the default or the full answer, and must never read past the
  // end.
  for (size_t n = 0; n < full.size(); ++n) {
    int v = Orientation(full.substr(0, n));
    EXPECT_TRUE(v == 1 || v == 6) << n;
  }
  // An IFD offset far beyond the segment.
  std::string lying = Jpeg(false, 6);
  // The offset is 10 bytes of SOI and APP0, 4 of APP1 marker and length, 6 of "Exif" header, then
  // 6 into the TIFF header. That makes these the top two bytes of the little-endian IFD0 offset,
  // turning 8 into 0x7FFF0008.
  lying[10 + 4 + 6 + 6] = '\xFF';
  lying[10 + 4 + 6 + 7] = '\x7F';
  EXPECT_EQ(Orientation(lying), 1);
}

}  // namespace
