// The merge of a watched folder's new contents into the play order, and the
// watched-folders file.
#include <gtest/gtest.h>

#include <algorithm>

#include "TestPlaylists.h"
#include "imagelist/FolderSync.h"
#include "imagelist/Playlist.h"

namespace {

using Paths = std::vector<std::string>;

// Builds a path inside the watched folder C:\pics, so P("a.jpg") is C:\pics\a.jpg; x and y below
// lie outside it and a merge never touches them.
std::string P(const char* name) { return std::string("C:\\pics\\") + name; }

TEST(FolderSyncMerge, ShuffleOffDropsRemovedAppendsNewAndFollowsTheShowingPicture) {
  struct Case {
    const char* what;
    Paths list;
    int32_t index;
    Paths oldContents, newContents;
    Paths expected;
    int32_t expectedIndex;
  };
  const std::string x = "D:\\other\\x.jpg", y = "D:\\other\\y.jpg";
  // Each case gives the list, the index of the picture showing, the folder's contents at the last
  // and at this scan, and the list and index expected. In the first, a.jpg is gone, so {a, x, b,
  // y} becomes {x, b, y}; x moves from 1 to 0 and c.jpg is appended last.
  const Case cases[] = {
      {"removed before the current one", {P("a.jpg"), x, P("b.jpg"), y}, 1, {P("a.jpg"), P("b.jpg")},
       {P("b.jpg"), P("c.jpg")}, {x, P("b.jpg"), y, P("c.jpg")}, 0},
      // The picture showing is gone: the next step forward shows what would
      // have come after it.
      {"the showing picture removed", {x, P("a.jpg"), y}, 1, {P("a.jpg")}, {}, {x, y}, 0},
      {"the first and showing picture removed", {P("a.jpg"), x}, 0, {P("a.jpg")}, {}, {x}, -1},
      // Past the end counts as the last picture: new ones come next.
      {"index past the end", {x, y}, 7, {}, {P("n.jpg")}, {x, y, P("n.jpg")}, 1},
      {"nothing shown yet", {x}, -1, {}, {P("n.jpg")}, {x, P("n.jpg")}, -1},
      // Added by hand before the folder was watched: not a second time.
      {"already in the list", {P("a.jpg"), x}, 0, {}, {P("A.JPG"), P("n.jpg")}, {P("a.jpg"), x, P("n.jpg")}, 0},
      {"a file the scan listed twice", {x}, 0, {}, {P("n.tif"), P("n.tif")}, {x, P("n.tif")}, 0},
      {"duplicates of a removed picture all go", {P("a.jpg"), x, P("a.jpg")}, 2, {P("a.jpg")}, {}, {x}, 0},
  };
  // Shuffle is off and the seed is 1; every case here alters the list, so each must report
  // Changed().
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FolderMergeResult r = MergeFolderContents(c.list, c.index, c.oldContents, c.newContents, false, 1);
    EXPECT_EQ(r.entries, c.expected);
    EXPECT_EQ(r.indexOfLastImage, c.expectedIndex);
    EXPECT_TRUE(r.Changed());
  }
  // The folder still holds just a.jpg: with nothing added or removed, the merge reports no change
  // even with shuffle on, and the order stays as given.
  FolderMergeResult same = MergeFolderContents({P("a.jpg"), x}, 0, {P("a.jpg")}, {P("a.jpg")}, true, 1);
  EXPECT_FALSE(same.Changed());
  EXPECT_EQ(same.entries, (Paths{P("a.jpg"), x}));
}

