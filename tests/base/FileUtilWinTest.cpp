// The atomic writer against the real file system of Wine.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>

#include "base/FileUtil.h"
#include "base/Utf.h"
#include "base/WinOwners.h"

namespace {

std::string TempFile(const char* name) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  return ToUtf8(dir) + name;
}

// Opened as a reader usually opens: sharing reads, not deletion, so the file
// cannot be replaced while it is open.
UniqueFile OpenAsReader(const std::string& path) {
  return UniqueFile(CreateFileW(ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
}

TEST(WriteFileAtomically, WaitsForAReaderOfTheOldFileToLetGo) {
  const std::string path = TempFile("bl-atomic-reader.bin");
  ASSERT_TRUE(WriteFileAtomically(path, "old"));
  UniqueFile reader = OpenAsReader(path);
  ASSERT_TRUE(reader);
  std::thread letGo([&] {
    Sleep(200);
    reader.Reset();
  });
  const bool written = WriteFileAtomically(path, "new");
  letGo.join();
  EXPECT_TRUE(written);
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, "new");
  DeleteFileUtf8(path);
}

TEST(WriteFileAtomically, AFileThatStaysOpenFailsAndKeepsTheOldBytes) {
  const std::string path = TempFile("bl-atomic-held.bin");
  ASSERT_TRUE(WriteFileAtomically(path, "old"));
  {
    UniqueFile holder = OpenAsReader(path);
    ASSERT_TRUE(holder);
    EXPECT_FALSE(WriteFileAtomically(path, "new"));
  }
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, "old");
  // Nothing is left beside it.
  WIN32_FIND_DATAW found;
  UniqueFind find(FindFirstFileW(ToWide(path + ".tmp*").c_str(), &found));
  EXPECT_FALSE(find);
  DeleteFileUtf8(path);
}

}  // namespace
