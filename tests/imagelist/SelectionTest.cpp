/*
 * Checks the selection layer over MemoryImageList, whose files map holds the bytes Load reads by
 * path. ReloadPlayOrder replaces the list with the file's order, shuffled by a seed when asked.
 * SelectNextImage moves a stored index forward or back. When it wraps with shuffling on, it
 * reloads and reshuffles with the seed one step on, or one step back when going backward, so an
 * earlier order is rebuilt from its seed.
 */
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "imagelist/ImageListCore.h"
#include "imagelist/TestPlaylists.h"

namespace {

using Entries = std::vector<std::string>;

const char kPlaylist[] = "C:\\data\\user.PLS";

class Selection : public ::testing::Test {
 protected:
  // Five absolute entries are written as pls bytes so every Load goes through the reader and
  // returns them unchanged.
  void SetUp() override {
    std::string bytes;
    ASSERT_TRUE(WritePlaylist({"C:\\p\\0.jpg", "C:\\p\\1.jpg", "C:\\p\\2.jpg", "C:\\p\\3.jpg", "C:\\p\\4.jpg"},
                              kFormatPls, bytes));
    list.files[kPlaylist] = bytes;
  }
  // Builds the expected order for a seed on a separate list, leaving the list under test
  // untouched.
  Entries Shuffled(int32_t seed) {
    MemoryImageList fresh;
    fresh.files = list.files;
    fresh.Load(kPlaylist);
    fresh.Shuffle(seed, kShufflePasses);
    return fresh.entries;
  }
  MemoryImageList list;
};

// The reload after the dialogs' OK and at start-up: the file's order, or the
// file's order shuffled by the seed; what the list held before is gone.
TEST_F(Selection, ReloadPlayOrder) {
  for (int32_t shuffle : {0, 1}) {
    list.Clear();
    list.Append(Entries{"C:\\stale.jpg"});
    Entries log;
    EXPECT_TRUE(ReloadPlayOrder(list, kPlaylist, shuffle, 9, [&](const std::string& line) { log.push_back(line); }));
    const Entries expected = shuffle ? Shuffled(9)
                                     : Entries{"C:\\p\\0.jpg", "C:\\p\\1.jpg", "C:\\p\\2.jpg", "C:\\p\\3.jpg", "C:\\p\\4.jpg"};
    EXPECT_EQ(list.entries, expected) << shuffle;
    EXPECT_EQ(log, shuffle ? Entries{"Shuffling playlist"} : Entries{}) << shuffle;
  }
  // A missing file returns false, empties the list and records kImageListCannotOpen; no log
  // callback is passed.
  EXPECT_FALSE(ReloadPlayOrder(list, "C:\\data\\gone.PLS", 1, 9));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.lastError, kImageListCannotOpen);
}

// With shuffling off, stepping wraps from 2 to 0 forward and from 0 to 2 back, and the seed is
// left alone. Relative entries resolve against C:\data\.
TEST_F(Selection, StepsAndWrapsInFileOrder) {
  list.files[kPlaylist] = "[playlist]\nFile1=a.jpg\nFile2=b.jpg\nFile3=c.jpg\nVersion=2";
  ASSERT_TRUE(list.Load(kPlaylist));
  int32_t index = 2, seed = 7;
  EXPECT_EQ(SelectNextImage(list, true, kPlaylist, index, seed, 0), "C:\\data\\a.jpg");
  EXPECT_EQ(index, 0);
  EXPECT_EQ(SelectNextImage(list, false, kPlaylist, index, seed, 0), "C:\\data\\c.jpg");
  EXPECT_EQ(index, 2);
  EXPECT_EQ(SelectNextImage(list, false, kPlaylist, index, seed, 0), "C:\\data\\b.jpg");
  EXPECT_EQ(index, 1);
  EXPECT_EQ(seed, 7);
}

