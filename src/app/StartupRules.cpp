/*
 * Reads the start mode from the command line, checks that a recorded path has the data folder's
 * shape, and builds the per-user file names kept in that folder.
 */
#include "app/StartupRules.h"

#include "base/Utf.h"

StartMode ParseStartMode(std::string_view commandLine) {
  // Each option matches anywhere in the line, ignoring ASCII case; the first one found in this
  // order wins.
  if (ContainsAsciiNoCase(commandLine, "/c")) return StartMode::ConfigAtStartup;
  if (ContainsAsciiNoCase(commandLine, "/uninstall")) return StartMode::Uninstall;
  if (ContainsAsciiNoCase(commandLine, "/initialsecurity")) return StartMode::InitialSecurity;
  return StartMode::Normal;
}

bool IsDataFolderShape(std::string_view path) {
  constexpr std::string_view kTail = "\\Quorvex\\Backlume\\";
  // The shortest accepted path is a drive root followed by the tail, which shares its first
  // backslash: "C:\Quorvex\Backlume\" is 20 characters.
  if (path.size() < 3 + kTail.size() - 1) return false;
  char drive = path[0];
  bool letter = (drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z');
  if (!letter || path[1] != ':' || path[2] != '\\') return false;
  if (!EqualsAsciiNoCase(path.substr(path.size() - kTail.size()), kTail)) return false;
  // Components between the separators: no "." or "..", no empty ones (which
  // would hide a "\\?\" or doubled separator), no forward slashes.
  size_t start = 3;
  // E.g. "C:\Users\a\Quorvex\Backlume\" yields Users, a, Quorvex and Backlume, and all four pass.
  while (start < path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) return false;  // cannot happen: ends in a backslash
    std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (part.find('/') != std::string_view::npos) return false;
    start = end + 1;
  }
  return true;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  // An empty folder yields the bare name, with no leading backslash.
  if (!out.empty() && out.back() != '\\') out += '\\';
  out += name;
  return out;
}

std::string PlaylistFileName(std::string_view logonName) {
  // Without a logon name every user shares the fixed fallback name.
  return logonName.empty() ? std::string("QVX_BK.PLS") : std::string(logonName) + ".PLS";
}

std::string WallpaperBitmapFileName(std::string_view logonName) {
  return logonName.empty() ? std::string("bkpaper.bmp") : std::string(logonName) + "_bkpaper.bmp";
}
