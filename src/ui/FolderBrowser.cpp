/*
 * Runs the shell's folder picker with the object's fields and turns the chosen item into a UTF-8
 * file-system path, reporting cancel, no path or success.
 */
#include "ui/FolderBrowser.h"

#include "base/Utf.h"
#include "base/WinOwners.h"

void FolderBrowser::SetTitle(const std::wstring& text) {
  lstrcpynW(title, text.c_str(), MAX_PATH);
}

FolderBrowser::Result FolderBrowser::Browse(HWND owner, std::string* path) {
  if (!path) return kNoPath;
  // The browser is a COM object; balanced with whatever the thread had.
  ComInit com;
  BROWSEINFOW info = {};
  info.hwndOwner = owner;
  info.pidlRoot = root;
  info.pszDisplayName = displayName;
  info.lpszTitle = title;
  info.ulFlags = flags;
  PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&info);
  if (!item) return kCancelled;
  wchar_t buffer[MAX_PATH] = {};
  BOOL ok = SHGetPathFromIDListW(item, buffer);
  // The item list is freed before the path check, so both outcomes release it.
  CoTaskMemFree(item);
  if (!ok) return kNoPath;
  *path = ToUtf8(buffer);
  return kChosen;
}
