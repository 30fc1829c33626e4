// Runs the built setup silently in this Wine prefix, checks what it installed
// and recorded, starts the installed program, then runs the uninstall command
// from the installed-programs entry and checks that everything it owns is gone
// and nothing else was touched. Also unpacks the portable zip.
//
// Other suites share this prefix: the fixture moves the user's data folder
// aside and snapshots every registry key the packages touch, and puts all of
// it back afterwards.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <map>
#include <vector>

#include "app/DataFolder.h"
#include "base/FileUtil.h"
#include "base/Utf.h"
#include "base/WinOwners.h"
#include "support/RegistryValues.h"
#include "support/WineProcess.h"

namespace {

const wchar_t kAppWindow[] = L"Quorvex Software Backlume";
const char kSettingsKey[] = "Software\\Quorvex\\Backlume";
const char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Backlume";
const char kMachineKey[] = "Software\\Quorvex\\Backlume";
const char kAppDataKey[] = "Software\\Quorvex\\Backlume\\AppData";
const char kVendorKey[] = "Software\\Quorvex";
const char kWineOverridesKey[] = "Software\\Wine\\DllOverrides";

std::string SpecialFolder(int csidl) {
  wchar_t buf[MAX_PATH];
  if (FAILED(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, buf))) return {};
  return ToUtf8(buf);
}
// Wine gives a 64-bit process the same folder that $PROGRAMFILES64 names.
std::string VendorFolder() { return SpecialFolder(CSIDL_PROGRAM_FILES) + "\\Quorvex"; }
std::string InstallFolder() { return VendorFolder() + "\\Backlume"; }
std::string InstalledExe() { return InstallFolder() + "\\Backlume.exe"; }
std::string ShortcutPath() { return SpecialFolder(CSIDL_COMMON_PROGRAMS) + "\\Backlume.lnk"; }
std::string DataFolder() { return SpecialFolder(CSIDL_APPDATA) + "\\Quorvex\\Backlume\\"; }
std::string DataParent() { return SpecialFolder(CSIDL_APPDATA) + "\\Quorvex"; }
std::string SavedDataFolder() { return DataParent() + "\\Backlume.installer-test-saved"; }
std::string BuildFile(const std::string& name) { return WinPathOfUnix(BACKLUME_BINARY_DIR "/src/app/" + name); }

std::vector<std::string> ShippedExtras() {
  std::vector<std::string> out;
  std::string list = BACKLUME_PACKAGE_EXTRAS;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find('|', start);
    if (end == std::string::npos) end = list.size();
    std::string name = list.substr(start, end - start);
    if (!name.empty() && PathExists(BuildFile(name))) out.push_back(name);
    start = end + 1;
  }
  return out;
}

std::string ReadAll(const std::string& path) {
  std::string out;
  if (!ReadWholeFile(path, out)) return "<unreadable>";
  return out;
}
// Same contents; on failure says which side is missing instead of dumping bytes.
::testing::AssertionResult SameFile(const std::string& path, const std::string& reference) {
  std::string a, b;
  if (!ReadWholeFile(path, a)) return ::testing::AssertionFailure() << path << " cannot be read";
  if (!ReadWholeFile(reference, b)) return ::testing::AssertionFailure() << reference << " cannot be read";
  if (a != b)
    return ::testing::AssertionFailure() << path << " (" << a.size() << " bytes) differs from " << reference << " ("
                                         << b.size() << " bytes)";
  return ::testing::AssertionSuccess();
}
void WriteAll(const std::string& path, const std::string& text) {
  ASSERT_TRUE(WriteFileAtomically(path, text)) << path;
}

