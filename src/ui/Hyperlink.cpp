/*
 * Subclasses existing static controls and their parents: each one's previous window procedure is
 * kept in a window property and a replacement is installed. The parent's procedure recolours the
 * text of children marked as links when it answers WM_CTLCOLORSTATIC. The control's procedure
 * shows a hand cursor and swaps between the original and an underlined font as the pointer enters
 * and leaves, which it tracks with mouse capture. Both procedures restore the old procedure and
 * remove their properties on WM_DESTROY. Tooltips are separate windows made per control, which
 * DialogToolTips collects and destroys together.
 */
#include "ui/Hyperlink.h"

#include <commctrl.h>

namespace {

WNDPROC StoredProc(HWND hwnd) { return reinterpret_cast<WNDPROC>(GetPropW(hwnd, kPropOriginalProc)); }

LRESULT CALLBACK HyperlinkParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC original = StoredProc(hwnd);
  // With no stored procedure, messages go to the default window procedure.
  if (!original) return DefWindowProcW(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_CTLCOLORSTATIC: {
      HWND child = reinterpret_cast<HWND>(lParam);
      if (GetPropW(child, kPropFromStatic)) {
        // The original procedure still chooses the background brush; the text colour set
        // afterwards overrides its colour only for marked links.
        LRESULT brush = CallWindowProcW(original, hwnd, msg, wParam, lParam);
        SetTextColor(reinterpret_cast<HDC>(wParam), kHyperlinkColor);
        return brush;
      }
      break;
    }
    case WM_DESTROY:
      // The original procedure goes back before WM_DESTROY is forwarded, so later messages no
      // longer come here.
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
      RemovePropW(hwnd, kPropOriginalProc);
      return CallWindowProcW(original, hwnd, msg, wParam, lParam);
  }
  return CallWindowProcW(original, hwnd, msg, wParam, lParam);
}

// Swaps to the font stored under `property` without an immediate redraw, then invalidates so the
// text repaints with it.
void SetLinkFont(HWND hwnd, const wchar_t* property) {
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(GetPropW(hwnd, property)), FALSE);
  InvalidateRect(hwnd, nullptr, FALSE);
}

LRESULT CALLBACK HyperlinkControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC original = StoredProc(hwnd);
  if (!original) return DefWindowProcW(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_SETCURSOR: {
      HCURSOR cursor = LoadCursorW(nullptr, IDC_HAND);
      // Falls back to the arrow when the hand cursor cannot be loaded.
      if (!cursor) cursor = LoadCursorW(nullptr, IDC_ARROW);
      SetCursor(cursor);
      return TRUE;
    }
    case WM_MOUSEMOVE:
      if (GetCapture() == hwnd) {
        // Under capture, client coordinates can be negative, so each half is read as a signed
        // short; for example, a low word of 0xFFFB gives x = -5.
        POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ClientToScreen(hwnd, &pt);
        RECT rc;
        GetWindowRect(hwnd, &rc);
        // The point is compared in screen coordinates against the window rectangle.
        if (!PtInRect(&rc, pt)) {
          SetLinkFont(hwnd, kPropOriginalFont);
          ReleaseCapture();
        }
      } else {
        // The pointer has just entered: holding the capture is what lets us
        // see the move that leaves the control again.
        SetLinkFont(hwnd, kPropUnderlineFont);
        SetCapture(hwnd);
      }
      break;
    case WM_DESTROY: {
      // Undoes MakeHyperlink: the original font goes back before the underlined one is deleted, so
      // the control never holds a deleted font.
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
      RemovePropW(hwnd, kPropOriginalProc);
      SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(GetPropW(hwnd, kPropOriginalFont)), FALSE);
      RemovePropW(hwnd, kPropOriginalFont);
      if (HFONT underline = static_cast<HFONT>(GetPropW(hwnd, kPropUnderlineFont))) DeleteObject(underline);
      RemovePropW(hwnd, kPropUnderlineFont);
      RemovePropW(hwnd, kPropFromStatic);
      return CallWindowProcW(original, hwnd, msg, wParam, lParam);
    }
  }
  return CallWindowProcW(original, hwnd, msg, wParam, lParam);
}

}  // namespace