TEST(FolderSyncMerge, ShuffleOnScattersNewPicturesAfterTheCurrentOneOnly) {
  Paths list;
  // Twelve pictures outside the folder; entries 3 and 9 are then swapped for folder pictures, of
  // which gone.jpg leaves at this scan and kept.jpg stays.
  for (int i = 0; i < 12; ++i) list.push_back("D:\\old\\" + std::to_string(i) + ".jpg");
  list[3] = P("gone.jpg");
  list[9] = P("kept.jpg");
  const int32_t index = 5;  // "5.jpg" is showing
  const Paths added = {P("n1.jpg"), P("n2.jpg"), P("n3.jpg"), P("n4.jpg")};
  Paths newContents = added;
  newContents.push_back(P("kept.jpg"));
  bool someBeforeAnOldPicture = false;
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    FolderMergeResult r =
        MergeFolderContents(list, index, {P("gone.jpg"), P("kept.jpg")}, newContents, true, seed);
    EXPECT_EQ(r.added, 4);
    EXPECT_EQ(r.removed, 1);
    // One removed and four added gives 12 - 1 + 4 = 15 entries for every seed.
    ASSERT_EQ(r.entries.size(), list.size() - 1 + added.size());
    // With gone.jpg at 3 removed, 5.jpg moves from 5 to 4, and the index must follow it.
    EXPECT_EQ(r.entries[static_cast<size_t>(r.indexOfLastImage)], "D:\\old\\5.jpg");
    // What was played keeps its place; the rest keeps its relative order.
    EXPECT_EQ(Paths(r.entries.begin(), r.entries.begin() + r.indexOfLastImage + 1),
              (Paths{"D:\\old\\0.jpg", "D:\\old\\1.jpg", "D:\\old\\2.jpg", "D:\\old\\4.jpg", "D:\\old\\5.jpg"}));
    // Walks the part not yet played: the old pictures there must keep their order, and a new one
    // followed by an old one shows the new ones were mixed in rather than appended.
    Paths oldAhead;
    for (size_t i = static_cast<size_t>(r.indexOfLastImage) + 1; i < r.entries.size(); ++i) {
      const bool isNew = std::find(added.begin(), added.end(), r.entries[i]) != added.end();
      if (!isNew) oldAhead.push_back(r.entries[i]);
      if (isNew && i + 1 < r.entries.size() &&
          std::find(added.begin(), added.end(), r.entries[i + 1]) == added.end())
        someBeforeAnOldPicture = true;
    }
    EXPECT_EQ(oldAhead, (Paths{"D:\\old\\6.jpg", "D:\\old\\7.jpg", "D:\\old\\8.jpg", P("kept.jpg"),
                               "D:\\old\\10.jpg", "D:\\old\\11.jpg"}));
  }
  // One seed of the twenty suffices, so a seed that happens to put all four last does not fail the
  // test.
  EXPECT_TRUE(someBeforeAnOldPicture) << "new pictures are only ever appended";
}

// The working list is the file shuffled by the stored seed: the order written
// must rebuild the merged play order, so a restart (or a wrap going back)
// continues where it was.
TEST(FolderSyncMerge, TheWrittenFileOrderRebuildsTheMergedPlayOrder) {
  const std::string playlist = "C:\\Data\\me.PLS";
  MemoryImageList working;
  Paths fileOrder;
  for (int i = 0; i < 9; ++i) fileOrder.push_back(P((std::to_string(i) + ".jpg").c_str()));
  std::string bytes;
  ASSERT_TRUE(WritePlaylist(fileOrder, kFormatPls, bytes));
  working.files[playlist] = bytes;
  // The one seed serves both reloads and FileOrderForPlayOrder; the test checks that the three
  // agree.
  const int32_t seed = 41;
  ReloadPlayOrder(working, playlist, 1, seed);
  // The picture at play position 4, which the merge below is told is showing.
  const std::string showing = working.entries[4];

  // The folder now lacks 2.jpg and gains new.png; the old contents come from the list itself
  // through FolderEntriesInList, and the merge uses its own seed 7.
  Paths now = fileOrder;
  now.erase(now.begin() + 2);
  now.push_back(P("new.png"));
  FolderMergeResult r = MergeFolderContents(working.entries, 4, FolderEntriesInList(working.entries, "C:\\pics"),
                                            now, true, 7);
  // The merged play order is turned back into a file order for seed 41 and written over the
  // playlist.
  ASSERT_TRUE(WritePlaylist(FileOrderForPlayOrder(r.entries, seed), kFormatPls, bytes));
  working.files[playlist] = bytes;

  // A fresh list reading that file with the same arguments must come out as the merged order, with
  // the same picture at the merged index.
  MemoryImageList restarted;
  restarted.files = working.files;
  ReloadPlayOrder(restarted, playlist, 1, seed);
  EXPECT_EQ(restarted.entries, r.entries);
  ASSERT_NE(restarted.At(r.indexOfLastImage), nullptr);
  EXPECT_EQ(*restarted.At(r.indexOfLastImage), showing);
}

