// The tray's picture tooltip and picture menu items under Wine, with the real
// tray window, the real change of the wallpaper and a real list file.
#include <gtest/gtest.h>

#include <memory>

#include "../support/ScratchKey.h"
#include "app/AppGlobals.h"
#include "app/TrayWindow.h"
#include "base/FileUtil.h"
#include "base/Utf.h"
#include "diag/Logger.h"
#include "imagelist/FolderSync.h"
#include "imagelist/ImageList.h"
#include "render/RenderTestSupport.h"
#include "render/Wallpaper.h"
#include "settings/AppSettings.h"

namespace {

int boxes = 0;
std::wstring boxText;
int WINAPI FakeBox(HWND, LPCWSTR text, LPCWSTR, UINT) {
  ++boxes;
  boxText = text;
  return IDOK;
}

// Gives each test a real tray window over a three-picture list file, with settings, desktop keys
// and log all in scratch locations. The working and staging lists load from the same file, so
// tests can compare both with what the file holds after a removal.
class TrayPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = std::make_unique<AppSettings>(settingsKey.Path());
    g_settings = settings.get();
    // No shuffle and a last index of -1 make the first Load Next show pictures[0], then
    // pictures[1], as the tests expect.
    g_settings->ShuffleImagelist = 0;
    g_settings->IndexOfLastImage = -1;
    // Centred bitmaps go to the desktop without the worker.
    g_settings->PaperOrient = PaperOrient::kCenter;
    // Desktop and colour writes go to scratch keys, not the user's own.
    SetDesktopKeysForTesting(desktopKey.Path(), colorsKey.Path());
    logger = std::make_unique<Logger>(dir.File("log.txt"));
    TheLogger = logger.get();
    playlistPath = dir.File("list.pls");
    wallpaperBitmapPath = dir.File("paper.bmp");
    // The three bitmaps are identical single-colour 32 by 24 images; only their file names differ.
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) {
      pictures.push_back(dir.File(name));
      ASSERT_TRUE(WriteBmp(pictures.back(), TwoColourPicture(32, 24, 0xFF3060A0u, 0xFF3060A0u)));
    }
    ImageList list;
    list.Append(pictures);
    ASSERT_TRUE(list.SaveAs(playlistPath, kFormatPls));
    ASSERT_TRUE(working.Load(playlistPath));
    ASSERT_TRUE(staging.Load(playlistPath));
    g_workingList = &working;
    g_stagingList = &staging;
    // Resets module state an earlier test in the same process may have left: change readiness, the
    // failed-load count and the open-dialog flag.
    changeReady = true;
    failedLoadsInARow = 0;
    configOpen = false;
    ForgetShownPicturesForTesting();  // what an earlier test showed
    isWin2kOrLater = true;
    boxes = 0;
    SetTrayMessageBoxForTesting(&FakeBox);
    // The window is created after every global above is set.
    ASSERT_TRUE(CreateTrayWindow(GetModuleHandleW(nullptr)));
  }
  // The window is destroyed and its messages pumped before the globals are cleared, so handlers
  // run during destruction still find them set. The test hooks are then put back to their defaults
  // for the next fixture.
  void TearDown() override {
    DestroyWindow(g_trayWindow);
    PumpFor(100);
    g_trayWindow = nullptr;
    g_workingList = g_stagingList = nullptr;
    g_settings = nullptr;
    TheLogger = nullptr;
    SetDesktopKeysForTesting("", "");
    SetTrayMessageBoxForTesting(nullptr);
  }
  static std::string Tip() { return ToUtf8(TrayTipText()); }
  static std::string WatchedPath() { return WatchedFoldersPathFor(playlistPath); }
  static std::string FileText(const std::string& path) {
    std::string text;
    ReadWholeFile(path, text);
    return text;
  }
  // The picture folder without its closing backslash, which is how the tooltip's second line shows
  // it.
  std::string Folder() const { return dir.Path().substr(0, dir.Path().size() - 1); }

  ScratchKey settingsKey{"TraySettings"};
  ScratchKey desktopKey{"TrayDesktop"};
  ScratchKey colorsKey{"TrayColors"};
  std::unique_ptr<AppSettings> settings;
  TempFolder dir;
  std::unique_ptr<Logger> logger;
  std::vector<std::string> pictures;
  ImageList working, staging;
};

