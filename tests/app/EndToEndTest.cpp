// Runs the real Backlume.exe under Wine: start-up, hand-over to a running
// instance, the quit paths, and the maintenance modes.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <fstream>
#include <sstream>

#include "EndToEndSupport.h"
#include "app/DataFolder.h"
#include "app/Instance.h"
#include "app/StartupRules.h"
#include "base/TempName.h"

namespace {

// On a first start the tray window stays hidden, the data folder is created and recorded under the
// machine key, the crash flag is 0 while the loop waits and after exit, and the log lines follow
// start-up order.
TEST_F(EndToEnd, FirstStartBuildsAndRecordsTheDataFolderAndExitQuitsCleanly) {
  ChildProcess app;
  HWND tray = StartFirst(app);
  ASSERT_NE(tray, nullptr);
  EXPECT_FALSE(IsWindowVisible(tray));

  EXPECT_TRUE(IsDirectory(DataFolder()));
  wchar_t user[256];
  DWORD n = 256;
  GetUserNameW(user, &n);
  // The recorded value is named after the logon name, and its data is the data folder path,
  // trailing backslash included.
  EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, "Software\\Quorvex\\Backlume\\AppData", ToUtf8(user)), DataFolder());
  // The crash flag is read only once the log shows the loop, so the value seen is the one held
  // while the loop waits.
  ASSERT_TRUE(WaitForEventLoop(15000));
  EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kSettingsKey, "CrashFlag"), 0) << "0 while the loop waits";

  // Command 100 is the tray menu's Exit item; the process must end with code 0 within 15 s.
  PostMessageW(tray, WM_COMMAND, 100, 0);  // E&xit
  EXPECT_EQ(app.Wait(15000), 0);
  EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kSettingsKey, "CrashFlag"), 0);
  EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kSettingsKey, "CriticalError"), 0);

  std::string log = ReadFile(LogPath());
  // Fragments that end in "\r\n" pin a whole value: changeAtTime must be 0, as SetUp stored, and
  // changeWhen must read 5, with no value stored for it.
  EXPECT_TRUE(LinesInOrder(log, {" Log begins on ", "Backlume started.\r\n", "Version: 1.07\r\n", "OS is Win2k/XP",
                                 "Path: " + BacklumeExePath(), "changeAtTime: 0\r\nchangeWhen: 5\r\n",
                                 "indexOfLastImage: 0\r\n", "Beginning event loop", "Exited event loop",
                                 "Unsetting crash flag", "Releasing semaphore", "Successfully exiting WinMain()",
                                 " Log ends on "}));
}

// BACKLUME_BINARY_DIR is a Unix build path, converted into the Windows path under which Wine shows
// the program's folder.
std::string ProgramFolder() { return WinPathOfUnix(BACKLUME_BINARY_DIR "/src/app/"); }

// With no playlist present, the first run lists the files found in the user's Pictures folder in a
// new playlist; one name has non-ASCII UTF-8 bytes, to check that such names survive the round
// trip.
TEST_F(EndToEnd, FirstRunBuildsThePlaylistFromThePicturesFolder) {
  wchar_t pictures[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_MYPICTURES | CSIDL_FLAG_CREATE, nullptr, 0, pictures), S_OK);
  const std::string dir = ToUtf8(pictures) + "\\bl-e2e";
  CreateDirectoryW(ToWide(dir).c_str(), nullptr);
  // The files hold a single byte, not pictures, so being listed must not depend on a file decoding
  // as a picture.
  WriteFile(dir + "\\Fj\xC3\xA4llsj\xC3\xB6n.jpg", "x");
  WriteFile(dir + "\\sunset.png", "x");
  ChildProcess app;
  HWND tray = StartFirst(app);
  ASSERT_NE(tray, nullptr);
  PostMessageW(tray, WM_COMMAND, 100, 0);
  EXPECT_EQ(app.Wait(15000), 0);
  std::string playlist = ReadFile(DataFolder() + LogonName() + ".PLS");
  EXPECT_NE(playlist.find("[playlist]"), std::string::npos) << playlist;
  EXPECT_NE(playlist.find(dir + "\\Fj\xC3\xA4llsj\xC3\xB6n.jpg"), std::string::npos) << playlist;
  EXPECT_NE(playlist.find(dir + "\\sunset.png"), std::string::npos) << playlist;
  EXPECT_TRUE(LinesInOrder(ReadFile(LogPath()), {"Saving new playlist at: ", "Number of images: ",
                                                 "Reading playlist into internal use object", "Shuffling playlist"}));
  // Cleanup runs only when every ASSERT above passed; a failed one returns early and leaves the
  // folder for the next run.
  DeleteFolderTree(dir);
  RemoveDirectoryW(ToWide(dir).c_str());
}

