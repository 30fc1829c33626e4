/*
 * Checks ActionForHotkey against a table: an id gives its action only when the pressed combination
 * equals the combination currently configured for that same id. A swapped id, a key or modifier
 * left over from older settings, or an unknown id each give None.
 */
#include "app/TrayRules.h"

#include <gtest/gtest.h>

namespace {

// Ctrl+1 / Ctrl+2 as the settings hold them (MOD_CONTROL is 2).
constexpr HotkeyCombo kNext{2, '1'};
constexpr HotkeyCombo kPrevious{2, '2'};

struct HotkeyCase {
  const char* what;
  int id;
  HotkeyCombo pressed;
  HotkeyAction expected;
};

TEST(TrayRulesTest, HotkeyMatchesOnlyTheCurrentCombinationOfItsOwnId) {
  const HotkeyCase cases[] = {
      {"next", kHotkeyNext, kNext, HotkeyAction::Next},
      {"previous", kHotkeyPrevious, kPrevious, HotkeyAction::Previous},
      {"next id with previous's keys", kHotkeyNext, kPrevious, HotkeyAction::None},
      {"previous id with next's keys", kHotkeyPrevious, kNext, HotkeyAction::None},
      {"stale key: settings changed meanwhile", kHotkeyNext, {2, '9'}, HotkeyAction::None},
      {"stale modifiers", kHotkeyNext, {1, '1'}, HotkeyAction::None},
      {"unknown id", 3, kNext, HotkeyAction::None},
  };
  // Each row carries its own label, so a failing expectation names the case that broke.
  for (const HotkeyCase& c : cases)
    EXPECT_EQ(ActionForHotkey(c.id, c.pressed, kNext, kPrevious), c.expected) << c.what;
}

}  // namespace
