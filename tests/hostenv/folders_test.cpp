/*
 * Tests the host's answers to file-attribute, current-directory, temp-path and long-path calls,
 * using files written into a TempFolder that each test owns.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "temp_folder.h"

namespace {

using test_support::TempFolder;
using test_support::u16;

TEST(FileAttributes, TellFilesFoldersAndWhatIsMissing) {
  TempFolder folder;
  folder.write("file.txt", "x");
  folder.write("module.so", "x");
  struct Case {
    std::u16string path;
    DWORD attributes;
    DWORD error;
  };
  // module.so on disk answers to "\module.dll" but not to "/MODULE.DLL". A missing parent folder,
  // or a file used as a folder, gives PATH_NOT_FOUND rather than FILE_NOT_FOUND.
  const Case cases[] = {
      {u16(folder.path()), FILE_ATTRIBUTE_DIRECTORY, 0},
      {u16(folder.path()) + u"\\file.txt", FILE_ATTRIBUTE_NORMAL, 0},
      {u16(folder.path()) + u"/MODULE.DLL", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {u16(folder.path()) + u"\\module.dll", FILE_ATTRIBUTE_NORMAL, 0},
      {u16(folder.path()) + u"\\missing.txt", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {u16(folder.path()) + u"\\missing\\file.txt", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
      {u16(folder.path()) + u"\\file.txt\\below", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    // Cleared first, so that rows expecting success can check that no error was set.
    SetLastError(0);
    EXPECT_EQ(GetFileAttributesW(c.path.c_str()), c.attributes) << std::string(c.path.begin(), c.path.end());
    EXPECT_EQ(GetLastError(), c.error) << std::string(c.path.begin(), c.path.end());
  }
}

TEST(CurrentDirectory, AnswersTheRoomNeededThenTheText) {
  TempFolder folder;
  // Components of 200 and 100 characters make the path longer than 259 characters.
  const auto deep = folder.path() / std::string(200, 'd') / std::string(100, 'e');
  std::filesystem::create_directories(deep);
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(deep);
  const auto expected = u16(std::filesystem::current_path());
  ASSERT_GT(expected.size(), 259u);

  std::u16string buffer(260, u'#');
  // A buffer too small returns the room needed, including the null. A buffer that fits returns the
  // length without the null.
  EXPECT_EQ(GetCurrentDirectoryW(260, buffer.data()), expected.size() + 1);
  buffer.assign(expected.size() + 1, u'#');
  EXPECT_EQ(GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data()), expected.size());
  EXPECT_EQ(buffer, expected + u'\0');
  std::filesystem::current_path(previous);
}

TEST(TempPath, EndsInASeparator) {
  std::u16string buffer(4096, u'\0');
  const DWORD length = GetTempPathW(4096, buffer.data());
  ASSERT_GT(length, 0u);
  // The separator is '/', not a backslash.
  EXPECT_EQ(buffer[length - 1], u'/');
  // A buffer of exactly length units has no room for the null, so the call asks for length+1.
  EXPECT_EQ(GetTempPathW(length, buffer.data()), length + 1);
}

TEST(LongPathName, IsThePathItselfForExistingPaths) {
  TempFolder folder;
  const auto path = u16(folder.path());
  std::u16string buffer(path.size() + 1, u'#');
  // The same rule applies: one unit short returns the size needed, and a buffer that fits returns
  // the length.
  EXPECT_EQ(GetLongPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(path.size())), path.size() + 1);
  EXPECT_EQ(GetLongPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size())), path.size());
  EXPECT_EQ(buffer, path + u'\0');
  const auto missing = path + u"\\missing";
  EXPECT_EQ(GetLongPathNameW(missing.c_str(), buffer.data(), static_cast<DWORD>(buffer.size())), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
