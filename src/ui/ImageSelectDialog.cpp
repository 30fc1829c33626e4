#include <windows.h>
#include <cderr.h>
#include <commdlg.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "base/FileUtil.h"
#include "base/Utf.h"
#include "base/WinOwners.h"
#include "diag/Logger.h"
#include "imagelist/FolderSync.h"
#include "imagelist/ImageList.h"
#include "imagelist/Playlist.h"
#include "render/ImageObject.h"
#include "render/Wallpaper.h"
#include "settings/AppSettings.h"
#include "ui/DialogCommon.h"
#include "ui/DialogIds.h"
#include "ui/DialogMath.h"
#include "ui/Dialogs.h"
#include "ui/FolderBrowser.h"
#include "ui/Hyperlink.h"
#include "ui/KeyNames.h"
#include "ui/PreviewDecoder.h"
#include "ui/Resource.h"
#include "ui/UiDialogs.h"

namespace {

struct ImageSelectState {
  HWND window = nullptr;
  DialogFade fade;
  bool listReplaced = false;
  bool listUnread = false;  // the playlist exists but could not be read when the dialog opened
  DialogToolTips toolTips;
  std::vector<std::string> watchedFolders;  // written beside the playlist on OK
  // Pictures of watched folders the user took out of the list, read with the
  // folders and written back on OK less those that no longer matter. Nothing
  // else writes them meanwhile: the tray's removal is greyed while the
  // configuration dialog (our owner) is open, and scans wait for us to close.
  std::vector<std::string> excluded;
  std::vector<std::string> removedHere;  // with the Remove button, since the dialog opened
  bool watchedUnread = false;  // the watched-folders file exists but could not be read when the dialog opened
};
ImageSelectState g_select;

// The preview picture lives for the whole run; it only ever holds a
// preview-sized copy, dropped whenever the preview is cleared and when the
// dialog closes.
std::unique_ptr<ImageObject> g_thumbnailImage;
int g_previewWidth = 0;
int g_previewHeight = 0;
std::string g_previewPath;  // the file the preview shows, empty when none
int g_previewsShown = 0;    // since the dialog opened

// Decodes off the dialog's thread; see PreviewDecoder.h. Stopped (joined)
// when the dialog closes and by Shutdown.
PreviewDecoder g_previews;
uint32_t g_previewRequest = 0;  // the request whose picture the dialog waits for
// Posted by the preview thread; wParam is the request's number.
constexpr UINT WM_PREVIEWREADY = WM_APP + 1;

const ToolTipText kToolTips[] = {
    {IDC_IMG_THUMBNAIL, L"Show thumbnail of the selected image?"},
    {IDC_IMG_SET_WALLPAPER, L"Set the currently selected image as your current wallpaper now"},
    {IDC_IMG_ADD_FOLDER, L"Add all images in a folder and all of its subfolders"},
    {IDC_IMG_ADD_FILES, L"Click to add images to your image list"},
    {IDC_IMG_REMOVE, L"Click to remove the selected images from the image list"},
    {IDC_IMG_UP, L"Click to move the selected files up in the play order"},
    {IDC_IMG_DOWN, L"Click to move the selected files down in the play order"},
    {IDC_IMG_CLEAR, L"Click to remove all images from your image list"},
    {IDC_IMG_SAVE_LIST, L"Click to save the current list to a file"},
    {IDC_IMG_LOAD_LIST, L"Click to load a saved list of images"},
    {IDC_IMG_SYNC_FOLDERS, L"Folders added while this is checked stay in sync: new pictures join the list and "
                           L"removed ones leave it. Clear it to stop keeping folders in sync"},
};

std::string WatchedFoldersFile() { return WatchedFoldersPathFor(playlistPath); }

HWND List(HWND dialog) { return GetDlgItem(dialog, IDC_IMG_LIST); }

// File name and extension of a path.
std::string DisplayText(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Every item carries a heap copy of its full path, owned by the dialog.
std::string* ItemPath(HWND list, int index) {
  LRESULT data = SendMessageW(list, LB_GETITEMDATA, index, 0);
  if (data == LB_ERR) return nullptr;
  return reinterpret_cast<std::string*>(data);
}

void InsertItem(HWND list, int index, std::string* path) {
  std::wstring text = ToWide(DisplayText(*path));
  LRESULT at = SendMessageW(list, index < 0 ? LB_ADDSTRING : LB_INSERTSTRING, index < 0 ? 0 : index,
                            reinterpret_cast<LPARAM>(text.c_str()));
  if (at < 0) {
    delete path;
    return;
  }
  SendMessageW(list, LB_SETITEMDATA, at, reinterpret_cast<LPARAM>(path));
}

void AddItem(HWND dialog, const std::string& path) { InsertItem(List(dialog), -1, new std::string(path)); }

int ItemCount(HWND dialog) { return static_cast<int>(SendMessageW(List(dialog), LB_GETCOUNT, 0, 0)); }

void DeleteItem(HWND list, int index) {
  delete ItemPath(list, index);
  SendMessageW(list, LB_DELETESTRING, index, 0);
}

void ClearItems(HWND dialog) {
  HWND list = List(dialog);
  for (int i = ItemCount(dialog) - 1; i >= 0; --i) delete ItemPath(list, i);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
}

std::vector<std::string> ItemPaths(HWND dialog) {
  std::vector<std::string> paths;
  HWND list = List(dialog);
  for (int i = 0, n = ItemCount(dialog); i < n; ++i)
    if (const std::string* p = ItemPath(list, i)) paths.push_back(*p);
  return paths;
}

std::vector<int> SelectedIndices(HWND dialog) {
  HWND list = List(dialog);
  LRESULT count = SendMessageW(list, LB_GETSELCOUNT, 0, 0);
  if (count <= 0) return {};
  std::vector<int> indices(static_cast<size_t>(count));
  LRESULT got = SendMessageW(list, LB_GETSELITEMS, count, reinterpret_cast<LPARAM>(indices.data()));
  indices.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return indices;  // ascending, as the list box returns them
}

void WriteCountLabel(HWND dialog) {
  SetDlgItemTextW(dialog, IDC_IMG_COUNT, ToWide(backlume::FileCountLabel(static_cast<size_t>(ItemCount(dialog)))).c_str());
}

void InvalidatePreview(HWND dialog) { InvalidateRect(GetDlgItem(dialog, IDC_IMG_PREVIEW), nullptr, TRUE); }

void DropPreviewPicture() {
  if (g_thumbnailImage) g_thumbnailImage->GetObjectDataPtr()->DeleteObject();
  g_previewWidth = g_previewHeight = 0;
  g_previewPath.clear();
}

void ClearPreview(HWND dialog) {
  g_previews.Cancel();
  g_previewRequest = 0;
  DropPreviewPicture();
  InvalidatePreview(dialog);
}

// The preview box is the frame's inside: one pixel of black border around.
SIZE PreviewBox(HWND dialog) {
  RECT rc;
  GetClientRect(GetDlgItem(dialog, IDC_IMG_PREVIEW), &rc);
  return {rc.right - rc.left - 2, rc.bottom - rc.top - 2};
}

void OnSelectionChange(HWND dialog) {
  if (!g_settings->ShowThumbnails) return;
  HWND list = List(dialog);
  int caret = static_cast<int>(SendMessageW(list, LB_GETCARETINDEX, 0, 0));
  const std::string* path = ItemPath(list, caret);
  if (!path) return;
  if (!IsImageFile(*path)) {
    ClearPreview(dialog);
    return;
  }
  // The background colour shows until the new picture arrives; an old
  // picture left there would pass for the selected one.
  DropPreviewPicture();
  InvalidatePreview(dialog);
  if (programEnding) return;  // Shutdown has stopped the preview thread
  SIZE box = PreviewBox(dialog);
  g_previewRequest = g_previews.Request(*path, box.cx, box.cy, dialog, WM_PREVIEWREADY);
}

void OnPreviewReady(HWND dialog, uint32_t request) {
  if (request != g_previewRequest || !g_settings->ShowThumbnails) return;
  ImageData* data = g_thumbnailImage->GetObjectDataPtr();
  if (!g_previews.Take(request, &data->MutablePixels(), &g_previewPath)) return;
  g_previewWidth = data->GetWidth();
  g_previewHeight = data->GetHeight();
  ++g_previewsShown;
  InvalidatePreview(dialog);
}

void DrawPreview(HWND dialog, const DRAWITEMSTRUCT& item) {
  RECT rc = item.rcItem;
  FrameRect(item.hDC, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  InflateRect(&rc, -1, -1);
  if (!g_settings->ShowThumbnails) {
    FillRect(item.hDC, &rc, GetSysColorBrush(COLOR_3DFACE));
    return;
  }
  // The picture shows on the desktop colour the configuration dialog holds.
  UniqueBrush brush(CreateSolidBrush(pendingColor));
  FillRect(item.hDC, &rc, brush.Get());
  const ImageData* data = g_thumbnailImage->GetObjectDataPtr();
  if (data->Empty()) return;
  int boxW = rc.right - rc.left;
  int boxH = rc.bottom - rc.top;
  int x = rc.left + boxW / 2 - g_previewWidth / 2;
  int y = rc.top + boxH / 2 - g_previewHeight / 2;
  data->Stretch(item.hDC, x, y, g_previewWidth, g_previewHeight, 0, 0, data->GetWidth(), data->GetHeight(), HALFTONE,
                SRCCOPY);
}

void OnInit(HWND dialog) {
  PostMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(ProgramIcon()));
  g_select.window = dialog;
  g_select.fade = {};
  if (DialogFade::Available()) g_select.fade.StartIn(dialog, WS_EX_LAYERED);
  g_select.listReplaced = false;
  g_previewRequest = 0;
  g_previewsShown = 0;
  ImageList initial;
  g_select.listUnread = !initial.Load(playlistPath) && !initial.fileMissing;
  for (const std::string& entry : initial.entries) AddItem(dialog, entry);
  std::string watched;
  WatchedFolderSet watchedSet;
  ReadFailure why;
  const bool read = ReadWholeFile(WatchedFoldersFile(), watched, kMaxWatchedFoldersFileBytes, &why);
  if (read) watchedSet = ParseWatchedFolders(watched);
  g_select.watchedUnread = !read && !(why.api && (why.code == ERROR_FILE_NOT_FOUND || why.code == ERROR_PATH_NOT_FOUND));
  g_select.watchedFolders = std::move(watchedSet.folders);
  g_select.excluded = std::move(watchedSet.excluded);
  g_select.removedHere.clear();
  CheckDlgButton(dialog, IDC_IMG_SYNC_FOLDERS, g_select.watchedFolders.empty() ? BST_UNCHECKED : BST_CHECKED);
  g_select.toolTips.Create(dialog, kToolTips);
  CheckDlgButton(dialog, IDC_IMG_THUMBNAIL, g_settings->ShowThumbnails ? BST_CHECKED : BST_UNCHECKED);
  WriteCountLabel(dialog);
  InstallKeyForwardHook(dialog);
}

void ShowDialogError(HWND dialog) { MessageBoxW(dialog, L"Error with dialog selection!", L"Error", MB_OK); }

void OnAddFiles(HWND dialog) {
  OPENFILENAMEW& ofn = AddFilesDialogRecord();
  ofn.hwndOwner = dialog;
  if (!GetOpenFileNameW(&ofn)) {
    DWORD error = CommDlgExtendedError();
    if (error != 0) {
      ShowDialogError(dialog);
      if (error == FNERR_BUFFERTOOSMALL) MessageBoxW(dialog, L"Buffer too small", nullptr, MB_OK);
    }
    return;
  }
  std::u16string_view buffer(reinterpret_cast<const char16_t*>(ofn.lpstrFile), ofn.nMaxFile);
  for (const std::u16string& path : backlume::SplitOpenDialogNames(buffer, ofn.nFileOffset))
    AddItem(dialog, Utf16ToUtf8(path));
  // The next dialog starts where the system remembers the user last was.
  ofn.lpstrFile[0] = 0;
  ofn.lpstrInitialDir = nullptr;
  WriteCountLabel(dialog);
}

void OnAddFolder(HWND dialog) {
  FolderBrowser browser;
  browser.SetTitle(L"Select a Folder");
  std::string folder;
  if (browser.Browse(dialog, &folder) != FolderBrowser::kChosen) return;
  if (IsDlgButtonChecked(dialog, IDC_IMG_SYNC_FOLDERS) == BST_CHECKED &&
      !AddWatchedFolder(g_select.watchedFolders, folder))
    MessageBoxUtf8(dialog,
                   "At most " + std::to_string(kMaxWatchedFolders) +
                       " folders can be kept in sync. The pictures of this one are added, but it is not watched.",
                   "Backlume", MB_OK | MB_ICONINFORMATION);
  ImageList found;
  found.AddFolderImages(folder);
  for (const std::string& entry : found.entries)
    if (IsWallpaperFile(DisplayText(entry))) AddItem(dialog, entry);
  WriteCountLabel(dialog);
}

void OnRemove(HWND dialog) {
  HWND list = List(dialog);
  std::vector<int> selected = SelectedIndices(dialog);
  for (size_t i = 0; i < selected.size(); ++i) {
    const int index = selected[i] - static_cast<int>(i);
    if (const std::string* path = ItemPath(list, index)) g_select.removedHere.push_back(*path);
    DeleteItem(list, index);
  }
  WriteCountLabel(dialog);
  if (g_settings->ShowThumbnails) ClearPreview(dialog);
}

void OnClear(HWND dialog) {
  g_select.listReplaced = true;
  g_select.watchedFolders.clear();  // their pictures just left the list
  ClearItems(dialog);
  WriteCountLabel(dialog);
  if (g_settings->ShowThumbnails) ClearPreview(dialog);
}

// Each selected item swaps with its neighbour above; an unselected item above
// a selected block ends up below it.
void OnMoveUp(HWND dialog) {
  HWND list = List(dialog);
  std::vector<int> selected = SelectedIndices(dialog);
  if (selected.empty() || selected.front() == 0) return;
  for (int k : selected) {
    std::string* above = ItemPath(list, k - 1);
    SendMessageW(list, LB_DELETESTRING, k - 1, 0);
    InsertItem(list, k, above);
  }
}

void OnMoveDown(HWND dialog) {
  HWND list = List(dialog);
  std::vector<int> selected = SelectedIndices(dialog);
  if (selected.empty() || selected.back() == ItemCount(dialog) - 1) return;
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
    int k = *it;
    std::string* below = ItemPath(list, k + 1);
    SendMessageW(list, LB_DELETESTRING, k + 1, 0);
    InsertItem(list, k, below);
  }
}

void OnSetWallpaper(HWND dialog) {
  HWND list = List(dialog);
  if (ItemCount(dialog) == 0) return;
  int caret = static_cast<int>(SendMessageW(list, LB_GETCARETINDEX, 0, 0));
  if (const std::string* path = ItemPath(list, caret)) ChangeWallpaper(false, true, *path);
}

void OnShowThumbnail(HWND dialog) {
  if (IsDlgButtonChecked(dialog, IDC_IMG_THUMBNAIL) == BST_CHECKED) {
    g_settings->ShowThumbnails = 1;
  } else {
    g_settings->ShowThumbnails = 0;
    g_previews.Cancel();
    InvalidatePreview(dialog);
  }
}

void OnSaveList(HWND dialog) {
  if (ItemCount(dialog) == 0) {
    MessageBoxW(dialog, L"There are no images to save!", L"Nothing to save", MB_OK);
    return;
  }
  g_saveListDialog.hwndOwner = dialog;
  if (!GetSaveFileNameW(&g_saveListDialog)) {
    if (CommDlgExtendedError() != 0) ShowDialogError(dialog);
    return;
  }
  std::string path = backlume::PlaylistSaveName(ToUtf8(g_saveListDialog.lpstrFile));
  if (CanOpenForReading(path) &&
      MessageBoxW(dialog, L"A file by that name already exists, do you want to overwrite it?", L"File already exists",
                  MB_YESNO | MB_ICONWARNING) != IDYES)
    return;
  ImageList copy;
  copy.Append(ItemPaths(dialog));
  if (!copy.SaveAs(path, kFormatPls))
    MessageBoxUtf8(dialog, "The image list could not be written to\n" + path, "Error", MB_OK | MB_ICONERROR);
}

void OnLoadList(HWND dialog) {
  if (MessageBoxW(dialog,
                  L"Loading a new image list will replace your current selections!\n\n"
                  L"Are you sure you want to proceed?",
                  L"Attention", MB_YESNO | MB_ICONINFORMATION) != IDYES)
    return;
  g_select.listReplaced = true;
  g_loadListDialog.hwndOwner = dialog;
  if (!GetOpenFileNameW(&g_loadListDialog)) {
    if (CommDlgExtendedError() != 0) ShowDialogError(dialog);
    return;
  }
  ImageList loaded;
  if (!loaded.Load(ToUtf8(g_loadListDialog.lpstrFile))) {
    MessageBoxW(dialog, L"This image list appears to be an invalid image list!", L"Error", MB_OK);
    return;
  }
  ClearItems(dialog);
  g_select.watchedFolders.clear();
  for (const std::string& entry : loaded.entries)
    if (IsWallpaperFile(DisplayText(entry))) AddItem(dialog, entry);
  WriteCountLabel(dialog);
  if (g_settings->ShowThumbnails) ClearPreview(dialog);
}

// An empty set leaves no file: without one the program watches nothing.
void SaveWatchedFolders(HWND dialog) {
  const bool keep = IsDlgButtonChecked(dialog, IDC_IMG_SYNC_FOLDERS) == BST_CHECKED;
  const std::string path = WatchedFoldersFile();
  // Folders and exclusions the dialog never saw are still the user's.
  if (g_select.watchedUnread) {
    BL_LOG(LOG_INFO, "Left " + path + " as it was: it could not be read when the image dialog opened");
    if (keep && !g_select.watchedFolders.empty())
      MessageBoxUtf8(dialog,
                     "The list of folders kept in sync could not be read:\n" + path +
                         "\n\nThe folders added now are not kept in sync.",
                     "Error", MB_OK | MB_ICONERROR);
    return;
  }
  if (!keep || g_select.watchedFolders.empty()) {
    if (PathExists(path) && !DeleteFileUtf8(path))
      MessageBoxUtf8(dialog, "The list of folders kept in sync could not be removed:\n" + path, "Error",
                     MB_OK | MB_ICONERROR);
    return;
  }
  // A picture of a watched folder removed here stays out, as one removed
  // from the tray menu does; one the user put back in the list is wanted.
  WatchedFolderSet set{g_select.watchedFolders, g_select.excluded};
  for (const std::string& removed : g_select.removedHere)
    if (ExcludePicture(set, removed) == ExcludeResult::kFull)
      BL_LOG(LOG_INFO, "No room left in " + path + " for " + removed);
  set.excluded = ExclusionsToKeep(set.excluded, set.folders, ItemPaths(dialog));
  if (!WriteFileAtomically(path, FormatWatchedFolders(set)))
    MessageBoxUtf8(dialog, "The list of folders kept in sync could not be saved to\n" + path, "Error",
                   MB_OK | MB_ICONERROR);
}

void OnOk(HWND dialog) {
  if (ItemCount(dialog) == 0) {
    // The list shown empty only because it could not be read is still the
    // user's; only emptying it on purpose removes it.
    if (!g_select.listUnread || g_select.listReplaced) DeleteFileUtf8(playlistPath);
    SaveWatchedFolders(dialog);
    EndDialog(dialog, IDOK);
    return;
  }
  // The user never saw the list this would replace; asking is the only way
  // it is not lost without their knowing.
  if (g_select.listUnread && !g_select.listReplaced) {
    if (MessageBoxUtf8(dialog,
                       "Your image list could not be read when this window opened:\n" + playlistPath +
                           "\n\nReplace it with the images shown here?",
                       "Are you sure?", MB_YESNO | MB_ICONWARNING) != IDYES ||
        programEnding)  // a log-off arrived while the question was open
      return;
    g_select.listReplaced = true;
  }
  ImageList committed;
  committed.Append(ItemPaths(dialog));
  if (!committed.SaveAs(playlistPath, kFormatPls)) {
    // Closing now would throw the user's edits away with nothing saved.
    MessageBoxUtf8(dialog, "The image list could not be saved to\n" + playlistPath + "\n\nYour changes are still here.",
                   "Error", MB_OK | MB_ICONERROR);
    return;
  }
  SaveWatchedFolders(dialog);
  if (g_select.listReplaced) {
    g_settings->IndexOfLastImage = 0;
    g_settings->SaveToRegistry();
  }
  if (g_stagingList) g_stagingList->Load(playlistPath);
  if (g_workingList) ReloadPlayOrder(*g_workingList, playlistPath, g_settings->ShuffleImagelist, g_settings->LastSeed);
  failedLoadsInARow = 0;
  CloseWithFade(dialog, g_select.fade, IDOK);
}

INT_PTR CALLBACK ImageSelectProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      OnInit(dialog);
      return FALSE;
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      if (item->CtlID != IDC_IMG_PREVIEW) return FALSE;
      DrawPreview(dialog, *item);
      return TRUE;
    }
    case WM_PREVIEWREADY:
      OnPreviewReady(dialog, static_cast<uint32_t>(wParam));
      return TRUE;
    case WM_TIMER:
      if (wParam == FADE_TIMER_ID) g_select.fade.OnTimer(dialog, IDOK);
      return TRUE;
    case WM_KEYDOWN:
      if (wParam == VK_DELETE) SendMessageW(dialog, WM_COMMAND, IDC_IMG_REMOVE, 0);
      else if (wParam == VK_F1 && !IsAutoRepeat(lParam)) ShowHelp(dialog, 3);
      return TRUE;
    case WM_COMMAND:
      if (backlume::IsFadingOut(g_select.fade.state)) return TRUE;
      switch (LOWORD(wParam)) {
        case IDC_IMG_LIST:
          if (HIWORD(wParam) == LBN_SELCHANGE) OnSelectionChange(dialog);
          return TRUE;
        case IDC_IMG_ADD_FILES:
          OnAddFiles(dialog);
          return TRUE;
        case IDC_IMG_ADD_FOLDER:
          OnAddFolder(dialog);
          return TRUE;
        case IDC_IMG_REMOVE:
          OnRemove(dialog);
          return TRUE;
        case IDC_IMG_CLEAR:
          OnClear(dialog);
          return TRUE;
        case IDC_IMG_UP:
          OnMoveUp(dialog);
          return TRUE;
        case IDC_IMG_DOWN:
          OnMoveDown(dialog);
          return TRUE;
        case IDC_IMG_SET_WALLPAPER:
          OnSetWallpaper(dialog);
          return TRUE;
        case IDC_IMG_THUMBNAIL:
          OnShowThumbnail(dialog);
          return TRUE;
        case IDC_IMG_SAVE_LIST:
          OnSaveList(dialog);
          return TRUE;
        case IDC_IMG_LOAD_LIST:
          OnLoadList(dialog);
          return TRUE;
        case IDOK:
          OnOk(dialog);
          return TRUE;
        case IDCANCEL:
          if (MessageBoxW(dialog, L"Are you sure you want to lose your changes?", L"Are you sure?", MB_YESNO) ==
              IDYES)
            CloseWithFade(dialog, g_select.fade, IDCANCEL);
          return TRUE;
      }
      break;
    case WM_DESTROY:
      ClearItems(dialog);
      g_select.toolTips.Destroy();
      g_previews.Stop();
      g_previewRequest = 0;
      DropPreviewPicture();
      RemoveKeyForwardHook();
      g_select.window = nullptr;
      return FALSE;
  }
  return FALSE;
}

}  // namespace

void RunImageSelectDialog(HWND owner) {
  if (!g_settings || programEnding || g_select.window) return;
  if (!g_thumbnailImage) g_thumbnailImage = std::make_unique<ImageObject>();
  g_previews.Restart();
  DialogBoxParamW(UiInstance(), MAKEINTRESOURCEW(IDD_IMAGESELECT), owner, ImageSelectProc, 0);
  // Folder changes were held back while the dialog was open, and the set of
  // watched folders may have changed: the tray window rescans them all.
  if (g_trayWindow && !programEnding) PostMessageW(g_trayWindow, WM_WATCHEDFOLDERSCHANGED, 0, 0);
}

HWND ImageSelectWindow() { return g_select.window; }
SIZE ImageSelectPreviewSize() { return {g_previewWidth, g_previewHeight}; }
std::string ImageSelectPreviewPath() { return g_previewPath; }
int ImageSelectPreviewsShown() { return g_previewsShown; }
bool ImageSelectPreviewThreadRunning() { return g_previews.ThreadRunning(); }

void StopImagePreviews() {
  const bool running = g_previews.ThreadRunning();
  g_previews.Stop();
  if (running) BL_LOG(LOG_INFO, "Stopped the preview decoder");
}