TEST(FolderSync, FolderEntriesInListTakesScannedPicturesInsideTheFolderOnly) {
  const Paths list = {"C:\\Pics\\a.JPG", "c:\\pics\\sub\\b.png", "C:\\pics2\\c.jpg", "C:\\pics\\page.htm",
                      "C:\\pics\\d.webp", "C:\\pics", "D:\\x.jpg"};
  // The folder matches with or without a trailing backslash and in any case, and its subfolders
  // count, but C:\pics2 is not inside C:\pics. page.htm, d.webp, the folder itself and D:\x.jpg
  // are left out.
  EXPECT_EQ(FolderEntriesInList(list, "C:\\pics\\"), (Paths{"C:\\Pics\\a.JPG", "c:\\pics\\sub\\b.png"}));
  // From a drive root, every picture on that drive is taken, C:\pics2\c.jpg included.
  EXPECT_EQ(FolderEntriesInList(list, "C:\\"), (Paths{"C:\\Pics\\a.JPG", "c:\\pics\\sub\\b.png", "C:\\pics2\\c.jpg"}));
}

TEST(FolderSync, WatchedFoldersFileRoundTripsAndDropsWhatIsNoFolder) {
  // A byte-order mark and a ';' comment, a folder with a trailing backslash, a blank line, a
  // relative path, the first folder again in other case, a share with a trailing blank, a drive
  // root and a UTF-8 name.
  const std::string text =
      "\xEF\xBB\xBF; comment\r\nC:\\Users\\me\\Pictures\\Camera\\\r\n\r\nrelative\\folder\r\n"
      "c:\\users\\ME\\pictures\\camera\r\n\\\\server\\share\\Fotos \r\nE:\\\r\nC:\\K\xC3\xB6ln";
  const WatchedFolderSet set = ParseWatchedFolders(text);
  const Paths expected = {"C:\\Users\\me\\Pictures\\Camera", "\\\\server\\share\\Fotos", "E:\\", "C:\\K\xC3\xB6ln"};
  EXPECT_EQ(set.folders, expected);
  EXPECT_TRUE(set.excluded.empty());
  // A file without exclusions is written as before they existed.
  EXPECT_EQ(FormatWatchedFolders(set),
            "; Backlume: folders kept in sync with the image list, one a line (UTF-8)\r\n"
            "C:\\Users\\me\\Pictures\\Camera\r\n\\\\server\\share\\Fotos\r\nE:\\\r\nC:\\K\xC3\xB6ln\r\n");
  // Parsing what was formatted gives back an equal set.
  EXPECT_EQ(ParseWatchedFolders(FormatWatchedFolders(set)), set);

  std::string many;
  // Five more folders than fit: the extra ones are dropped, yet the exclusion line after them is
  // still read.
  for (size_t i = 0; i < kMaxWatchedFolders + 5; ++i) many += "C:\\f" + std::to_string(i) + "\n";
  many += "-C:\\f0\\a.jpg\n";  // past the last folder that fits
  const WatchedFolderSet manySet = ParseWatchedFolders(many);
  EXPECT_EQ(manySet.excluded, Paths{"C:\\f0\\a.jpg"});
  std::vector<std::string> full = manySet.folders;
  EXPECT_EQ(full.size(), kMaxWatchedFolders);
  // A folder already there, in other case and with a trailing backslash, is accepted even when the
  // list is full; a new one is refused, and the size stays at the cap.
  EXPECT_TRUE(AddWatchedFolder(full, "c:\\F0\\")) << "already there";
  EXPECT_FALSE(AddWatchedFolder(full, "C:\\new"));
  EXPECT_EQ(full.size(), kMaxWatchedFolders);

  // The playlist's extension, whatever its case, is replaced by _watched.txt; a dot in a folder
  // name is not taken for an extension.
  EXPECT_EQ(WatchedFoldersPathFor("C:\\Data\\me.PLS"), "C:\\Data\\me_watched.txt");
  EXPECT_EQ(WatchedFoldersPathFor("C:\\Da.ta\\me"), "C:\\Da.ta\\me_watched.txt");
}

