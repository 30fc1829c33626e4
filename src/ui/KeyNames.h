#pragma once
// Key and modifier names for the hotkey dialog and the tray menu labels.
// Portable: values are plain ints (Windows virtual-key codes and MOD_* flags),
// so nothing here needs <windows.h>.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Ordered name/value pairs; lookups by value return the first match.
class NameValueTable {
 public:
  void Add(std::string name, int32_t value);
  int Count() const;
  // nullopt when index is negative or not below Count().
  std::optional<std::string> NameAt(int index) const;
  // -1 when index is negative or not below Count().
  int32_t ValueAt(int index) const;
  // The first entry in table order whose value equals `value`; nullopt if none.
  std::optional<std::string> NameOf(int32_t value) const;

 private:
  struct Entry {
    std::string name;
    int32_t value;
  };
  std::vector<Entry> entries_;
};

// True for a key-down message that the keyboard's auto-repeat sends while a
// key is held: bit 30 of its lParam says the key was already down. A held F1
// must open help once, not once per repeat.
bool IsAutoRepeat(int64_t keyData);

// Appends the 74 hotkey-capable keys (digits, letters, F1-F12, navigation,
// keypad) with their virtual-key codes.
void BuildKeyNames(NameValueTable& table);
// Modifier flags (MOD_CONTROL 2, MOD_ALT 1, MOD_SHIFT 4, MOD_WIN 8) as the
// hotkey dialog's boxes show them: "Control", "Alt", "Shift", "Windows key".
void BuildModifierDialogNames(NameValueTable& table);
// The same flags as the tray menu shows them: "Ctrl", "Alt", "Shift", "WinKey".
void BuildModifierLabelNames(NameValueTable& table);

// Tray menu text of the next (or previous) hotkey, e.g.
// "Load &Next Wallpaper  Ctrl + 1". A modifier or key without a name
// contributes no text.
std::string HotkeyMenuLabel(bool next, int32_t modKey, int32_t key);
