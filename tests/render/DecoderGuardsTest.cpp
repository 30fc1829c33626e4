/*
 * Tests the header checks that run before a picture reaches a full decoder. GifLacksColourTable
 * walks a GIF to its first image descriptor and reports true only when it is sure there is neither
 * a global nor a local colour table. PngHeaderCorrupt checks the IHDR chunk and its CRC.
 * ReadClaimedSize reads the width and height a file's header claims through a read callback, and
 * ClaimExceedsLimits decides whether that claim is refused. Small helpers build just enough of
 * each format's header.
 */
#include "render/DecoderGuards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace {

bool Lacks(const std::string& s) {
  return backlume::GifLacksColourTable(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Header + logical screen (2x2) with the given flags byte.
std::string Screen(char flags) { return std::string("GIF89a\x02\x00\x02\x00", 10) + flags + std::string(2, '\0'); }
std::string Image(char flags) { return std::string("\x2C\0\0\0\0\x02\0\x02\0", 9) + flags; }
// A comment extension holding sub-blocks of 3 and 2 bytes, closed by a zero-length block.
const std::string kComment = std::string("\x21\xFE\x03" "abc" "\x02" "de" "\x00", 10);

TEST(DecoderGuards, ColourTables) {
  // Flags 0x80 with size bits 0 announce a global table of 2^(0+1) = 2 entries, 6 bytes, which
  // must be skipped to reach the image.
  EXPECT_FALSE(Lacks(Screen('\x80') + std::string(6, '\0') + Image(0)));  // global table
  EXPECT_FALSE(Lacks(Screen(0) + Image('\x80')));                          // local table
  EXPECT_TRUE(Lacks(Screen(0) + Image(0)));                                // none
  EXPECT_TRUE(Lacks(Screen(0) + kComment + kComment + Image(0)));          // after extensions
  EXPECT_FALSE(Lacks(Screen(0) + kComment + Image('\x80')));
}

TEST(DecoderGuards, UndecidableFilesAreLeftToTheDecoder) {
  const std::string full = Screen(0) + kComment + Image(0);
  // No prefix shorter than the whole file may be called lacking, because the reader cannot yet see
  // the image's flags.
  for (size_t n = 0; n + 1 < full.size(); ++n) EXPECT_FALSE(Lacks(full.substr(0, n))) << n;
  EXPECT_FALSE(Lacks(Screen(0) + ";"));                  // trailer, no image
  EXPECT_FALSE(Lacks("\x89PNG\r\n\x1a\n" + Image(0)));   // not a GIF
  // The sub-block claims 255 bytes but only 2 follow, so the reader cannot get past it and must
  // answer false.
  std::string lyingLength = Screen(0) + "\x21\xFE\xFF" "ab";
  EXPECT_FALSE(Lacks(lyingLength));
}

}  // namespace

namespace {

bool Corrupt(const std::string& s) {
  // Same byte-pointer wrapper as Lacks, here for the PNG check.
  return backlume::PngHeaderCorrupt(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// A 1 x 1 RGBA header with its correct CRC.
const std::string kPngHead = std::string("\x89PNG\r\n\x1a\n", 8) +
                             std::string("\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89", 25);

TEST(DecoderGuards, PngHeaderCrc) {
  EXPECT_FALSE(Corrupt(kPngHead + "rest of the file"));
  std::string flipped = kPngHead;
  // Any byte covered by the IHDR CRC that is changed must make the header corrupt.
  flipped[20] = '\x02';  // width 2: the CRC no longer matches
  EXPECT_TRUE(Corrupt(flipped));
  std::string renamed = kPngHead;
  // Byte 12 is the first letter of the first chunk's type, so the first chunk is no longer IHDR.
  renamed[12] = 'X';
  EXPECT_TRUE(Corrupt(renamed));
  // Cut inside IHDR counts as corrupt, while a non-PNG file or an empty one is not this check's
  // business and returns false.
  EXPECT_TRUE(Corrupt(kPngHead.substr(0, 20)));  // a PNG cut inside its header
  EXPECT_FALSE(Corrupt("GIF89a and more bytes than a header"));
  EXPECT_FALSE(Corrupt(""));
}

}  // namespace

namespace {

using backlume::ClaimedSize;

std::string Le16s(uint32_t v) { return std::string{char(v), char(v >> 8)}; }
// Little-endian 32 bits built from two 16-bit halves; each helper keeps only the low bytes of its
// value.
std::string Le32s(uint32_t v) { return Le16s(v & 0xFFFF) + Le16s(v >> 16); }
std::string Be32s(uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string Be16s(uint32_t v) { return std::string{char(v >> 8), char(v)}; }

ClaimedSize Claim(const std::string& file) {
  // The callback copies up to n bytes from the offset and returns how many it copied: 0 at or past
  // the end, fewer near the end. This is how truncated files reach the reader.
  return backlume::ReadClaimedSize([&file](uint64_t offset, uint8_t* out, size_t n) -> size_t {
    if (offset >= file.size()) return 0;
    const size_t got = std::min<size_t>(n, file.size() - size_t(offset));
    std::memcpy(out, file.data() + offset, got);
    return got;
  });
}

// Only what the size reader looks at; CRCs and pixel data are left out.
std::string Png(uint32_t w, uint32_t h) {
  return std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + Be32s(w) + Be32s(h) + std::string("\x08\x06\0\0\0", 5);
}
std::string Gif(uint32_t sw, uint32_t sh, const std::string& beforeImage, uint32_t iw, uint32_t ih) {
  // Flags 0x81 announce a global table of 2^(1+1) = 4 entries, which are the 12 zero bytes that
  // follow. beforeImage goes between the table and the image descriptor, whose width and height
  // are iw and ih.
  return "GIF89a" + Le16s(sw) + Le16s(sh) + std::string("\x81\0\0", 3) + std::string(12, '\0') + beforeImage +
         "\x2C" + Le16s(0) + Le16s(0) + Le16s(iw) + Le16s(ih) + std::string("\0\x02\x02\x44\x01\0;", 7);
}
std::string InfoHeader(uint32_t w, int32_t h) {
  // A 40-byte info header: size, width, height, planes 1, 24 bits, and 24 zero bytes. The height
  // is stored as the two's-complement bits of h, so negative heights can be tested.
  return Le32s(40) + Le32s(w) + Le32s(uint32_t(h)) + Le16s(1) + Le16s(24) + std::string(24, '\0');
}
std::string Bmp(const std::string& dib) { return "BM" + Le32s(0) + Le32s(0) + Le32s(14 + dib.size()) + dib; }
std::string TiffLe(uint16_t wType, uint32_t w, uint32_t h) {
  std::string ifd = Le16s(3);
  ifd += Le16s(254) + Le16s(4) + Le32s(1) + Le32s(0);
  // A SHORT value (type 3) sits in the first two bytes of the four-byte value field, followed by
  // two zero bytes.
  ifd += Le16s(256) + Le16s(wType) + Le32s(1) + (wType == 3 ? Le16s(w) + Le16s(0) : Le32s(w));
  ifd += Le16s(257) + Le16s(4) + Le32s(1) + Le32s(h);
  // The IFD after 5000 bytes of strip data, as most writers put it.
  return std::string("II*\0", 4) + Le32s(8 + 5000) + std::string(5000, '\x11') + ifd + Le32s(0);
}
std::string TiffBe(uint32_t w, uint32_t h) {
  std::string ifd = Be16s(2);
  ifd += Be16s(256) + Be16s(3) + Be32s(1) + Be16s(w) + Be16s(0);
  ifd += Be16s(257) + Be16s(3) + Be32s(1) + Be16s(h) + Be16s(0);
  return std::string("MM\0*", 4) + Be32s(8) + ifd + Be32s(0);
}
std::string Ico(const std::string& picture) {
  // A six-byte directory header and one 16-byte entry, whose offset 22 points just past both. The
  // sizes expected below come from the embedded picture, not from the entry's own width and height
  // bytes.
  return std::string("\0\0\1\0\1\0", 6) + std::string("\x20\x20\0\0\1\0\x20\0", 8) + Le32s(picture.size()) +
         Le32s(22) + picture;
}
// SOI, an APP1 segment, fill bytes, then the frame header (three components).
std::string Jpeg(char sof, uint32_t w, uint32_t h) {
  // APP1's length 8 counts its two length bytes and the six bytes of "Exif\0\0". Three fill bytes
  // come before the frame marker, and the frame length 17 covers length, precision, height, width,
  // a component count and three three-byte components.
  return std::string("\xFF\xD8\xFF\xE1", 4) + Be16s(8) + std::string("Exif\0\0", 6) +
         std::string("\xFF\xFF\xFF", 3) + sof + Be16s(17) + "\x08" + Be16s(h) + Be16s(w) +
         std::string("\x03\x01\x22\0\x02\x11\x01\x03\x11\x01", 10);
}
// DDS stores the height before the width, after the 124 header size and a flags field.
std::string Dds(uint32_t w, uint32_t h) { return "DDS " + Le32s(124) + Le32s(7) + Le32s(h) + Le32s(w); }

TEST(DecoderGuards, ClaimedSizesFromHeaders) {
  const std::string comment = std::string("\x21\xFE\x03" "abc\0", 7);
  const struct {
    const char* what;
    std::string file;
    bool known;
    uint64_t w, h;
  } cases[] = {
      {"png", Png(40000, 40000), true, 40000, 40000},
      {"png max", Png(0xFFFFFFFFu, 3), true, 0xFFFFFFFFu, 3},
      {"gif screen", Gif(50000, 10, "", 20, 10), true, 50000, 10},
      {"gif image larger than screen", Gif(10, 10, comment + comment, 10, 60000), true, 10, 60000},
      {"gif image cut off", Gif(10, 20, "", 90, 90).substr(0, 30), true, 10, 20},
      {"bmp info", Bmp(InfoHeader(40000, 40000)), true, 40000, 40000},
      {"bmp top-down", Bmp(InfoHeader(640, -480)), true, 640, 480},
      {"bmp lowest height", Bmp(InfoHeader(1, INT32_MIN)), true, 1, 0x80000000u},
      {"bmp negative width", Bmp(InfoHeader(uint32_t(-5), 5)), true, 0xFFFFFFFBu, 5},
      {"bmp core", Bmp(Le32s(12) + Le16s(300) + Le16s(200) + Le16s(1) + Le16s(24)), true, 300, 200},
      {"bmp unknown header", Bmp(Le32s(8) + Le32s(1)), false, 0, 0},
      {"tiff le, ifd after the pixels", TiffLe(4, 70000, 3), true, 70000, 3},
      {"tiff le short", TiffLe(3, 1234, 99), true, 1234, 99},
      {"tiff be", TiffBe(500, 40000), true, 500, 40000},
      {"tiff ifd beyond the end", std::string("II*\0", 4) + Le32s(1000000), false, 0, 0},
      {"tiff without length", TiffBe(5, 5).substr(0, 8 + 2 + 12), false, 0, 0},
      {"bigtiff", std::string("II+\0\x08\0\0\0", 8) + std::string(32, '\0'), false, 0, 0},
      {"ico with png", Ico(Png(40000, 40000)), true, 40000, 40000},
      {"ico with bitmap", Ico(InfoHeader(64, 128)), true, 64, 64},
      {"ico with bitmap claiming much", Ico(InfoHeader(40000, 80000)), true, 40000, 40000},
      {"ico offset inside directory", std::string("\0\0\1\0\1\0", 6) + std::string(8, '\0') + Le32s(40) + Le32s(4),
       false, 0, 0},
      {"dds", Dds(40000, 2), true, 40000, 2},
      {"jpeg baseline", Jpeg('\xC0', 640, 480), true, 640, 480},
      {"jpeg progressive", Jpeg('\xC2', 40000, 40000), true, 40000, 40000},
      {"jpeg arithmetic", Jpeg('\xC9', 65535, 3), true, 65535, 3},
      {"jpeg scan before any frame", std::string("\xFF\xD8\xFF\xDA\0\x08", 6), false, 0, 0},
      {"jpeg cut in a segment", Jpeg('\xC0', 5, 5).substr(0, 9), false, 0, 0},
      {"jpeg segment length below 2", std::string("\xFF\xD8\xFF\xE0\0\x01", 6) + std::string(20, '\0'), false, 0,
       0},
      {"png cut in its header", Png(5, 5).substr(0, 20), false, 0, 0},
      {"empty", "", false, 0, 0},
  };
  for (const auto& c : cases) {
    const ClaimedSize s = Claim(c.file);
    EXPECT_EQ(s.known, c.known) << c.what;
    EXPECT_EQ(s.width, c.w) << c.what;
    EXPECT_EQ(s.height, c.h) << c.what;
  }
}

TEST(DecoderGuards, ClaimsBeyondOurLimitsAreRefused) {
  const struct {
    ClaimedSize claim;
    bool refused;
  } cases[] = {
      {{true, 32767, 8000}, false},  {{true, 32768, 1}, true},      {{true, 1, 32768}, true},
      {{true, 16384, 16384}, false},  // exactly 1 GiB of pixels
      {{true, 16384, 16385}, true},  {{true, 0, 10}, true},         {{true, 0xFFFFFFFFull << 8, 1}, true},
      {{false, 0, 0}, false},        {{false, 40000, 40000}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(backlume::ClaimExceedsLimits(c.claim), c.refused) << c.claim.width << " x " << c.claim.height;
}

}  // namespace
