/*
 * Lets the user edit the next and previous hotkey combinations held in the settings. On opening,
 * the shared key and modifier name tables are built once and loaded into four combo boxes, each
 * item carrying its numeric value, with the current setting selected. OK reads all four boxes and
 * refuses unknown entries or two identical combinations. It then writes the values to the
 * settings, notifies the dialog host and fades the dialog out. Cancel asks for confirmation before
 * closing without changes.
 */
#include <windows.h>

#include <string>

#include "app/AppGlobals.h"
#include "ui/KeyNames.h"
#include "base/Utf.h"
#include "settings/AppSettings.h"
#include "ui/DialogCommon.h"
#include "ui/DialogHost.h"
#include "ui/DialogIds.h"
#include "ui/Resource.h"
#include "ui/UiDialogs.h"

namespace {

// Built the first time the dialog opens, kept to the end of the run.
NameValueTable g_keyNames;
NameValueTable g_modifierNames;

// The fade state of the open hotkey dialog, reset on each WM_INITDIALOG so an earlier run's state
// does not carry over.
DialogFade g_hotkeyFade;

// Adds each name with its value as item data, then selects the first item whose data equals
// `selected`. With no match the box has no selection, and ReadBox then falls back to the typed
// text.
void FillBox(HWND dialog, int id, const NameValueTable& table, int32_t selected) {
  HWND box = GetDlgItem(dialog, id);
  for (int i = 0; i < table.Count(); ++i) {
    LRESULT index = SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ToWide(*table.NameAt(i)).c_str()));
    // A failed insertion (CB_ERR or CB_ERRSPACE, both negative) is skipped, so its value is never
    // attached to a wrong index.
    if (index < 0) continue;
    SendMessageW(box, CB_SETITEMDATA, index, table.ValueAt(i));
  }
  // Select once the box is full: in a sorted box a later insertion may move
  // an earlier item.
  LRESULT count = SendMessageW(box, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    if (static_cast<int32_t>(SendMessageW(box, CB_GETITEMDATA, i, 0)) == selected) {
      SendMessageW(box, CB_SETCURSEL, i, 0);
      break;
    }
  }
}

// The value of the box's chosen entry. The boxes are editable: a typed text
// that names an entry exactly counts as choosing it; anything else has no
// value (false), which the dialog refuses rather than registering garbage.
bool ReadBox(HWND dialog, int id, int32_t& value) {
  HWND box = GetDlgItem(dialog, id);
  LRESULT index = SendMessageW(box, CB_GETCURSEL, 0, 0);
  if (index == CB_ERR) {
    int length = GetWindowTextLengthW(box);
    // The buffer has room for the terminator GetWindowTextW writes and is then trimmed to the text
    // length; for example, length 3 gives a 4-character buffer resized back to 3.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(box, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    if (text.empty()) return false;
    // A start index of -1 searches the whole box from the top; the exact match ignores case.
    index = SendMessageW(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    if (index == CB_ERR) return false;
  }
  LRESULT data = SendMessageW(box, CB_GETITEMDATA, index, 0);
  if (data == CB_ERR) return false;
  value = static_cast<int32_t>(data);
  return true;
}

void OnOk(HWND dialog) {
  int32_t nextKey = 0, nextMod = 0, prevKey = 0, prevMod = 0;
  if (!ReadBox(dialog, IDC_HK_NEXT_KEY, nextKey) || !ReadBox(dialog, IDC_HK_NEXT_MOD, nextMod) ||
      !ReadBox(dialog, IDC_HK_PREV_KEY, prevKey) || !ReadBox(dialog, IDC_HK_PREV_MOD, prevMod)) {
    MessageBoxW(dialog,
                L"Please choose a modifier and a key from the lists for both functions.\n\n"
                L"Each hotkey needs one entry selected in each of its two boxes.",
                L"Error", MB_OK | MB_ICONINFORMATION);
    return;
  }
  // Only an identical pair is refused: the same key with a different modifier passes.
  if (nextKey == prevKey && nextMod == prevMod) {
    MessageBoxW(dialog,
                L"You have assigned the same key combination to both functions.\n\n"
                L"Please use different combinations for each.",
                L"Error", MB_OK | MB_ICONINFORMATION);
    return;
  }
  // The settings change only after every check has passed, so a refused OK leaves them untouched.
  g_settings->PrevKey = prevKey;
  g_settings->NextKey = nextKey;
  g_settings->PrevModKey = prevMod;
  g_settings->NextModKey = nextMod;
  // The tray window owns the hotkeys: it drops the old combinations and
  // registers these.
  TheDialogHost().HotkeysChanged();
  CloseWithFade(dialog, g_hotkeyFade, IDOK);
}

INT_PTR CALLBACK HotkeyDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      // Posted rather than sent, so the icon is set after WM_INITDIALOG has returned.
      PostMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(ProgramIcon()));
      g_hotkeyFade = {};
      if (DialogFade::Available()) g_hotkeyFade.StartIn(dialog, WS_EX_LAYERED);
      // The tables are built only while empty, so later openings reuse them.
      if (g_keyNames.Count() == 0) BuildKeyNames(g_keyNames);
      if (g_modifierNames.Count() == 0) BuildModifierDialogNames(g_modifierNames);
      FillBox(dialog, IDC_HK_NEXT_KEY, g_keyNames, g_settings->NextKey);
      FillBox(dialog, IDC_HK_PREV_KEY, g_keyNames, g_settings->PrevKey);
      FillBox(dialog, IDC_HK_NEXT_MOD, g_modifierNames, g_settings->NextModKey);
      FillBox(dialog, IDC_HK_PREV_MOD, g_modifierNames, g_settings->PrevModKey);
      // FALSE tells the dialog manager not to set the default focus.
      return FALSE;
    case WM_TIMER:
      // Only the fade's timer is acted on; any other timer id is still reported as handled.
      if (wParam == FADE_TIMER_ID) g_hotkeyFade.OnTimer(dialog, IDOK);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          // OK presses during a fade-out are ignored, so the settings are not written again while
          // the dialog is closing.
          if (!backlume::IsFadingOut(g_hotkeyFade.state)) OnOk(dialog);
          return TRUE;
        case IDCANCEL:
          if (MessageBoxW(dialog, L"Are you sure you want to lose your changes?", L"Are you sure?", MB_YESNO) ==
              IDYES)
            CloseWithFade(dialog, g_hotkeyFade, IDCANCEL);
          return TRUE;
      }
      break;
  }
  return FALSE;
}

}  // namespace

void RunHotkeyDialog(HWND owner) {
  // Nothing opens without loaded settings or once the program is ending; the modal call returns
  // only when the dialog closes.
  if (!g_settings || programEnding) return;
  DialogBoxParamW(UiInstance(), MAKEINTRESOURCEW(IDD_HOTKEYS), owner, HotkeyDialogProc, 0);
}