// Eleven items: the two picture items sit directly under Load Previous, and separators come before
// Help and before Exit. Nothing of the list is shown yet, so exactly those two items are greyed.
TEST_F(TrayPictureTest, PictureItemsComeUnderTheChangeItemsAndTheRestStays) {
  struct Item {
    UINT id;
    const wchar_t* text;  // null: a separator
  } const expected[] = {
      {IDM_SETTINGS, L"&Settings"},
      {IDM_NEXT, L"Load &Next Wallpaper  Ctrl + 1"},
      {IDM_PREVIOUS, L"Load &Previous Wallpaper   Ctrl + 2"},
      {IDM_SHOW_IN_FOLDER, L"Show Picture in Folder"},
      {IDM_REMOVE_PICTURE, L"Remove Picture from List"},
      {0, nullptr},
      {IDM_HELP, L"&Help"},
      {IDM_ABOUT, L"&About"},
      {IDM_VISIT, L"&Visit Quorvex Software"},
      {0, nullptr},
      {IDM_EXIT, L"E&xit"},
  };
  HMENU menu = TrayMenu();
  ASSERT_EQ(GetMenuItemCount(menu), static_cast<int>(sizeof expected / sizeof expected[0]));
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    wchar_t text[128] = L"";
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = 128;
    ASSERT_TRUE(GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info));
    if (!expected[i].text) {
      EXPECT_TRUE(info.fType & MFT_SEPARATOR) << i;
      continue;
    }
    EXPECT_EQ(info.wID, expected[i].id) << i;
    EXPECT_STREQ(text, expected[i].text) << i;
    const bool greyed = (info.fState & MFS_GRAYED) != 0;
    EXPECT_EQ(greyed, info.wID == IDM_SHOW_IN_FOLDER || info.wID == IDM_REMOVE_PICTURE) << i;
  }
}

