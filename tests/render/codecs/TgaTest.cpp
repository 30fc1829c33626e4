#include <gtest/gtest.h>

#include <cstring>

#include "render/codecs/Codecs.h"
#include "render/codecs/TestImages.h"

namespace backlume {
namespace {

using test::CorpusImagesDir;
using test::FixtureDir;
using test::ReadFile;

const test::FixtureDecoder kTga{DecodeTga, "tga"};

std::vector<uint8_t> Header(uint8_t type, int w, int h, uint8_t bits, uint8_t descriptor,
                            uint8_t mapType = 0, uint16_t mapLength = 0, uint8_t mapBits = 0) {
  std::vector<uint8_t> b(18, 0);
  b[1] = mapType;
  b[2] = type;
  b[5] = uint8_t(mapLength);
  b[6] = uint8_t(mapLength >> 8);
  b[7] = mapBits;
  b[12] = uint8_t(w);
  b[13] = uint8_t(w >> 8);
  b[14] = uint8_t(h);
  b[15] = uint8_t(h >> 8);
  b[16] = bits;
  b[17] = descriptor;
  return b;
}

// Pixels of the suites' reference PNGs (hashed in reference-pixels.txt).
// The committed fixtures cover every image type; the corpus adds the rest.
TEST(Tga, MatchesSuiteReferences) {
  EXPECT_GE(test::CheckReferences("tga", DecodeTga), 9);  // the committed fixtures alone
}

// Same pixel data, different origin bits: bottom-right is top-left turned by
// 180 degrees.
TEST(Tga, OriginBitsFlipBothAxes) {
  PixelBuffer tl = kTga.Fixture("top_left.tga");
  PixelBuffer br = kTga.Fixture("bottom_right.tga");
  ASSERT_EQ(tl.width, br.width);
  ASSERT_EQ(tl.height, br.height);
  for (int y = 0; y < tl.height; ++y) {
    for (int x = 0; x < tl.width; ++x) {
      ASSERT_EQ(0, std::memcmp(tl.Row(y) + x * 4, br.Row(tl.height - 1 - y) + (tl.width - 1 - x) * 4, 4))
          << x << "," << y;
    }
  }
}

TEST(Tga, SixteenBitAttributeBitIsAlphaOnlyWhenDeclared) {
  PixelBuffer attrib = kTga.Fixture("b5-attrib.tga");
  PixelBuffer plain = kTga.Fixture("b5-noattrib.tga");
  ASSERT_EQ(attrib.pixels.size(), plain.pixels.size());
  int transparent = 0;
  for (size_t i = 0; i < plain.pixels.size(); i += 4) {
    EXPECT_EQ(plain.pixels[i + 3], 255);
    EXPECT_TRUE(attrib.pixels[i + 3] == 0 || attrib.pixels[i + 3] == 255);
    transparent += attrib.pixels[i + 3] == 0;
    EXPECT_EQ(0, std::memcmp(&attrib.pixels[i], &plain.pixels[i], 3));
  }
  EXPECT_GT(transparent, 0);
  // A 15-bit colour map, and a colour map a true-colour image must skip.
  EXPECT_EQ(kTga.Fixture("b5-cmap.tga").pixels, plain.pixels);
  EXPECT_EQ(kTga.Fixture("b5-unused-cmap.tga").pixels, plain.pixels);
}

TEST(Tga, RlePacketMayCrossScanLine) {
  PixelBuffer image = kTga.Fixture("cross_scan_line.tga");
  ASSERT_EQ(image.width, 2);
  ASSERT_EQ(image.height, 2);
  // Bottom-up 8-bit grey: stream 00 ff | ff 00 from a 3-pixel then a 1-pixel packet.
  const uint8_t expected[4] = {255, 0, 0, 255};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(image.pixels[size_t(i) * 4], expected[i]) << i;
}

TEST(Tga, ColourMapWithFirstIndexOffset) {
  PixelBuffer image = kTga.Fixture("cmap_offset.tga");
  EXPECT_EQ(image.width, 12);
  EXPECT_EQ(image.height, 6);
  // Every index in the file is at or above the map's first entry, so no
  // pixel falls back to transparent.
  for (size_t i = 3; i < image.pixels.size(); i += 4) ASSERT_EQ(image.pixels[i], 255);
}

TEST(Tga, TruncatedDataKeepsRowsThatArrived) {
  // 3x4 raw 24-bit, bottom-up, only two rows present.
  auto file = Header(2, 3, 4, 24, 0);
  for (int i = 0; i < 2 * 3; ++i) file.insert(file.end(), {10, 20, 30});
  PixelBuffer image;
  ASSERT_TRUE(kTga.Decode(file, image));
  EXPECT_EQ(image.Row(3)[0], 10);
  EXPECT_EQ(image.Row(2)[4 + 2], 30);
  EXPECT_EQ(image.Row(2)[3], 255);
  EXPECT_EQ(image.Row(1)[3], 0);  // missing rows stay transparent
  EXPECT_EQ(image.Row(0)[3], 0);

  // The corpus's truncated RLE file: partial picture, no overread (ASan).
  PixelBuffer partial = kTga.Fixture("cross_scan_line_truncated.tga");
  EXPECT_EQ(partial.width, 64);
}

TEST(Tga, AllZeroAlphaMeansOpaque) {
  auto file = Header(2, 2, 1, 32, 0x28);
  file.insert(file.end(), {1, 2, 3, 0, 4, 5, 6, 0});
  PixelBuffer image;
  ASSERT_TRUE(kTga.Decode(file, image));
  EXPECT_EQ(image.pixels, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));

