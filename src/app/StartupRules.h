#pragma once
// Start-up decisions that need no Win32: the command-line switch and the
// shape test that guards the uninstall's folder deletion.
#include <string>
#include <string_view>

enum class StartMode { Normal, ConfigAtStartup, Uninstall, InitialSecurity };

// The whole command line is searched, ignoring case, for "/c", "/uninstall"
// and "/initialsecurity" in that order; the first found decides.
StartMode ParseStartMode(std::string_view commandLine);

// Every account can write the machine-wide record, and an administrator runs
// the uninstall: only a folder of the shape every data folder has may be
// deleted. True for an absolute local path (drive letter, colon, backslash)
// that ends in "\Quorvex\Backlume\" (any letter case) and has no "." or ".."
// component.
bool IsDataFolderShape(std::string_view path);

// "C:\x\" + "name" with exactly one backslash between.
std::string JoinPath(std::string_view folder, std::string_view name);

// The data-folder file names built from the logon name (empty when unknown).
std::string PlaylistFileName(std::string_view logonName);
std::string WallpaperBitmapFileName(std::string_view logonName);
