#pragma once
// Harness of the dialog tests: the process-wide facts WinMain would build,
// the real tray window, and a driver thread that plays the user while the
// test thread sits in a dialog's modal loop.
#include <windows.h>

#include <functional>
#include <string>
#include <thread>

#include "support/ScratchKey.h"

// Finds a top-level dialog of this process by caption (class #32770), waiting
// up to `ms`; null when none appears.
HWND WaitForDialog(const std::wstring& caption, int ms = 10000);
// Waits until `window` is gone; false on time-out.
bool WaitGone(HWND window, int ms = 10000);
// Waits for a message box with this caption, returns its text and answers it
// with `button` (IDOK, IDYES, IDNO...). Empty text and no answer on time-out.
std::wstring AnswerMessageBox(const std::wstring& caption, int button, int ms = 10000);
// Clicks a control without waiting for what the click starts (a click that
// opens a modal window would otherwise block the driver).
void PostClick(HWND dialog, int id);
// Clicks and waits until the dialog has handled it.
void Click(HWND dialog, int id);
std::wstring ControlText(HWND dialog, int id);
std::wstring WindowTextOf(HWND window);
// Runs `driver` on a second thread while `modal` runs here; joins it.
void Drive(const std::function<void()>& modal, const std::function<void()>& driver);
// Watches a layered window until it is gone: the lowest opacity seen (255
// when it vanished without fading).
BYTE LowestAlphaWhileClosing(HWND window);
// Presses and releases one key through the input queue (reaches thread
// keyboard hooks like a real key press).
void PressKey(WORD vk);
// A fresh folder under %TEMP%, deleted with its files at destruction.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& Path() const { return path_; }  // ends in a backslash
  std::string Write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};
// Writes a w x h PNG (solid colour) through WIC.
bool WritePng(const std::string& path, int w, int h);

// Per-test set-up: scratch settings key and Run key, a temporary data
// folder with the playlist path in it, no fades unless asked for, the shell
// replaced by a recorder.
class UiFixtureState {
 public:
  explicit UiFixtureState(const std::string& name);
  ~UiFixtureState();
  ScratchKey settingsKey;
  ScratchKey runKey;
  TempFolder folder;
};
void EnableFades(bool on);
// Targets the dialogs handed to the shell since the last call.
std::wstring TakeShellOpened();
// The text of a tray menu item, read from the real tray window's menu by
// opening it the way a click on the icon does.
std::wstring TrayMenuItemText(UINT command);
