/*
 * A background watcher. Start launches a thread running Run, which keeps one Slot per folder
 * holding two change notifications: one on the folder's tree and one on its nearest existing
 * ancestor. The thread waits on all of them plus the stop event. A signal marks the slot pending
 * and records when; once the quiet time or the longest delay has passed, the thread scans the
 * folder and posts a heap FolderScan to the target window, handing over ownership only if the post
 * succeeded. Stop sets the event and joins the thread, and Start calls it first, so the fields the
 * thread reads never change while it runs.
 */
#include "imagelist/FolderWatcher.h"

#include <algorithm>
#include <memory>

#include "base/FileUtil.h"
#include "base/Utf.h"
#include "imagelist/FolderSync.h"
#include "imagelist/ImageList.h"
#include "imagelist/Playlist.h"

namespace {

struct ChangeNotificationTraits {
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  // A failed FindFirstChangeNotification returns INVALID_HANDLE_VALUE; null is also treated as
  // empty so that a reset handle tests false.
  static bool IsValid(HANDLE h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
  static void Close(HANDLE h) { FindCloseChangeNotification(h); }
};
using UniqueChange = UniqueResource<HANDLE, ChangeNotificationTraits>;

struct Slot {
  std::string folder;
  UniqueChange inside;  // the folder's tree: names of files and folders
  UniqueChange parent;  // the nearest existing folder above: the folder itself going or coming back
  bool pending = false;
  ULONGLONG firstChange = 0;
  ULONGLONG lastChange = 0;
};

// "C:\pics\cats\" gives "C:\pics", and "C:\pics" gives "C:\" because a backslash at index 2 is
// kept. "C:\" and "\\srv\share" give empty, while "\\srv\share\x" gives "\\srv\share".
std::string ParentOf(const std::string& folder) {
  std::string trimmed = folder;
  while (trimmed.size() > 3 && trimmed.back() == '\\') trimmed.pop_back();
  const size_t slash = trimmed.find_last_of('\\');
  if (slash == std::string::npos || slash + 1 >= trimmed.size()) return {};
  // "C:\pics" -> "C:\"; "\\server\share" has no parent we can watch.
  if (slash < 2 || (trimmed.rfind("\\\\", 0) == 0 && trimmed.find('\\', 2) == slash)) return {};
  return trimmed.substr(0, slash == 2 ? 3 : slash);
}

// (Re)opens the slot's notifications from what exists now. True when the
// folder itself is there.
bool Arm(Slot& slot, std::string* failure) {
  // Both handles are closed first, so a re-arm never keeps a notification on a folder that has
  // since been replaced.
  slot.inside.Reset();
  slot.parent.Reset();
  const bool present = IsDirectory(slot.folder);
  if (present) {
    slot.inside.Reset(FindFirstChangeNotificationW(ToWide(slot.folder).c_str(), TRUE,
                                                   FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME));
    if (!slot.inside && failure)
      *failure = "FindFirstChangeNotification error " + std::to_string(GetLastError());
  }
  // Walks up to the first existing ancestor and watches only folder names there, without
  // subfolders, so it fires when the watched folder, or a folder on the way to it, is created,
  // renamed or removed.
  for (std::string up = ParentOf(slot.folder); !up.empty(); up = ParentOf(up)) {
    if (!IsDirectory(up)) continue;
    slot.parent.Reset(FindFirstChangeNotificationW(ToWide(up).c_str(), FALSE, FILE_NOTIFY_CHANGE_DIR_NAME));
    break;
  }
  return present;
}

}  // namespace

bool ScanFolderPictures(const std::string& folder, std::vector<std::string>& pictures, std::string* failure) {
  pictures.clear();
  std::string pattern = folder;
  if (pattern.empty() || pattern.back() != '\\') pattern += '\\';
  WIN32_FIND_DATAW data;
  UniqueFind probe(FindFirstFileW(ToWide(pattern + "*").c_str(), &data));
  // A missing-file result counts as an empty folder; any other error returns false so that an
  // unreadable folder does not empty the list. The probe only tests listing, and the pictures
  // themselves come from AddFolderImages.
  if (!probe && GetLastError() != ERROR_FILE_NOT_FOUND) {
    if (failure) *failure = "FindFirstFile error " + std::to_string(GetLastError());
    return false;
  }
  ImageList found;
  found.AddFolderImages(folder);
  // A short 8.3 name can match a pattern the long name does not ("a.jpgx").
  for (std::string& entry : found.entries)
    if (IsWallpaperFile(FileNameOfPath(entry))) pictures.push_back(std::move(entry));
  return true;
}

bool FolderWatcher::Start(HWND target, UINT message, WPARAM generation, std::vector<std::string> folders) {
  Stop();
  target_ = target;
  message_ = message;
  generation_ = generation;
  folders_ = std::move(folders);
  // A manual-reset event stays signalled once set, so the thread sees it on whichever wait it is
  // in.
  stopEvent_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!stopEvent_) return false;
  // The thread gets this; the destructor's Stop keeps the object alive until the thread has ended.
  thread_.Reset(CreateThread(nullptr, 0, &FolderWatcher::ThreadMain, this, 0, nullptr));
  return static_cast<bool>(thread_);
}