  file[18 + 3] = 128;  // one real alpha value: the channel is honoured
  ASSERT_TRUE(kTga.Decode(file, image));
  EXPECT_EQ(image.pixels, (std::vector<uint8_t>{1, 2, 3, 128, 4, 5, 6, 0}));

  // Truncated after the first row: the rows that arrived become opaque, the
  // missing one stays transparent.
  file = Header(2, 2, 2, 32, 0x28);
  file.insert(file.end(), {1, 2, 3, 0, 4, 5, 6, 0});
  ASSERT_TRUE(kTga.Decode(file, image));
  EXPECT_EQ(image.pixels, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Tga, RejectsBadHeaders) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  auto rle = [](std::vector<uint8_t> b) {
    for (int i = 0; i < 64; ++i) b.insert(b.end(), {0xFF, 1, 2, 3, 4});
    return b;
  };
  auto raw = [](std::vector<uint8_t> b) {
    b.resize(b.size() + 4096, 7);
    return b;
  };
  const Case cases[] = {
      {"empty", {}},
      {"short header", std::vector<uint8_t>(17, 0)},
      {"header only", Header(2, 875, 842, 24, 0x20)},
      {"colour-mapped without a map", raw(Header(1, 48, 48, 8, 0))},
      {"colour map longer than the file", raw(Header(1, 4, 4, 8, 0, 1, 5000, 24))},
      {"no image data type", raw(Header(0, 4, 4, 8, 0))},
      {"huffman type", raw(Header(32, 4, 4, 8, 0))},
      {"zero width", raw(Header(2, 0, 4, 24, 0))},
      {"odd depth", raw(Header(2, 4, 4, 17, 0))},
      {"grey at 24 bits", raw(Header(3, 4, 4, 24, 0))},
      {"side over the limit", rle(Header(10, 65535, 2, 32, 0))},
      {"over a gigabyte", rle(Header(10, 30000, 30000, 32, 0))},
      {"image id past the end", [] { auto b = Header(2, 1, 1, 24, 0); b[0] = 30; return b; }()},
  };
  for (const auto& c : cases) {
    PixelBuffer image;
    EXPECT_FALSE(kTga.Decode(c.bytes, image)) << c.what;
    EXPECT_TRUE(image.Empty()) << c.what;
  }
}

TEST(Tga, LooksLikeTga) {
  auto good = ReadFile(FixtureDir() + "/tga/ctc16.tga");
  EXPECT_TRUE(LooksLikeTga(good.data(), good.size()));
  auto pcx = ReadFile(FixtureDir() + "/pcx/planet.pcx");
  EXPECT_FALSE(LooksLikeTga(pcx.data(), pcx.size()));
  const uint8_t png[] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 1, 0};
  EXPECT_FALSE(LooksLikeTga(png, sizeof png));
  EXPECT_FALSE(LooksLikeTga(nullptr, 0));
}

// Every file of the corpus through the decoder (the non-TGA ones as garbage);
// the files the suites mark as bad must fail.
TEST(Tga, CorpusSweep) {
  const std::string corpus = CorpusImagesDir();
  if (corpus.empty()) GTEST_SKIP() << "image corpus not found (set BACKLUME_CORPUS)";
  const char* mustFail[] = {
      "gdk-pixbuf/fail/DoS.tga", "gdk-pixbuf/fail/overflow.tga", "gdk-pixbuf/fail/empty-file.tga",
      "gdk-pixbuf/fail/colormap-image-without-colormap.tga", "gdk-pixbuf/fail/androstanRezeptor.tga"};
  int tgaDecoded = 0;
  for (const auto& path : test::ListFiles(corpus)) {
    auto bytes = ReadFile(path);
    PixelBuffer image;
    const bool ok = kTga.Decode(bytes, image);
    const std::string rel = path.substr(corpus.size() + 1);
    bool bad = false;
    for (const char* f : mustFail) bad = bad || rel == f;
    if (bad) {
      EXPECT_FALSE(ok) << rel;
    } else if (ok) {
      EXPECT_EQ(image.pixels.size(), size_t(image.width) * size_t(image.height) * 4) << rel;
      tgaDecoded += test::Extension(rel) == "tga";
    }
  }
  EXPECT_GE(tgaDecoded, 100);
}

}  // namespace
}  // namespace backlume
