/*
 * Turns a hotkey message into an action: its id picks Next or Previous, and the pressed
 * combination must equal the one currently set for that id.
 */
#include "app/TrayRules.h"

namespace {
// Both fields must match, so the same key with different modifiers counts as another combination.
bool Same(HotkeyCombo a, HotkeyCombo b) { return a.modifiers == b.modifiers && a.key == b.key; }
}  // namespace

HotkeyAction ActionForHotkey(int id, HotkeyCombo pressed, HotkeyCombo next, HotkeyCombo previous) {
  if (id == kHotkeyNext && Same(pressed, next)) return HotkeyAction::Next;
  if (id == kHotkeyPrevious && Same(pressed, previous)) return HotkeyAction::Previous;
  return HotkeyAction::None;
}
