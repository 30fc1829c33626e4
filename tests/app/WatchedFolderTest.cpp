// Watched folders with the real Backlume.exe under Wine: pictures added to
// and removed from a watched folder reach the list file and the next changes
// without any dialog, a burst is one update, and a folder that goes away
// keeps its pictures until it comes back.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "EndToEndSupport.h"
#include "imagelist/FolderSync.h"
#include "imagelist/FolderWatcher.h"
#include "imagelist/ImageList.h"

namespace {

constexpr DWORD kQuietMs = FolderWatcher::kQuietMs;

std::vector<std::string> ListEntries() {
  ImageList list;
  list.Load(PlaylistPath());
  return list.entries;
}

// Polls the list file until it satisfies done (the watcher answers within a
// few seconds; Wine under load is slower).
template <typename Done>
bool WaitForList(Done done, DWORD ms = 20000) {
  for (DWORD waited = 0; waited <= ms; waited += 100, Sleep(100))
    if (done(ListEntries())) return true;
  return false;
}

bool Has(const std::vector<std::string>& list, const std::string& path) {
  return std::find(list.begin(), list.end(), path) != list.end();
}

// A real picture, so that a change to it succeeds and the next can follow.
std::string Picture() {
  return ReadFile(WinPathOfUnix(BACKLUME_SOURCE_DIR "/tests/fixtures/images/jpeg/grey.jpg"));
}

bool WaitForLog(const std::string& line, DWORD ms = 15000) {
  for (DWORD waited = 0; waited <= ms; waited += 100, Sleep(100))
    if (ReadFile(LogPath()).find(line) != std::string::npos) return true;
  return false;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

class WatchedFolder : public EndToEnd {
 protected:
  void SetUp() override {
    EndToEnd::SetUp();
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder = ToUtf8(temp) + "bl-watched";
    other = ToUtf8(temp) + "bl-other.jpg";
    Remove();
    CreateDirectoryW(ToWide(folder).c_str(), nullptr);
    CreateDirectoryW(ToWide(folder + "\\sub").c_str(), nullptr);
    WriteFile(other, Picture());
    WriteFile(folder + "\\a.jpg", Picture());
    WriteFile(folder + "\\sub\\b.jpg", Picture());
    CreateDirectoryW(ToWide(AppData() + "\\Quorvex").c_str(), nullptr);
    CreateDirectoryW(ToWide(DataFolder()).c_str(), nullptr);
    ImageList list;
    list.entries = {other, folder + "\\a.jpg", folder + "\\sub\\b.jpg"};
    ASSERT_TRUE(list.SaveAs(PlaylistPath(), kFormatPls));
    WriteFile(WatchedFoldersPathFor(PlaylistPath()), FormatWatchedFolders({{folder}, {}}));
    SetDword(HKEY_CURRENT_USER, kSettingsKey, "ShuffleImagelist", 0);
    SetDword(HKEY_CURRENT_USER, kSettingsKey, "IndexOfLastImage", 1);  // a.jpg is showing
  }
  void TearDown() override {
    EndToEnd::TearDown();
    Remove();
  }
  void Remove() {
    for (const std::string& f : {folder, folder + "-away"}) {
      DeleteFolderTree(f);
      RemoveDirectoryW(ToWide(f).c_str());
    }
    DeleteFileUtf8(other);
  }
  std::string folder, other;
};

TEST_F(WatchedFolder, TheListFollowsAddedAndRemovedPicturesAndABurstIsOneUpdate) {
  ChildProcess app;
  HWND tray = StartFirst(app);
  ASSERT_NE(tray, nullptr);
  ASSERT_TRUE(WaitForEventLoop(15000));
  Sleep(500);  // the start-up scan finds nothing new

  WriteFile(folder + "\\sub\\c.jpg", Picture());
  WriteFile(folder + "\\notes.txt", "x");
  DeleteFileUtf8(folder + "\\a.jpg");
  const std::vector<std::string> expected = {other, folder + "\\sub\\b.jpg", folder + "\\sub\\c.jpg"};
  EXPECT_TRUE(WaitForList([&](const std::vector<std::string>& l) { return l == expected; }))
      << "list: " << ReadFile(PlaylistPath());
  // a.jpg was showing and is gone: the next change shows what followed it.
  EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kSettingsKey, "IndexOfLastImage"), 0);
  PostMessageW(tray, WM_COMMAND, 106, 0);  // next
  EXPECT_TRUE(WaitForLog("Wallpaper set: " + folder + "\\sub\\b.jpg"));
  PostMessageW(tray, WM_COMMAND, 106, 0);
  EXPECT_TRUE(WaitForLog("Wallpaper set: " + folder + "\\sub\\c.jpg"));
  EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kSettingsKey, "IndexOfLastImage"), 2);

  // A camera import: a thousand new pictures at once.
  CreateDirectoryW(ToWide(folder + "\\import").c_str(), nullptr);
  for (int i = 0; i < 1000; ++i) WriteFile(folder + "\\import\\img" + std::to_string(1000 + i) + ".jpg", "x");
  EXPECT_TRUE(WaitForList([](const std::vector<std::string>& l) { return l.size() == 1003; }))
      << ListEntries().size() << " entries";
  Sleep(2 * kQuietMs);
  EXPECT_EQ(ListEntries().size(), 1003u);
  EXPECT_EQ(Count(ReadFile(LogPath()), "Watched folder changed: "), 2u) << ReadFile(LogPath());

  PostMessageW(tray, WM_COMMAND, 100, 0);
  EXPECT_EQ(app.Wait(15000), 0);
}

