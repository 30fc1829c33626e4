/*
 * Tests the PCX decoder against committed fixtures, against hand-built files and against an
 * optional image corpus. Hand-built files come from Header, which writes a 128-byte header, with
 * the pixel data appended by each test. Fixture files go through kPcx, which pairs DecodePcx with
 * the "pcx" fixture folder. The tests cover agreement between plane and bit layouts, window
 * offsets, stride handling, runs and padding, truncated data, rejection of bad headers, format
 * sniffing and a sweep over every corpus file.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "render/codecs/Codecs.h"
#include "render/codecs/TestImages.h"

namespace backlume {
namespace {

using test::CorpusImagesDir;
using test::FixtureDir;
using test::ReadFile;

const test::FixtureDecoder kPcx{DecodePcx, "pcx"};

// Only the fields these tests vary are filled; the window minimum at bytes 4 to 7 stays zero, so
// the maximum is stored as side minus one, little-endian: a width of 3 gives bytes 8 and 9 of 2
// and 0. Encoding 1 is run-length and 0 is raw, as the tests below use them.
std::vector<uint8_t> Header(int w, int h, uint8_t bits, uint8_t planes, uint16_t bytesPerLine,
                            uint8_t encoding = 1) {
  std::vector<uint8_t> b(128, 0);
  b[0] = 0x0A;
  b[1] = 5;
  b[2] = encoding;
  b[3] = bits;
  b[8] = uint8_t(w - 1);
  b[9] = uint8_t((w - 1) >> 8);
  b[10] = uint8_t(h - 1);
  b[11] = uint8_t((h - 1) >> 8);
  b[65] = planes;
  b[66] = uint8_t(bytesPerLine);
  b[67] = uint8_t(bytesPerLine >> 8);
  return b;
}

// The suite references plus, for suites without any, ImageMagick's decode of
// the layouts it reads correctly (see make-reference-pixels.py).
TEST(Pcx, MatchesReferences) {
  EXPECT_GE(test::CheckReferences("pcx", DecodePcx), 7);  // the committed fixtures alone
}

// One 10x10 picture written in every planes x bits layout, raw and RLE:
// all must decode to the same pixels. The two packed 24/32-bit variants
// are not real PCX layouts and are refused.
TEST(Pcx, EveryPlaneLayoutGivesTheSamePicture) {
  const PixelBuffer expected = kPcx.Fixture("3plane8bppUncompressed.pcx");
  const char* layouts[] = {"1plane1bppCompressed.pcx", "1plane1bppUncompressed.pcx",
                           "1plane2bppCompressed.pcx", "1plane4bppCompressed.pcx",
                           "1plane8bppCompressed.pcx", "1plane8bppUncompressed.pcx",
                           "2plane1bppCompressed.pcx", "3plane1bppCompressed.pcx",
                           "4plane1bppCompressed.pcx", "3plane8bppCompressed.pcx"};
  int nonWhite = 0;
  // Counts pixels whose blue byte is not 255, so the layout comparison cannot pass on an all-white
  // picture.
  for (size_t i = 0; i < expected.pixels.size(); i += 4) nonWhite += expected.pixels[i] != 255;
  EXPECT_GT(nonWhite, 5);
  for (const char* name : layouts) EXPECT_EQ(kPcx.Fixture(name).pixels, expected.pixels) << name;
  for (const char* name : {"1plane24bppCompressed.pcx", "1plane32bppCompressed.pcx"}) {
    PixelBuffer image;
    EXPECT_FALSE(kPcx.Decode(ReadFile(FixtureDir() + "/pcx/" + name), image)) << name;
  }
}

TEST(Pcx, MonochromeWindowNotAtOrigin) {
  PixelBuffer image = kPcx.Fixture("pil184.pcx");  // window 1,1 - 447,144
  EXPECT_EQ(image.width, 447);
  EXPECT_EQ(image.height, 144);
  int black = 0;
  for (size_t i = 0; i < image.pixels.size(); i += 4) {
    ASSERT_TRUE(image.pixels[i] == 0 || image.pixels[i] == 255);
    black += image.pixels[i] == 0;
  }
  // Dark ink on white paper.
  EXPECT_GT(black, 100);
  EXPECT_LT(black, image.width * image.height / 4);
}

TEST(Pcx, StrideTooSmallForWidthUsesMinimalStride) {
  // 88 pixels of 8 bits with a bytes-per-line of 12 in the header.
  PixelBuffer image = kPcx.Fixture("01r_00.pcx");
  EXPECT_EQ(image.width, 88);
  EXPECT_EQ(image.height, 52);
}

TEST(Pcx, RunsCrossScanLinesAndPaddingIsSkipped) {
  // 3x2 8-bit grey (no trailing palette), bytes-per-line 4: one run of 8
  // covers both lines including their padding byte.
  auto file = Header(3, 2, 8, 1, 4);
  // 0xC8 has its top two bits set, so it is a run whose low six bits give a count of 8, followed
  // by the value 77; 3x2 pixels at 4 bytes per line need exactly those 8 bytes.
  file.insert(file.end(), {0xC8, 77});
  PixelBuffer image;
  ASSERT_TRUE(kPcx.Decode(file, image));
  for (size_t i = 0; i < image.pixels.size(); i += 4) {
    EXPECT_EQ(image.pixels[i], 77);
    EXPECT_EQ(image.pixels[i + 3], 255);
  }

  // Padding bytes must not shift the next line.
  file = Header(3, 2, 8, 1, 4, 0);
  // Raw lines of 4 bytes each: three pixels, then a padding value of 99 that must never appear in
  // the output.
  file.insert(file.end(), {1, 2, 3, 99, 4, 5, 6, 99});
  ASSERT_TRUE(kPcx.Decode(file, image));
  const uint8_t expected[] = {1, 2, 3, 4, 5, 6};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(image.pixels[size_t(i) * 4], expected[i]) << i;
}

TEST(Pcx, TruncatedDataKeepsLinesThatArrived) {
  auto file = Header(2, 3, 8, 3, 2, 0);  // 24-bit, raw, one line present
  // One line of three 2-byte planes, in the order red, green, blue; no further lines arrive.
  file.insert(file.end(), {10, 11, 20, 21, 30, 31});
  PixelBuffer image;
  ASSERT_TRUE(kPcx.Decode(file, image));
  EXPECT_EQ(image.Row(0)[0], 30);  // blue plane comes last
  EXPECT_EQ(image.Row(0)[2], 10);
  EXPECT_EQ(image.Row(0)[3], 255);
  // The rows that never arrived keep alpha 0 instead of making the decode fail.
  EXPECT_EQ(image.Row(2)[3], 0);
}

TEST(Pcx, RejectsBadHeaders) {
  auto data = [](std::vector<uint8_t> b) {
    // Appends 2048 filler bytes whose top bits are clear, so they are never read as runs and each
    // case fails on its header field rather than on missing data.
    b.resize(b.size() + 2048, 0x11);
    return b;
  };
  auto with = [](std::vector<uint8_t> b, size_t at, uint8_t v) {
    b[at] = v;
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // "window inverted" sets the minimum x to 200, past the maximum of 3; the last two cases exceed
  // the decoder's size limits.
  const Case cases[] = {
      {"empty", {}},
      {"header only", Header(4, 4, 8, 1, 4)},
      {"not PCX", with(data(Header(4, 4, 8, 1, 4)), 0, 0x0B)},
      {"unknown encoding", with(data(Header(4, 4, 8, 1, 4)), 2, 32)},
      {"unknown version", with(data(Header(4, 4, 8, 1, 4)), 1, 9)},
      {"zero bytes per line", data(Header(4, 4, 8, 1, 0))},
      {"window inverted", with(data(Header(4, 4, 8, 1, 4)), 4, 200)},
      {"two planes of 8 bits", data(Header(4, 4, 8, 2, 4))},
      {"5 bits", data(Header(4, 4, 5, 1, 4))},
      {"side over the limit", data(Header(65535, 4, 8, 1, 65535))},
      {"over a gigabyte", data(Header(30000, 30000, 8, 3, 30000))},
  };
  for (const auto& c : cases) {
    PixelBuffer image;
    EXPECT_FALSE(kPcx.Decode(c.bytes, image)) << c.what;
    EXPECT_TRUE(image.Empty()) << c.what;
  }
  PixelBuffer image;
  // The same corpus file is also expected to fail in the sweep below.
  EXPECT_FALSE(kPcx.Decode(ReadFile(FixtureDir() + "/pcx/ossfuzz-4836216264589312.pcx"), image));
}

TEST(Pcx, LooksLikePcx) {
  auto good = ReadFile(FixtureDir() + "/pcx/planet.pcx");
  EXPECT_TRUE(LooksLikePcx(good.data(), good.size()));
  auto tga = ReadFile(FixtureDir() + "/tga/ctc16.tga");
  EXPECT_FALSE(LooksLikePcx(tga.data(), tga.size()));
  EXPECT_FALSE(LooksLikePcx(nullptr, 0));
}

TEST(Pcx, CorpusSweep) {
  const std::string corpus = CorpusImagesDir();
  if (corpus.empty()) GTEST_SKIP() << "image corpus not found (set BACKLUME_CORPUS)";
  int pcxDecoded = 0;
  // Every corpus file is fed to the decoder whatever its format; files that are not PCX must
  // simply be refused.
  for (const auto& path : test::ListFiles(corpus)) {
    PixelBuffer image;
    const bool ok = kPcx.Decode(ReadFile(path), image);
    // Strips the corpus prefix and its separator, giving the relative path used in messages and
    // comparisons.
    const std::string rel = path.substr(corpus.size() + 1);
    if (rel == "pillow/pcx/ossfuzz-4836216264589312.pcx") {
      EXPECT_FALSE(ok) << rel;
    }
    if (ok) {
      // A successful decode must hold exactly 4 bytes per pixel, with no stray or missing rows.
      EXPECT_EQ(image.pixels.size(), size_t(image.width) * size_t(image.height) * 4) << rel;
      pcxDecoded += test::Extension(rel) == "pcx";
    }
  }
  EXPECT_GE(pcxDecoded, 20);
}

}  // namespace
}  // namespace backlume
