#pragma once
// TrayWindow: the program's one, never shown, top-level window. It owns the
// notification icon and its menu, the two hotkeys and the change timer, and
// receives the worker's completion messages and the other instances' messages.
#include <windows.h>

#include <string>

// Creates the class, the hidden window, the icon, the menu and the hotkeys.
// False only when the window cannot be created.
bool CreateTrayWindow(HINSTANCE instance);
LRESULT CALLBACK TrayWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// (Re-)registers hotkeys 1 and 2 from the settings.
void RegisterTrayHotkeys();
// Rewrites menu items 106 and 107 from the settings.
void UpdateHotkeyMenuLabels();
void DeleteTrayIcon();

// The tooltip as last handed to the shell.
std::wstring TrayTipText();
// Whether "Show Picture in Folder" and "Remove Picture from List" are offered:
// a picture of the working list is showing, no change is in flight and the
// configuration dialog (which owns the list while open) is closed.
bool PictureItemsEnabled();
// The popup menu (owned by the tray window).
HMENU TrayMenu();
// Replaces the message box that says a removal could not be saved.
using TrayMessageBoxFn = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
void SetTrayMessageBoxForTesting(TrayMessageBoxFn fn);

// Menu command ids.
constexpr UINT IDM_EXIT = 100;
constexpr UINT IDM_SETTINGS = 101;
constexpr UINT IDM_ABOUT = 102;
constexpr UINT IDM_HELP = 103;
constexpr UINT IDM_VISIT = 105;
constexpr UINT IDM_NEXT = 106;
constexpr UINT IDM_PREVIOUS = 107;
constexpr UINT IDM_SHOW_IN_FOLDER = 108;
constexpr UINT IDM_REMOVE_PICTURE = 109;