void FolderWatcher::Stop() {
  if (!thread_) return;
  SetEvent(stopEvent_.Get());
  WaitForSingleObject(thread_.Get(), INFINITE);
  thread_.Reset();
  stopEvent_.Reset();
}

DWORD WINAPI FolderWatcher::ThreadMain(void* self) {
  // Scanning a large tree should not compete with what the user is doing.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
  static_cast<FolderWatcher*>(self)->Run();
  return 0;
}

void FolderWatcher::Run() {
  const auto post = [this](std::unique_ptr<FolderScan> scan) {
    // When the post fails, the unique_ptr still owns the scan and deletes it; on success the
    // receiving window owns it.
    if (PostMessageW(target_, message_, generation_, reinterpret_cast<LPARAM>(scan.get()))) scan.release();
  };
  // The stop event plus two handles per slot: 1 + 2 * 31 = 63, within the 64 a wait allows.
  static_assert(2 * kMaxWatchedFolders + 1 <= MAXIMUM_WAIT_OBJECTS, "one wait holds every handle");
  // Folders beyond kMaxWatchedFolders are not watched.
  const size_t count = std::min(folders_.size(), kMaxWatchedFolders);
  std::vector<Slot> slots(count);
  for (size_t i = 0; i < count; ++i) {
    slots[i].folder = folders_[i];
    std::string failure;
    const bool present = Arm(slots[i], &failure);
    if (!failure.empty()) post(std::make_unique<FolderScan>(FolderScan{slots[i].folder, {}, failure}));
    // Whatever happened while the program was not running is picked up now.
    slots[i].pending = present;
  }
  std::vector<HANDLE> handles;
  std::vector<std::pair<size_t, bool>> owners;  // slot, and whether the handle is its parent's
  for (;;) {
    // The handle lists are rebuilt on every round because Arm may have replaced or closed a slot's
    // handles.
    handles.assign(1, stopEvent_.Get());
    owners.assign(1, {0, false});
    const ULONGLONG now = GetTickCount64();
    DWORD timeout = INFINITE;
    for (size_t i = 0; i < count; ++i) {
      Slot& s = slots[i];
      if (s.inside) handles.push_back(s.inside.Get()), owners.push_back({i, false});
      if (s.parent) handles.push_back(s.parent.Get()), owners.push_back({i, true});
      if (!s.pending) continue;
      // A single change at t=0 is scanned at t=1000; changes every 500 ms keep moving the quiet
      // deadline, but the first-change limit forces a scan at t=6000.
      const ULONGLONG due = std::min(s.lastChange + kQuietMs, s.firstChange + kLongestDelayMs);
      // A due time already past gives a timeout of 0; with nothing pending the wait is INFINITE.
      timeout = std::min<DWORD>(timeout, due <= now ? 0 : static_cast<DWORD>(due - now));
    }
    const DWORD woke = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, timeout);
    // Index 0 is the stop event; a failed wait also ends the thread, since it would otherwise fail
    // again at once.
    if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) return;
    const ULONGLONG at = GetTickCount64();
    if (woke > WAIT_OBJECT_0 && woke < WAIT_OBJECT_0 + handles.size()) {
      const auto [index, isParent] = owners[woke - WAIT_OBJECT_0];
      Slot& s = slots[index];
      // The tree notification must be renewed with FindNextChangeNotification after each signal or
      // it stays signalled. A parent signal, a missing folder or a failed renewal re-arm both
      // handles instead.
      if (isParent || !IsDirectory(s.folder) || !FindNextChangeNotification(s.inside.Get())) {
        // The folder went away, came back or was replaced: start over from
        // what is there. A folder that is gone keeps its pictures in the list.
        std::string failure;
        // The folder is missing: nothing is posted, so the list keeps its pictures, and only the
        // parent notification waits for it to return.
        if (!Arm(s, &failure)) {
          s.pending = false;
          continue;
        }
        if (!failure.empty()) post(std::make_unique<FolderScan>(FolderScan{s.folder, {}, failure}));
      }
      // firstChange is set only when a burst begins; later changes in the burst move only
      // lastChange.
      if (!s.pending) s.firstChange = at;
      s.pending = true;
      s.lastChange = at;
      continue;
    }
    for (Slot& s : slots) {
      if (!s.pending || std::min(s.lastChange + kQuietMs, s.firstChange + kLongestDelayMs) > at) continue;
      s.pending = false;
      auto scan = std::make_unique<FolderScan>();
      scan->folder = s.folder;
      // A folder that vanished after its last change is not scanned and nothing is posted; its
      // pending flag is already cleared.
      if (!IsDirectory(s.folder)) continue;
      // On failure the pictures are cleared and the scan is still posted, carrying the failure
      // text for the log.
      if (!ScanFolderPictures(s.folder, scan->pictures, &scan->failure)) scan->pictures.clear();
      post(std::move(scan));
    }
  }
}
