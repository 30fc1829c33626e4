/*
 * Gives ImageList its Windows file side and runs the start-up playlist routines. Load makes the
 * path absolute and reads the whole file within kMaxPlaylistBytes. On failure it records
 * lastError, failedCall, systemError and fileMissing; on success it hands the bytes to ParseBytes.
 * MigrateOldPlaylist and PrepareImageLists use those failure fields to decide whether a playlist
 * file may be written or must be left alone. AddFolderImages walks a folder tree by extension
 * patterns.
 */
#include "imagelist/ImageList.h"

#include <windows.h>
#include <shlobj.h>

#include <vector>

#include "base/FileUtil.h"
#include "base/Utf.h"
#include "base/WinOwners.h"
#include "imagelist/ImageExtensions.h"

namespace {

bool FullPath(const std::string& path, std::string& out) {
  std::wstring wide = ToWide(path);
  // The first call, with no buffer, returns the size needed including the terminator. The second
  // returns the length without it, so got >= needed means the buffer no longer fits and the path
  // is refused.
  DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return false;
  std::wstring buffer(needed, L'\0');
  DWORD got = GetFullPathNameW(wide.c_str(), needed, buffer.data(), nullptr);
  if (got == 0 || got >= needed) return false;
  buffer.resize(got);
  out = ToUtf8(buffer);
  return true;
}

// Calls visit for every match of pattern in folder, in the order the system
// returns them.
template <typename Visit>
void ForEachMatch(const std::string& folderPath, const char* pattern, Visit visit) {
  WIN32_FIND_DATAW data;
  UniqueFind find(FindFirstFileW(ToWide(folderPath + "\\" + pattern).c_str(), &data));
  if (!find) return;
  do {
    visit(data);
  } while (FindNextFileW(find.Get(), &data));
}

// True only when the system says there is no such file; a name it cannot
// look at (access denied, a bad path) may still hold the user's list.
bool KnownMissing(const std::string& path) {
  if (GetFileAttributesW(ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool IsExistingFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(ToWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string LoadFailureText(const ImageList& list) {
  // With 64 << 20 bytes the shift gives "larger than 64 MiB".
  if (list.lastError == kImageListTooLarge) return "larger than " + std::to_string(kMaxPlaylistBytes >> 20) + " MiB";
  if (list.lastError == kImageListNotAbsolute) return "no full path for the name";
  return list.failedCall + " error " + std::to_string(list.systemError);
}

bool KnownFolder(int csidl, std::string& out) {
  wchar_t buffer[MAX_PATH];
  // An empty path counts as failure too, so the caller moves on to its fallback folder.
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer)) || buffer[0] == L'\0')
    return false;
  out = ToUtf8(buffer);
  return true;
}

}  // namespace

ImageList::ImageList() {
  ansiDecoder = [](std::string_view bytes) { return AnsiToUtf8(bytes); };
  // fileExists lets percent-encoded .m3u lines be checked against the disk.
  fileExists = IsExistingFile;
}

bool ImageList::Load(const char* path) {
  // Clearing first means a failed load leaves an empty list and no stale failure fields.
  Clear();
  if (!path) {
    lastError = kImageListNoName;
    return false;
  }
  // filePath must be set before ParseBytes, because relative entries resolve against its folder. A
  // failure after this point keeps it, so FilePath still names the file.
  if (!FullPath(path, filePath)) {
    filePath.clear();
    lastError = kImageListNotAbsolute;
    return false;
  }
  std::string bytes;
  ReadFailure why;
  if (!ReadWholeFile(path, bytes, kMaxPlaylistBytes, &why)) {
    if (why.tooLarge) {
      lastError = kImageListTooLarge;
      return false;
    }
    failedCall = why.api;
    systemError = why.code;
    // Only a failure in CreateFile counts as not opened. Any later call means the file was opened
    // and reading failed.
    const bool opened = failedCall != "CreateFile";
    lastError = opened ? kImageListReadFailed : kImageListCannotOpen;
    // A locked or access-denied file is not missing, so callers will not overwrite it.
    fileMissing = !opened && (why.code == ERROR_FILE_NOT_FOUND || why.code == ERROR_PATH_NOT_FOUND);
    return false;
  }
  ParseBytes(bytes);
  return true;
}

bool ImageList::SaveAs(const char* path, int32_t formatCode) const {
  if (entries.empty() || !path) return false;
  std::string bytes;
  if (!WritePlaylist(entries, formatCode, bytes)) return false;
  std::string absolute;
  if (!FullPath(path, absolute)) return false;
  return WriteFileAtomically(absolute, bytes);
}

bool ImageList::AddFolderImages(const std::string& folderPath) {
  std::vector<std::string> found;
  // One pass per extension, so this folder's files come out grouped in ImageExtensions order.
  for (const std::string& ext : ImageExtensions()) {
    ForEachMatch(folderPath, ("*" + ext).c_str(), [&](const WIN32_FIND_DATAW& data) {
      // A folder called "x.jpg" is no image.
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return;
      // The pattern also matches short 8.3 names: "*.jpe" finds "a.jpeg",
      // "*.tif" finds "a.tiff", which their own patterns find again.
      const std::string name = ToUtf8(data.cFileName);
      // The comparison ignores case, so "A.JPG" still counts for ".jpg".
      if (!EqualsAsciiNoCase(ExtensionOf(name), ext)) return;
      found.push_back(folderPath + "\\" + name);
    });
  }
  bool any = !found.empty();
  ForEachMatch(folderPath, "*.*", [&](const WIN32_FIND_DATAW& data) {
    // Skips files and every name starting with a dot, which covers "." and "..".
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || data.cFileName[0] == L'.') return;
    // A junction or symbolic link can point back up the tree; following it
    // would recurse until the path length gives out.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return;
    // Recursing inside the enumeration, before Append(found) below, puts subfolder images ahead of
    // this folder's own.
    if (AddFolderImages(folderPath + "\\" + ToUtf8(data.cFileName))) any = true;
  });
  Append(found);
  return any;
}

