#pragma once
// State and helpers shared by the dialogs: the fade, KeyForwardHook, the
// colour chooser and file dialog records, help, shell opening.
#include <windows.h>
#include <commdlg.h>

#include <string>

#include "ui/DialogMath.h"

// The desktop colour the configuration dialog currently shows (committed on
// its OK); the image selection preview paints on it too.
extern COLORREF pendingColor;

// Process-wide records, prepared once by PrepareFileDialogs and reused so
// the dialogs remember their last choices for the whole run.
extern CHOOSECOLORW g_chooseColor;
extern OPENFILENAMEW g_addFilesLegacyDialog;  // shares the 1024-character name buffer
extern OPENFILENAMEW g_addFilesDialog;        // own buffer; used on NT 5.0 and later
extern OPENFILENAMEW g_loadListDialog;
extern OPENFILENAMEW g_saveListDialog;
constexpr DWORD kSharedNameChars = 1024;

// The add-files record the image selection dialog uses on this system.
OPENFILENAMEW& AddFilesDialogRecord();

// Hook procedure of both add-files records: grows the record's name buffer
// while the user selects, so any number of files fits.
UINT_PTR CALLBACK MultiSelectHook(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// A WH_KEYBOARD hook of the current thread that sends the target window every
// key it sees (WM_KEYDOWN / WM_KEYUP) while that window is in front. One
// hook and one target per process; installing again replaces both.
LRESULT CALLBACK KeyForwardHook(int code, WPARAM wParam, LPARAM lParam);
void InstallKeyForwardHook(HWND target);
void RemoveKeyForwardHook();
HWND KeyForwardTarget();

// The fade of a dialog (timer FADE_TIMER_ID, 10 ms). Only active when the
// system has SetLayeredWindowAttributes.
struct DialogFade {
  backlume::FadeState state;
  int lastOpacity = -1;  // the last level applied (tests read it)

  static bool Available();
  // Sets the extended style (replacing it), opacity 0, starts the timer.
  void StartIn(HWND dialog, LONG_PTR exStyle);
  // Restarts the timer from counter 0 toward transparency.
  void StartOut(HWND dialog);
  // Handles one tick; true when the dialog was ended (fade-out complete).
  bool OnTimer(HWND dialog, INT_PTR endResult);
  void Apply(HWND dialog, int opacity);
};
// OK/Cancel ending: fades out when possible, ends at once otherwise.
void CloseWithFade(HWND dialog, DialogFade& fade, INT_PTR result);

// Help at a WinHelp context (0 = contents, 3 = image selection, 4 =
// configuration). WinHelp where it still exists and BK_HELP.HLP is there,
// else our HTML page beside the program at the matching section.
void ShowHelp(HWND owner, unsigned context);
// The target ShowHelp hands to the shell for a context (file URL with the
// section's anchor).
std::wstring HelpPageTarget(unsigned context);
// Opens a document or web address with its default program, maximised.
void ShellOpen(HWND owner, const std::wstring& target);
// Tests replace the shell so nothing is launched; null restores it.
using UiShellOpenFn = void (*)(HWND owner, const std::wstring& target);
void SetUiShellOpenForTesting(UiShellOpenFn fn);

HINSTANCE UiInstance();
HICON ProgramIcon();
// MessageBoxW over UTF-8 texts.
int MessageBoxUtf8(HWND owner, const std::string& text, const std::string& caption, UINT type);
