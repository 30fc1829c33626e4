/*
 * Checks PictureTipText, which builds the tray tip from a picture path within a capacity of UTF-16
 * units. A table test compares each tip with its expected UTF-8 text, and a sweep over capacities
 * checks that no cut ever halves a surrogate pair.
 */
#include "app/PictureTip.h"

#include <gtest/gtest.h>

#include "base/Utf.h"

using backlume::PictureTipText;

namespace {

struct TipCase {
  const char* what;
  const char* path;
  // Counts UTF-16 units including the terminating NUL.
  size_t capacity;
  const char* tip;
};

TEST(PictureTip, Table) {
  const TipCase cases[] = {
      {"no picture: the name it always had", "", 128, "Quorvex Software Backlume"},
      {"name and folder", "C:\\Pictures\\Sea.jpg", 128, "Backlume - Sea.jpg\nC:\\Pictures"},
      {"picture at a drive's root", "D:\\Sea.jpg", 128, "Backlume - Sea.jpg\nD:\\"},
      {"network share", "\\\\nas\\photos\\2019\\Sea.jpg", 128, "Backlume - Sea.jpg\n\\\\nas\\photos\\2019"},
      {"exactly fills 64 units with its NUL", "C:\\Pictures\\Summer holiday\\abcdefghijklmnopqrstu.jpg", 64,
       "Backlume - abcdefghijklmnopqrstu.jpg\nC:\\Pictures\\Summer holiday"},
      {"one more: the folder keeps its end", "C:\\Pictures\\Summer holiday\\abcdefghijklmnopqrstuv.jpg", 64,
       "Backlume - abcdefghijklmnopqrstuv.jpg\n...ictures\\Summer holiday"},
      {"no room for the folder", "C:\\Pictures\\a-very-long-file-name-of-a-camera-import-0001.jpg", 64,
       "Backlume - a-very-long-file-name-of-a-camera-import-0001.jpg"},
      {"name alone too long", "C:\\P\\a-very-long-file-name-of-a-camera-import-with-a-date-2019-07-01.jpg", 64,
       "Backlume - a-very-long-file-name-of-a-camera-import-with-a-d..."},
  };
  for (const TipCase& c : cases) {
    const std::u16string tip = PictureTipText(c.path, c.capacity);
    EXPECT_EQ(Utf16ToUtf8(tip), c.tip) << c.what;
    // Strictly less, for the NUL: in the 64-unit row, 11 + 25 + 1 + 26 units make 63, and one
    // letter more turns the folder into "..." plus its last 22 units.
    EXPECT_LT(tip.size(), c.capacity) << c.what;
  }
}

TEST(PictureTip, NeverSplitsASurrogatePair) {
  // U+1F30A (a wave) is two UTF-16 units. Either cut, at the name's end or
  // the folder's start, must fall before or after the whole pair.
  const std::string wave = "\xF0\x9F\x8C\x8A";
  std::string name;
  // 40 waves are 80 units, so every capacity from 20 up needs a cut.
  for (int i = 0; i < 40; ++i) name += wave;
  for (size_t capacity = 20; capacity <= 128; ++capacity) {
    for (const std::string& path : {"C:\\" + name + ".jpg", "C:\\" + name + "\\" + name + ".jpg"}) {
      const std::u16string tip = PictureTipText(path, capacity);
      ASSERT_LT(tip.size(), capacity);
      // A lone surrogate would not come back unchanged through UTF-8, so equality shows each cut
      // fell between whole pairs.
      EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(tip)), tip) << "an unpaired surrogate at capacity " << capacity;
    }
  }
}

}  // namespace
