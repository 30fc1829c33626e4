/*
 * Checks the process-wide set of picture extensions. SetDecoderExtensions takes what the system's
 * decoders claim, ImageExtensions lists the result, IsImageFile and IsWallpaperFile test paths
 * against it, and ImageOpenFilter turns it into open-dialog filters. .tga, .pcx, .jpg, .jpeg, .jpe
 * and .jfif stay whatever the decoders claim, while other types need a decoder once one list is
 * installed. The fixture puts the default set back after each test, since the set is shared.
 */
#include "imagelist/ImageExtensions.h"

#include <gtest/gtest.h>

#include "imagelist/Playlist.h"

namespace {

using Strings = std::vector<std::string>;

// The set is process-wide: each test leaves the stock one behind.
class ImageExtensionsTest : public ::testing::Test {
 protected:
  void TearDown() override { SetDecoderExtensions(DefaultDecoderExtensions()); }
};

// Wine 8's decoders, as its GetFileExtensions gives them.
const Strings kWine8 = {".gif", ".png", ".bmp", ".dib", ".rle", ".dds", ".jpg", ".jpeg", ".jfif", ".jxr", ".hdp",
                        ".wdp", ".tga", ".tpic", ".tif", ".tiff", ".ico"};

TEST_F(ImageExtensionsTest, WhatTheDecodersClaimPlusOurOwn) {
  SetDecoderExtensions(kWine8);
  // .pcx is listed though no decoder claims it, and a claimed type already in the set is not
  // repeated.
  EXPECT_EQ(ImageExtensions(), (Strings{".tga", ".bmp", ".pcx", ".tif", ".tiff", ".jpg", ".jpeg", ".gif", ".png",
                                        ".jpe", ".jfif", ".dib", ".rle", ".dds", ".jxr", ".hdp", ".wdp", ".tpic",
                                        ".ico"}));
  const struct {
    const char* path;
    bool image;
  } cases[] = {
      {"a.PNG", true},   {"b.jxr", true},   {"c.dds", true},   {"d.pcx", true},  // ours, which no codec claims
      {"e.webp", false}, {"f.heic", false}, {"g.ppm", false},  {"h.ILBM", false}, {"i.wmf", false},
      {"j.psp", false},  {"k.jp2", false},  {"l.cut", false},  {"m.htm", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsImageFile(c.path), c.image) << c.path;
  // .htm counts as a wallpaper file though not as an image.
  EXPECT_TRUE(IsWallpaperFile("m.htm"));
  EXPECT_FALSE(IsWallpaperFile("g.ppm"));
}

TEST_F(ImageExtensionsTest, AFormatComesBackWhenACodecClaimsIt) {
  // Entries are lowercased, trimmed and given a missing dot before use.
  SetDecoderExtensions({".WEBP", "heic", " .heif ", ".PPM"});
  for (const char* path : {"a.webp", "b.HEIC", "c.heif", "d.ppm", "e.jpg", "f.tga"})
    EXPECT_TRUE(IsImageFile(path)) << path;
  // Without a codec for them, the stock types are gone too: nothing decodes them.
  EXPECT_FALSE(IsImageFile("g.gif"));
}

TEST_F(ImageExtensionsTest, OnlyPlainExtensionsAreTaken) {
  // They end up in dialog filters and search patterns, where ";", "*" and
  // NUL have meanings of their own.
  SetDecoderExtensions({".we;bp", "*.x", ".a*", ".", "", ".ok", std::string(".n\0l", 4), ".waytoolongextension1",
                        ".\xC3\xA9", ".ok"});
  // Refused: ';' and '*', a lone dot, an empty entry, an embedded NUL, one too long and one with a
  // non-ASCII letter; the repeated .ok is taken once. No other stock type is claimed, so only the
  // fixed six and .ok remain.
  EXPECT_EQ(ImageExtensions(), (Strings{".tga", ".pcx", ".jpg", ".jpeg", ".jpe", ".jfif", ".ok"}));
}

TEST_F(ImageExtensionsTest, CodecListsSplit) {
  // Comma and semicolon both split; pieces are lowercased and trimmed, and empty ones are dropped.
  EXPECT_EQ(SplitExtensionList(".jpg,.jpeg;.JFIF"), (Strings{".jpg", ".jpeg", ".jfif"}));
  EXPECT_EQ(SplitExtensionList(" .bmp , .dib,,"), (Strings{".bmp", ".dib"}));
  EXPECT_EQ(SplitExtensionList(""), Strings{});
}

TEST_F(ImageExtensionsTest, StockSetBeforeStartUpFillsIt) {
  for (const char* path : {"a.bmp", "b.gif", "c.png", "d.tif", "e.tiff", "f.ico", "g.jpg", "h.tga", "i.pcx"})
    EXPECT_TRUE(IsImageFile(path)) << path;
  for (const char* path : {"a.ppm", "b.emf", "c.mng", "d.eps"}) EXPECT_FALSE(IsImageFile(path)) << path;
}

TEST_F(ImageExtensionsTest, OpenFilterOffersWhatTheSystemDecodes) {
  SetDecoderExtensions({".png", ".webp", ".heic", ".bmp"});
  const auto filter = ImageOpenFilter();
  ASSERT_GE(filter.size(), 4u);
  EXPECT_EQ(filter[0], (std::pair<std::string, std::string>{"All files (*.*)", "*.*"}));
  EXPECT_EQ(filter[1].first, "All supported types");
  // Every type appears as *.ext joined by ';', with the HTML wallpaper types last; .gif and .tif
  // are absent because no decoder claims them.
  EXPECT_EQ(filter[1].second, "*.tga;*.bmp;*.pcx;*.jpg;*.jpeg;*.png;*.jpe;*.jfif;*.webp;*.heic;*.htm;*.html");
  // Types without a group of their own are gathered under Other pictures.
  EXPECT_NE(std::find(filter.begin(), filter.end(),
                      std::pair<std::string, std::string>{"Other pictures (*.jpe;*.jfif;*.webp;*.heic)",
                                                          "*.jpe;*.jfif;*.webp;*.heic"}),
            filter.end());
  EXPECT_EQ(filter.back(), (std::pair<std::string, std::string>{"HTML (*.html)", "*.html"}));
}

}  // namespace
