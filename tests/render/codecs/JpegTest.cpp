#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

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

// 8-bit RGB rows of a binary PPM or PGM (grey widened to RGB); empty when
// the file is neither. Only the native corpus comparison reads djpeg's output.
[[maybe_unused]] std::vector<uint8_t> ReadPnm(const std::string& path, int* width, int* height) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> *width >> *height >> max;
  in.get();
  const std::vector<uint8_t> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t pixels = size_t(std::max(*width, 0)) * size_t(std::max(*height, 0));
  if (max != 255 || (magic == "P6" && raw.size() != pixels * 3) || (magic == "P5" && raw.size() != pixels) ||
      (magic != "P5" && magic != "P6"))
    return {};
  if (magic == "P6") return raw;
  std::vector<uint8_t> rgb;
  for (uint8_t v : raw) rgb.insert(rgb.end(), {v, v, v});
  return rgb;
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
      // Progressive: spectral selection and successive approximation, with
      // restart markers in two of them.
      {"progressive", 77, 53}, {"prog-420", 77, 53}, {"prog-422", 77, 53}, {"prog-440", 77, 53},
      {"prog-444-restart", 77, 53}, {"prog-grey", 77, 53},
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

// The scans of a progressive file, as offsets of their SOS markers.
std::vector<size_t> ScanOffsets(const std::vector<uint8_t>& b) {
  std::vector<size_t> scans;
  for (size_t i = FindSegment(b, 0xDA); i != std::string::npos; i = FindMarker(b, 0xDA, i + 2)) scans.push_back(i);
  return scans;
}

TEST(Jpeg, LeavesOtherKindsToTheSystemCodec) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  files.emplace_back("cmyk.jpg", ReadFile(JpegFixture("cmyk.jpg")));
  files.emplace_back("arithmetic.jpg", ReadFile(JpegFixture("arithmetic.jpg")));
  // A progressive file that stops after its DC scan: the common decoders
  // smooth such a picture's blocks, which ours does not do.
  const std::vector<uint8_t> prog = ReadFile(JpegFixture("prog-420.jpg"));
  const std::vector<size_t> scans = ScanOffsets(prog);
  ASSERT_EQ(scans.size(), 10u);
  std::vector<uint8_t> dcOnly(prog.begin(), prog.begin() + long(scans[1]));
  dcOnly.insert(dcOnly.end(), {0xFF, 0xD9});
  files.emplace_back("progressive, DC scan only", dcOnly);
  const std::string corpus = CorpusImagesDir();
  if (!corpus.empty()) {
    for (const char* rel : {"libjpeg-turbo/testimgari.jpg", "libjpeg-turbo/monkey12.jpg"})
      files.emplace_back(rel, ReadFile(corpus + "/" + rel));
  }
  for (const auto& f : files) {
    ASSERT_FALSE(f.second.empty()) << f.first;
    PixelBuffer image;
    EXPECT_EQ(Decode(f.second, image), JpegStatus::kNotHandled) << f.first;
    EXPECT_TRUE(image.Empty()) << f.first;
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
  const std::vector<uint8_t> prog = ReadFile(JpegFixture("prog-420.jpg"));
  const std::vector<size_t> scans = ScanOffsets(prog);
  ASSERT_EQ(scans.size(), 10u);
  add("progressive, truncated inside a refinement scan",
      {prog.begin(), prog.begin() + long(scans[8] + (scans[9] - scans[8]) / 2)});
  add("progressive, every scan but no end marker", {prog.begin(), prog.end() - 2});
  b = prog;
  // The first AC scan (one component) claims a band from 5 down to 1.
  ASSERT_EQ(b[scans[1] + 4], 1);  // one component
  b[scans[1] + 7] = 5;
  b[scans[1] + 8] = 1;
  add("progressive, band backwards", b);
  b = prog;
  b[scans[0] + 6 + 2 * b[scans[0] + 4]] = 1;  // the DC scan reaches into the AC band
  add("progressive, DC scan with AC terms", b);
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

// The picture must not depend on how many threads the decoder may use, and
// damage in a big picture is found either way.
TEST(Jpeg, HelperThreadChangesNothing) {
  const std::vector<uint8_t> big = ReadFile(JpegFixture("big-420.jpg"));
  ASSERT_FALSE(big.empty());
  PixelBuffer alone, shared;
  SetImageThreading(1, nullptr, nullptr);
  ASSERT_EQ(Decode(big, alone), JpegStatus::kDecoded);
  SetImageThreading(2, nullptr, nullptr);
  ASSERT_EQ(Decode(big, shared), JpegStatus::kDecoded);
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

// A file with restart markers is decoded as two halves at once, the second
// starting at a restart on an MCU row; the picture is the same as decoded
// in one pass, whether the restarts fall on every row or every five MCUs,
// and damage on either side of the split is still found.
TEST(Jpeg, RestartHalvesGiveThePictureOfOnePass) {
  const std::vector<uint8_t> plain = ReadFile(JpegFixture("big-420.jpg"));
  ASSERT_FALSE(plain.empty());
  PixelBuffer reference;
  SetImageThreading(1, nullptr, nullptr);
  ASSERT_EQ(Decode(plain, reference), JpegStatus::kDecoded);
  // The helper gets what was captured on the calling thread.
  static std::atomic<int> helpers{0};
  SetImageThreading(2, [] { return intptr_t(7); }, [](intptr_t caller) { helpers += caller == 7; });
  for (const char* name : {"big-420-restart-row.jpg", "big-420-restart-5.jpg"}) {
    const std::vector<uint8_t> bytes = ReadFile(JpegFixture(name));
    ASSERT_FALSE(bytes.empty()) << name;
    helpers = 0;
    PixelBuffer image;
    ASSERT_EQ(Decode(bytes, image), JpegStatus::kDecoded) << name;
    EXPECT_EQ(helpers.load(), 1) << name;
    EXPECT_TRUE(image.pixels == reference.pixels) << name;

    const size_t scan = FindSegment(bytes, 0xDA);
    ASSERT_NE(scan, std::string::npos);
    // A restart marker out of sequence near the end, then one in the first
    // quarter: each half must notice the one in its part.
    for (const double at : {0.9, 0.2}) {
      std::vector<uint8_t> b = bytes;
      size_t marker = std::string::npos;
      for (size_t i = scan + size_t(double(b.size() - scan) * at); i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] >= 0xD0 && b[i + 1] <= 0xD7) {
          marker = i;
          break;
        }
      ASSERT_NE(marker, std::string::npos) << name << at;
      b[marker + 1] = uint8_t(0xD0 + ((b[marker + 1] - 0xD0 + 3) & 7));
      PixelBuffer broken;
      EXPECT_EQ(Decode(b, broken), JpegStatus::kBroken) << name << " marker at " << at;
      EXPECT_TRUE(broken.Empty()) << name << at;
    }
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(scan + (bytes.size() - scan) * 8 / 10));
    PixelBuffer broken;
    EXPECT_EQ(Decode(cut, broken), JpegStatus::kBroken) << name << " cut";
  }
  SetImageThreading(0, nullptr, nullptr);
}

