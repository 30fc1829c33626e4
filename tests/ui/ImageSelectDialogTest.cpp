#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "UiTestSupport.h"
#include "app/AppGlobals.h"
#include "app/TrayWindow.h"
#include "app/WatchedFolders.h"
#include "base/FileUtil.h"
#include "base/Utf.h"
#include "imagelist/FolderSync.h"
#include "imagelist/ImageList.h"
#include "render/Wallpaper.h"
#include "render/codecs/Codecs.h"
#include "settings/AppSettings.h"
#include "ui/DialogIds.h"
#include "ui/Dialogs.h"
#include "ui/UiDialogs.h"

namespace {

// The file name box of a file dialog: the combo box of newer versions or the
// edit box of older ones, whichever this one has.
void SetFileName(HWND fileDialog, const std::wstring& name) {
  for (int id : {cmb13, edt1})
    if (GetDlgItem(fileDialog, id)) SetDlgItemTextW(fileDialog, id, name.c_str());
}

std::vector<std::wstring> Items(HWND dialog) {
  std::vector<std::wstring> items;
  HWND list = GetDlgItem(dialog, IDC_IMG_LIST);
  LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    wchar_t text[MAX_PATH] = {};
    SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
    items.push_back(text);
  }
  return items;
}

void Select(HWND dialog, const std::vector<int>& indices) {
  HWND list = GetDlgItem(dialog, IDC_IMG_LIST);
  SendMessageW(list, LB_SETSEL, FALSE, -1);
  for (int i : indices) SendMessageW(list, LB_SETSEL, TRUE, i);
  if (!indices.empty()) SendMessageW(list, LB_SETCARETINDEX, indices.back(), FALSE);
  // What the list box tells its parent after a user's click.
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_IMG_LIST, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

// Types a name into an open or save dialog and confirms it.
bool AnswerFileDialog(const std::wstring& caption, const std::wstring& name) {
  HWND dialog = WaitForDialog(caption);
  if (!dialog) return false;
  // Give the dialog a moment to finish filling its views.
  Sleep(300);
  SetFileName(dialog, name);
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  if (WaitGone(dialog, 5000)) return true;
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  WaitGone(dialog, 5000);
  return false;
}

// Waits until the dialog has shown `count` previews since it opened; false
// on time-out.
bool WaitForPreviews(int count, int ms = 20000) {
  for (int waited = 0; waited < ms; waited += 10, Sleep(10))
    if (ImageSelectPreviewsShown() >= count) return true;
  return false;
}

// "Add a Folder" with the folder browser answered: leaf is the folder's name
// as the browser's tree shows it.
void PickFolder(HWND dialog, const std::string& folder, const wchar_t* leaf) {
  PostClick(dialog, IDC_IMG_ADD_FOLDER);
  // The folder browser: its caption is the system's, so find it as the
  // window our dialog owns.
  struct Search {
    HWND owner;
    HWND found = nullptr;
  } search{dialog};
  for (int i = 0; i < 250 && !search.found; ++i) {
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
          auto* s = reinterpret_cast<Search*>(lp);
          if (GetWindow(w, GW_OWNER) != s->owner || !IsWindowVisible(w)) return TRUE;
          s->found = w;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (!search.found) Sleep(20);
  }
  HWND browser = search.found;
  if (!browser) return;
  // The browser fills its tree in the background: select our folder until
  // the tree shows it selected, or OK would take the starting folder.
  std::wstring path = ToWide(folder);
  for (int i = 0; i < 100; ++i) {
    SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(path.c_str()));
    Sleep(100);
    HWND treeView = FindWindowExW(browser, nullptr, L"SysTreeView32", nullptr);
    HTREEITEM caret = treeView ? TreeView_GetSelection(treeView) : nullptr;
    wchar_t text[MAX_PATH] = {};
    TVITEMW item{};
    item.mask = TVIF_TEXT;
    item.hItem = caret;
    item.pszText = text;
    item.cchTextMax = MAX_PATH;
    if (caret && SendMessageW(treeView, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) &&
        lstrcmpW(text, leaf) == 0)
      break;
  }
  PostMessageW(browser, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  WaitGone(browser);
  Sleep(200);
}

std::string Playlist(const std::vector<std::string>& paths) {
  std::string text = "[playlist]\r\n";
  for (size_t i = 0; i < paths.size(); ++i)
    text += "File" + std::to_string(i + 1) + "=" + paths[i] + "\r\n";
  text += "NumberOfEntries=" + std::to_string(paths.size()) + "\r\nVersion=2\r\n";
  return text;
}

class ImageSelectTest : public ::testing::Test {
 protected:
  ImageSelectTest() : state("images") {}
  void SetUp() override {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"})
      files.push_back(state.folder.Path() + name);
    for (const std::string& f : files) state.folder.Write(FileNameOfPath(f), "x");
    state.folder.Write("root.PLS", Playlist(files));
    g_stagingList = &staging;
    g_workingList = &working;
  }
  void TearDown() override {
    g_stagingList = nullptr;
    g_workingList = nullptr;
  }
  // Opens the configuration dialog from the tray menu, then the image
  // selection dialog with its button; `driver` gets the image dialog and must
  // close it; the configuration dialog is then cancelled.
  void WithImages(const std::function<void(HWND)>& driver) {
    Drive([] { SendMessageW(g_trayWindow, WM_COMMAND, IDM_SETTINGS, 0); },
          [&] {
            HWND config = WaitForDialog(L"Configure Backlume");
            if (!config) return;
            PostClick(config, IDC_CFG_SELECT_IMAGES);
            HWND images = WaitForDialog(L"Select Images");
            if (images) {
              driver(images);
              if (!WaitGone(images, 3000)) {
                PostClick(images, IDCANCEL);
                AnswerMessageBox(L"Are you sure?", IDYES);
                WaitGone(images);
              }
            }
            PostClick(config, IDCANCEL);
            WaitGone(config);
          });
  }
  std::vector<std::string> SavedEntries() {
    ImageList saved;
    saved.Load(playlistPath);
    return saved.entries;
  }

  UiFixtureState state;
  std::vector<std::string> files;
  ImageList staging;
  ImageList working;
};

TEST_F(ImageSelectTest, OpensWithThePlaylistUnfilteredAndCountsIt) {
  state.folder.Write("root.PLS", Playlist({files[0], state.folder.Path() + "song.mp3"}));
  std::vector<std::wstring> items;
  std::wstring count;
  WithImages([&](HWND dialog) {
    items = Items(dialog);
    count = ControlText(dialog, IDC_IMG_COUNT);
    PostClick(dialog, IDCANCEL);
    AnswerMessageBox(L"Are you sure?", IDYES);
  });
  EXPECT_EQ(items, (std::vector<std::wstring>{L"a.jpg", L"song.mp3"}));
  EXPECT_EQ(count, L"2\nFiles");
}

TEST_F(ImageSelectTest, MoveUpAndDownMoveTheSelectionAndOkWritesThePlayOrder) {
  g_settings->IndexOfLastImage = 4;
  std::vector<std::wstring> afterUp, afterBlockedUp, afterDown;
  WithImages([&](HWND dialog) {
    Select(dialog, {3, 4, 5});
    Click(dialog, IDC_IMG_UP);
    afterUp = Items(dialog);
    Select(dialog, {0, 1});
    Click(dialog, IDC_IMG_UP);
    afterBlockedUp = Items(dialog);
    Select(dialog, {0});
    Click(dialog, IDC_IMG_DOWN);
    afterDown = Items(dialog);
    PostClick(dialog, IDOK);
  });
  EXPECT_EQ(afterUp, (std::vector<std::wstring>{L"a.jpg", L"b.jpg", L"d.jpg", L"e.jpg", L"f.jpg", L"c.jpg"}));
  EXPECT_EQ(afterBlockedUp, afterUp);
  EXPECT_EQ(afterDown, (std::vector<std::wstring>{L"b.jpg", L"a.jpg", L"d.jpg", L"e.jpg", L"f.jpg", L"c.jpg"}));
  std::string text;
  ASSERT_TRUE(ReadWholeFile(playlistPath, text));
  EXPECT_EQ(text.rfind("[playlist]", 0), 0u);
  EXPECT_EQ(SavedEntries(),
            (std::vector<std::string>{files[1], files[0], files[3], files[4], files[5], files[2]}));
  // Both lists were reloaded from the file; reordering keeps the position.
  EXPECT_EQ(staging.Count(), 6);
  EXPECT_EQ(working.Count(), 6);
  EXPECT_EQ(g_settings->IndexOfLastImage, 4);
}

TEST_F(ImageSelectTest, DeleteKeyRemovesTheSelectionAndUpdatesTheCount) {
  std::vector<std::wstring> items;
  std::wstring count;
  WithImages([&](HWND dialog) {
    Select(dialog, {1, 2});
    SetForegroundWindow(dialog);
    for (int i = 0; i < 50 && GetForegroundWindow() != dialog; ++i) Sleep(20);
    PressKey(VK_DELETE);
    for (int i = 0; i < 100 && Items(dialog).size() == 6; ++i) Sleep(20);
    items = Items(dialog);
    count = ControlText(dialog, IDC_IMG_COUNT);
    PostClick(dialog, IDCANCEL);
    AnswerMessageBox(L"Are you sure?", IDYES);
  });
  EXPECT_EQ(items, (std::vector<std::wstring>{L"a.jpg", L"d.jpg", L"e.jpg", L"f.jpg"}));
  EXPECT_EQ(count, L"4\nFiles");
  // Cancelled: the playlist is untouched.
  EXPECT_EQ(SavedEntries(), files);
}

TEST_F(ImageSelectTest, ClearListThenAddingFilesResetsThePlayPosition) {
  g_settings->IndexOfLastImage = 3;
  std::wstring countAfterClear;
  bool answered = false;
  WithImages([&](HWND dialog) {
    Click(dialog, IDC_IMG_CLEAR);
    countAfterClear = ControlText(dialog, IDC_IMG_COUNT);
    PostClick(dialog, IDC_IMG_ADD_FILES);
    // Into the folder first, then two names at once.
    answered = AnswerFileDialog(L"Select image(s)", ToWide(state.folder.Path() + "e.jpg"));
    PostClick(dialog, IDC_IMG_ADD_FILES);
    HWND open = WaitForDialog(L"Select image(s)");
    if (open) {
      Sleep(300);
      SetFileName(open, ToWide(state.folder.Path()));
      PostMessageW(open, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      Sleep(500);
      SetFileName(open, L"\"b.jpg\" \"c.jpg\"");
      PostMessageW(open, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      WaitGone(open, 5000);
    }
    Sleep(100);
    PostClick(dialog, IDOK);
  });
  EXPECT_EQ(countAfterClear, L"0\nFiles");
  EXPECT_TRUE(answered);
  EXPECT_EQ(SavedEntries(), (std::vector<std::string>{files[4], files[1], files[2]}));
  EXPECT_EQ(g_settings->IndexOfLastImage, 0);
  EXPECT_EQ(state.settingsKey.GetDword("IndexOfLastImage"), 0);
}

TEST_F(ImageSelectTest, OkWithAnEmptyListDeletesThePlaylist) {
  WithImages([&](HWND dialog) {
    Click(dialog, IDC_IMG_CLEAR);
    PostClick(dialog, IDOK);
  });
  EXPECT_FALSE(PathExists(playlistPath));
}

// The playlist grown one byte over the reader's bound: the dialog opens empty.
void MakePlaylistUnreadable() {
  HANDLE f = CreateFileW(ToWide(playlistPath).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(kMaxPlaylistBytes) + 1;
  EXPECT_TRUE(SetFilePointerEx(f, end, nullptr, FILE_BEGIN) && SetEndOfFile(f));
  CloseHandle(f);
}

bool PlaylistStillUnread(const std::string& head) {
  std::string text;
  return ReadWholeFile(playlistPath, text, kMaxPlaylistBytes * 2) && text.size() == kMaxPlaylistBytes + 1 &&
         text.rfind(head, 0) == 0;
}

// OK must not take a list shown empty because it could not be read for the
// user emptying it.
TEST_F(ImageSelectTest, OkLeavesAPlaylistThatCouldNotBeRead) {
  MakePlaylistUnreadable();
  WithImages([&](HWND dialog) {
    EXPECT_TRUE(Items(dialog).empty());
    PostClick(dialog, IDOK);
  });
  EXPECT_TRUE(PlaylistStillUnread(Playlist(files)));
}

// Images added to such a list replace it only when the user says so.
TEST_F(ImageSelectTest, AddingToAPlaylistThatCouldNotBeReadAsksBeforeReplacingIt) {
  MakePlaylistUnreadable();
  g_settings->IndexOfLastImage = 3;
  std::wstring firstAnswer, secondAnswer;
  bool stillUnreadAfterNo = false;
  WithImages([&](HWND dialog) {
    PostClick(dialog, IDC_IMG_ADD_FILES);
    AnswerFileDialog(L"Select image(s)", ToWide(files[4]));
    PostClick(dialog, IDOK);
    firstAnswer = AnswerMessageBox(L"Are you sure?", IDNO);
    Sleep(200);
    stillUnreadAfterNo = IsWindow(dialog) && PlaylistStillUnread(Playlist(files));
    PostClick(dialog, IDOK);
    secondAnswer = AnswerMessageBox(L"Are you sure?", IDYES);
  });
  EXPECT_NE(firstAnswer.find(L"could not be read"), std::wstring::npos);
  EXPECT_TRUE(stillUnreadAfterNo);
  EXPECT_FALSE(secondAnswer.empty());
  EXPECT_EQ(SavedEntries(), std::vector<std::string>{files[4]});
  EXPECT_EQ(g_settings->IndexOfLastImage, 0);
}

TEST_F(ImageSelectTest, SaveListAppendsPlsAndLeavesThePlaylistAlone) {
  std::wstring nothingToSave;
  bool answered = false;
  std::string target = state.folder.Path() + "copy";
  WithImages([&](HWND dialog) {
    Select(dialog, {0});
    Click(dialog, IDC_IMG_REMOVE);
    PostClick(dialog, IDC_IMG_SAVE_LIST);
    answered = AnswerFileDialog(L"Save image list", ToWide(target));
    Sleep(200);
    Click(dialog, IDC_IMG_CLEAR);
    PostClick(dialog, IDC_IMG_SAVE_LIST);
    nothingToSave = AnswerMessageBox(L"Nothing to save", IDOK);
    PostClick(dialog, IDCANCEL);
    AnswerMessageBox(L"Are you sure?", IDYES);
  });
  EXPECT_TRUE(answered);
  EXPECT_EQ(nothingToSave, L"There are no images to save!");
  ImageList copy;
  ASSERT_TRUE(copy.Load(target + ".pls"));
  EXPECT_EQ(copy.entries, std::vector<std::string>(files.begin() + 1, files.end()));
  EXPECT_FALSE(PathExists(target));
  EXPECT_EQ(SavedEntries(), files);
}

TEST_F(ImageSelectTest, LoadListKeepsOnlyWallpaperFiles) {
  std::string other = state.folder.Write("other.m3u", "song.mp3\r\nb.jpg\r\npage.htm\r\n");
  std::wstring question;
  std::vector<std::wstring> items;
  WithImages([&](HWND dialog) {
    PostClick(dialog, IDC_IMG_LOAD_LIST);
    question = AnswerMessageBox(L"Attention", IDYES);
    AnswerFileDialog(L"Select an image list", ToWide(other));
    Sleep(200);
    items = Items(dialog);
    PostClick(dialog, IDOK);
  });
  EXPECT_EQ(question.rfind(L"Loading a new image list will replace your current selections!", 0), 0u);
  EXPECT_EQ(items, (std::vector<std::wstring>{L"b.jpg", L"page.htm"}));
  EXPECT_EQ(SavedEntries(),
            (std::vector<std::string>{state.folder.Path() + "b.jpg", state.folder.Path() + "page.htm"}));
  EXPECT_EQ(g_settings->IndexOfLastImage, 0);
}

TEST_F(ImageSelectTest, AddAFolderTakesSubfoldersFirstAndOnlyWallpaperFiles) {
  std::string tree = state.folder.Path() + "tree";
  CreateDirectoryW(ToWide(tree).c_str(), nullptr);
  CreateDirectoryW(ToWide(tree + "\\sub").c_str(), nullptr);
  state.folder.Write("tree\\a.jpg", "x");
  state.folder.Write("tree\\notes.txt", "x");
  state.folder.Write("tree\\sub\\b.png", "x");
  std::vector<std::wstring> items;
  WithImages([&](HWND dialog) {
    Click(dialog, IDC_IMG_CLEAR);
    PickFolder(dialog, tree, L"tree");
    items = Items(dialog);
    PostClick(dialog, IDCANCEL);
    AnswerMessageBox(L"Are you sure?", IDYES);
  });
  EXPECT_EQ(items, (std::vector<std::wstring>{L"b.png", L"a.jpg"}));
}

// The folders kept in sync live in their own file beside the playlist, which
// stays a plain list; clearing the box and OK stops watching them.
TEST_F(ImageSelectTest, KeepFoldersInSyncRecordsAddedFoldersBesideThePlaylist) {
  const std::string tree = state.folder.Path() + "synced";
  CreateDirectoryW(ToWide(tree).c_str(), nullptr);
  state.folder.Write("synced\\a.jpg", "x");
  const std::string watchedFile = WatchedFoldersPathFor(playlistPath);
  UINT boxAtStart = BST_CHECKED, boxReopened = BST_UNCHECKED;
  WithImages([&](HWND dialog) {
    boxAtStart = IsDlgButtonChecked(dialog, IDC_IMG_SYNC_FOLDERS);
    Click(dialog, IDC_IMG_SYNC_FOLDERS);
    PickFolder(dialog, tree, L"synced");
    PostClick(dialog, IDOK);
  });
  EXPECT_EQ(boxAtStart, static_cast<UINT>(BST_UNCHECKED));
  std::string text;
  ASSERT_TRUE(ReadWholeFile(watchedFile, text));
  EXPECT_EQ(ParseWatchedFolders(text).folders, std::vector<std::string>{tree});
  EXPECT_EQ(SavedEntries().back(), tree + "\\a.jpg");

  WithImages([&](HWND dialog) {
    boxReopened = IsDlgButtonChecked(dialog, IDC_IMG_SYNC_FOLDERS);
    Click(dialog, IDC_IMG_SYNC_FOLDERS);
    PostClick(dialog, IDOK);
  });
  EXPECT_EQ(boxReopened, static_cast<UINT>(BST_CHECKED));
  EXPECT_FALSE(PathExists(watchedFile));
}

// Pictures taken out of the list while in a watched folder are kept out by
// OK (the dialog never shows them), unless the user put them back or their
// folder is no longer watched; one removed here joins them.
TEST_F(ImageSelectTest, OkKeepsPicturesTakenOutOfWatchedFoldersOutUnlessAddedBack) {
  const std::string kept = state.folder.Path() + "syncA";
  const std::string back = state.folder.Path() + "syncB";
  for (const std::string& f : {kept, back}) CreateDirectoryW(ToWide(f).c_str(), nullptr);
  state.folder.Write("syncB\\y.jpg", "x");
  // On disk, or the rescan that follows the dialog would end its exclusion.
  state.folder.Write("syncA\\x.jpg", "x");
  state.folder.Write("syncA\\z.jpg", "x");
  const std::string watchedFile = WatchedFoldersPathFor(playlistPath);
  state.folder.Write(FileNameOfPath(watchedFile),
                     FormatWatchedFolders({{kept, back}, {kept + "\\x.jpg", back + "\\y.jpg", "D:\\elsewhere\\w.jpg"}}));
  state.folder.Write("root.PLS", Playlist({kept + "\\z.jpg"}));
  WithImages([&](HWND dialog) {
    Select(dialog, {0});
    Click(dialog, IDC_IMG_REMOVE);
    PickFolder(dialog, back, L"syncB");
    PostClick(dialog, IDOK);
  });
  EXPECT_EQ(SavedEntries(), std::vector<std::string>{back + "\\y.jpg"});
  std::string text;
  ASSERT_TRUE(ReadWholeFile(watchedFile, text));
  const WatchedFolderSet after = ParseWatchedFolders(text);
  EXPECT_EQ(after.folders, (std::vector<std::string>{kept, back}));
  EXPECT_EQ(after.excluded, (std::vector<std::string>{kept + "\\x.jpg", kept + "\\z.jpg"}));
  // The dialog's close started watching these folders; a scan of them must
  // not reach the next test's list.
  DeleteFileUtf8(watchedFile);
  StartFolderWatching();
}

// A watched-folders file the dialog could not read when it opened (another
// program held it) is not the dialog's to delete or replace on OK.
TEST_F(ImageSelectTest, OkLeavesAWatchedFoldersFileThatCouldNotBeRead) {
  const std::string watchedFile = WatchedFoldersPathFor(playlistPath);
  const std::string text = FormatWatchedFolders({{state.folder.Path() + "sync"}, {state.folder.Path() + "sync\\x.jpg"}});
  state.folder.Write(FileNameOfPath(watchedFile), text);
  HANDLE held = CreateFileW(ToWide(watchedFile).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  WithImages([&](HWND dialog) {
    CloseHandle(held);
    PostClick(dialog, IDOK);
  });
  std::string after;
  ASSERT_TRUE(ReadWholeFile(watchedFile, after));
  EXPECT_EQ(after, text);
}

TEST_F(ImageSelectTest, PreviewOfAWidePictureFillsTheBoxWidth) {
  std::string wide = state.folder.Path() + "wide.png";
  ASSERT_TRUE(WritePng(wide, 400, 100));
  state.folder.Write("root.PLS", Playlist({wide}));
  SIZE size = {};
  WithImages([&](HWND dialog) {
    // A frame whose inside is 200 x 120 pixels.
    HWND frame = GetDlgItem(dialog, IDC_IMG_PREVIEW);
    SetWindowPos(frame, nullptr, 0, 0, 202, 122, SWP_NOMOVE | SWP_NOZORDER);
    Select(dialog, {0});
    WaitForPreviews(1);
    size = ImageSelectPreviewSize();
    PostClick(dialog, IDCANCEL);
    AnswerMessageBox(L"Are you sure?", IDYES);
  });
  EXPECT_EQ(size.cx, 200);
  EXPECT_EQ(size.cy, 50);
}

// Big enough that decoding it takes far longer than a message round trip;
// solid grey, so the PNG itself is small and copies cheaply.
std::vector<std::string> BigPictures(const TempFolder& folder, int count) {
  std::vector<std::string> paths;
  const std::string first = folder.Path() + "big0.png";
  if (!WritePng(first, 6000, 4000)) return paths;
  paths.push_back(first);
  for (int i = 1; i < count; ++i) {
    paths.push_back(folder.Path() + "big" + std::to_string(i) + ".png");
    if (!CopyFileW(ToWide(first).c_str(), ToWide(paths.back()).c_str(), FALSE)) paths.clear();
  }
  return paths;
}

// Stepping through the list faster than previews decode: only the picture
// finally selected is shown, never one the user has already left.
TEST_F(ImageSelectTest, QuickSelectionsShowOnlyTheLastPreview) {
  const std::vector<std::string> big = BigPictures(state.folder, 5);
  ASSERT_EQ(big.size(), 5u);
  state.folder.Write("root.PLS", Playlist(big));
  int shown = 0;
  std::string path;
  SIZE size = {};
  WithImages([&](HWND dialog) {
    // Slower than a held key, so that each selection starts a decode, yet
    // each lands while an earlier picture is still decoding.
    for (int i = 0; i < 5; ++i, Sleep(100)) Select(dialog, {i});
    // The path is written before the count goes up: read it only after.
    for (int waited = 0; waited < 20000; waited += 10, Sleep(10))
      if (ImageSelectPreviewsShown() > 0 && ImageSelectPreviewPath() == big[4]) break;
    Sleep(300);  // time for a stale preview that would come after it
    shown = ImageSelectPreviewsShown();
    path = ImageSelectPreviewPath();
    size = ImageSelectPreviewSize();
    PostClick(dialog, IDCANCEL);
    AnswerMessageBox(L"Are you sure?", IDYES);
  });
  EXPECT_EQ(path, big[4]);
  EXPECT_EQ(shown, 1);
  EXPECT_GT(size.cx, 0);
  EXPECT_GT(size.cy, 0);
}

// The dialog answers while a large picture decodes, the preview follows, and
// closing the dialog in the middle of a decode joins the preview thread and
// keeps no picture; the next dialog previews again.
TEST_F(ImageSelectTest, PreviewDecodesWithoutBlockingAndStopsWithTheDialog) {
  const std::vector<std::string> big = BigPictures(state.folder, 1);
  ASSERT_EQ(big.size(), 1u);
  const std::string small = state.folder.Path() + "small.png";
  ASSERT_TRUE(WritePng(small, 300, 200));
  state.folder.Write("root.PLS", Playlist({big[0], small}));
  bool answered = false;
  int shownWhenAnswered = -1;
  bool previewCame = false;
  WithImages([&](HWND dialog) {
    Select(dialog, {0});
    DWORD_PTR result = 0;
    answered = SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result) != 0;
    shownWhenAnswered = ImageSelectPreviewsShown();
    previewCame = WaitForPreviews(1);
    PostClick(dialog, IDCANCEL);
    AnswerMessageBox(L"Are you sure?", IDYES);
  });
  EXPECT_TRUE(answered);
  EXPECT_EQ(shownWhenAnswered, 0) << "the selection waited for the decode";
  EXPECT_TRUE(previewCame);

  bool closedMidDecode = false;
  WithImages([&](HWND dialog) {
    Select(dialog, {0});
    Sleep(150);  // the decode under way
    closedMidDecode = ImageSelectPreviewsShown() == 0;
    PostClick(dialog, IDCANCEL);
    AnswerMessageBox(L"Are you sure?", IDYES);
  });
  EXPECT_TRUE(closedMidDecode);
  EXPECT_FALSE(ImageSelectPreviewThreadRunning());
  EXPECT_EQ(ImageSelectPreviewSize().cx, 0);
  EXPECT_EQ(ImageSelectPreviewsShown(), 0);

  std::string shownPath;
  WithImages([&](HWND dialog) {
    Select(dialog, {1});
    WaitForPreviews(1);
    shownPath = ImageSelectPreviewPath();
    PostClick(dialog, IDCANCEL);
    AnswerMessageBox(L"Are you sure?", IDYES);
  });
  EXPECT_EQ(shownPath, small);
}

// A log-off (Shutdown) inside the dialog stops the preview thread at once,
// and a selection made afterwards starts no new one.
TEST_F(ImageSelectTest, ShutdownStopsThePreviewThreadWhileTheDialogIsOpen) {
  const std::vector<std::string> big = BigPictures(state.folder, 2);
  ASSERT_EQ(big.size(), 2u);
  state.folder.Write("root.PLS", Playlist(big));
  bool runningBefore = false, runningAfterStop = true, runningAfterSelect = true;
  WithImages([&](HWND dialog) {
    Select(dialog, {0});
    Sleep(150);  // the decode under way
    runningBefore = ImageSelectPreviewThreadRunning();
    // Shutdown makes these two steps on the user-interface thread; the stop
    // is safe from this one too.
    StopImagePreviews();
    programEnding = true;
    runningAfterStop = ImageSelectPreviewThreadRunning();
    Select(dialog, {1});
    runningAfterSelect = ImageSelectPreviewThreadRunning();
    programEnding = false;
    PostClick(dialog, IDCANCEL);
    AnswerMessageBox(L"Are you sure?", IDYES);
  });
  EXPECT_TRUE(runningBefore);
  EXPECT_FALSE(runningAfterStop);
  EXPECT_FALSE(runningAfterSelect);
  EXPECT_EQ(ImageSelectPreviewsShown(), 0);
}

// Width and height in the header of a bitmap file; {0, 0} while it is
// missing or incomplete.
SIZE BitmapFileSize(const std::string& path) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes) || bytes.size() < 26 || bytes.compare(0, 2, "BM") != 0) return {0, 0};
  int32_t w = 0, h = 0;
  std::memcpy(&w, bytes.data() + 18, 4);
  std::memcpy(&h, bytes.data() + 22, 4);
  return {w, h};
}

// "Set as Wallpaper" shows the picture under the caret at once, fitted to
// the screen, and the dialog stays open with its list unchanged.
TEST_F(ImageSelectTest, SetAsWallpaperShowsThePictureUnderTheCaret) {
  const std::string wide = state.folder.Path() + "wide.png", tall = state.folder.Path() + "tall.png";
  ASSERT_TRUE(WritePng(wide, 400, 100));
  ASSERT_TRUE(WritePng(tall, 100, 300));
  state.folder.Write("root.PLS", Playlist({wide, tall}));
  wallpaperBitmapPath = state.folder.Path() + "root_bkpaper.bmp";
  ASSERT_EQ(g_settings->PaperOrient, PaperOrient::kFit);  // "Fit to screen", the default
  const backlume::FitResult fit =
      backlume::FitSize(100, 300, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  SIZE shown = {};
  std::vector<std::wstring> itemsAfter;
  bool stillOpen = false;
  WithImages([&](HWND dialog) {
    Select(dialog, {1});
    PostClick(dialog, IDC_IMG_SET_WALLPAPER);
    for (int i = 0; i < 200 && (shown.cx == 0 || !changeReady); ++i) {
      Sleep(50);
      shown = BitmapFileSize(wallpaperBitmapPath);
    }
    stillOpen = IsWindowVisible(dialog) != FALSE;
    itemsAfter = Items(dialog);
    PostClick(dialog, IDCANCEL);
    AnswerMessageBox(L"Are you sure?", IDYES);
  });
  EXPECT_EQ(shown.cx, fit.width);
  EXPECT_EQ(shown.cy, fit.height);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(itemsAfter, (std::vector<std::wstring>{L"wide.png", L"tall.png"}));
  wchar_t current[MAX_PATH] = {};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETDESKWALLPAPER, MAX_PATH, current, 0));
  EXPECT_TRUE(EqualsAsciiNoCase(ToUtf8(current), wallpaperBitmapPath)) << ToUtf8(current);
}

}  // namespace
