#pragma once
// The image list with its file side: loading a playlist file, saving one,
// and filling the list from a folder tree. Used on the user-interface thread
// only (the working and staging lists, and the selection dialog's own ones).
#include <cstddef>
#include <cstdint>
#include <string>

#include "imagelist/ImageListCore.h"

// A list file larger than this is not read (and never replaced because of it).
constexpr size_t kMaxPlaylistBytes = 64u << 20;

class ImageList : public ImageListCore {
 public:
  // Legacy 8-bit playlists decode through the system code page; percent-
  // encoded .m3u lines are checked against the file system.
  ImageList();

  using ImageListCore::Load;
  bool Load(const char* path) override;
  // Writes the entries as .m3u (code 1) or .pls (code 3) through a temporary
  // file beside path, so a failed write leaves the previous file intact.
  // False, with nothing written, for no entries, a null path or another code.
  bool SaveAs(const char* path, int32_t formatCode) const;
  bool SaveAs(const std::string& path, int32_t formatCode) const { return SaveAs(path.c_str(), formatCode); }
  // Appends every image below folder: subfolders first, then this folder's
  // own files grouped by type. Links to other folders are not followed.
  bool AddFolderImages(const std::string& folderPath);
  // AddFolderImages on the user's pictures folder, else the documents folder.
  bool AddPicturesFolder();
};

enum class PlaylistMigration {
  kNothingToDo,  // a playlist already exists in the data folder, or none beside the program
  kMigrated,     // copied to the data folder as .pls and removed beside the program
  kKeptOldFile,  // the copy could not be written (or the old list was empty or unreadable)
};
// Moves an old playlist of the same file name from programFolder (ends in a
// backslash) to playlistPath in .pls form, but only when playlistPath is known
// not to exist: a list there that cannot be read just now is still the
// user's. The old file is deleted only once its copy is safely written: until
// then it is the only copy.
PlaylistMigration MigrateOldPlaylist(const std::string& playlistPath, const std::string& programFolder);

// The start-up check of the playlist: loads it into staging, builds it from
// the pictures folder when it does not exist or holds no entries (saved as
// .pls), then loads working from the same file and shuffles it by lastSeed
// when shuffle is on. A list that exists but cannot be read (locked, access
// denied, too large, a read error) is left as it is: log says why and both
// lists stay empty. log receives the progress lines (may be empty).
void PrepareImageLists(ImageList& staging, ImageList& working, const std::string& playlistPath,
                       int32_t shuffleImagelist, int32_t lastSeed, const ImageListLog& log);