// A big progressive file gives the picture of the same coefficients stored
// sequentially, on one thread or with a helper allowed, and a last scan cut
// short fails cleanly.
TEST(Jpeg, BigProgressiveFileGivesThePictureOfTheSequentialOne) {
  const std::vector<uint8_t> plain = ReadFile(JpegFixture("big-420.jpg"));
  const std::vector<uint8_t> prog = ReadFile(JpegFixture("big-420-progressive.jpg"));
  ASSERT_FALSE(plain.empty());
  ASSERT_FALSE(prog.empty());
  PixelBuffer reference, alone, shared;
  SetImageThreading(1, nullptr, nullptr);
  ASSERT_EQ(Decode(plain, reference), JpegStatus::kDecoded);
  ASSERT_EQ(Decode(prog, alone), JpegStatus::kDecoded);
  SetImageThreading(2, nullptr, nullptr);
  ASSERT_EQ(Decode(prog, shared), JpegStatus::kDecoded);
  EXPECT_TRUE(alone.pixels == reference.pixels);
  EXPECT_TRUE(shared.pixels == reference.pixels);
  const std::vector<size_t> scans = ScanOffsets(prog);
  ASSERT_GE(scans.size(), 2u);
  for (const double at : {0.1, 0.9}) {
    const size_t end = scans.back() + size_t(double(prog.size() - scans.back()) * at);
    std::vector<uint8_t> cut(prog.begin(), prog.begin() + long(end));
    cut.insert(cut.end(), {0xFF, 0xD9});
    PixelBuffer broken;
    EXPECT_EQ(Decode(cut, broken), JpegStatus::kBroken) << at;
    EXPECT_TRUE(broken.Empty()) << at;
  }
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

// Decoding at 1/2, 1/4, 1/8 of the size gives libjpeg-turbo's scaled decode
// (its reduced transforms, colour decoded at a larger transform size where
// that spares upsampling, no chroma filter at 1/8): 4:2:0, 4:2:2 and 4:1:1
// take different paths through that, the progressive file the buffered one.
TEST(Jpeg, ScaledDecodeMatchesTheReferenceDecoder) {
  for (const char* name : {"photo-420", "photo-422", "photo-411", "prog-444-restart"}) {
    const std::vector<uint8_t> bytes = ReadFile(JpegFixture(std::string(name) + ".jpg"));
    ASSERT_FALSE(bytes.empty()) << name;
    for (int scale : {2, 4, 8}) {
      PixelBuffer image;
      ASSERT_EQ(DecodeJpegScaled(bytes.data(), bytes.size(), scale, image), JpegStatus::kDecoded) << name << scale;
      EXPECT_EQ(image.width, (77 + scale - 1) / scale) << name << scale;
      EXPECT_EQ(image.height, (53 + scale - 1) / scale) << name << scale;
      const std::vector<uint8_t> rgb = ReadFile(JpegFixture(std::string(name) + ".s" + std::to_string(scale) + ".rgb"));
      ASSERT_EQ(rgb.size(), size_t(image.width) * size_t(image.height) * 3) << name << scale;
      EXPECT_EQ(MaxDifference(image, rgb), 0) << name << " at 1/" << scale;
    }
  }
  PixelBuffer image;
  const std::vector<uint8_t> photo = ReadFile(JpegFixture("photo-420.jpg"));
  EXPECT_EQ(DecodeJpegScaled(photo.data(), photo.size(), 3, image), JpegStatus::kBroken);
  EXPECT_TRUE(image.Empty());
}

TEST(Jpeg, ScaleCoversTheWantedSize) {
  struct Case {
    int width, height, wantW, wantH, scale;
  } const cases[] = {
      {6000, 4000, 1920, 1080, 2},  // 3000 x 2000; 1/4 would be 1500 wide
      {6000, 4000, 1500, 1000, 4},  // exactly 1/4
      {6000, 4000, 1501, 1000, 2},
      {6000, 4000, 100, 100, 8},    // never below 1/8
      {6001, 4001, 751, 501, 8},    // sides round up: 751 x 501 at 1/8
      {4000, 6000, 1920, 1080, 2},  // portrait: 1000 x 1500 at 1/4 is too narrow
      {1920, 1080, 1920, 1080, 1},
      {800, 600, 1920, 1080, 1},    // smaller than wanted: full size
      {800, 600, 0, 1080, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(JpegScaleFor(c.width, c.height, c.wantW, c.wantH), c.scale)
        << c.width << "x" << c.height << " for " << c.wantW << "x" << c.wantH;

  const std::vector<uint8_t> big = ReadFile(JpegFixture("big-420.jpg"));
  int w = 0, h = 0;
  ASSERT_TRUE(ReadJpegSize(big.data(), big.size(), &w, &h));
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 1024);
  PixelBuffer cover, quarter;
  ASSERT_EQ(DecodeJpegToCover(big.data(), big.size(), 300, 200, cover), JpegStatus::kDecoded);
  ASSERT_EQ(DecodeJpegScaled(big.data(), big.size(), 2, quarter), JpegStatus::kDecoded);
  EXPECT_EQ(cover.width, 512);
  EXPECT_TRUE(cover.pixels == quarter.pixels);
}

// djpeg is a Linux program: the comparison runs in the native build only.
#ifndef _WIN32
// Every JPEG of the shared corpus that our decoder takes comes out as
// djpeg (Debian's libjpeg-turbo-progs) decodes it, at full size and at 1/2
// and 1/8: progressive files, one scan per colour, junk between segments.
TEST(Jpeg, CorpusMatchesDjpeg) {
  const std::string corpus = CorpusImagesDir();
  if (corpus.empty()) GTEST_SKIP() << "corpus not present";
  ASSERT_EQ(std::system("djpeg -version >/dev/null 2>&1"), 0) << "djpeg missing (scripts/deps.sh installs it)";
  const std::string list = testing::TempDir() + "backlume-jpeg-corpus-list";
  const std::string ppm = testing::TempDir() + "backlume-jpeg-corpus.pnm";
  ASSERT_EQ(std::system(("find '" + corpus + "' -iname '*.jp*g' | sort >'" + list + "'").c_str()), 0);
  std::ifstream in(list);
  int progressive = 0, compared = 0;
  for (std::string path; std::getline(in, path);) {
    const std::vector<uint8_t> bytes = ReadFile(path);
    for (int scale : {1, 2, 8}) {
      PixelBuffer image;
      if (DecodeJpegScaled(bytes.data(), bytes.size(), scale, image) != JpegStatus::kDecoded) continue;
      // djpeg warns (exit status 2) about junk it skips, as ours does.
      const std::string command =
          "djpeg -scale 1/" + std::to_string(scale) + " -pnm '" + path + "' >'" + ppm + "' 2>/dev/null";
      ASSERT_NE(std::system(command.c_str()), -1);
      int w = 0, h = 0;
      const std::vector<uint8_t> rgb = ReadPnm(ppm, &w, &h);
      ASSERT_EQ(rgb.size(), size_t(w) * size_t(h) * 3) << path << " at 1/" << scale;
      ASSERT_EQ(w, image.width) << path << " at 1/" << scale;
      ASSERT_EQ(h, image.height) << path << " at 1/" << scale;
      EXPECT_EQ(MaxDifference(image, rgb), 0) << path << " at 1/" << scale;
      ++compared;
      if (scale == 1 && bytes.size() > 4 && FindSegment(bytes, 0xC2) != std::string::npos) ++progressive;
    }
  }
  std::remove(list.c_str());
  std::remove(ppm.c_str());
  EXPECT_GE(progressive, 10);
  EXPECT_GE(compared, 100);
}
#endif  // _WIN32

}  // namespace
}  // namespace backlume
