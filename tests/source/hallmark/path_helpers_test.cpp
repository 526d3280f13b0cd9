/*
 * Tests the path helpers against the host's Win32 emulation: the buffer-growing loop of
 * GetStringFromApi, module file names looked up by handle and by address, file and folder
 * existence, path joining, string resizing and module freeing. The fixture clears call counts and
 * scripted failures after each test and puts the working directory back when a test changed it.
 * scripted_query answers from global lists and records each capacity it was given, so that the
 * growth loop can be checked case by case.
 */
#include "system/path_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "hostenv/win32_call_controls.h"
#include "hostenv/win32_controls.h"
#include "qor/win32_result.h"
#include "temp_folder.h"

namespace {

using namespace qor::system;
using qor::string16_t;
using test_support::TempFolder;
using test_support::u16;

// Builds a string16_t from the pointer and length of a std::u16string.
string16_t text(const std::u16string& s) { return string16_t(s.data(), s.size()); }

class PathHelpers : public ::testing::Test {
 protected:
  void TearDown() override {
    hostenv::win32::reset_calls();
    // The directory is restored only when change_directory saved one.
    if (!previous_directory_.empty()) std::filesystem::current_path(previous_directory_);
  }
  void change_directory(const std::filesystem::path& path) {
    previous_directory_ = std::filesystem::current_path();
    std::filesystem::current_path(path);
  }