// The values of one key (not its subkeys) as they were, put back exactly:
// values added since are removed, and a key that did not exist is deleted.
class SavedKey {
 public:
  SavedKey(HKEY root, std::string path) : root_(root), path_(std::move(path)) {
    UniqueRegKey k;
    if (RegOpenKeyExW(root_, ToWide(path_).c_str(), 0, KEY_READ, k.Put()) != ERROR_SUCCESS) return;
    existed_ = true;
    for (DWORD i = 0;; ++i) {
      wchar_t name[16384];
      DWORD nameLen = 16384, type = 0, size = 0;
      if (RegEnumValueW(k.Get(), i, name, &nameLen, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
      std::vector<BYTE> data(size);
      nameLen = 16384;
      if (RegEnumValueW(k.Get(), i, name, &nameLen, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
      values_[name] = {type, std::move(data)};
    }
  }
  ~SavedKey() {
    if (!existed_) {
      RegDeleteTreeW(root_, ToWide(path_).c_str());
      return;
    }
    UniqueRegKey k;
    if (RegCreateKeyExW(root_, ToWide(path_).c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, k.Put(),
                        nullptr) != ERROR_SUCCESS)
      return;
    std::vector<std::wstring> extra;
    for (DWORD i = 0;; ++i) {
      wchar_t name[16384];
      DWORD nameLen = 16384;
      if (RegEnumValueW(k.Get(), i, name, &nameLen, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      if (!values_.count(name)) extra.push_back(name);
    }
    for (const auto& name : extra) RegDeleteValueW(k.Get(), name.c_str());
    for (const auto& [name, value] : values_)
      RegSetValueExW(k.Get(), name.c_str(), 0, value.first, value.second.data(),
                     static_cast<DWORD>(value.second.size()));
  }
  SavedKey(const SavedKey&) = delete;
  SavedKey& operator=(const SavedKey&) = delete;

 private:
  HKEY root_;
  std::string path_;
  bool existed_ = false;
  std::map<std::wstring, std::pair<DWORD, std::vector<BYTE>>> values_;
};

void RemoveTree(const std::string& folder) {
  if (!IsDirectory(folder)) return;
  DeleteFolderTree(folder);
  RemoveDirectoryW(ToWide(folder).c_str());
}

void StopInstance() {
  if (HWND h = FindWindowW(kAppWindow, kAppWindow)) {
    PostMessageW(h, WM_USER + 6, 0, 0);
    WaitUntilGone(kAppWindow, kAppWindow, 10000);
    Sleep(300);  // the process still releases its mutex
  }
}

// The target of a shell link, through the shell's own reader.
std::string ShortcutTarget(const std::string& lnk) {
  ComInit com;
  ComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.PutVoid())))
    return "<no shell link>";
  ComPtr<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.PutVoid()))) return "<no persist>";
  if (FAILED(file->Load(ToWide(lnk).c_str(), STGM_READ))) return "<unreadable>";
  wchar_t target[MAX_PATH] = {};
  if (FAILED(link->GetPath(target, MAX_PATH, nullptr, 0))) return "<no path>";
  return ToUtf8(target);
}

// Starts a command line as the installed-programs entry holds it.
bool RunCommandLine(const std::string& commandLine, DWORD waitMs, DWORD* exitCode) {
  std::wstring cmd = ToWide(commandLine);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  UniqueHandle process(pi.hProcess);
  UniqueHandle thread(pi.hThread);
  if (WaitForSingleObject(process.Get(), waitMs) != WAIT_OBJECT_0) return false;
  return GetExitCodeProcess(process.Get(), exitCode) != 0;
}

template <typename Pred>
bool WaitFor(Pred done, DWORD ms) {
  for (DWORD waited = 0; waited <= ms; waited += 100) {
    if (done()) return true;
    Sleep(100);
  }
  return false;
}

std::string TempFolder() {
  wchar_t temp[MAX_PATH];
  if (!GetTempPathW(MAX_PATH, temp)) return {};
  return ToUtf8(temp);
}

// The folders where uninstallers run their temporary copies.
std::vector<std::string> UninstallerCopies() {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  UniqueFind find(FindFirstFileW(ToWide(TempFolder() + "~nsu*.tmp").c_str(), &found));
  if (!find) return names;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) names.push_back(ToUtf8(found.cFileName));
  } while (FindNextFileW(find.Get(), &found));
  return names;
}

class Installer : public ::testing::Test {
 protected:
  void SetUp() override {
    StopInstance();
    // Creating the Start-menu link would make Wine write menu entries and
    // icons into the Linux user's home. Processes started from now on read
    // this override; the environment variable would not reach them, as Wine
    // takes it from the Unix environment.
    SetString(HKEY_CURRENT_USER, kWineOverridesKey, "winemenubuilder.exe", "");

    hadVendorFolder_ = PathExists(VendorFolder());
    hadDataParent_ = PathExists(DataParent());
    ASSERT_FALSE(PathExists(InstallFolder())) << "a previous install is in the way";
    ASSERT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
    // The install must create the data folder itself for the check to mean anything.
    if (PathExists(DataFolder())) {
      RemoveTree(SavedDataFolder());
      ASSERT_TRUE(MoveFileW(ToWide(DataFolder()).c_str(), ToWide(SavedDataFolder()).c_str()));
      movedDataFolder_ = true;
    }
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, ToWide(kAppDataKey).c_str());
    copiesBefore_ = UninstallerCopies();