// Pictures the user took out of the list are '-' lines beside the folders;
// what is no absolute path, repeats and comments are dropped.
TEST(FolderSync, ExcludedPicturesRoundTripBesideTheFolders) {
  const std::string text =
      "C:\\pics\r\n-C:\\pics\\a.jpg\r\n- C:\\pics\\relative-after-a-blank.jpg\r\n-C:\\PICS\\A.JPG\r\n"
      "-;C:\\comment.jpg\r\n-\\\\server\\share\\b.png \r\n-sub\\c.jpg\r\nD:\\more\r\n";
  const WatchedFolderSet set = ParseWatchedFolders(text);
  // Of the '-' lines only a.jpg and the share picture survive: a blank after the '-' makes the
  // path relative, C:\PICS\A.JPG repeats a.jpg, "-;" is a comment and sub\c.jpg is relative.
  // D:\more after them is still a folder, and the share's trailing blank is trimmed.
  EXPECT_EQ(set.folders, (Paths{"C:\\pics", "D:\\more"}));
  EXPECT_EQ(set.excluded, (Paths{"C:\\pics\\a.jpg", "\\\\server\\share\\b.png"}));
  const std::string written = FormatWatchedFolders(set);
  // Exclusions are written as '-' lines of their own, each ending in CRLF.
  EXPECT_NE(written.find("\r\n-C:\\pics\\a.jpg\r\n"), std::string::npos) << written;
  EXPECT_EQ(ParseWatchedFolders(written), set);

  std::string many = "C:\\pics\n";
  for (size_t i = 0; i < kMaxExcludedPictures + 3; ++i) many += "-C:\\pics\\" + std::to_string(i) + ".jpg\n";
  // Three over the cap: only kMaxExcludedPictures are kept.
  EXPECT_EQ(ParseWatchedFolders(many).excluded.size(), kMaxExcludedPictures);
}

TEST(FolderSyncMerge, ExcludedPicturesAreNotAddedBack) {
  const std::string x = "D:\\other\\x.jpg";
  // OUT.JPG differs from out.jpg only in case and still blocks it; gone.jpg is not on disk and
  // changes nothing.
  const Paths excluded = {P("gone.jpg"), "C:\\PICS\\OUT.JPG"};
  for (const bool shuffle : {false, true}) {
    SCOPED_TRACE(shuffle);
    FolderMergeResult r = MergeFolderContents({x, P("a.jpg")}, 0, {P("a.jpg")},
                                              {P("a.jpg"), P("out.jpg"), P("new.jpg")}, shuffle, 3, excluded);
    // In both modes, with seed 3, only new.jpg is added, after the rest.
    EXPECT_EQ(r.entries, (Paths{x, P("a.jpg"), P("new.jpg")}));
    EXPECT_EQ(r.added, 1);
    // Only what the scan adds is checked against them: a picture in the list
    // stays while it is in the folder.
    FolderMergeResult kept =
        MergeFolderContents({P("out.jpg"), x}, 0, {P("out.jpg")}, {P("out.jpg")}, shuffle, 3, excluded);
    EXPECT_FALSE(kept.Changed());
    EXPECT_EQ(kept.entries, (Paths{P("out.jpg"), x}));
  }
}

TEST(FolderSync, AnExclusionEndsWhenItsFileOrFolderGoesOrTheUserAddsItBack) {
  // Exclusions in C:\pics, in its subfolder, in another drive's folder and in C:\pics2, whose name
  // starts like C:\pics.
  const Paths excluded = {P("a.jpg"), P("sub\\b.png"), "D:\\elsewhere\\c.jpg", "C:\\pics2\\d.jpg"};
  struct ScanCase {
    const char* what;
    const char* folder;
    Paths onDisk;
    Paths kept;
  } const scans[] = {
      {"all still there", "C:\\pics", {P("A.JPG"), P("sub\\b.png"), P("new.jpg")}, excluded},
      {"one file gone", "C:\\pics\\", {P("sub\\b.png")}, {P("sub\\b.png"), "D:\\elsewhere\\c.jpg", "C:\\pics2\\d.jpg"}},
      {"a subfolder scanned", "c:\\pics\\sub", {}, {P("a.jpg"), "D:\\elsewhere\\c.jpg", "C:\\pics2\\d.jpg"}},
      {"an empty folder", "D:\\elsewhere", {}, {P("a.jpg"), P("sub\\b.png"), "C:\\pics2\\d.jpg"}},
  };
  for (const ScanCase& c : scans) {
    SCOPED_TRACE(c.what);
    // An exclusion inside the scanned folder or its subfolders stays only while the scan finds its
    // file, matched case-insensitively; those outside it are kept. So a scan of c:\pics\sub that
    // finds nothing drops b.png but keeps a.jpg.
    EXPECT_EQ(ExclusionsAfterScan(excluded, c.folder, c.onDisk), c.kept);
  }

  // The image dialog's OK: folders no longer watched take theirs along, and
  // a picture back in the list is wanted again.
  EXPECT_EQ(ExclusionsToKeep(excluded, {"C:\\pics"}, {P("SUB\\B.PNG"), "D:\\elsewhere\\c.jpg"}), Paths{P("a.jpg")});
  EXPECT_EQ(ExclusionsToKeep(excluded, {"D:\\", "C:\\pics2\\"}, {}), (Paths{"D:\\elsewhere\\c.jpg", "C:\\pics2\\d.jpg"}));
  EXPECT_TRUE(ExclusionsToKeep(excluded, {}, {}).empty());
}

