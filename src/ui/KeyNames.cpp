/*
 * Builds ordered name/value tables of key and modifier names and looks names up by value. A table
 * is filled by one of the Build functions and then read back by index or by value. NameOf scans
 * the entries in the order they were added and returns the first match, so when two entries share
 * a value the earlier one wins. HotkeyMenuLabel builds two fresh tables on each call and joins a
 * modifier name and a key name into the tray menu text.
 */
#include "ui/KeyNames.h"

#include <utility>

void NameValueTable::Add(std::string name, int32_t value) {
  entries_.push_back(Entry{std::move(name), value});
}

int NameValueTable::Count() const { return static_cast<int>(entries_.size()); }

std::optional<std::string> NameValueTable::NameAt(int index) const {
  // An index equal to Count() is already out of range: with three entries, index 3 gives nullopt,
  // as does any negative index.
  if (index < 0 || index >= Count()) return std::nullopt;
  return entries_[static_cast<size_t>(index)].name;
}

int32_t NameValueTable::ValueAt(int index) const {
  if (index < 0 || index >= Count()) return -1;
  return entries_[static_cast<size_t>(index)].value;
}

std::optional<std::string> NameValueTable::NameOf(int32_t value) const {
  for (const Entry& e : entries_) {
    if (e.value == value) return e.name;
  }
  return std::nullopt;
}

void BuildKeyNames(NameValueTable& table) {
  // Each char is widened to its character code, so '0' to '9' become values 48 to 57 and 'A' to
  // 'Z' become 65 to 90.
  for (char c = '0'; c <= '9'; ++c) table.Add(std::string(1, c), c);  // VK code == ASCII
  for (char c = 'A'; c <= 'Z'; ++c) table.Add(std::string(1, c), c);
  // The value is 111 + i, so i from 1 to 12 gives 112 for F1 up to 123 for F12.
  for (int i = 1; i <= 12; ++i) table.Add("F" + std::to_string(i), 111 + i);  // VK_F1 = 112
  static const std::pair<const char*, int32_t> kOthers[] = {
      {"Page Up", 33},  {"Page Dn", 34},   {"Up", 38},       {"Down", 40},
      {"Left", 37},     {"Right", 39},     {"Home", 36},     {"End", 35},
      {"Tab", 9},       {"Backspace", 8},  {"Spacebar", 32}, {"Keypad +", 107},
      {"Keypad -", 109}, {"Keypad *", 106}, {"Keypad /", 111}, {"Keypad .", 110},
  };
  for (const auto& [name, value] : kOthers) table.Add(name, value);
  // Keypad digits follow the named keys, from "Keypad 0" at 96 up to "Keypad 9" at 105.
  for (int i = 0; i <= 9; ++i) table.Add("Keypad " + std::to_string(i), 96 + i);  // VK_NUMPAD0 = 96
}

void BuildModifierDialogNames(NameValueTable& table) {
  table.Add("Control", 2);
  table.Add("Alt", 1);
  table.Add("Shift", 4);
  table.Add("Windows key", 8);
}

void BuildModifierLabelNames(NameValueTable& table) {
  table.Add("Ctrl", 2);
  table.Add("Alt", 1);
  table.Add("Shift", 4);
  table.Add("WinKey", 8);
}

std::string HotkeyMenuLabel(bool next, int32_t modKey, int32_t key) {
  NameValueTable modifiers;
  BuildModifierLabelNames(modifiers);
  NameValueTable keys;
  BuildKeyNames(keys);
  std::string label = next ? "Load &Next Wallpaper  " : "Load &Previous Wallpaper   ";
  // A combined mask such as 3 (Ctrl with Alt) has no entry, so it adds no text and the label ends
  // in " + 1" for key '1'.
  label += modifiers.NameOf(modKey).value_or("");
  label += " + ";
  label += keys.NameOf(key).value_or("");
  return label;
}

// The mask is 1 << 30; for example, 0x40000001 gives true and 0x00000001 gives false.
bool IsAutoRepeat(int64_t keyData) { return (keyData & (int64_t{1} << 30)) != 0; }
