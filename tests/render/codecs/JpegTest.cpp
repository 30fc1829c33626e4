#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "render/codecs/Codecs.h"
#include "render/codecs/TestImages.h"

namespace backlume {
namespace {

using test::CorpusImagesDir;
using test::FixtureDir;
using test::ReadFile;

std::string JpegFixture(const std::string& name) { return FixtureDir() + "/jpeg/" + name; }

JpegStatus Decode(const std::vector<uint8_t>& bytes, PixelBuffer& out) {
  return DecodeJpeg(bytes.data(), bytes.size(), out);
}

// Offset of the header segment with the given marker code, walking the
// segments from the start of the file up to the scan; npos if absent.
size_t FindSegment(const std::vector<uint8_t>& b, uint8_t code) {
  for (size_t i = 2; i + 3 < b.size(); i += 2 + size_t(b[i + 2] << 8 | b[i + 3])) {
    if (b[i] != 0xFF) break;
    if (b[i + 1] == code) return i;
    if (b[i + 1] == 0xDA) break;
  }
  return std::string::npos;
}

// Offset of the first FF xx marker with the given code at or after `from`
// (inside the entropy-coded data, where FF is always a marker or stuffed).
size_t FindMarker(const std::vector<uint8_t>& b, uint8_t code, size_t from) {
  for (size_t i = from; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == code) return i;
  return std::string::npos;
}

// Largest difference of any channel against 8-bit RGB rows; 255 when a
// pixel is not opaque.
int MaxDifference(const PixelBuffer& image, const std::vector<uint8_t>& rgb) {
  int max = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = image.Row(y) + x * 4;
      const uint8_t* r = rgb.data() + (size_t(y) * size_t(image.width) + size_t(x)) * 3;
      for (int v : {p[2] - r[0], p[1] - r[1], p[0] - r[2]}) max = std::max(max, std::abs(v));
      if (p[3] != 255) max = 255;
    }
  }
  return max;
}

// The reference is libjpeg-turbo's decode (accurate integer transform,
// triangle chroma filter); ours does the same arithmetic, so every pixel
// must match, edge blocks and partial MCUs included.
TEST(Jpeg, MatchesTheReferenceDecoder) {
  struct Case {
    const char* name;
    int width, height;
  } const cases[] = {
      {"photo-444", 77, 53}, {"photo-420", 77, 53}, {"photo-422", 77, 53}, {"photo-440", 77, 53},
      {"photo-411", 77, 53}, {"grey", 77, 53},      {"restart", 200, 200},
      // No Huffman tables in the file: the standard ones stand in.
      {"no-dht", 77, 53},
  };
  for (const Case& c : cases) {
    PixelBuffer image;
    ASSERT_EQ(Decode(ReadFile(JpegFixture(std::string(c.name) + ".jpg")), image), JpegStatus::kDecoded) << c.name;
    ASSERT_EQ(image.width, c.width) << c.name;
    ASSERT_EQ(image.height, c.height) << c.name;
    const std::vector<uint8_t> rgb = ReadFile(JpegFixture(std::string(c.name) + ".rgb"));
    ASSERT_EQ(rgb.size(), size_t(c.width) * size_t(c.height) * 3) << c.name;
    EXPECT_EQ(MaxDifference(image, rgb), 0) << c.name;
  }
}

TEST(Jpeg, LeavesOtherKindsToTheSystemCodec) {
  std::vector<std::string> files = {JpegFixture("progressive.jpg"), JpegFixture("cmyk.jpg")};
  const std::string corpus = CorpusImagesDir();
  if (!corpus.empty()) {
    for (const char* rel : {"libjpeg-turbo/testimgari.jpg", "libjpeg-turbo/monkey12.jpg",
                            "libjxl-jpeg/flower_small.q85_420_non_interleaved.jpg",
                            "libjxl-jpeg/flower_small.q85_444_partially_interleaved.jpg"})
      files.push_back(corpus + "/" + rel);
  }
  for (const std::string& f : files) {
    const std::vector<uint8_t> bytes = ReadFile(f);
    ASSERT_FALSE(bytes.empty()) << f;
    PixelBuffer image;
    EXPECT_EQ(Decode(bytes, image), JpegStatus::kNotHandled) << f;
    EXPECT_TRUE(image.Empty()) << f;
  }
}