// A playlist and a wallpaper bitmap left beside the program by older versions are moved into the
// data folder at start-up with their content unchanged, and the originals are gone.
TEST_F(EndToEnd, FilesOfOlderVersionsBesideTheProgramMoveIntoTheDataFolder) {
  const std::string oldList = ProgramFolder() + LogonName() + ".PLS";
  const std::string oldBitmap = ProgramFolder() + LogonName() + "_bkpaper.bmp";
  WriteFile(oldList, "[playlist]\r\nFile1=C:\\pics\\one.jpg\r\nNumberOfEntries=1\r\n");
  WriteFile(oldBitmap, "BMold");
  ChildProcess app;
  HWND tray = StartFirst(app);
  ASSERT_NE(tray, nullptr);
  PostMessageW(tray, WM_COMMAND, 100, 0);
  EXPECT_EQ(app.Wait(15000), 0);
  EXPECT_FALSE(PathExists(oldList));
  EXPECT_FALSE(PathExists(oldBitmap));
  EXPECT_NE(ReadFile(DataFolder() + LogonName() + ".PLS").find("File1=C:\\pics\\one.jpg"), std::string::npos);
  EXPECT_EQ(ReadFile(DataFolder() + LogonName() + "_bkpaper.bmp"), "BMold");
  // Deletes again in case the move did not happen, so that later tests do not find them beside the
  // program.
  DeleteFileUtf8(oldList);
  DeleteFileUtf8(oldBitmap);
}

// On log-off, WM_QUERYENDSESSION is answered with 1 and the process ends with 0; "Unsetting crash
// flag" and "Releasing semaphore" are expected twice, once in the handler and once after the loop
// exits.
TEST_F(EndToEnd, LogOffWritesItsLinesInOrderAndEndsWithCodeZero) {
  ChildProcess app;
  HWND tray = StartFirst(app);
  ASSERT_NE(tray, nullptr);
  ASSERT_TRUE(WaitForEventLoop(15000));
  DWORD_PTR result = 0;
  // SMTO_BLOCK waits up to 10 s for the tray window's reply, which lands in `result`, preset to 0.
  SendMessageTimeoutW(tray, WM_QUERYENDSESSION, 0, 0, SMTO_BLOCK, 10000, &result);
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(app.Wait(15000), 0);
  EXPECT_TRUE(LinesInOrder(ReadFile(LogPath()),
                           {"Beginning event loop", "Received WM_QUERYENDSESSION", "Deleted notify icon",
                            "Unsetting crash flag", "Releasing semaphore", "Posted Quit message",
                            "Called DestroyWindow()", "Exited event loop", "Unsetting crash flag",
                            "Releasing semaphore", "Successfully exiting WinMain()"}));
  EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kSettingsKey, "CrashFlag"), 0);
}

TEST_F(EndToEnd, LogOffDuringTheSplashScreenEndsStartUpCleanly) {
  // The splash runs its own message loop, where the log-off message lands
  // while start-up is only half done.
  SetDword(HKEY_CURRENT_USER, kSettingsKey, "ShowSplashScreen", 1);
  ChildProcess app;
  HWND tray = StartFirst(app);
  ASSERT_NE(tray, nullptr);
  DWORD_PTR result = 0;
  // Unlike the plain log-off test, this one does not wait for the event loop first, so the message
  // arrives while start-up is still running.
  SendMessageTimeoutW(tray, WM_QUERYENDSESSION, 0, 0, SMTO_BLOCK, 10000, &result);
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(app.Wait(20000), 0) << "start-up must stop, not crash on the deleted settings";
  EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kSettingsKey, "CrashFlag"), 0);
  EXPECT_TRUE(LinesInOrder(ReadFile(LogPath()), {"Received WM_QUERYENDSESSION", "Releasing semaphore",
                                                 "Successfully exiting WinMain()"}));
}