TEST(FolderSync, OnlyPicturesAScanWouldFindAreExcluded) {
  WatchedFolderSet set;
  // A drive folder and a share, with no exclusions yet.
  set.folders = {"C:\\pics", "\\\\server\\share"};
  struct Case {
    const char* picture;
    ExcludeResult result;
  } const cases[] = {
      {"C:\\pics\\sub\\a.jpg", ExcludeResult::kExcluded},
      {"c:\\PICS\\SUB\\A.JPG", ExcludeResult::kExcluded},  // there already
      {"\\\\server\\share\\b.png", ExcludeResult::kExcluded},
      {"C:\\pics2\\c.jpg", ExcludeResult::kNotWatched},
      {"C:\\pics\\page.htm", ExcludeResult::kNotWatched},
      {"http://example.com/d.jpg", ExcludeResult::kNotWatched},
      {"pics\\e.jpg", ExcludeResult::kNotWatched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    // Only a picture type inside a watched folder is excluded; a case-insensitive repeat reports
    // kExcluded without being stored again, as the check after the loop confirms.
    EXPECT_EQ(ExcludePicture(set, c.picture), c.result);
  }
  EXPECT_EQ(set.excluded, (Paths{"C:\\pics\\sub\\a.jpg", "\\\\server\\share\\b.png"}));

  std::string text = "C:\\pics\n";
  // Exactly kMaxExcludedPictures exclusions, so the set is full.
  for (size_t i = 0; i < kMaxExcludedPictures; ++i) text += "-C:\\pics\\" + std::to_string(i) + ".jpg\n";
  WatchedFolderSet full = ParseWatchedFolders(text);
  // A picture already there still reports kExcluded when full; only a new one gets kFull, and the
  // count stays at the cap.
  EXPECT_EQ(ExcludePicture(full, "C:\\PICS\\7.JPG"), ExcludeResult::kExcluded) << "there already";
  EXPECT_EQ(ExcludePicture(full, "C:\\pics\\one-more.jpg"), ExcludeResult::kFull);
  EXPECT_EQ(full.excluded.size(), kMaxExcludedPictures);
  // A full set still formats and parses back equal.
  EXPECT_EQ(ParseWatchedFolders(FormatWatchedFolders(full)), full);

  // Long paths fill the file before the count does; it must stay readable.
  WatchedFolderSet longPaths;
  longPaths.folders = {"C:\\pics"};
  // Each exclusion line is 1 + 8 + 5000 + 1 + 3 + 4 + 2 = 5019 bytes: the '-', the folder, the run
  // of d's, the backslash, three digits, ".jpg" and CRLF.
  const std::string deep = "C:\\pics\\" + std::string(5000, 'd') + "\\";
  for (size_t i = 0; i < 800; ++i) longPaths.excluded.push_back(deep + std::to_string(i) + ".jpg");  // 4 MB
  // Adds pictures until ExcludePicture stops reporting kExcluded, which must happen within 100
  // more.
  for (size_t i = 800; ExcludePicture(longPaths, deep + std::to_string(i) + ".jpg") == ExcludeResult::kExcluded; ++i)
    ASSERT_LT(i, 900u);
  // The file stays within its byte bound and ends less than 5020 bytes short of it, so the refusal
  // came only once another 5019-byte line would no longer fit.
  EXPECT_LE(FormatWatchedFolders(longPaths).size(), kMaxWatchedFoldersFileBytes);
  EXPECT_GT(FormatWatchedFolders(longPaths).size(), kMaxWatchedFoldersFileBytes - 5020);
}

}  // namespace
