/*
 * Checks that the temporary name a writer builds from a file name, a process id and a counter is
 * the exact pattern the cleaner accepts as belonging to that file, and that near misses are
 * refused.
 */
#include "base/TempName.h"

#include <gtest/gtest.h>

namespace {

TEST(TempName, WriterAndCleanerAgree) {
  EXPECT_EQ(TempNameFor("root.PLS", 4242, 0), "root.PLS.tmp4242_0");
  // 4294967295 is the largest 32-bit value, so even the longest process id the writer can put in
  // the name is still recognised.
  EXPECT_TRUE(IsTempNameOf(TempNameFor("root_bkpaper.bmp", 4294967295u, 17), "root_bkpaper.bmp"));
}

// Only the base name ignores case. The marker must be lowercase "tmp", followed by digits, one
// underscore and a counter, with nothing after it.
TEST(TempName, OnlyOurPatternIsRecognised) {
  const struct {
    const char* name;
    bool ours;
  } cases[] = {
      {"root.PLS.tmp4242_0", true},
      {"ROOT.pls.tmp1_23", true},  // Windows names ignore case
      {"root.PLS.tmp4242_0.bak", false},
      {"root.PLS.tmp_0", false},
      {"root.PLS.tmp4242_", false},
      {"root.PLS.tmp4242", false},
      {"root.PLS.tmp42a2_0", false},
      {"root.PLS.TMP4242_0", false},
      {"root.PLS.tmp12345678901_0", false},  // no process id has that many digits
      {"root.PLS", false},
      {"other.PLS.tmp1_0", false},
      {"xroot.PLS.tmp1_0", false},
      {"holiday.jpg.tmp1_0", false},
      {"root.PLS.tmp1_0_2", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsTempNameOf(c.name, "root.PLS"), c.ours) << c.name;
  EXPECT_FALSE(IsTempNameOf(".tmp1_0", ""));
}

}  // namespace
