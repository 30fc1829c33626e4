// A chain of failures through a list of missing files, timed as the program
// runs it: one request to change the wallpaper walks every entry of a
// 100,000-entry list whose files are all gone, and gives up.
//
//   wine BenchFailureChain.exe [ENTRIES]
//
// Prints the time of the one request, the CPU time it took, and the size of
// the log it wrote. Settings go to a scratch registry key that is deleted at
// the end; the list and the log to a scratch folder under %TEMP%.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchClock.h"
#include "app/AppGlobals.h"
#include "base/FileUtil.h"
#include "base/Utf.h"
#include "diag/Logger.h"
#include "imagelist/ImageList.h"
#include "render/Wallpaper.h"
#include "settings/AppSettings.h"

namespace {


double CpuMs() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto ms = [](FILETIME t) { return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000.0; };
  return ms(kernel) + ms(user);
}

}  // namespace

int main(int argc, char** argv) {
  const int entries = argc > 1 ? std::atoi(argv[1]) : 100000;
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::string folder = ToUtf8(temp) + "bl-bench-chain\\";
  CreateDirectoryW(ToWide(folder).c_str(), nullptr);
  const std::string logPath = folder + "log.txt";
  DeleteFileUtf8(logPath);

  const char* key = "Software\\Quorvex\\BacklumeBenchChain";
  AppSettings settings(key);
  settings.ShuffleImagelist = 0;
  settings.IndexOfLastImage = -1;
  g_settings = &settings;
  ImageList list;
  std::vector<std::string> paths;
  paths.reserve(static_cast<size_t>(entries));
  for (int i = 0; i < entries; ++i) paths.push_back(folder + "gone\\picture" + std::to_string(i) + ".jpg");
  list.Append(paths);
  g_workingList = &list;
  playlistPath = folder + "list.pls";
  wallpaperBitmapPath = folder + "wallpaper.bmp";
  Logger logger(logPath);
  TheLogger = &logger;

  const double cpu0 = CpuMs(), t0 = Now();
  ChangeWallpaper(false, true);
  const double wall = Now() - t0, cpu = CpuMs() - cpu0;

  TheLogger = nullptr;
  std::string log;
  ReadWholeFile(logPath, log);
  std::printf("entries %d  failed %d  whole request %.0f ms  cpu %.0f ms  log %zu bytes\n", entries,
              failedLoadsInARow, wall, cpu, log.size());
  g_settings = nullptr;
  g_workingList = nullptr;
  RegDeleteTreeW(HKEY_CURRENT_USER, ToWide(key).c_str());
  DeleteFileUtf8(logPath);
  RemoveDirectoryW(ToWide(folder).c_str());
  return failedLoadsInARow == entries ? 0 : 1;
}
