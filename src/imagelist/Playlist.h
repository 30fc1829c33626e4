#pragma once
// Playlist text: the readers of the six formats, the .pls/.m3u writer, the
// extension tests and the play-order generator. Pure functions over bytes in
// memory, so they build natively, run under the sanitizers and get fuzzed.
// Entries are UTF-8 paths.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Format codes, shared by the reader, the writer and the stored settings.
enum PlaylistFormat : int32_t {
  kFormatNone = 0,
  kFormatM3u = 1,  // also every unknown extension
  kFormatB4s = 2,
  kFormatPls = 3,
  kFormatAsx = 4,
  kFormatWpl = 5,
  kFormatBpl = 6,
};

// Every caller shuffles with this many passes.
constexpr int kShufflePasses = 50;

// First position of needle in text, ASCII letters compared without regard to
// case; npos when absent. An empty needle is never found.
size_t ContainsNoCase(std::string_view text, std::string_view needle);

// From the last dot of the last path component on, dot included; empty when
// the component has no dot.
std::string_view ExtensionOf(std::string_view path);
// The extension looked up as a piece of the list text, so ".JPG", ".Tiff",
// ".jp" and ".if" are images and ".b" is a bitmap.
bool IsImageFile(std::string_view path);
bool IsWallpaperFile(std::string_view path);  // images and web pages
bool IsBitmapFile(std::string_view path);

// Format code from the extension; at most four characters are compared, so a
// longer extension gives defaultFormat.
int32_t FormatFromPath(std::string_view path, int32_t defaultFormat = kFormatM3u);

// Converts bytes in the system's 8-bit code page to UTF-8. The Win32 side
// passes AnsiToUtf8; Cp1252ToUtf8 stands in where there is no system.
using AnsiDecoder = std::function<std::string(std::string_view)>;
std::string Cp1252ToUtf8(std::string_view bytes);

// The whole file as the parsers see it: UTF-16 (LE or BE, by its byte-order
// mark), UTF-8 (with a mark, or when the bytes are valid UTF-8) or the ANSI
// code page, converted to UTF-8. Ctrl-Z or a NUL ends the text; CR LF and a
// lone CR become LF, so the parsers see one kind of line end.
std::string DecodePlaylistText(std::string_view bytes, const AnsiDecoder& ansi);

// "&apos;", "&quot;", "&nbsp;" (as a plain space), "&lt;", "&gt;", numeric
// references and "&amp;", in one left-to-right pass so nothing is decoded twice.
std::string DecodeEntities(std::string_view value);
// "file:///C:/a%20b.jpg" -> "C:\a b.jpg", "file://server/share/x" ->
// "\\server\share\x". False (path untouched) for anything not starting "file:/".
bool FileUriToPath(std::string_view value, std::string& path);
// Values holding a colon or starting with two backslashes stay as they are;
// anything else is joined to folder (one leading slash or backslash dropped).
std::string ResolveEntryPath(std::string_view value, std::string_view folder);

// Asked by the .m3u reader whether a path names an existing file (see
// ParsePlaylistText); empty means "cannot tell".
using FileExists = std::function<bool(const std::string&)>;

struct ParsedPlaylist {
  std::string folder;  // filePath up to and including its last backslash
  int32_t format = kFormatNone;
  std::vector<std::string> entries;
};
// Parses decoded text (see DecodePlaylistText) of the file at filePath. A
// plain .m3u line with percent escapes ("a%20b.jpg") is taken decoded only
// when fileExists says the line as written names no file and the decoded one
// does.
ParsedPlaylist ParsePlaylistText(std::string_view text, std::string_view filePath,
                                 int32_t defaultFormat = kFormatM3u, bool decodeEntities = true,
                                 const FileExists& fileExists = {});

// File name without folder and extension: "C:\Pictures\Sea.jpg" -> "Sea".
std::string EntryTitle(std::string_view entry);
// The bytes of a .m3u (code 1) or .pls (code 3) file. False for other codes.
bool WritePlaylist(const std::vector<std::string>& entries, int32_t format, std::string& out);

// The 32-bit linear congruential generator that fixes the play order: an
// order saved by one run must be rebuilt identically by the next.
class PlayOrderRandom {
 public:
  explicit PlayOrderRandom(uint32_t seed = 1) : state_(seed) {}
  void Seed(uint32_t seed) { state_ = seed; }
  int Next() {  // 0..32767
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFF);
  }

 private:
  uint32_t state_;
};

// passes rounds of: for every position i, swap it with position Next() % count.
void ShuffleEntries(std::vector<std::string>& entries, int32_t seed, int passes);