// Before any change the tooltip is the plain title. After each Load Next it names the shown file
// and its folder. A TaskbarCreated broadcast, sent when the taskbar is recreated, must leave the
// tooltip as it was.
TEST_F(TrayPictureTest, TooltipFollowsEveryChangeAndSurvivesTaskbarCreated) {
  EXPECT_EQ(Tip(), "Quorvex Software Backlume");
  EXPECT_FALSE(PictureItemsEnabled()) << "nothing of the list shown yet";
  SendMessageW(g_trayWindow, WM_COMMAND, IDM_NEXT, 0);
  EXPECT_EQ(ShownPicture(), pictures[0]);
  EXPECT_EQ(Tip(), "Backlume - a.bmp\n" + Folder());
  SendMessageW(g_trayWindow, WM_COMMAND, IDM_NEXT, 0);
  EXPECT_EQ(Tip(), "Backlume - b.bmp\n" + Folder());
  SendMessageW(g_trayWindow, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_EQ(Tip(), "Backlume - b.bmp\n" + Folder());
  EXPECT_TRUE(PictureItemsEnabled());
  // With the dialog open, the picture items are disabled even though a list picture is shown. The
  // flag is put back so TearDown sees the usual state.
  configOpen = true;
  EXPECT_FALSE(PictureItemsEnabled()) << "the open dialog owns the list";
  configOpen = false;
}

// Removing b (index 1 of a, b, c) saves a, c and shows c. It stores index 1, which is c's place in
// the shorter list, and leaves the picture file on disk.
TEST_F(TrayPictureTest, RemovePictureSavesTheListAndShowsTheNext) {
  SendMessageW(g_trayWindow, WM_COMMAND, IDM_NEXT, 0);
  SendMessageW(g_trayWindow, WM_COMMAND, IDM_NEXT, 0);
  ASSERT_EQ(ShownPicture(), pictures[1]);
  SendMessageW(g_trayWindow, WM_COMMAND, IDM_REMOVE_PICTURE, 0);
  ImageList file;
  ASSERT_TRUE(file.Load(playlistPath));
  EXPECT_EQ(file.entries, (std::vector<std::string>{pictures[0], pictures[2]}));
  EXPECT_EQ(ShownPicture(), pictures[2]) << "the picture after the removed one";
  EXPECT_EQ(Tip(), "Backlume - c.bmp\n" + Folder());
  EXPECT_EQ(working.entries, file.entries);
  EXPECT_EQ(staging.entries, file.entries);
  EXPECT_EQ(settingsKey.GetDword("IndexOfLastImage"), 1);
  EXPECT_TRUE(PathExists(pictures[1])) << "the file itself is the user's";
  // No .tmp file may remain in the folder after the save.
  for (const std::string& name : dir.FileNames()) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;

  // The last of the list wraps round to the first.
  SendMessageW(g_trayWindow, WM_COMMAND, IDM_REMOVE_PICTURE, 0);
  ASSERT_TRUE(file.Load(playlistPath));
  EXPECT_EQ(file.entries, (std::vector<std::string>{pictures[0]}));
  EXPECT_EQ(ShownPicture(), pictures[0]);
  // The last one leaves no list file; what shows stays, but is no longer
  // the list's.
  SendMessageW(g_trayWindow, WM_COMMAND, IDM_REMOVE_PICTURE, 0);
  // Removing the only remaining picture deletes the list file instead of writing an empty one. It
  // also empties the working list and disables the picture items, all without a message box.
  EXPECT_FALSE(PathExists(playlistPath));
  EXPECT_EQ(working.Count(), 0);
  EXPECT_FALSE(PictureItemsEnabled());
  EXPECT_EQ(boxes, 0);
}

// The shell opens a window on the picture's folder; the list is not touched.
TEST_F(TrayPictureTest, ShowPictureInFolderOpensItsFolder) {
  std::string listBefore;
  ASSERT_TRUE(ReadWholeFile(playlistPath, listBefore));
  SendMessageW(g_trayWindow, WM_COMMAND, IDM_NEXT, 0);
  SendMessageW(g_trayWindow, WM_COMMAND, IDM_SHOW_IN_FOLDER, 0);
  struct Search {
    std::wstring name;
    HWND found;
  } search{ToWide(Folder().substr(Folder().find_last_of('\\') + 1)), nullptr};
  // Polls for up to 15 s for a visible window whose title contains the folder's last name. The
  // EnumWindows callback returns FALSE once one is found, which stops the enumeration.
  EXPECT_TRUE(PumpUntil(
      [&] {
        EnumWindows(
            [](HWND h, LPARAM p) -> BOOL {
              auto* s = reinterpret_cast<Search*>(p);
              wchar_t text[512];
              const bool named = GetWindowTextW(h, text, 512) && std::wstring(text).find(s->name) != std::wstring::npos;
              if (named && IsWindowVisible(h)) s->found = h;
              return !s->found;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
      },
      15000))
      << "no window on the folder appeared";
  if (search.found) PostMessageW(search.found, WM_CLOSE, 0, 0);
  std::string listAfter;
  ASSERT_TRUE(ReadWholeFile(playlistPath, listAfter));
  EXPECT_EQ(listAfter, listBefore);
}

// A watched folder's next scan would bring a removed picture back: it is
// recorded as excluded beside the folders, and only there.
TEST_F(TrayPictureTest, RemovePictureFromAWatchedFolderIsRecordedAsExcluded) {
  // Removes a while no watched-folder file exists; none may be created for it.
  SendMessageW(g_trayWindow, WM_COMMAND, IDM_NEXT, 0);
  SendMessageW(g_trayWindow, WM_COMMAND, IDM_REMOVE_PICTURE, 0);
  EXPECT_FALSE(PathExists(WatchedPath())) << "no folders watched, nothing to record";

  // With only an unrelated folder watched, removing b must leave that file byte for byte
  // unchanged.
  const std::string elsewhere = FormatWatchedFolders({{"C:\\elsewhere"}, {}});
  ASSERT_TRUE(WriteFileAtomically(WatchedPath(), elsewhere));
  ASSERT_EQ(ShownPicture(), pictures[1]);
  SendMessageW(g_trayWindow, WM_COMMAND, IDM_REMOVE_PICTURE, 0);
  EXPECT_EQ(FileText(WatchedPath()), elsewhere);

  // Now the pictures' own folder is watched. Removing c, the last entry, deletes the list file and
  // adds c, and only c, to the excluded list, while both folders are kept.
  ASSERT_TRUE(WriteFileAtomically(WatchedPath(), FormatWatchedFolders({{"C:\\elsewhere", Folder()}, {}})));
  ASSERT_EQ(ShownPicture(), pictures[2]);
  SendMessageW(g_trayWindow, WM_COMMAND, IDM_REMOVE_PICTURE, 0);
  EXPECT_FALSE(PathExists(playlistPath));
  const WatchedFolderSet after = ParseWatchedFolders(FileText(WatchedPath()));
  EXPECT_EQ(after.folders, (std::vector<std::string>{"C:\\elsewhere", Folder()}));
  EXPECT_EQ(after.excluded, std::vector<std::string>{pictures[2]});
  EXPECT_EQ(boxes, 0);
}

// Were the picture removed without being recorded, it would come back.
TEST_F(TrayPictureTest, RemoveThatCannotRecordTheExclusionRemovesNothing) {
  // The watched file is locked during the removal, so the exclusion cannot be saved. The list
  // file, watched file, working list and shown picture must all stay as they were, with one
  // message box about the folders.
  const std::string watched = FormatWatchedFolders({{Folder()}, {}});
  ASSERT_TRUE(WriteFileAtomically(WatchedPath(), watched));
  const std::string listBefore = FileText(playlistPath);
  SendMessageW(g_trayWindow, WM_COMMAND, IDM_NEXT, 0);
  {
    // The lock lasts only for this block, so the checks below read the files freely.
    UnreplaceableFile locked(WatchedPath());
    SendMessageW(g_trayWindow, WM_COMMAND, IDM_REMOVE_PICTURE, 0);
  }
  EXPECT_EQ(FileText(WatchedPath()), watched);
  EXPECT_EQ(FileText(playlistPath), listBefore);
  EXPECT_EQ(boxes, 1);
  EXPECT_NE(boxText.find(L"folders kept in sync could not be saved"), std::wstring::npos) << boxText;
  EXPECT_EQ(working.Count(), 3);
  EXPECT_EQ(ShownPicture(), pictures[0]);
}

// Here the list file itself cannot be replaced. One message box reports the failure, and the
// watched file ends as it began.
TEST_F(TrayPictureTest, RemoveThatCannotSaveTheListChangesNothing) {
  // The exclusion recorded before the list save is taken back with it.
  const std::string watched = FormatWatchedFolders({{Folder()}, {}});
  ASSERT_TRUE(WriteFileAtomically(WatchedPath(), watched));
  SendMessageW(g_trayWindow, WM_COMMAND, IDM_NEXT, 0);
  const std::string before = [&] {
    std::string text;
    ReadWholeFile(playlistPath, text);
    return text;
  }();
  {
    UnreplaceableFile locked(playlistPath);
    SendMessageW(g_trayWindow, WM_COMMAND, IDM_REMOVE_PICTURE, 0);
  }
  std::string after;
  ASSERT_TRUE(ReadWholeFile(playlistPath, after));
  EXPECT_EQ(after, before);
  EXPECT_EQ(boxes, 1) << "the user is told that nothing was removed";
  EXPECT_NE(boxText.find(L"could not be saved"), std::wstring::npos);
  EXPECT_EQ(working.Count(), 3) << "the play order keeps the picture the file kept";
  EXPECT_EQ(ShownPicture(), pictures[0]);
  EXPECT_EQ(FileText(WatchedPath()), watched);
}

}  // namespace