 private:
  std::filesystem::path previous_directory_;
};

// Two nested folders of 150 characters make the path longer than 259 units, so the first query
// reports the size needed and a second call fills the buffer.
TEST_F(PathHelpers, ReadsALongCurrentDirectoryInTheSecondCall) {
  TempFolder folder;
  const auto deep = folder.path() / std::string(150, 'a') / std::string(150, 'b');
  std::filesystem::create_directories(deep);
  change_directory(deep);
  string16_t out(u"old");
  EXPECT_EQ(GetStringFromApi(out, GetCurrentDirectoryW), qor::results::ok);
  EXPECT_EQ(std::u16string(out.c_str(), out.size()), u16(std::filesystem::current_path()));
  EXPECT_GT(out.size(), 259u);
  // The result must carry a terminator just past its last unit.
  EXPECT_EQ(out.c_str()[out.size()], u'\0');
  EXPECT_EQ(hostenv::win32::call_count("GetCurrentDirectoryW"), 2u);
}

// Scripted buffer queries: each answers from a list and records the capacities it was given.
std::vector<DWORD> answers;
std::vector<DWORD> capacities;
DWORD last_error_to_set = 0;

// Each call uses the answer at its own position (at() throws once the list runs out). An answer of
// 0 sets the scripted last error, an answer that fits writes that many 'x' units plus a
// terminator, and a larger answer leaves the buffer untouched as a request for more room.
DWORD WINAPI scripted_query(DWORD capacity, LPWSTR buffer) {
  capacities.push_back(capacity);
  const DWORD answer = answers.at(capacities.size() - 1);
  if (answer == 0) {
    SetLastError(last_error_to_set);
  } else if (answer <= capacity) {
    for (DWORD i = 0; i < answer; ++i) buffer[i] = u'x';
    buffer[answer] = u'\0';
  }
  return answer;
}

TEST_F(PathHelpers, GrowsTheBufferAtMostFiveTimesAndKeepsTheOutputOnFailure) {
  struct Case {
    std::vector<DWORD> answers;
    DWORD last_error;
    qor::result_t result;
    std::vector<DWORD> capacities;
    const char16_t* out;
  };
  // Each retry uses the previous answer as its capacity: 300 after 260 succeeds with 300 units, a
  // 0 with no error is ok and keeps "old", and in the last case five calls never fit, so the
  // result is buffer_too_small and the 4800 is never tried.
  const Case cases[] = {
      {{3}, 0, qor::results::ok, {260}, u"xxx"},
      {{300, 300}, 0, qor::results::ok, {260, 300}, nullptr},
      {{0}, 0, qor::results::ok, {260}, u"old"},
      {{0}, ERROR_ACCESS_DENIED, qor::results::access_denied, {260}, u"old"},
      {{261, 0}, ERROR_PATH_NOT_FOUND, qor::results::path_not_found, {260, 261}, u"old"},
      {{261, 600, 1200, 2400, 4800}, 0, qor::results::buffer_too_small, {260, 261, 600, 1200, 2400}, u"old"},
  };
  for (const auto& c : cases) {
    // The globals are reset for each case, so capacities records only that case's calls.
    answers = c.answers;
    capacities.clear();
    last_error_to_set = c.last_error;
    string16_t out(u"old");
    EXPECT_EQ(GetStringFromApi(out, scripted_query), c.result);
    EXPECT_EQ(capacities, c.capacities);
    if (c.out) EXPECT_EQ(out, c.out);
    else EXPECT_EQ(out.size(), 300u);
  }
}

TEST_F(PathHelpers, ReadsAModuleFileNameOfExactly260UnitsInTheSecondAttempt) {
  TempFolder folder;
  // Folders of at most 255 characters each, so that the whole name is 260 units.
  auto directory = folder.path();
  const size_t file_length = std::string("/m.so").size();
  while (directory.string().size() + file_length < 260) {
    // Each folder takes what is left of 260 minus "/m.so" and one separator, at most 200: from a
    // 30-character directory, room is 224, so 200 are added (231), then room is 23, giving 255
    // plus 5 = 260.
    const size_t room = 260 - file_length - directory.string().size() - 1;
    directory /= std::string(std::min<size_t>(room, 200), 'd');
  }
  std::filesystem::create_directories(directory);
  const auto file = directory / "m.so";
  ASSERT_EQ(file.string().size(), 260u);
  std::filesystem::copy_file(SAMPLE_MODULE, file);
  const HMODULE module = LoadLibraryW(text(u16(file)).c_str());
  ASSERT_NE(module, nullptr);

  string16_t out;
  // Only the calls made by GetModuleFileName are counted.
  hostenv::win32::reset_calls();
  EXPECT_EQ(GetModuleFileName(out, module), qor::results::ok);
  EXPECT_EQ(std::u16string(out.c_str(), out.size()), u16(file));
  EXPECT_EQ(hostenv::win32::call_count("GetModuleFileNameW"), 2u);

  string16_t by_address;
  // An exported function inside the loaded module must resolve to the same file name as its
  // handle.
  const FARPROC inside = GetProcAddress(module, "sample_answer");
  EXPECT_EQ(GetModuleFileNameByAddress(reinterpret_cast<const void*>(inside), by_address), qor::results::ok);
  EXPECT_EQ(by_address, out);
  EXPECT_EQ(FreeModule(module), qor::results::ok);
}

TEST_F(PathHelpers, NamesTheProgramForANullAddress) {
  string16_t out;
  EXPECT_EQ(GetModuleFileNameByAddress(nullptr, out), qor::results::ok);
  // A null address names the running program, as given by /proc/self/exe.
  EXPECT_EQ(std::u16string(out.c_str(), out.size()), u16(std::filesystem::read_symlink("/proc/self/exe")));
  string16_t own;
  EXPECT_EQ(GetModuleFileNameByAddress(reinterpret_cast<const void*>(&FileExists), own), qor::results::ok);
  EXPECT_EQ(own, out) << "the helpers are linked into this program";
  int on_stack = 0;
  // A stack address lies in no module and gives the mapped ERROR_MOD_NOT_FOUND.
  EXPECT_EQ(GetModuleFileNameByAddress(&on_stack, own), qor::Win32ErrorToResult(ERROR_MOD_NOT_FOUND));
}

TEST_F(PathHelpers, TellsWhetherFilesAndFoldersExist) {
  TempFolder folder;
  folder.write("file", "x");
  const auto base = u16(folder.path());
  struct Case {
    std::u16string path;
    qor::result_t result;
  };
  // A missing file and a file under a missing folder both answer false_ rather than an error.
  const Case cases[] = {
      {base, qor::results::ok},
      {base + u"\\file", qor::results::ok},
      {base + u"\\missing", qor::results::false_},
      {base + u"\\missing\\file", qor::results::false_},
  };
  for (const auto& c : cases) EXPECT_EQ(FileExists(text(c.path).c_str()), c.result);

  // A scripted access-denied failure is reported as that result, not as a missing file, and the
  // attributes are set to INVALID_FILE_ATTRIBUTES; it is armed again for the FileExists call.
  hostenv::win32::fail_calls("GetFileAttributesW", ERROR_ACCESS_DENIED);
  uint32_t attributes = 0;
  EXPECT_EQ(GetFileAttributes(text(base).c_str(), attributes), qor::results::access_denied);
  EXPECT_EQ(attributes, INVALID_FILE_ATTRIBUTES);
  hostenv::win32::fail_calls("GetFileAttributesW", ERROR_ACCESS_DENIED);
  EXPECT_EQ(FileExists(text(base).c_str()), qor::results::access_denied);
}

TEST_F(PathHelpers, JoinsPathsWithOneBackslashWhereNeeded) {
  struct Case {
    const char16_t* base;
    const char16_t* tail;
    const char16_t* joined;
  };
  // A backslash is added only when the base is non-empty and does not already end in a separator,
  // '/' included; an empty tail leaves the base as it is, and a tail starting with a backslash is
  // appended unchanged.
  const Case cases[] = {
      {u"C:\\Folder", u"file.ini", u"C:\\Folder\\file.ini"},
      {u"C:\\Folder\\", u"file.ini", u"C:\\Folder\\file.ini"},
      {u"/folder/", u"file.ini", u"/folder/file.ini"},
      {u"", u"file.ini", u"file.ini"},
      {u"C:\\Folder", u"", u"C:\\Folder"},
      {u"C:\\Folder\\", u"\\file.ini", u"C:\\Folder\\\\file.ini"},
      {u"C:\\Folder", u"\\file.ini", u"C:\\Folder\\\\file.ini"},
  };
  for (const auto& c : cases) {
    string16_t base(c.base);
    EXPECT_EQ(AppendPath(base, string16_t(c.tail)), c.joined);
  }
  EXPECT_FALSE(EndsWithPathSeparator(string16_t()));
  EXPECT_TRUE(IsPathSeparator(u'/'));
  EXPECT_FALSE(IsPathSeparator(u':'));
}

TEST_F(PathHelpers, ResizesWithoutThrowing) {
  string16_t s(u"abc");
  EXPECT_EQ(ResizeString(s, 5), qor::results::ok);
  EXPECT_EQ(s.size(), 5u);
  EXPECT_EQ(s[3], u'\0');
  // An impossible size answers unspecified_error, and a failed heap allocation answers
  // out_of_memory; in both cases the size stays 5.
  EXPECT_EQ(ResizeString(s, 0xFFFFFFFFu), qor::results::unspecified_error);
  EXPECT_EQ(s.size(), 5u);
  hostenv::win32::heap_fail_nth_allocation(1);
  EXPECT_EQ(ResizeString(s, 100), qor::results::out_of_memory);
  EXPECT_EQ(s.size(), 5u);
}

TEST_F(PathHelpers, ReportsAFailedFreeAsAResult) {
  int not_a_module = 0;
  // Freeing a pointer that is no module handle gives the mapped ERROR_MOD_NOT_FOUND.
  EXPECT_EQ(FreeModule(&not_a_module), qor::Win32ErrorToResult(ERROR_MOD_NOT_FOUND));
}

}  // namespace
