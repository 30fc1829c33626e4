/*
 * Checks WritePlaylist's exact pls and m3u bytes, its refusal of every other format code and the
 * titles it derives from entries. It also checks that reading back a written file returns the same
 * list, and covers the play-order generator and shuffle.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imagelist/Playlist.h"

namespace {

using Entries = std::vector<std::string>;

// Entries are numbered from 1 with a title each, lines end in CR LF, and the count and version
// close the file with no final line end.
TEST(PlaylistWrite, PlsBytes) {
  std::string out;
  ASSERT_TRUE(WritePlaylist({"C:\\a\\x.jpg", "D:\\y.png"}, kFormatPls, out));
  EXPECT_EQ(out,
            "[playlist]\r\nPlaylistName=Quorvex playlist\r\nFile1=C:\\a\\x.jpg\r\nTitle1=x\r\n"
            "File2=D:\\y.png\r\nTitle2=y\r\nNumberOfEntries=2\r\nVersion=2");
}

// Unlike pls, every m3u line ends in CR LF, and each entry follows an #EXTINF line with duration
// -1 and its title.
TEST(PlaylistWrite, M3uBytes) {
  std::string out;
  ASSERT_TRUE(WritePlaylist({"C:\\a\\x.jpg", "D:\\y.png"}, kFormatM3u, out));
  EXPECT_EQ(out, "#EXTM3U\r\n#EXTINF:-1,x\r\nC:\\a\\x.jpg\r\n#EXTINF:-1,y\r\nD:\\y.png\r\n");
}

TEST(PlaylistWrite, OnlyM3uAndPls) {
  for (int32_t code : {0, 2, 4, 5, 6, 7, -1}) {
    std::string out = "unchanged";
    EXPECT_FALSE(WritePlaylist({"C:\\a.jpg"}, code, out)) << code;
    EXPECT_EQ(out, "unchanged") << code;
  }
}

// The title is the last name after a backslash, slash or drive colon, cut at its last dot. It is
// empty for a trailing separator or a name that starts with a dot.
TEST(PlaylistWrite, Titles) {
  const struct {
    const char* entry;
    const char* title;
  } cases[] = {
      {"C:\\Pictures\\Sea.jpg", "Sea"}, {"C:\\a\\notes", "notes"},     {"C:\\pics\\", ""},
      {"C:x.y.jpg", "x.y"},             {"http://h/p/q.png", "q"},    {"D:\\a.b\\c", "c"},
      {"C:\\.hidden", ""},              {"\xE5\xA4\x95.png", "\xE5\xA4\x95"},
  };
  for (const auto& c : cases) EXPECT_EQ(EntryTitle(c.entry), c.title) << c.entry;
}

// The list holds a duplicate, a name starting with #, an equals sign in a URL and non-ASCII names.
// It is read back from another folder, so absolute entries must not be re-rooted or dropped.
TEST(PlaylistWrite, ReadBackGivesTheSameEntries) {
  const Entries entries = {"C:\\Pictures\\Fj\xC3\xA4llsj\xC3\xB6n.jpg", "\\\\srv\\s\\\xE5\xA4\x95\xE7\x84\xBC.png",
                           "http://h/x=1.jpg", "C:\\a\\x.jpg", "C:\\a\\x.jpg", "D:\\#hash.gif"};
  for (int32_t code : {kFormatPls, kFormatM3u}) {
    std::string bytes;
    ASSERT_TRUE(WritePlaylist(entries, code, bytes));
    const char* path = code == kFormatPls ? "E:\\other\\back.pls" : "E:\\other\\back.m3u";
    ParsedPlaylist back = ParsePlaylistText(DecodePlaylistText(bytes, Cp1252ToUtf8), path);
    EXPECT_EQ(back.entries, entries) << code;
  }
}

// The generator must be the one earlier runs used: checked against its
// well-known first outputs, not against this code.
TEST(PlayOrder, GeneratorSequence) {
  const struct {
    uint32_t seed;
    int first[5];
  } cases[] = {
      {1, {41, 18467, 6334, 26500, 19169}},
      {0, {38, 7719, 21238, 2437, 8855}},
  };
  for (const auto& c : cases) {
    PlayOrderRandom random(c.seed);
    for (int expected : c.first) EXPECT_EQ(random.Next(), expected) << c.seed;
  }
}

TEST(PlayOrder, Shuffle) {
  // Seed 1, one pass over three: draws 41, 18467, 6334 give j = 2, 2, 1.
  Entries e = {"a", "b", "c"};
  ShuffleEntries(e, 1, 1);
  EXPECT_EQ(e, (Entries{"c", "b", "a"}));

  Entries one = {"only"};
  ShuffleEntries(one, 99, kShufflePasses);
  EXPECT_EQ(one, Entries{"only"});

  Entries none;
  ShuffleEntries(none, 5, kShufflePasses);
  EXPECT_TRUE(none.empty());

  const Entries order = {"a", "b", "c", "d", "e", "f"};
  // Zero or negative pass counts leave the order as it is.
  for (int passes : {0, -3}) {
    Entries same = order;
    ShuffleEntries(same, 7, passes);
    EXPECT_EQ(same, order) << passes;
  }

  // Same seed and same start order: same result; the order stays a permutation.
  Entries x = order, y = order, z = order;
  ShuffleEntries(x, 8, kShufflePasses);
  ShuffleEntries(y, 8, kShufflePasses);
  ShuffleEntries(z, 9, kShufflePasses);
  EXPECT_EQ(x, y);
  EXPECT_NE(x, z);
  std::sort(x.begin(), x.end());
  EXPECT_EQ(x, order);
}

}  // namespace
