#pragma once
// Decisions of the tray window that need no window: plain functions of plain
// data, tested natively.

// Hotkey ids the tray window registers.
constexpr int kHotkeyNext = 1;
constexpr int kHotkeyPrevious = 2;

enum class HotkeyAction { None, Next, Previous };

struct HotkeyCombo {
  int modifiers;
  int key;
};

// What a WM_HOTKEY asks for. A hotkey whose combination no longer matches the
// settings (they changed while its message waited in the queue) is stale and
// asks for nothing.
HotkeyAction ActionForHotkey(int id, HotkeyCombo pressed, HotkeyCombo next, HotkeyCombo previous);
