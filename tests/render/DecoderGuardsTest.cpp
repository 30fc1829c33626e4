#include "render/DecoderGuards.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool Lacks(const std::string& s) {
  return backlume::GifLacksColourTable(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Header + logical screen (2x2) with the given flags byte.
std::string Screen(char flags) { return std::string("GIF89a\x02\x00\x02\x00", 10) + flags + std::string(2, '\0'); }
std::string Image(char flags) { return std::string("\x2C\0\0\0\0\x02\0\x02\0", 9) + flags; }
const std::string kComment = std::string("\x21\xFE\x03" "abc" "\x02" "de" "\x00", 10);

TEST(DecoderGuards, ColourTables) {
  EXPECT_FALSE(Lacks(Screen('\x80') + std::string(6, '\0') + Image(0)));  // global table
  EXPECT_FALSE(Lacks(Screen(0) + Image('\x80')));                          // local table
  EXPECT_TRUE(Lacks(Screen(0) + Image(0)));                                // none
  EXPECT_TRUE(Lacks(Screen(0) + kComment + kComment + Image(0)));          // after extensions
  EXPECT_FALSE(Lacks(Screen(0) + kComment + Image('\x80')));
}

TEST(DecoderGuards, UndecidableFilesAreLeftToTheDecoder) {
  const std::string full = Screen(0) + kComment + Image(0);
  for (size_t n = 0; n + 1 < full.size(); ++n) EXPECT_FALSE(Lacks(full.substr(0, n))) << n;
  EXPECT_FALSE(Lacks(Screen(0) + ";"));                  // trailer, no image
  EXPECT_FALSE(Lacks("\x89PNG\r\n\x1a\n" + Image(0)));   // not a GIF
  std::string lyingLength = Screen(0) + "\x21\xFE\xFF" "ab";
  EXPECT_FALSE(Lacks(lyingLength));
}

}  // namespace

namespace {

bool Corrupt(const std::string& s) {
  return backlume::PngHeaderCorrupt(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// A 1 x 1 RGBA header with its correct CRC.
const std::string kPngHead = std::string("\x89PNG\r\n\x1a\n", 8) +
                             std::string("\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89", 25);

TEST(DecoderGuards, PngHeaderCrc) {
  EXPECT_FALSE(Corrupt(kPngHead + "rest of the file"));
  std::string flipped = kPngHead;
  flipped[20] = '\x02';  // width 2: the CRC no longer matches
  EXPECT_TRUE(Corrupt(flipped));
  std::string renamed = kPngHead;
  renamed[12] = 'X';
  EXPECT_TRUE(Corrupt(renamed));
  EXPECT_TRUE(Corrupt(kPngHead.substr(0, 20)));  // a PNG cut inside its header
  EXPECT_FALSE(Corrupt("GIF89a and more bytes than a header"));
  EXPECT_FALSE(Corrupt(""));
}

}  // namespace
