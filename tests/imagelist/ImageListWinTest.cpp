#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/FileUtil.h"
#include "base/Utf.h"
#include "imagelist/ImageList.h"

namespace {

using Entries = std::vector<std::string>;

void RemoveTree(const std::string& path) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(ToWide(path + "\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = ToUtf8(data.cFileName);
      if (name == "." || name == "..") continue;
      std::string child = path + "\\" + name;
      if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        RemoveTree(child);
      else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveDirectoryW(ToWide(child).c_str());
      else
        DeleteFileW(ToWide(child).c_str());
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  RemoveDirectoryW(ToWide(path).c_str());
}

// A fresh folder (with a non-ASCII name, as users have them) removed afterwards.
class TempFolder {
 public:
  explicit TempFolder(const std::string& under = std::string()) {
    std::string base = under;
    if (base.empty()) {
      wchar_t temp[MAX_PATH];
      GetTempPathW(MAX_PATH, temp);
      base = ToUtf8(temp);
      if (!base.empty() && base.back() == '\\') base.pop_back();
    }
    path = base + "\\bl-imagelist-\xC3\xA4-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter_++);
    CreateDirectoryW(ToWide(path).c_str(), nullptr);
  }
  ~TempFolder() { RemoveTree(path); }
  std::string Make(const std::string& relative) const {
    std::string full = path + "\\" + relative;
    CreateDirectoryW(ToWide(full).c_str(), nullptr);
    return full;
  }
  std::string Put(const std::string& relative, const std::string& bytes) const {
    std::string full = path + "\\" + relative;
    EXPECT_TRUE(WriteFileAtomically(full, bytes)) << full;
    return full;
  }
  Entries Names() const {  // what is in the folder itself
    Entries names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(ToWide(path + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
      std::string name = ToUtf8(data.cFileName);
      if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string path;

 private:
  static inline int counter_ = 0;
};

std::string ReadAll(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(ReadWholeFile(path, bytes)) << path;
  return bytes;
}

// Holds a file open without sharing, as another program may: nobody else can
// open it for reading, replace it or delete it while this lives.
class LockedFile {
 public:
  explicit LockedFile(const std::string& path)
      : handle_(CreateFileW(ToWide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr)) {
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << path;
  }
  ~LockedFile() { CloseHandle(handle_); }
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

 private:
  HANDLE handle_;
};

// A real list at the start, then zeros up to one byte over the reader's bound.
std::string PutOversizedList(const TempFolder& dir, const std::string& name) {
  const std::string path = dir.Put(name, "[playlist]\r\nFile1=C:\\big.jpg\r\nVersion=2");
  HANDLE f = CreateFileW(ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(f, INVALID_HANDLE_VALUE);
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(kMaxPlaylistBytes) + 1;
  EXPECT_TRUE(SetFilePointerEx(f, end, nullptr, FILE_BEGIN) && SetEndOfFile(f));
  CloseHandle(f);
  return path;
}

std::string ReadAllUnbounded(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(ReadWholeFile(path, bytes, kMaxPlaylistBytes * 2)) << path;
  return bytes;
}

std::string PicturesFolder() {
  wchar_t buffer[MAX_PATH];
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_MYPICTURES | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, buffer)))
    return {};
  return ToUtf8(buffer);
}

// Restores the process's current folder after a test changed it.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& path) {
    wchar_t old[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, old);
    old_ = old;
    SetCurrentDirectoryW(ToWide(path).c_str());
  }
  ~CurrentFolder() { SetCurrentDirectoryW(old_.c_str()); }

 private:
  std::wstring old_;
};

TEST(ImageListLoad, ErrorsAndPaths) {
  TempFolder dir;
  ImageList list;
  EXPECT_FALSE(list.Load(static_cast<const char*>(nullptr)));
  EXPECT_EQ(list.lastError, kImageListNoName);
  EXPECT_EQ(list.FilePath(), "");

  EXPECT_FALSE(list.Load(""));
  EXPECT_EQ(list.lastError, kImageListNotAbsolute);

  const std::string missing = dir.path + "\\missing.m3u";
  EXPECT_FALSE(list.Load(missing));
  EXPECT_EQ(list.lastError, kImageListCannotOpen);
  EXPECT_EQ(list.FilePath(), missing);  // kept, so the start-up check can save there
  EXPECT_EQ(list.Count(), 0);

  EXPECT_FALSE(list.Load(dir.path));  // a folder is no playlist
  EXPECT_EQ(list.lastError, kImageListCannotOpen);

  // A relative name is read from the current folder and made absolute.
  dir.Put("rel.m3u", "a.jpg\r\nsub\\b.png\r\n");
  CurrentFolder cd(dir.path);
  ASSERT_TRUE(list.Load("rel.m3u"));
  EXPECT_EQ(list.lastError, kImageListOk);
  EXPECT_EQ(list.FilePath(), dir.path + "\\rel.m3u");
  EXPECT_EQ(list.entries, (Entries{dir.path + "\\a.jpg", dir.path + "\\sub\\b.png"}));

  // Load replaces what the list held, also when it fails.
  EXPECT_FALSE(list.Load("nope.m3u"));
  EXPECT_EQ(list.Count(), 0);
}

// Start-up must tell a list that is not there from one it cannot read now.
TEST(ImageListLoad, FailuresSayWhy) {
  TempFolder dir;
  ImageList list;
  EXPECT_FALSE(list.Load(dir.path + "\\missing.pls"));
  EXPECT_EQ(list.lastError, kImageListCannotOpen);
  EXPECT_TRUE(list.fileMissing);
  EXPECT_FALSE(list.Load(dir.path + "\\no-folder\\x.pls"));
  EXPECT_TRUE(list.fileMissing);

  const std::string locked = dir.Put("locked.pls", "[playlist]\r\nFile1=C:\\a.jpg\r\nVersion=2");
  {
    LockedFile lock(locked);
    EXPECT_FALSE(list.Load(locked));
    EXPECT_EQ(list.lastError, kImageListCannotOpen);
    EXPECT_FALSE(list.fileMissing);
    EXPECT_EQ(list.failedCall, "CreateFile");
    EXPECT_EQ(list.systemError, static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
  }

  const std::string big = PutOversizedList(dir, "big.pls");
  EXPECT_FALSE(list.Load(big));
  EXPECT_EQ(list.lastError, kImageListTooLarge);
  EXPECT_FALSE(list.fileMissing);
  EXPECT_EQ(list.Count(), 0);
}

TEST(ImageListLoad, PercentEncodedLinesFindTheirFiles) {
  TempFolder dir;
  const std::string spring = "\xE6\x98\xA5.jpg";  // U+6625
  dir.Put(spring, "x");
  dir.Put("a b.jpg", "x");
  dir.Put("50%41.jpg", "x");  // a real name that happens to decode to 50A.jpg
  dir.Put("50A.jpg", "x");
  const std::string list = dir.Put("l.m3u", "%E6%98%A5.jpg\r\na%20b.jpg\r\n50%41.jpg\r\nno%20such.jpg\r\n");
  ImageList loaded;
  ASSERT_TRUE(loaded.Load(list));
  EXPECT_EQ(loaded.entries, (Entries{dir.path + "\\" + spring, dir.path + "\\a b.jpg", dir.path + "\\50%41.jpg",
                                     dir.path + "\\no%20such.jpg"}));
}

TEST(ImageListLoad, LegacyBytesUseTheSystemCodePage) {
  TempFolder dir;
  const std::string ansi = "C:\\Bilder\\Fj\xE4llsj\xF6n.jpg";
  const std::string file = dir.Put("old.m3u", ansi + "\r\n");
  ImageList list;
  ASSERT_TRUE(list.Load(file));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(*list.At(0), AnsiToUtf8(ansi));
  EXPECT_TRUE(IsValidUtf8(*list.At(0)));
  if (GetACP() == 1252) {
    EXPECT_EQ(*list.At(0), "C:\\Bilder\\Fj\xC3\xA4llsj\xC3\xB6n.jpg");
  }
}

TEST(ImageListSave, WritesExactBytesAtomically) {
  TempFolder dir;
  ImageList list;
  list.Append(Entries{"C:\\a\\x.jpg", "D:\\y.png"});
  const std::string pls = dir.path + "\\out.pls";
  ASSERT_TRUE(list.SaveAs(pls, kFormatPls));
  EXPECT_EQ(ReadAll(pls),
            "[playlist]\r\nPlaylistName=Quorvex playlist\r\nFile1=C:\\a\\x.jpg\r\nTitle1=x\r\n"
            "File2=D:\\y.png\r\nTitle2=y\r\nNumberOfEntries=2\r\nVersion=2");
  const std::string m3u = dir.path + "\\out.m3u";
  ASSERT_TRUE(list.SaveAs(m3u, kFormatM3u));
  EXPECT_EQ(ReadAll(m3u), "#EXTM3U\r\n#EXTINF:-1,x\r\nC:\\a\\x.jpg\r\n#EXTINF:-1,y\r\nD:\\y.png\r\n");

  // Overwriting replaces the old content; no temporary file stays behind.
  ImageList shorter;
  shorter.Append(Entries{"E:\\z.gif"});
  ASSERT_TRUE(shorter.SaveAs(pls, kFormatPls));
  EXPECT_EQ(ReadAll(pls).find("File2"), std::string::npos);
  EXPECT_EQ(dir.Names(), (Entries{"out.m3u", "out.pls"}));

  // Relative names resolve against the current folder.
  {
    CurrentFolder cd(dir.path);
    ASSERT_TRUE(shorter.SaveAs("rel.pls", kFormatPls));
  }
  EXPECT_TRUE(PathExists(dir.path + "\\rel.pls"));
}

TEST(ImageListSave, RefusalsWriteNothing) {
  TempFolder dir;
  const std::string existing = dir.Put("keep.pls", "old list");
  ImageList empty;
  EXPECT_FALSE(empty.SaveAs(existing, kFormatPls));
  EXPECT_EQ(ReadAll(existing), "old list");

  ImageList list;
  list.Append(Entries{"C:\\a.jpg"});
  EXPECT_FALSE(list.SaveAs(static_cast<const char*>(nullptr), kFormatPls));
  for (int32_t code : {2, 4, 5, 6, 0, 9}) {
    EXPECT_FALSE(list.SaveAs(dir.path + "\\x.wpl", code)) << code;
  }
  EXPECT_FALSE(list.SaveAs(existing, kFormatWpl));
  EXPECT_EQ(ReadAll(existing), "old list");
  // A folder that does not exist: false, and the old file elsewhere is untouched.
  EXPECT_FALSE(list.SaveAs(dir.path + "\\no\\such\\x.pls", kFormatPls));
  EXPECT_EQ(dir.Names(), Entries{"keep.pls"});
}

TEST(ImageListSave, RoundTripKeepsNamesAndOrder) {
  TempFolder dir;
  const Entries entries = {dir.path + "\\Fj\xC3\xA4llsj\xC3\xB6n.jpg", "\\\\srv\\s\\\xE5\xA4\x95\xE7\x84\xBC\xE3\x81\x91.png",
                           "http://h/x.jpg", "C:\\a\\x.jpg", "C:\\a\\x.jpg"};
  for (int32_t code : {kFormatPls, kFormatM3u}) {
    ImageList list;
    list.Append(entries);
    const std::string path = dir.path + (code == kFormatPls ? "\\list.pls" : "\\list.m3u");
    ASSERT_TRUE(list.SaveAs(path, code));
    ImageList back;
    ASSERT_TRUE(back.Load(path));
    EXPECT_EQ(back.format, code);
    EXPECT_EQ(back.entries, entries) << code;
  }
}

TEST(ImageListFolder, SubfoldersFirstThenPatternOrder) {
  TempFolder dir;
  const std::string& root = dir.path;
  dir.Make("sub");
  dir.Make("sub\\deeper");
  dir.Make(".hidden");
  dir.Make("dir.jpg");  // a folder named like an image: searched, not listed
  dir.Put("a.jpg", "x");
  dir.Put("\xE5\xA4\x95\xE7\x84\xBC\xE3\x81\x91.png", "x");
  dir.Put("x.bmp", "x");
  dir.Put("notes.txt", "x");
  dir.Put("sub\\b.png", "x");
  dir.Put("sub\\deeper\\d.gif", "x");
  dir.Put(".hidden\\h.jpg", "x");
  dir.Put("dir.jpg\\in.tga", "x");

  ImageList list;
  list.Append(Entries{"C:\\before.jpg"});
  ASSERT_TRUE(list.AddFolderImages(root));
  ASSERT_EQ(list.Count(), 7);
  EXPECT_EQ(*list.At(0), "C:\\before.jpg");
  // The two searched subfolders come in whatever order the system lists
  // them; within "sub", its subfolder's image comes before its own.
  const Entries subsA = {root + "\\sub\\deeper\\d.gif", root + "\\sub\\b.png", root + "\\dir.jpg\\in.tga"};
  const Entries subsB = {root + "\\dir.jpg\\in.tga", root + "\\sub\\deeper\\d.gif", root + "\\sub\\b.png"};
  const Entries subs(list.entries.begin() + 1, list.entries.begin() + 4);
  EXPECT_TRUE(subs == subsA || subs == subsB) << subs[0] << " | " << subs[1] << " | " << subs[2];
  // Then the folder's own images grouped by type: bmp, jpg, png.
  EXPECT_EQ(Entries(list.entries.begin() + 4, list.entries.end()),
            (Entries{root + "\\x.bmp", root + "\\a.jpg", root + "\\\xE5\xA4\x95\xE7\x84\xBC\xE3\x81\x91.png"}));
}

TEST(ImageListFolder, NothingFound) {
  TempFolder dir;
  dir.Make("empty");
  dir.Put("empty\\readme.txt", "x");
  ImageList list;
  list.Append(Entries{"C:\\keep.jpg"});
  EXPECT_FALSE(list.AddFolderImages(dir.path + "\\empty"));
  EXPECT_FALSE(list.AddFolderImages(dir.path + "\\missing"));
  EXPECT_EQ(list.entries, Entries{"C:\\keep.jpg"});
}

// A link back up the tree must not be followed (it would recurse until the
// path gives out). Wine 8 answers CreateSymbolicLink with success but makes
// nothing, and cannot delete a link either; a Unix symbolic link inside its
// drive shows up as a reparse point. So CTest's fixture imagelist_links plants
// C:\bl-imagelist-links\real\{r.jpg, loop -> ..} from outside and removes it.
TEST(ImageListFolder, LinksAreNotFollowed) {
  const std::string root = "C:\\bl-imagelist-links";
  const std::string link = root + "\\real\\loop";
  DWORD attributes = GetFileAttributesW(ToWide(link).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "no link planted (run through ctest)";
  ASSERT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
  ASSERT_TRUE(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  ImageList list;
  ASSERT_TRUE(list.AddFolderImages(root));
  EXPECT_EQ(list.entries, Entries{root + "\\real\\r.jpg"});
}

TEST(ImageListFolder, PicturesFolder) {
  const std::string pictures = PicturesFolder();
  ASSERT_FALSE(pictures.empty());
  TempFolder mine(pictures);
  const std::string image = mine.Put("found-by-scan.png", "x");
  ImageList list;
  ASSERT_TRUE(list.AddPicturesFolder());
  EXPECT_NE(std::find(list.entries.begin(), list.entries.end(), image), list.entries.end());
}

TEST(StartupMigration, MovesTheOldPlaylistOnlyWhenTheCopyIsWritten) {
  TempFolder program, data;
  const std::string programFolder = program.path + "\\";
  const std::string old = program.Put("user.PLS", "[playlist]\r\nFile1=a.jpg\r\nFile2=C:\\b.png\r\nVersion=2");
  const std::string playlist = data.path + "\\user.PLS";

  // The data folder cannot take the copy: the old file is the only one and stays.
  EXPECT_EQ(MigrateOldPlaylist(data.path + "\\missing\\user.PLS", programFolder), PlaylistMigration::kKeptOldFile);
  EXPECT_TRUE(PathExists(old));

  EXPECT_EQ(MigrateOldPlaylist(playlist, programFolder), PlaylistMigration::kMigrated);
  EXPECT_FALSE(PathExists(old));
  EXPECT_EQ(ReadAll(playlist),
            "[playlist]\r\nPlaylistName=Quorvex playlist\r\nFile1=" + program.path +
                "\\a.jpg\r\nTitle1=a\r\nFile2=C:\\b.png\r\nTitle2=b\r\nNumberOfEntries=2\r\nVersion=2");

  // Once the data folder has its playlist, a file beside the program is left alone.
  const std::string again = program.Put("user.PLS", "[playlist]\r\nFile1=z.jpg\r\nVersion=2");
  EXPECT_EQ(MigrateOldPlaylist(playlist, programFolder), PlaylistMigration::kNothingToDo);
  EXPECT_TRUE(PathExists(again));
  EXPECT_EQ(ReadAll(playlist).find("z.jpg"), std::string::npos);

  // Nothing beside the program, nothing in the data folder: nothing to do.
  EXPECT_EQ(MigrateOldPlaylist(data.path + "\\other.PLS", programFolder), PlaylistMigration::kNothingToDo);

  // An old list with no entries gives nothing to write; it is kept.
  const std::string emptyOld = program.Put("empty.PLS", "");
  EXPECT_EQ(MigrateOldPlaylist(data.path + "\\empty.PLS", programFolder), PlaylistMigration::kKeptOldFile);
  EXPECT_TRUE(PathExists(emptyOld));
  EXPECT_FALSE(PathExists(data.path + "\\empty.PLS"));
}

TEST(StartupMigration, AnUnreadableListInTheDataFolderIsNeverReplaced) {
  TempFolder program, data;
  const std::string old = program.Put("user.PLS", "[playlist]\r\nFile1=C:\\old.jpg\r\nVersion=2");
  const std::string mine = "[playlist]\r\nFile1=C:\\mine.jpg\r\nVersion=2";
  const std::string playlist = data.Put("user.PLS", mine);
  {
    LockedFile lock(playlist);
    EXPECT_EQ(MigrateOldPlaylist(playlist, program.path + "\\"), PlaylistMigration::kNothingToDo);
  }
  EXPECT_EQ(ReadAll(playlist), mine);
  EXPECT_TRUE(PathExists(old));

  // An old list that exists but cannot be read is kept, and nothing is written.
  const std::string fresh = data.path + "\\fresh.PLS";
  const std::string lockedOld = program.Put("fresh.PLS", "[playlist]\r\nFile1=C:\\x.jpg\r\nVersion=2");
  {
    LockedFile lock(lockedOld);
    EXPECT_EQ(MigrateOldPlaylist(fresh, program.path + "\\"), PlaylistMigration::kKeptOldFile);
  }
  EXPECT_FALSE(PathExists(fresh));
  EXPECT_TRUE(PathExists(lockedOld));
}

// A list that exists but cannot be read is the user's list all the same: it
// is left byte for byte, the log says why, and the program runs without images.
TEST(StartupLists, UnreadablePlaylistIsLeftAsItIs) {
  const std::string pictures = PicturesFolder();
  ASSERT_FALSE(pictures.empty());
  TempFolder mine(pictures);
  mine.Put("would-replace-the-list.jpg", "x");  // so a rebuild would find something to save
  const struct {
    const char* name;
    bool lock;
    const char* reason;
  } cases[] = {
      {"locked by another program", true, "(CreateFile error 32)"},
      {"over the size bound", false, "(larger than 64 MiB)"},
  };
  for (const auto& c : cases) {
    TempFolder data;
    std::string playlist;
    if (c.lock) {
      playlist = data.Put("user.PLS", "[playlist]\r\nFile1=C:\\mine.jpg\r\nVersion=2");
    } else {
      playlist = PutOversizedList(data, "user.PLS");
    }
    const std::string before = ReadAllUnbounded(playlist);
    ImageList staging, working;
    working.Append(Entries{"C:\\stale.jpg"});
    Entries log;
    {
      std::unique_ptr<LockedFile> lock(c.lock ? new LockedFile(playlist) : nullptr);
      PrepareImageLists(staging, working, playlist, 1, 5, [&](const std::string& line) { log.push_back(line); });
    }
    // Not EXPECT_EQ: a failure would print both 64 MiB texts.
    EXPECT_TRUE(ReadAllUnbounded(playlist) == before) << c.name;
    EXPECT_EQ(data.Names(), Entries{"user.PLS"}) << c.name;
    EXPECT_EQ(staging.Count(), 0) << c.name;
    EXPECT_EQ(working.Count(), 0) << c.name;
    EXPECT_EQ(log, Entries{std::string("Playlist left as it is, it could not be read ") + c.reason + ": " +
                           playlist + "\nRunning with no images"})
        << c.name;
  }
}

TEST(StartupLists, ExistingPlaylistIsLoadedAndShuffled) {
  TempFolder data;
  const Entries order = {"C:\\p\\0.jpg", "C:\\p\\1.jpg", "C:\\p\\2.jpg", "C:\\p\\3.jpg", "C:\\p\\4.jpg"};
  const std::string playlist = data.path + "\\user.PLS";
  {
    ImageList writer;
    writer.Append(order);
    ASSERT_TRUE(writer.SaveAs(playlist, kFormatPls));
  }
  for (int32_t shuffle : {1, 0}) {
    ImageList staging, working;
    working.Append(Entries{"C:\\stale.jpg"});
    Entries log;
    PrepareImageLists(staging, working, playlist, shuffle, 5, [&](const std::string& line) { log.push_back(line); });
    EXPECT_EQ(staging.entries, order);
    Entries expected = order;
    if (shuffle) ShuffleEntries(expected, 5, kShufflePasses);
    EXPECT_EQ(working.entries, expected) << shuffle;
    EXPECT_EQ(working.FilePath(), playlist);
    Entries expectedLog = {"Reading playlist into internal use object"};
    if (shuffle) expectedLog.push_back("Shuffling playlist");
    EXPECT_EQ(log, expectedLog);
  }
}

TEST(StartupLists, MissingOrEmptyPlaylistIsBuiltFromPictures) {
  const std::string pictures = PicturesFolder();
  ASSERT_FALSE(pictures.empty());
  TempFolder mine(pictures);
  const std::string image = mine.Put("startup-scan.jpg", "x");
  for (bool existsEmpty : {false, true}) {
    TempFolder data;
    const std::string playlist = data.path + "\\user.PLS";
    if (existsEmpty) data.Put("user.PLS", "");
    ImageList staging, working;
    Entries log;
    PrepareImageLists(staging, working, playlist, 0, 0, [&](const std::string& line) { log.push_back(line); });
    ASSERT_GE(staging.Count(), 1);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "Saving new playlist at: " + playlist + "\nNumber of images: " + std::to_string(staging.Count()));
    EXPECT_EQ(log[1], "Reading playlist into internal use object");
    EXPECT_EQ(ReadAll(playlist).rfind("[playlist]\r\n", 0), 0u);
    EXPECT_EQ(working.entries, staging.entries);
    EXPECT_NE(std::find(working.entries.begin(), working.entries.end(), image), working.entries.end());
  }
}

TEST(Selection, WrapReloadsThePlaylistFile) {
  TempFolder data;
  const std::string playlist = data.path + "\\user.PLS";
  ImageList writer;
  writer.Append(Entries{"C:\\a.jpg", "C:\\b.jpg", "C:\\c.jpg", "C:\\d.jpg"});
  ASSERT_TRUE(writer.SaveAs(playlist, kFormatPls));
  ImageList working;
  ASSERT_TRUE(working.Load(playlist));
  // The file changed since the list was loaded: the wrap picks up the new one.
  writer.Append(Entries{"C:\\e.jpg"});
  ASSERT_TRUE(writer.SaveAs(playlist, kFormatPls));
  int32_t index = 3, seed = 41;
  auto image = SelectNextImage(working, true, playlist, index, seed, 1);
  Entries expected = writer.entries;
  ShuffleEntries(expected, 42, kShufflePasses);
  EXPECT_EQ(seed, 42);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(working.entries, expected);
  EXPECT_EQ(image, expected[0]);
}

}  // namespace