bool ImageList::AddPicturesFolder() {
  std::string folderPath;
  if (!KnownFolder(CSIDL_MYPICTURES, folderPath) && !KnownFolder(CSIDL_PERSONAL, folderPath)) return false;
  return AddFolderImages(folderPath);
}

PlaylistMigration MigrateOldPlaylist(const std::string& playlistPath, const std::string& programFolder) {
  if (!KnownMissing(playlistPath)) return PlaylistMigration::kNothingToDo;
  // programFolder is joined directly, so it must already end in a backslash.
  const std::string oldPath = programFolder + FileNameOfPath(playlistPath);
  ImageList old;
  // A missing old file means there is nothing to move. Any other load failure keeps the old file.
  if (!old.Load(oldPath)) return old.fileMissing ? PlaylistMigration::kNothingToDo : PlaylistMigration::kKeptOldFile;
  // SaveAs also fails for an empty old list, which keeps the file as well.
  if (!old.SaveAs(playlistPath, kFormatPls)) return PlaylistMigration::kKeptOldFile;
  // Deleting comes only after the save succeeded; its result is not checked.
  DeleteFileUtf8(oldPath);
  return PlaylistMigration::kMigrated;
}

void PrepareImageLists(ImageList& staging, ImageList& working, const std::string& playlistPath,
                       int32_t shuffleImagelist, int32_t lastSeed, const ImageListLog& log) {
  auto write = [&](const std::string& line) {
    if (log) log(line);
  };
  const bool loaded = staging.Load(playlistPath);
  // Not loaded and not known missing covers unreadable files and names that cannot be made
  // absolute, and no file is written in either case.
  if (!loaded && !staging.fileMissing) {
    write("Playlist left as it is, it could not be read (" + LoadFailureText(staging) + "): " + playlistPath +
          "\nRunning with no images");
    working.Clear();
    return;
  }
  // Count() == 0 covers both a missing file and an empty list. A save happens only when the
  // pictures folder gave at least one image.
  if (staging.Count() == 0 && staging.AddPicturesFolder()) {
    write("Saving new playlist at: " + playlistPath + "\nNumber of images: " + std::to_string(staging.Count()));
    if (!staging.SaveAs(playlistPath, kFormatPls)) write("The new playlist could not be saved at: " + playlistPath);
  }
  write("Reading playlist into internal use object");
  // Working is reloaded from the file rather than copied from staging. If the new list could not
  // be saved, working ends up empty.
  ReloadPlayOrder(working, staging.FilePath(), shuffleImagelist, lastSeed, write);
}