std::vector<std::string> Excluded() {
  return ParseWatchedFolders(ReadFile(WatchedFoldersPathFor(PlaylistPath()))).excluded;
}

// A picture the user took out of the list through the tray menu stays out
// when the folder changes, until its file is gone; a new file of that name
// then joins the list.
TEST_F(WatchedFolder, APictureRemovedFromTheListIsNotAddedBackByTheNextScan) {
  ChildProcess app;
  HWND tray = StartFirst(app);
  ASSERT_NE(tray, nullptr);
  ASSERT_TRUE(WaitForEventLoop(15000));
  const std::string removed = folder + "\\sub\\b.jpg";
  PostMessageW(tray, WM_COMMAND, 106, 0);  // next: b.jpg
  ASSERT_TRUE(WaitForLog("Wallpaper set: " + removed));
  PostMessageW(tray, WM_COMMAND, 109, 0);  // Remove Picture from List
  ASSERT_TRUE(WaitForList([&](const std::vector<std::string>& l) { return l.size() == 2 && !Has(l, removed); }))
      << ReadFile(PlaylistPath());
  EXPECT_EQ(Excluded(), std::vector<std::string>{removed});

  WriteFile(folder + "\\new.jpg", Picture());
  EXPECT_TRUE(WaitForList([&](const std::vector<std::string>& l) { return Has(l, folder + "\\new.jpg"); }))
      << ReadFile(PlaylistPath());
  EXPECT_EQ(ListEntries(), (std::vector<std::string>{other, folder + "\\a.jpg", folder + "\\new.jpg"}));

  // Gone from disk: the exclusion ends, and a picture saved later under the
  // same name is new to the list.
  ASSERT_TRUE(DeleteFileUtf8(removed));
  for (DWORD waited = 0; waited <= 20000 && !Excluded().empty(); waited += 100) Sleep(100);
  EXPECT_TRUE(Excluded().empty()) << ReadFile(WatchedFoldersPathFor(PlaylistPath()));
  WriteFile(removed, Picture());
  EXPECT_TRUE(WaitForList([&](const std::vector<std::string>& l) { return Has(l, removed); }))
      << ReadFile(PlaylistPath());

  PostMessageW(tray, WM_COMMAND, 100, 0);
  EXPECT_EQ(app.Wait(15000), 0);
}

TEST_F(WatchedFolder, AFolderThatGoesAwayKeepsItsPicturesAndIsScannedWhenItReturns) {
  ChildProcess app;
  HWND tray = StartFirst(app);
  ASSERT_NE(tray, nullptr);
  ASSERT_TRUE(WaitForEventLoop(15000));
  const std::vector<std::string> before = ListEntries();

  // The start-up scan may still hold the folder open for a moment, as any
  // program looking into it may when the user unplugs it.
  bool moved = false;
  for (int i = 0; i < 50 && !moved; ++i)
    if (!(moved = MoveFileW(ToWide(folder).c_str(), ToWide(folder + "-away").c_str()))) Sleep(100);
  ASSERT_TRUE(moved) << "error " << GetLastError();
  Sleep(3 * kQuietMs);
  EXPECT_EQ(ListEntries(), before) << "an unplugged folder's pictures stay";

  WriteFile(folder + "-away\\d.gif", "x");
  ASSERT_TRUE(MoveFileW(ToWide(folder + "-away").c_str(), ToWide(folder).c_str()));
  EXPECT_TRUE(WaitForList([&](const std::vector<std::string>& l) { return Has(l, folder + "\\d.gif"); }))
      << ReadFile(PlaylistPath());
  EXPECT_EQ(ListEntries().size(), before.size() + 1);

  PostMessageW(tray, WM_COMMAND, 100, 0);
  EXPECT_EQ(app.Wait(15000), 0);
}

}  // namespace