TEST_F(Selection, WrapReshufflesWithTheNextSeedAndBackRestoresThePrevious) {
  ASSERT_TRUE(list.Load(kPlaylist));
  list.Shuffle(7, kShufflePasses);
  const Entries order7 = list.entries;
  const Entries order8 = Shuffled(8);
  ASSERT_EQ(order7, Shuffled(7));
  ASSERT_NE(order7, order8);

  int32_t index = 4, seed = 7;
  EXPECT_EQ(SelectNextImage(list, true, kPlaylist, index, seed, 1), order8[0]);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(seed, 8);
  EXPECT_EQ(list.entries, order8);

  // Back past the start: the seed-7 order again, from its last image, which
  // is the image shown just before the wrap.
  EXPECT_EQ(SelectNextImage(list, false, kPlaylist, index, seed, 1), order7[4]);
  EXPECT_EQ(index, 4);
  EXPECT_EQ(seed, 7);
  EXPECT_EQ(list.entries, order7);
}

// An index outside the list counts as a wrap: forward lands on 0 and back on 4, even at the int32
// extremes.
TEST_F(Selection, StoredIndexBeyondTheListWraps) {
  const struct {
    const char* name;
    int32_t index;
    bool forward;
    int32_t expectedIndex;
  } cases[] = {
      {"forward from far beyond", 40, true, 0},
      {"back from far beyond", 40, false, 4},
      {"forward from the largest index", INT32_MAX, true, 0},
      {"back from the smallest index", INT32_MIN, false, 4},
      {"back from a negative index", -5, false, 4},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(list.Load(kPlaylist));
    int32_t index = c.index, seed = 3;
    auto image = SelectNextImage(list, c.forward, kPlaylist, index, seed, 0);
    EXPECT_EQ(index, c.expectedIndex) << c.name;
    ASSERT_TRUE(image.has_value()) << c.name;
    EXPECT_EQ(*image, "C:\\p\\" + std::to_string(c.expectedIndex) + ".jpg") << c.name;
    EXPECT_EQ(seed, 3) << c.name;
  }
}

TEST_F(Selection, SeedWrapsAtItsLimits) {
  ASSERT_TRUE(list.Load(kPlaylist));
  // Moving forward from INT32_MAX wraps the seed to INT32_MIN, and that seed drives the reshuffle.
  int32_t index = 4, seed = INT32_MAX;
  ASSERT_TRUE(SelectNextImage(list, true, kPlaylist, index, seed, 1).has_value());
  EXPECT_EQ(seed, INT32_MIN);
  EXPECT_EQ(list.entries, Shuffled(INT32_MIN));
}

TEST_F(Selection, NothingToShow) {
  int32_t index = 0, seed = 7;
  // An empty list: nothing, and no reload.
  EXPECT_EQ(SelectNextImage(list, true, kPlaylist, index, seed, 1), std::nullopt);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(seed, 7);

  // The file vanished between the load and the wrap: the reload leaves nothing.
  ASSERT_TRUE(list.Load(kPlaylist));
  list.files.clear();
  index = 4;
  EXPECT_EQ(SelectNextImage(list, true, kPlaylist, index, seed, 1), std::nullopt);
  EXPECT_EQ(list.Count(), 0);
}

// Load takes the format from the extension and keeps the folder with its trailing separator, and a
// blank line gives no entry. Append copies the given count, so a null array or a zero count adds
// nothing, while an empty string is kept. At returns null outside 0..Count-1, and Clear also
// resets the error, format, path and folder.
TEST(ImageListCoreTest, ClearAppendAt) {
  MemoryImageList list;
  list.files["D:\\l\\x.m3u"] = "a.jpg\n\n";
  ASSERT_TRUE(list.Load("D:\\l\\x.m3u"));
  EXPECT_EQ(list.format, kFormatM3u);
  EXPECT_EQ(list.folder, "D:\\l\\");
  const std::string more[] = {"C:\\b.jpg", ""};
  list.Append(more, 2);
  list.Append(nullptr, 3);
  list.Append(more, 0);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(*list.At(0), "D:\\l\\a.jpg");
  EXPECT_EQ(*list.At(2), "");
  EXPECT_EQ(list.At(3), nullptr);
  EXPECT_EQ(list.At(-1), nullptr);
  list.lastError = kImageListCannotOpen;
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.lastError, kImageListOk);
  EXPECT_EQ(list.format, kFormatNone);
  EXPECT_EQ(list.FilePath(), "");
  EXPECT_EQ(list.folder, "");
}

}  // namespace
