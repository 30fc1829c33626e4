#pragma once
// Watches folders for pictures being added, renamed or removed, on a thread
// of its own, and hands each folder's new contents to a window as a posted
// message. The thread touches nothing of the user interface: it scans with
// its own ImageList and gives up ownership of each result by posting it.
#include <windows.h>

#include <string>
#include <vector>

#include "base/WinOwners.h"

// One folder's contents after a burst of changes (or when watching starts or
// the folder comes back). Posted as lParam of the message, with the watcher's
// generation as wParam; the receiver deletes it.
struct FolderScan {
  std::string folder;
  std::vector<std::string> pictures;
  // Set instead of pictures when the folder could not be watched or listed:
  // the system call and its error code, for the log.
  std::string failure;
};

class FolderWatcher {
 public:
  // Quiet time that ends a burst, and the longest a burst is held back: a
  // camera import of a thousand files becomes one scan, and a copy that
  // never pauses still shows up every few seconds.
  static constexpr DWORD kQuietMs = 1000;
  static constexpr DWORD kLongestDelayMs = 6000;

  FolderWatcher() = default;
  ~FolderWatcher() { Stop(); }
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

  // Stops any previous thread, then watches folders (subfolders included,
  // links not followed). Every folder that exists is scanned once at once.
  // A folder that is missing is watched for through its nearest existing
  // parent and scanned when it appears. False when the thread could not start.
  bool Start(HWND target, UINT message, WPARAM generation, std::vector<std::string> folders);
  // Ends the thread and waits for it; a scan in progress is finished first.
  void Stop();

 private:
  static DWORD WINAPI ThreadMain(void* self);
  void Run();

  HWND target_ = nullptr;
  UINT message_ = 0;
  WPARAM generation_ = 0;
  std::vector<std::string> folders_;  // read by the thread only while it runs
  UniqueHandle stopEvent_;
  UniqueHandle thread_;
};

// Lists the pictures under folder as "Add a Folder" does: subfolders first,
// links not followed, only the picture types a list may hold. False (with
// failure set) when the folder cannot be listed, so that an unreadable folder
// is not taken for an empty one.
bool ScanFolderPictures(const std::string& folder, std::vector<std::string>& pictures, std::string* failure);