// A second start must hand over to the first and end with 0; the first keeps the same tray window,
// and the hand-over opens the configuration dialog exactly once.
TEST_F(EndToEnd, SecondStartHandsOverAndEnds) {
  ChildProcess first;
  HWND tray = StartFirst(first);
  ASSERT_NE(tray, nullptr);
  ChildProcess second;
  ASSERT_TRUE(second.Start(BacklumeExePath(), ""));
  // The second waits up to 15 s for the mutex, then posts 1026 and ends.
  EXPECT_EQ(second.Wait(30000), 0);
  EXPECT_TRUE(first.Running());
  EXPECT_EQ(FindWindowW(kClass, kClass), tray) << "still exactly the first instance";
  // "#32770" is the standard dialog window class.
  EXPECT_NE(WaitForWindow(L"#32770", L"Configure Backlume", 10000), nullptr) << "1026 opens the settings";
  // With the dialog open, another 1026 opens no second one.
  PostMessageW(tray, WM_USER + 2, 0, 0);
  // A fixed one-second wait gives any second dialog time to appear before the windows are counted.
  Sleep(1000);
  EXPECT_EQ(CountWindows(L"Configure Backlume"), 1);
}

TEST_F(EndToEnd, SlashCOpensTheSettingsAtStartUp) {
  ChildProcess app;
  // "/C" must open the configuration dialog at start-up and log that it did.
  ASSERT_NE(StartFirst(app, "/C"), nullptr);
  EXPECT_NE(WaitForWindow(L"#32770", L"Configure Backlume", 15000), nullptr);
  EXPECT_TRUE(LinesInOrder(ReadFile(LogPath()), {"Running Config at startup"}));
}

TEST_F(EndToEnd, StartRightAfterShutdownWaitsForTheMutexAndRuns) {
  ChildProcess first;
  HWND tray = StartFirst(first);
  ASSERT_NE(tray, nullptr);
  ChildProcess second;
  ASSERT_TRUE(second.Start(BacklumeExePath(), ""));
  Sleep(1500);  // the second is now waiting for the mutex
  // The first instance exits well within the second's 15-s wait, so the second takes the mutex and
  // runs instead of handing over.
  PostMessageW(tray, WM_COMMAND, 100, 0);
  EXPECT_EQ(first.Wait(15000), 0);
  // Looks for a new tray window, since the first instance's window has already gone.
  EXPECT_NE(WaitForWindow(kClass, kClass, 20000), nullptr) << "the second instance should take over";
  EXPECT_TRUE(second.Running());
}

TEST_F(EndToEnd, BadSettingsValuesAndAnUnwritableLogAreQuiet) {
  // A value of the wrong type and a log path that is a folder: start-up goes
  // on with the default and without a log.
  SetString(HKEY_CURRENT_USER, kSettingsKey, "ChangeWhen", "seven");
  CreateDirectoryW(ToWide(AppData() + "\\Quorvex").c_str(), nullptr);
  CreateDirectoryW(ToWide(DataFolder()).c_str(), nullptr);
  // A folder with the log's name blocks creating the log file; start and exit must still succeed,
  // with the folder left in place.
  CreateDirectoryW(ToWide(LogPath()).c_str(), nullptr);
  ChildProcess app;
  HWND tray = StartFirst(app);
  ASSERT_NE(tray, nullptr);
  PostMessageW(tray, WM_COMMAND, 100, 0);
  EXPECT_EQ(app.Wait(15000), 0);
  EXPECT_TRUE(IsDirectory(LogPath()));
  EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kSettingsKey, "CrashFlag"), 0);
  // Removes the folder by hand, since SetUp's removal of the data folder may not expect a folder
  // in the log's place.
  RemoveDirectoryW(ToWide(LogPath()).c_str());
}

TEST_F(EndToEnd, UnwritableDataFolderIsQuiet) {
  // A file where the data folder should be: nothing can be written there,
  // yet the program starts, runs and quits normally.
  std::string folder = DataFolder();
  // DataFolder ends in a backslash; dropping it gives a path that a plain file can occupy.
  folder.pop_back();
  CreateDirectoryW(ToWide(AppData() + "\\Quorvex").c_str(), nullptr);
  WriteFile(folder, "not a folder");
  ChildProcess app;
  HWND tray = StartFirst(app);
  ASSERT_NE(tray, nullptr);
  PostMessageW(tray, WM_COMMAND, 100, 0);
  EXPECT_EQ(app.Wait(15000), 0);
  // The file still holds its text, so the program neither replaced nor rewrote it.
  EXPECT_EQ(ReadFile(folder), "not a folder");
  EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kSettingsKey, "CrashFlag"), 0);
  DeleteFileUtf8(folder);
}

