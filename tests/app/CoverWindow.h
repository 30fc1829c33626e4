#pragma once
// A borderless, topmost black window of the test process, as a game or a
// slide show opens over the desktop; the tests of the quiet schedule size it
// to cover the screen or not quite.
#include <windows.h>

inline HWND CreateCoverWindow(int x, int y, int width, int height) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"bl-cover";
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  RegisterClassW(&wc);  // fails harmlessly when a test made it already
  return CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"cover", WS_POPUP | WS_VISIBLE, x, y, width, height,
                         nullptr, nullptr, wc.hInstance, nullptr);
}