    // No modal window and no timed change in the installed program.
    for (const char* name : {"ShowSplashScreen", "ShowErrorReport", "ChangeAtTime", "ChangeAtStartup"})
      SetDword(HKEY_CURRENT_USER, kSettingsKey, name, 0);
  }

  void TearDown() override {
    StopInstance();
    RemoveTree(InstallFolder());
    DeleteFileUtf8(VendorFolder() + "\\keep.txt");
    if (!hadVendorFolder_) RemoveDirectoryW(ToWide(VendorFolder()).c_str());
    DeleteFileUtf8(ShortcutPath());
    // The uninstaller's copy leaves its folder for the next reboot; it may
    // still be ending.
    WaitFor(
        [this] {
          bool allGone = true;
          for (const std::string& name : UninstallerCopies()) {
            if (std::find(copiesBefore_.begin(), copiesBefore_.end(), name) != copiesBefore_.end()) continue;
            RemoveTree(TempFolder() + name);
            allGone = allGone && !PathExists(TempFolder() + name);
          }
          return allGone;
        },
        10000);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, ToWide(kUninstallKey).c_str());
    RemoveTree(DataFolder());
    if (movedDataFolder_) MoveFileW(ToWide(SavedDataFolder()).c_str(), ToWide(DataFolder()).c_str());
    if (!hadDataParent_) RemoveDirectoryW(ToWide(DataParent()).c_str());
    // The SavedKey members restore the registry after this.
  }

  // Restored after TearDown, in reverse order: deepest key first.
  SavedKey userVendorKey_{HKEY_CURRENT_USER, kVendorKey};
  SavedKey vendorKey_{HKEY_LOCAL_MACHINE, kVendorKey};
  SavedKey machineKey_{HKEY_LOCAL_MACHINE, kMachineKey};
  SavedKey appDataKey_{HKEY_LOCAL_MACHINE, kAppDataKey};
  SavedKey runKey_{HKEY_CURRENT_USER, kRunKey};
  SavedKey settingsKey_{HKEY_CURRENT_USER, kSettingsKey};
  SavedKey wineOverrides_{HKEY_CURRENT_USER, kWineOverridesKey};
  std::vector<std::string> copiesBefore_;
  bool movedDataFolder_ = false;
  bool hadVendorFolder_ = false;
  bool hadDataParent_ = false;
};

