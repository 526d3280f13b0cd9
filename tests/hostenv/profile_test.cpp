/*
 * Tests for the host's GetPrivateProfileStringW: where it looks for files, how it parses sections,
 * keys and values, how it cuts values to the caller's buffer, and how failures are injected. Every
 * test writes its INI files into a TempFolder owned by the fixture. The read helper gives the call
 * a buffer with one extra marker unit, and it returns both the count and the text up to the first
 * zero. The Windows folder setting and the injected failures are global to the host, so TearDown
 * resets both after each test.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "hostenv/win32_call_controls.h"
#include "hostenv/win32_folder_controls.h"
#include "temp_folder.h"

namespace {

using namespace hostenv::win32;
using test_support::TempFolder;
using test_support::u16;

class PrivateProfile : public ::testing::Test {
 protected:
  void TearDown() override {
    // Both settings outlive a test, so they are restored here so that one test cannot change where
    // the next one looks or which call fails.
    set_windows_folder(u"");
    reset_calls();
  }

  // Reads with a buffer of `size` units; answers the count and sets `text`.
  DWORD read(const char16_t* section, const char16_t* key, const std::u16string& file, DWORD size,
             std::u16string& text, const char16_t* fallback = nullptr) {
    // The unit past `size` is a marker, so a missing terminator shows up as stray '#' in `text`.
    std::u16string buffer(size + 1, u'#');
    const DWORD count = GetPrivateProfileStringW(section, key, fallback, buffer.data(), size, file.c_str());
    text = buffer.c_str();
    return count;
  }

  TempFolder folder;
};

TEST_F(PrivateProfile, ReadsKeysOfSectionsWithoutRegardToCase) {
  // The [other] section also holds `key`, and [Section] holds it twice, so the expected "spaced
  // value" shows both that sections are kept apart and that the first match wins.
  const auto file = u16(folder.write("a.ini",
                                     "; comment\n"
                                     "[other]\nkey=wrong\n"
                                     "[Section]\r\n"
                                     "  Key  =  spaced value  \r\n"
                                     "quoted=\"in quotes\"\n"
                                     "single='x'\n"
                                     "empty=\n"
                                     "key=second\n"));
  struct Case {
    const char16_t* section;
    const char16_t* key;
    const char16_t* text;
    DWORD lastError;
  };
  // Expected behaviour: surrounding spaces and a pair of either kind of quote are stripped, and an
  // empty value counts as found; a missing key or section gives the fallback with its trailing
  // spaces dropped and sets ERROR_FILE_NOT_FOUND.
  const Case cases[] = {
      {u"section", u"KEY", u"spaced value", ERROR_SUCCESS},
      {u"Section", u"quoted", u"in quotes", ERROR_SUCCESS},
      {u"Section", u"single", u"x", ERROR_SUCCESS},
      {u"Section", u"empty", u"", ERROR_SUCCESS},
      {u"Section", u"missing", u"fallback", ERROR_FILE_NOT_FOUND},
      {u"nosection", u"key", u"fallback", ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    std::u16string text;
    // A dummy error is set first, so a found key must visibly reset it to ERROR_SUCCESS.
    SetLastError(12345);
    const DWORD count = read(c.section, c.key, file, 260, text, u"fallback  ");
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(count, text.size());
    EXPECT_EQ(GetLastError(), c.lastError);
  }
}

TEST_F(PrivateProfile, CutsALongValueToTheBuffer) {
  const auto file = u16(folder.write("a.ini", "[s]\nk=abcdef\n"));
  std::u16string text;
  // A buffer of 6 holds 5 characters and the zero, so "abcdef" comes back as "abcde" with count 5
  // and ERROR_MORE_DATA; 7 units fit it whole.
  EXPECT_EQ(read(u"s", u"k", file, 6, text), 5u);
  EXPECT_EQ(text, u"abcde");
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
  EXPECT_EQ(read(u"s", u"k", file, 7, text), 6u);
  EXPECT_EQ(text, u"abcdef");
}

TEST_F(PrivateProfile, ReadsUtf16FilesAndBackslashPaths) {
  // Builds a UTF-16LE file: the byte order mark, then each ASCII byte followed by a zero byte, so
  // the byte 0xE9 becomes U+00E9.
  std::string bytes = "\xFF\xFE";
  for (char c : std::string("[s]\r\nk=v\xE9")) {
    bytes += c;
    bytes += '\0';
  }
  const auto path = folder.write("sub/wide.ini", bytes);
  std::u16string windows_path = u16(path);
  // Only the separator before the file name becomes a backslash, so paths that mix separators must
  // also resolve.
  windows_path[windows_path.rfind(u'/')] = u'\\';
  std::u16string text;
  EXPECT_EQ(read(u"s", u"k", windows_path, 260, text), 2u);
  EXPECT_EQ(text, u"v\u00E9");
}

TEST_F(PrivateProfile, FindsBareNamesInTheWindowsFolderNeverInTheWorkingDirectory) {
  TempFolder working;
  const auto previous = std::filesystem::current_path();
  working.write("bare.ini", "[s]\nk=working\n");
  std::filesystem::current_path(working.path());
  std::u16string text;
  // No file exists at the Windows folder path, so the working directory copy must not be used: the
  // count is 0 with ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(read(u"s", u"k", u"bare.ini", 260, text), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  folder.write("bare.ini", "[s]\nk=windows\n");
  set_windows_folder(u16(folder.path()));
  read(u"s", u"k", u"bare.ini", 260, text);
  EXPECT_EQ(text, u"windows");
  // Restored by hand, because the fixture only resets the host settings.
  std::filesystem::current_path(previous);
}

TEST_F(PrivateProfile, FailsChosenCalls) {
  const auto file = u16(folder.write("a.ini", "[s]\nk=v\n"));
  fail_calls("GetPrivateProfileStringW", ERROR_ACCESS_DENIED);
  std::u16string text;
  // The injected failure gives 0 and the chosen error; the next read returns 1 for "v", so the
  // failure applied to one call only.
  EXPECT_EQ(read(u"s", u"k", file, 260, text), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(read(u"s", u"k", file, 260, text), 1u);
}

}  // namespace