TEST_F(EndToEnd, AnAbnormalEndIsOfferedForReportAtTheNextStart) {
  // What a run that died inside a change leaves behind.
  SetDword(HKEY_CURRENT_USER, kSettingsKey, "CrashFlag", 1);
  SetDword(HKEY_CURRENT_USER, kSettingsKey, "CriticalError", 1);
  SetDword(HKEY_CURRENT_USER, kSettingsKey, "ShowErrorReport", 1);
  ChildProcess app;
  ASSERT_TRUE(app.Start(BacklumeExePath(), ""));
  // With CriticalError set, a message box appears before the tray window exists.
  HWND box = WaitForVisibleWindow(L"#32770", L"Backlume", 20000);
  ASSERT_NE(box, nullptr) << "the critical-error message comes first";
  EXPECT_EQ(FindWindowW(kClass, kClass), nullptr) << "start-up waits for it";
  // IDOK dismisses the box, so that start-up goes on to the report offers.
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  // CriticalError 1 and CrashFlag both ask: the offer comes twice.
  for (int round = 0; round < 2; ++round) {
    HWND offer = WaitForVisibleWindow(L"#32770", L"Abnormal shutdown", 10000);
    ASSERT_NE(offer, nullptr) << "round " << round;
    // Control 1025 is IDC_DONT_ASK_AGAIN; checking it only in the second round must leave
    // ShowErrorReport at 0 after exit.
    if (round == 1) SendMessageW(GetDlgItem(offer, 1025), BM_SETCHECK, BST_CHECKED, 0);  // Do not ask again
    PostMessageW(offer, WM_COMMAND, IDCANCEL, 0);
    // Waits up to 200 × 50 ms, that is 10 s, for the offer to close before the next round.
    for (int i = 0; i < 200 && IsWindow(offer); ++i) Sleep(50);
    ASSERT_FALSE(IsWindow(offer)) << "round " << round;
  }
  HWND tray = WaitForWindow(kClass, kClass, 20000);
  ASSERT_NE(tray, nullptr);
  PostMessageW(tray, WM_COMMAND, 100, 0);
  EXPECT_EQ(app.Wait(15000), 0);
  // After a clean exit both flags are back to 0, and ShowErrorReport is 0 because of the checked
  // box.
  EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kSettingsKey, "CriticalError"), 0);
  EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kSettingsKey, "CrashFlag"), 0);
  EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kSettingsKey, "ShowErrorReport"), 0);

  // "Do not ask again" holds at the next start after another abnormal end.
  SetDword(HKEY_CURRENT_USER, kSettingsKey, "CrashFlag", 1);
  // Only CrashFlag is set again; with ShowErrorReport at 0, the tray window must come up with no
  // offer shown.
  ChildProcess next;
  tray = StartFirst(next);
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(FindWindowW(L"#32770", L"Abnormal shutdown"), nullptr);
  PostMessageW(tray, WM_COMMAND, 100, 0);
  EXPECT_EQ(next.Wait(15000), 0);
}

// Only names that TempNameFor produces for the playlist or the bitmap are removed; look-alikes
// with other suffixes or other base names, a plain text file, and a folder with a matching name
// must stay.
TEST_F(EndToEnd, StartUpRemovesOnlyOurOwnLeftoverTemporaryFiles) {
  const std::string dir = DataFolder();
  CreateDirectoryW(ToWide(AppData() + "\\Quorvex").c_str(), nullptr);
  CreateDirectoryW(ToWide(dir).c_str(), nullptr);
  const std::string playlist = PlaylistFileName(LogonName()), bitmap = WallpaperBitmapFileName(LogonName());
  // What a crash in the middle of an atomic write leaves beside the target.
  const std::string ours[] = {TempNameFor(playlist, 4242, 0), TempNameFor(bitmap, 17, 3)};
  const std::string notOurs[] = {playlist + ".tmp4242_0.bak", "holiday.jpg.tmp5_0", playlist + ".tmp12",
                                 "notes.tmp1_2", "notes.txt"};
  for (const std::string& name : ours) WriteFile(dir + name, "half a file");
  for (const std::string& name : notOurs) WriteFile(dir + name, "the user's");
  // A directory named exactly like a temporary file must survive, because only files are removed.
  const std::string folderLookAlike = dir + TempNameFor(playlist, 1, 1);
  CreateDirectoryW(ToWide(folderLookAlike).c_str(), nullptr);

  ChildProcess app;
  ASSERT_NE(StartFirst(app), nullptr);
  ASSERT_TRUE(WaitForEventLoop(15000));
  for (const std::string& name : ours) EXPECT_FALSE(PathExists(dir + name)) << name;
  for (const std::string& name : notOurs) EXPECT_EQ(ReadFile(dir + name), "the user's") << name;
  EXPECT_TRUE(IsDirectory(folderLookAlike));
  // The log counts 2, the two files in `ours`, and not the look-alike folder.
  EXPECT_TRUE(LinesInOrder(ReadFile(LogPath()), {"Removed 2 temporary files left by an earlier run"}));
}