TEST_F(Installer, SilentInstallRunAndSilentUninstall) {
  const std::string setup = WinPathOfUnix(BACKLUME_SETUP_EXE);
  ASSERT_TRUE(PathExists(setup)) << setup;
  const std::string folder = InstallFolder();

  // Marks outside what the packages own.
  SetString(HKEY_CURRENT_USER, kRunKey, "BacklumeInstallerTestOther", "C:\\other.exe");
  SetString(HKEY_LOCAL_MACHINE, kVendorKey, "InstallerTestMarker", "keep");

  ChildProcess install;
  ASSERT_TRUE(install.Start(setup, "/S"));
  ASSERT_EQ(install.Wait(120000), 0);

  // Files, byte for byte.
  EXPECT_TRUE(SameFile(InstalledExe(), BuildFile("Backlume.exe")));
  for (const std::string& extra : ShippedExtras()) EXPECT_TRUE(SameFile(folder + "\\" + extra, BuildFile(extra)));
  EXPECT_TRUE(PathExists(folder + "\\uninstall.exe"));

  EXPECT_EQ(ToLowerAscii(ShortcutTarget(ShortcutPath())), ToLowerAscii(InstalledExe()));

  const HKEY hklm = HKEY_LOCAL_MACHINE;
  EXPECT_EQ(GetString(hklm, kUninstallKey, "DisplayName"), "Backlume");
  EXPECT_EQ(GetString(hklm, kUninstallKey, "DisplayVersion"), "1.07");
  EXPECT_EQ(GetString(hklm, kUninstallKey, "Publisher"), "Quorvex Software");
  EXPECT_EQ(GetString(hklm, kUninstallKey, "UninstallString"), "\"" + folder + "\\uninstall.exe\"");
  const std::string quiet = GetString(hklm, kUninstallKey, "QuietUninstallString");
  EXPECT_EQ(quiet, "\"" + folder + "\\uninstall.exe\" /S");
  EXPECT_EQ(GetString(hklm, kUninstallKey, "DisplayIcon"), InstalledExe() + ",0");
  EXPECT_EQ(GetDword(hklm, kUninstallKey, "NoModify"), 1);
  EXPECT_EQ(GetDword(hklm, kUninstallKey, "NoRepair"), 1);
  WIN32_FILE_ATTRIBUTE_DATA exeInfo{};
  ASSERT_TRUE(GetFileAttributesExW(ToWide(InstalledExe()).c_str(), GetFileExInfoStandard, &exeInfo));
  EXPECT_GE(GetDword(hklm, kUninstallKey, "EstimatedSize"), static_cast<long long>(exeInfo.nFileSizeLow / 1024))
      << "in KB, at least the program itself";

  // "/initialsecurity" ran: the installing user's data folder, recorded.
  EXPECT_TRUE(IsDirectory(DataFolder()));
  wchar_t user[256];
  DWORD userLen = 256;
  ASSERT_TRUE(GetUserNameW(user, &userLen));
  EXPECT_EQ(GetString(hklm, kAppDataKey, ToUtf8(user)), DataFolder());

  // "Run at start-up" is ticked by default.
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, kRunKey, "Backlume"), "\"" + InstalledExe() + "\"");
  EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kSettingsKey, "RunAtStartup"), 1);

  // The installed program runs.
  ChildProcess app;
  ASSERT_TRUE(app.Start(InstalledExe(), ""));
  HWND tray = WaitForWindow(kAppWindow, kAppWindow, 20000);
  ASSERT_NE(tray, nullptr) << "the installed program shows no tray window";
  EXPECT_FALSE(IsWindowVisible(tray));

  // Installing again over the running program (an upgrade) stops it first.
  ChildProcess reinstall;
  ASSERT_TRUE(reinstall.Start(setup, "/S"));
  EXPECT_EQ(reinstall.Wait(120000), 0);
  EXPECT_EQ(app.Wait(15000), 0) << "the running program was not stopped";
  EXPECT_TRUE(SameFile(InstalledExe(), BuildFile("Backlume.exe")));

  ChildProcess again;
  ASSERT_TRUE(again.Start(InstalledExe(), ""));
  ASSERT_NE(WaitForWindow(kAppWindow, kAppWindow, 20000), nullptr);

  // A file of the user's beside the program folder.
  WriteAll(VendorFolder() + "\\keep.txt", "mine");

  // What "Add or remove programs" runs for a quiet uninstall. The uninstaller
  // copies itself to the temporary folder and returns at once; the copy does
  // the work, and removes the installed-programs entry last.
  DWORD code = 99;
  ASSERT_TRUE(RunCommandLine(quiet, 60000, &code));
  EXPECT_EQ(code, 0u);
  ASSERT_TRUE(WaitFor([] { return !KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey); }, 60000))
      << "the uninstall did not finish";

  EXPECT_EQ(again.Wait(15000), 0) << "the program was not stopped";
  EXPECT_EQ(FindWindowW(kAppWindow, kAppWindow), nullptr);
  EXPECT_FALSE(PathExists(folder)) << "program folder left";
  EXPECT_FALSE(PathExists(ShortcutPath()));
  EXPECT_FALSE(PathExists(DataFolder()));
  EXPECT_FALSE(KeyExists(hklm, kAppDataKey));
  EXPECT_FALSE(KeyExists(hklm, kMachineKey)) << "an empty record key stays behind";
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, kRunKey, "Backlume"), "<missing>");

  // Untouched.
  EXPECT_EQ(ReadAll(VendorFolder() + "\\keep.txt"), "mine");
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, kRunKey, "BacklumeInstallerTestOther"), "C:\\other.exe");
  EXPECT_EQ(GetString(hklm, kVendorKey, "InstallerTestMarker"), "keep");
  EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kSettingsKey, "ShowSplashScreen"), 0) << "the user's settings stay";
}

TEST(PortableZip, HoldsTheShippedFilesInOneFolder) {
  const std::string dir = TempFolder() + "backlume-portable-" + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(ToWide(dir).c_str(), nullptr));
  const std::string unixDir = UnixPathOf(dir);
  ASSERT_FALSE(unixDir.empty());
  // Wine hands a Unix program its command line split at spaces, quotes and
  // all, and the process handle it returns does not wait for the program: a
  // script does the unpacking and then leaves a mark to wait for.
  const std::string script = dir + "\\unpack.sh";
  const std::string done = dir + "\\unpacked";
  WriteAll(script, std::string("cd '") + unixDir + "' && '" + BACKLUME_CMAKE_COMMAND + "' -E tar xf '" +
                       BACKLUME_PORTABLE_ZIP + "' && rm unpack.sh && touch unpacked\n");
  RunUnix("/bin/sh " + UnixPathOf(script));
  ASSERT_TRUE(WaitFor([&] { return PathExists(done); }, 30000)) << "unpacking the zip failed";
  DeleteFileUtf8(done);

  std::vector<std::string> expected = ShippedExtras();
  expected.push_back("Backlume.exe");
  const std::string top = dir + "\\Backlume-1.07";
  for (const std::string& name : expected) EXPECT_TRUE(SameFile(top + "\\" + name, BuildFile(name)));

  // Nothing else: exactly one folder at the top, exactly those files in it.
  auto list = [](const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    UniqueFind find(FindFirstFileW(ToWide(folder + "\\*").c_str(), &found));
    if (!find) return names;
    do {
      std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") names.push_back(ToUtf8(name));
    } while (FindNextFileW(find.Get(), &found));
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(list(dir), std::vector<std::string>{"Backlume-1.07"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(list(top), expected);

  RemoveTree(dir);
}

}  // namespace
