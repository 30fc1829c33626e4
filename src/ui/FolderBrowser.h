#pragma once
// The shell's folder picker as a small object: set the fields, then Browse.
#include <windows.h>
#include <shlobj.h>

#include <string>

class FolderBrowser {
 public:
  enum Result { kCancelled = 0, kNoPath = 1, kChosen = 2 };

  UINT flags = 0;
  PIDLIST_ABSOLUTE root = nullptr;  // null: the desktop
  wchar_t displayName[MAX_PATH] = {};
  wchar_t title[MAX_PATH] = {};

  void SetTitle(const std::wstring& text);
  // kChosen with the folder's path in `path`; kNoPath when `path` is null or
  // the chosen item is not a file-system folder; kCancelled otherwise.
  Result Browse(HWND owner, std::string* path);
};