// "/initialsecurity" creates the data folder and records it under the machine key without opening
// a tray window; the upper-case second run shows the switch is matched without regard to case.
TEST_F(EndToEnd, InitialSecurityCreatesAndRecordsOnlyWhenMissing) {
  ChildProcess setup;
  ASSERT_TRUE(setup.Start(BacklumeExePath(), "/initialsecurity"));
  EXPECT_EQ(setup.Wait(15000), 0);
  EXPECT_TRUE(IsDirectory(DataFolder()));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Quorvex\\Backlume\\AppData"));
  EXPECT_EQ(FindWindowW(kClass, kClass), nullptr) << "no tray window in this mode";

  // Folder exists already: nothing is recorded again.
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Quorvex\\Backlume");
  ChildProcess again;
  ASSERT_TRUE(again.Start(BacklumeExePath(), "/INITIALSECURITY"));
  EXPECT_EQ(again.Wait(15000), 0);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Quorvex\\Backlume\\AppData"));
}

// "/uninstall" must delete only the recorded data folders, stop the running instance, and leave
// the user's settings and the Run entry untouched.
TEST_F(EndToEnd, UninstallRemovesRecordedDataFoldersOnlyAndStopsTheRunningInstance) {
  const std::string root = AppData() + "\\bl-uninstall-test";
  const std::string alice = root + "\\alice\\Quorvex\\Backlume\\";
  const std::string bob = root + "\\bob\\Quorvex\\Backlume\\";
  const std::string victim = root + "\\victim\\";
  const std::string outside = root + "\\outside\\";
  for (const std::string& dir : {root, root + "\\alice", root + "\\alice\\Quorvex", alice, root + "\\bob",
                                 root + "\\bob\\Quorvex", bob, bob + "sub", victim, outside})
    CreateDirectoryW(ToWide(dir).c_str(), nullptr);
  WriteFile(alice + "alice.PLS", "x");
  WriteFile(bob + "sub\\deep.txt", "x");
  WriteFile(bob + "readonly.bmp", "x");
  // The read-only file sits inside bob's folder, which must still disappear completely.
  SetFileAttributesW(ToWide(bob + "readonly.bmp").c_str(), FILE_ATTRIBUTE_READONLY);
  WriteFile(victim + "precious.txt", "keep me");
  WriteFile(outside + "precious.txt", "keep me");
  // A link inside a data folder that points outside it.
  std::string linkTarget = UnixPathOf(outside);
  std::string linkPath = UnixPathOf(alice) + "/escape";
  ASSERT_FALSE(linkTarget.empty());
  // The link is made on the Unix side; Wine must report it as a reparse point before the run
  // starts.
  ASSERT_EQ(RunUnix("ln -s '" + linkTarget + "' '" + linkPath + "'"), 0);
  DWORD linkAttrs = GetFileAttributesW(ToWide(alice + "escape").c_str());
  ASSERT_NE(linkAttrs, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(linkAttrs & FILE_ATTRIBUTE_REPARSE_POINT) << std::hex << linkAttrs;

  const std::string appDataKey = "Software\\Quorvex\\Backlume\\AppData";
  // Anyone may write this key: a value too long to read must not end the
  // loop before the folders recorded after it.
  SetString(HKEY_LOCAL_MACHINE, appDataKey, "aaa-long", "C:\\" + std::string(700, 'x'));
  SetString(HKEY_LOCAL_MACHINE, appDataKey, "alice", alice);
  SetString(HKEY_LOCAL_MACHINE, appDataKey, "bob", bob);
  // A recorded path that is not a data folder must keep its file.
  SetString(HKEY_LOCAL_MACHINE, appDataKey, "mallory", victim);       // not a data folder
  SetString(HKEY_LOCAL_MACHINE, appDataKey, "ghost", root + "\\ghost\\Quorvex\\Backlume\\");  // missing
  // A DWORD value among the strings must be skipped rather than treated as a path.
  SetDword(HKEY_LOCAL_MACHINE, appDataKey, "number", 7);              // not a string
  SetDword(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "unused", 0);
  // The Run entry is set up so the test can check afterwards that uninstall leaves it alone.
  SetString(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Backlume", "C:\\b.exe");

  ChildProcess running;
  ASSERT_NE(StartFirst(running), nullptr);
  ChildProcess uninstall;
  ASSERT_TRUE(uninstall.Start(BacklumeExePath(), "/uninstall"));
  EXPECT_EQ(uninstall.Wait(40000), 0);
  EXPECT_EQ(running.Wait(15000), 0) << "the running instance quits";

  // Wine cannot remove a directory link (it looks through it), so alice's
  // folder itself may stay there; what matters is what survives.
  EXPECT_FALSE(PathExists(alice + "alice.PLS"));
  EXPECT_FALSE(PathExists(bob));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, appDataKey));
  EXPECT_EQ(ReadFile(victim + "precious.txt"), "keep me");
  EXPECT_EQ(ReadFile(outside + "precious.txt"), "keep me") << "the link was followed";
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kSettingsKey));
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Backlume"),
            "C:\\b.exe");

  // "rm -rf" removes the whole test tree, together with anything uninstall left, without following
  // the link.
  RunUnix("rm -rf '" + UnixPathOf(root) + "'");
}

