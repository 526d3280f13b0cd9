/*
 * Tests the path helpers. FolderPart cuts a module path at its last separator, and LocateLibrary
 * answers a full path only when the library file is in the directory set through
 * set_dll_directory, otherwise the bare name.
 */
#include "product_version.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "hostenv/win32_folder_controls.h"
#include "temp_folder.h"

namespace {

using qor::string16_t;
using test_support::TempFolder;
using test_support::u16;

string16_t text(const std::u16string& s) { return string16_t(s.data(), s.size()); }

TEST(FolderPart, KeepsEverythingBeforeTheLastSeparatorAndTheSeparatorOfARoot) {
  struct Case {
    const char16_t* path;
    const char16_t* folder;
  };
  // Both '\\' and '/' count as separators, and a mixed path is cut at the last one. A root keeps
  // its separator, and a name with no separator gives an empty folder.
  const Case cases[] = {
      {u"C:\\Program Files\\Quendra\\hallmark.dll", u"C:\\Program Files\\Quendra"},
      {u"/opt/quendra/modules\\hallmark.dll", u"/opt/quendra/modules"},
      {u"/opt/quendra/hallmark.dll", u"/opt/quendra"},
      {u"C:\\hallmark.dll", u"C:\\"},
      {u"/hallmark.dll", u"/"},
      {u"hallmark.dll", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(hallmark::FolderPart(string16_t(c.path)), c.folder);
}

class LocateLibrary : public ::testing::Test {
 protected:
  // Clearing the DLL directory and restoring the working directory keeps planted folders out of
  // later tests.
  void TearDown() override {
    hostenv::win32::set_dll_directory(u"");
    std::filesystem::current_path(previous_directory_);
  }

  const std::filesystem::path previous_directory_ = std::filesystem::current_path();
};

TEST_F(LocateLibrary, AnswersTheBareNameWhenTheLibraryIsNowhere) {
  EXPECT_EQ(hallmark::LocateLibrary(), u"hallmark.dll");
}

TEST_F(LocateLibrary, NeverTakesTheLibraryFromTheWorkingDirectory) {
  TempFolder working;
  working.write("hallmark.so", "planted");
  std::filesystem::current_path(working.path());
  EXPECT_EQ(hallmark::LocateLibrary(), u"hallmark.dll");
}

TEST_F(LocateLibrary, FindsTheLibraryInTheDllDirectory) {
  TempFolder folder;
  folder.write("hallmark.so", "library");
  hostenv::win32::set_dll_directory(u16(folder.path()));
  EXPECT_EQ(hallmark::LocateLibrary(), text(u16(folder.path()) + u"\\hallmark.dll"));

  // Setting an empty directory gives the bare name again, so the answer follows the current
  // setting rather than an earlier find.
  TempFolder empty;
  hostenv::win32::set_dll_directory(u16(empty.path()));
  EXPECT_EQ(hallmark::LocateLibrary(), u"hallmark.dll");
}

}  // namespace