TEST(Jpeg, DamagedFilesAreReportedBroken) {
  const std::vector<uint8_t> photo = ReadFile(JpegFixture("photo-420.jpg"));
  const std::vector<uint8_t> restart = ReadFile(JpegFixture("restart.jpg"));
  ASSERT_FALSE(photo.empty());
  ASSERT_FALSE(restart.empty());
  const size_t sof = FindSegment(photo, 0xC0), dht = FindSegment(photo, 0xC4), sos = FindSegment(photo, 0xDA);
  const size_t rst = FindMarker(restart, 0xD0, FindSegment(restart, 0xDA));
  ASSERT_NE(sof, std::string::npos);
  ASSERT_NE(dht, std::string::npos);
  ASSERT_NE(sos, std::string::npos);
  ASSERT_NE(rst, std::string::npos);
  const size_t scanData = sos + 2 + size_t(photo[sos + 2] << 8 | photo[sos + 3]);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    JpegStatus expected;
  };
  std::vector<Case> cases;
  auto add = [&](const char* what, std::vector<uint8_t> bytes, JpegStatus expected = JpegStatus::kBroken) {
    cases.push_back({what, std::move(bytes), expected});
  };
  add("truncated inside the scan", {photo.begin(), photo.begin() + long(scanData + (photo.size() - scanData) / 2)});
  add("nothing after the scan header", {photo.begin(), photo.begin() + long(scanData)});
  add("not a JPEG", {'G', 'I', 'F', '8', '9', 'a', 0, 0});
  std::vector<uint8_t> b = photo;
  b[sof + 1] = 0xFE;  // the frame header becomes a comment
  add("scan without a frame", b);
  b = photo;
  {
    // Three codes of one bit; the symbol count stays the same.
    int total = 0;
    for (int i = 0; i < 16; ++i) total += b[dht + 5 + i];
    ASSERT_GE(total, 3);
    for (int i = 0; i < 16; ++i) b[dht + 5 + i] = 0;
    b[dht + 5] = 3;
    b[dht + 5 + 15] = uint8_t(total - 3);
  }
  add("over-full Huffman table", b);
  b = photo;
  b[sos + 6] = 0x33;  // first component's tables: DC 3, AC 3, never defined
  add("scan names a missing table", b);
  b = photo;
  b[sof + 7] = b[sof + 8] = 0;
  add("width 0", b);
  b = photo;
  b[sof + 5] = b[sof + 7] = 0x9C;
  b[sof + 6] = b[sof + 8] = 0x40;  // 40000 x 40000: more than the decoder will hold
  add("too large", b);
  b = photo;
  b[sof + 10 + 1] = 0x00;  // luma sampling factors 0 x 0
  add("sampling factor 0", b);
  b = restart;
  b[rst + 1] = 0xD3;  // the first restart marker out of sequence
  add("restart marker out of sequence", b);
  b = photo;
  b[sof + 5] = b[sof + 6] = 0;
  add("height given after the scan", b, JpegStatus::kNotHandled);
  b = photo;
  b[sof + 13 + 1] = 0x31;  // chroma 3 x 1 against luma 2 x 2
  add("sampling factors that do not divide", b, JpegStatus::kNotHandled);

  for (const Case& c : cases) {
    PixelBuffer image;
    EXPECT_EQ(Decode(c.bytes, image), c.expected) << c.what;
    EXPECT_TRUE(image.Empty()) << c.what;
  }
}

// Big pictures are decoded by two threads; the picture must not depend on it,
// and damage found by the decoding thread must stop the helper cleanly.
TEST(Jpeg, HelperThreadChangesNothing) {
  const std::vector<uint8_t> big = ReadFile(JpegFixture("big-420.jpg"));
  ASSERT_FALSE(big.empty());
  PixelBuffer alone, shared;
  SetImageThreading(1, nullptr, nullptr);
  ASSERT_EQ(Decode(big, alone), JpegStatus::kDecoded);
  static std::atomic<int> helpers{0};
  helpers = 0;
  // The helper gets what was captured on the calling thread.
  SetImageThreading(2, [] { return intptr_t(7); }, [](intptr_t caller) { helpers += caller == 7; });
  ASSERT_EQ(Decode(big, shared), JpegStatus::kDecoded);
  EXPECT_EQ(helpers.load(), 1);
  EXPECT_EQ(alone.width, 1024);
  EXPECT_TRUE(alone.pixels == shared.pixels);

  const size_t scan = FindSegment(big, 0xDA);
  ASSERT_NE(scan, std::string::npos);
  const std::vector<uint8_t> cut(big.begin(), big.begin() + long(scan + (big.size() - scan) * 6 / 10));
  PixelBuffer broken;
  EXPECT_EQ(Decode(cut, broken), JpegStatus::kBroken);
  EXPECT_TRUE(broken.Empty());
  SetImageThreading(0, nullptr, nullptr);
}

// Stray bytes between segments are skipped, as the common decoders do.
TEST(Jpeg, SkipsJunkBetweenSegments) {
  std::vector<uint8_t> b = ReadFile(JpegFixture("photo-444.jpg"));
  const size_t dqt = FindSegment(b, 0xDB);
  ASSERT_NE(dqt, std::string::npos);
  b.insert(b.begin() + long(dqt), {0x00, 0x12, 0xFF, 0xFF});
  PixelBuffer image;
  ASSERT_EQ(Decode(b, image), JpegStatus::kDecoded);
  EXPECT_EQ(MaxDifference(image, ReadFile(JpegFixture("photo-444.rgb"))), 0);
}

}  // namespace
}  // namespace backlume