// In process, to swap the folder at the moment between its check and its
// deletion. Wine 8 has the calls the deletion works through (listing and
// deleting through handles, opening by file id), but its handle does not
// follow a folder renamed behind it: the moved folder keeps its files here,
// where Windows empties it. What Wine does show is the point: nothing is
// deleted through the link.
TEST(Uninstall, AFolderSwappedForALinkAfterItsCheckIsNotFollowed) {
  const std::string root = AppData() + "\\bl-swap-test";
  const std::string carol = root + "\\carol\\Quorvex\\Backlume\\";
  const std::string outside = root + "\\outside\\";
  for (const std::string& dir : {root, root + "\\carol", root + "\\carol\\Quorvex", carol, carol + "sub", outside,
                                 outside + "sub"})
    CreateDirectoryW(ToWide(dir).c_str(), nullptr);
  for (const char* file : {"carol.PLS", "sub\\deep.txt"}) {
    WriteFile(carol + file, "x");
    WriteFile(outside + file, "keep me");
  }
  // The trailing backslash is dropped, so that mv and ln act on the folder name itself.
  const std::string carolUnix = UnixPathOf(carol.substr(0, carol.size() - 1));
  const std::string movedUnix = UnixPathOf(root) + "/moved", outsideUnix = UnixPathOf(outside);
  ASSERT_FALSE(carolUnix.empty() || outsideUnix.empty());

  const std::string machineKey = "Software\\Quorvex\\BacklumeSwapTest";
  // Points the uninstall at a key used only by this test, so the prefix's real key is untouched;
  // the real path is restored after the run.
  SetMachineKeyPathForTesting(machineKey);
  SetString(HKEY_LOCAL_MACHINE, machineKey + "\\AppData", "carol", carol);
  bool swapped = false;
  // The hook runs between the folder's check and its deletion; it moves the folder away and puts a
  // link to `outside` in its place.
  SetBeforeDeleteHookForTesting([&](const std::string& folder) {
    EXPECT_EQ(folder, carol);
    swapped = RunUnix("mv '" + carolUnix + "' '" + movedUnix + "' && ln -s '" + outsideUnix + "' '" +
                      carolUnix + "'") == 0;
  });
  // The uninstall runs in this process, so that the hook set above takes effect.
  EXPECT_EQ(RunUninstallMode(), 0);
  SetBeforeDeleteHookForTesting(nullptr);
  SetMachineKeyPathForTesting("Software\\Quorvex\\Backlume");
  // The in-process run may leave the instance mutex held; it is released and closed so that later
  // tests in this process can take it.
  if (g_instanceMutex) {
    ReleaseMutex(g_instanceMutex);
    CloseHandle(g_instanceMutex);
    g_instanceMutex = nullptr;
  }

  // Without the swap, the checks below would prove nothing about the link.
  ASSERT_TRUE(swapped);
  EXPECT_EQ(ReadFile(outside + "carol.PLS"), "keep me") << "the link was followed";
  EXPECT_EQ(ReadFile(outside + "sub\\deep.txt"), "keep me") << "the link was followed";
  // The record is still removed even though the folder was swapped.
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, machineKey + "\\AppData"));

  RunUnix("rm -rf '" + UnixPathOf(root) + "'");
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, ToWide(machineKey).c_str());
}

}  // namespace