HWND AddToolTip(HWND control, const wchar_t* text) {
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(control, GWLP_HINSTANCE));
  INITCOMMONCONTROLSEX init = {sizeof(init), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&init);
  HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, control, nullptr, instance,
                             nullptr);
  if (!tip) return nullptr;
  // Places it at the top of the topmost band without moving, sizing or activating it.
  SetWindowPos(tip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  TTTOOLINFOW info = {};
  // The pre-XP record size works with both comctl32 versions.
  info.cbSize = TTTOOLINFOW_V1_SIZE;
  // TTF_SUBCLASS lets the tooltip watch the control's mouse messages itself, so nothing needs
  // relaying.
  info.uFlags = TTF_SUBCLASS;
  info.hwnd = control;
  info.uId = 0;
  // The tool covers the control's client rectangle as it is at creation.
  GetClientRect(control, &info.rect);
  info.hinst = instance;
  info.lpszText = const_cast<wchar_t*>(text);
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  return tip;
}

void DialogToolTips::Create(HWND dialog, const ToolTipText* table, size_t count) {
  // Tooltips from an earlier Create are destroyed first, so a second call replaces them; controls
  // whose tooltip cannot be created are skipped.
  Destroy();
  for (size_t i = 0; i < count; ++i)
    if (HWND window = AddToolTip(GetDlgItem(dialog, table[i].id), table[i].text)) windows_.push_back(window);
}

void DialogToolTips::Destroy() {
  for (HWND window : windows_) DestroyWindow(window);
  windows_.clear();
}

int MakeHyperlink(HWND staticControl) {
  HWND parent = GetParent(staticControl);
  // The parent is subclassed only once, however many links it has; checking its current procedure
  // keeps a second call from storing HyperlinkParentProc as the original.
  if (parent && reinterpret_cast<WNDPROC>(GetWindowLongPtrW(parent, GWLP_WNDPROC)) != HyperlinkParentProc) {
    SetPropW(parent, kPropOriginalProc, reinterpret_cast<HANDLE>(GetWindowLongPtrW(parent, GWLP_WNDPROC)));
    SetWindowLongPtrW(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(HyperlinkParentProc));
  }
  // SS_NOTIFY makes the static control send STN_CLICKED to its parent.
  SetWindowLongPtrW(staticControl, GWL_STYLE, GetWindowLongPtrW(staticControl, GWL_STYLE) | SS_NOTIFY);
  SetPropW(staticControl, kPropOriginalProc,
           reinterpret_cast<HANDLE>(GetWindowLongPtrW(staticControl, GWLP_WNDPROC)));
  SetWindowLongPtrW(staticControl, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(HyperlinkControlProc));

  // A null font means the control uses the system font, so the stock SYSTEM_FONT serves as the
  // model for the underlined copy.
  HFONT original = reinterpret_cast<HFONT>(SendMessageW(staticControl, WM_GETFONT, 0, 0));
  SetPropW(staticControl, kPropOriginalFont, original);
  LOGFONTW lf = {};
  HFONT underline = nullptr;
  // If the font cannot be read, the underline property stays null and hovering sets the system
  // font.
  if (GetObjectW(original ? static_cast<HGDIOBJ>(original) : GetStockObject(SYSTEM_FONT), sizeof(lf), &lf)) {
    lf.lfUnderline = TRUE;
    underline = CreateFontIndirectW(&lf);
  }
  SetPropW(staticControl, kPropUnderlineFont, underline);
  // Marks the control for the parent's WM_CTLCOLORSTATIC handling.
  SetPropW(staticControl, kPropFromStatic, reinterpret_cast<HANDLE>(1));
  return 1;
}

int MakeHyperlink(HWND dialog, int controlId) { return MakeHyperlink(GetDlgItem(dialog, controlId)); }
