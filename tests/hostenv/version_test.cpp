/*
 * Tests the host's file version API and VerifyVersionInfoW against resources and an OS version set
 * through the hostenv controls. A test registers a FileVersionResource under a module path, reads
 * the whole block with GetFileVersionInfoSizeW and GetFileVersionInfoW, then queries parts of it
 * with VerQueryValueW. The fixture's TearDown removes the resource so no test sees another's. The
 * OsVersion tests set the running version, check it through condition masks, and reset it when
 * done.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "hostenv/win32_version_controls.h"

namespace {

using namespace hostenv::win32;

constexpr const char16_t* module_path = u"C:\\Program Files\\Product\\hallmark.dll";

// The size call must write 0 to the handle, which the 99 seed makes visible; a zero size means no
// resource, and the block then stays empty.
std::vector<uint8_t> read_block(const char16_t* path) {
  DWORD handle = 99;
  const DWORD size = GetFileVersionInfoSizeW(path, &handle);
  EXPECT_EQ(handle, 0u);
  std::vector<uint8_t> block(size);
  if (size != 0) {
    EXPECT_TRUE(GetFileVersionInfoW(path, 0, size, block.data()));
  }
  return block;
}

std::u16string query_text(const std::vector<uint8_t>& block, const char16_t* path) {
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), path, &value, &length)) return u"<none>";
  EXPECT_GT(length, 0u);
  const auto* text = static_cast<const char16_t*>(value);
  EXPECT_EQ(text[length - 1], u'\0') << "the length counts the terminator";
  return std::u16string(text, length - 1);
}

class FileVersions : public testing::Test {
 protected:
  void TearDown() override { remove_file_version_resource(module_path); }
};

TEST_F(FileVersions, AnswerTheFixedPartStringsAndTranslation) {
  FileVersionResource resource;
  resource.file_version = {21, 23, 6, 537};
  resource.product_version = {21, 23, 0, 0};
  resource.strings = {{u"FileDescription", u"Hallmark"}, {u"ProductVersion", u"21.23.6.537-rc1"}};
  set_file_version_resource(module_path, resource);

  // The path differs from the registered one only in letter case, so the lookup ignores case.
  const auto block = read_block(u"c:\\program files\\PRODUCT\\Hallmark.DLL");
  ASSERT_FALSE(block.empty());

  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(info->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(info->dwFileVersionMS, (21u << 16) | 23u);
  EXPECT_EQ(info->dwFileVersionLS, (6u << 16) | 537u);
  EXPECT_EQ(info->dwProductVersionMS, (21u << 16) | 23u);

  EXPECT_EQ(query_text(block, u"\\StringFileInfo\\040904B0\\ProductVersion"), u"21.23.6.537-rc1");
  EXPECT_EQ(query_text(block, u"\\stringfileinfo\\040904b0\\productversion"), u"21.23.6.537-rc1");
  EXPECT_EQ(query_text(block, u"\\StringFileInfo\\040904B0\\FileDescription"), u"Hallmark");
  EXPECT_EQ(query_text(block, u"\\StringFileInfo\\040904B0\\CompanyName"), u"<none>");
  EXPECT_EQ(query_text(block, u"\\StringFileInfo\\04070000\\ProductVersion"), u"<none>");

  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length));
  ASSERT_EQ(length, 4u);
  // The translation word holds the halves of the key "040904B0" swapped: 0x0409 in the low word,
  // 0x04B0 in the high.
  EXPECT_EQ(*static_cast<const DWORD*>(value), 0x04B00409u);
}

TEST_F(FileVersions, LackTheirOptionalParts) {
  FileVersionResource resource;
  // With no fixed info and no strings, only the translation is left to query.
  resource.has_fixed_info = false;
  set_file_version_resource(module_path, resource);
  const auto block = read_block(module_path);
  void* value = nullptr;
  UINT length = 0;
  EXPECT_FALSE(VerQueryValueW(block.data(), u"\\", &value, &length));
  EXPECT_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904B0\\ProductVersion", &value, &length));
  EXPECT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length));
}

TEST_F(FileVersions, ReportFilesWithoutAResource) {
  const auto temporary = std::filesystem::temp_directory_path() / "hostwin32_version_test.bin";
  std::FILE* file = std::fopen(temporary.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  const std::u16string existing = temporary.u16string();

  struct Case {
    const char16_t* path;
    DWORD error;
  };
  // A missing file, an existing file with no version resource and a null path each give size 0
  // with their own last error, and reading the block fails too.
  const Case cases[] = {
      {u"C:\\nowhere\\missing.dll", ERROR_FILE_NOT_FOUND},
      {existing.c_str(), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {nullptr, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    DWORD handle = 1;
    SetLastError(0);
    EXPECT_EQ(GetFileVersionInfoSizeW(c.path, &handle), 0u);
    EXPECT_EQ(GetLastError(), c.error);
    uint8_t buffer[16];
    EXPECT_FALSE(GetFileVersionInfoW(c.path, 0, sizeof buffer, buffer));
  }
  std::filesystem::remove(temporary);
}

TEST_F(FileVersions, RefuseABufferTooSmall) {
  set_file_version_resource(module_path, FileVersionResource{});
  const DWORD size = GetFileVersionInfoSizeW(module_path, nullptr);
  std::vector<uint8_t> block(size);
  // One byte short of the reported size is refused; after removal the size falls back to 0. A null
  // handle pointer is accepted.
  EXPECT_FALSE(GetFileVersionInfoW(module_path, 0, size - 1, block.data()));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  remove_file_version_resource(module_path);
  EXPECT_EQ(GetFileVersionInfoSizeW(module_path, nullptr), 0u);
}

// The three conditions make VerifyVersionInfoW compare major, minor and service pack as one
// ordered version, not each field alone.
BOOL is_vista_sp1_or_greater() {
  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof version;
  version.dwMajorVersion = 6;
  version.dwMinorVersion = 0;
  version.wServicePackMajor = 1;
  ULONGLONG conditions = 0;
  conditions = VerSetConditionMask(conditions, VER_MAJORVERSION, VER_GREATER_EQUAL);
  conditions = VerSetConditionMask(conditions, VER_MINORVERSION, VER_GREATER_EQUAL);
  conditions = VerSetConditionMask(conditions, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
  return VerifyVersionInfoW(&version, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, conditions);
}

TEST(OsVersion, ComparesMajorMinorAndServicePackAsOneVersion) {
  struct Case {
    OsVersion running;
    BOOL vista_sp1_or_greater;
  };
  // 6.1 with service pack 0 passes because its minor number is already higher, 6.0 needs service
  // pack 1, and 5.2 fails despite service pack 2 because its major number is lower; each failure
  // sets ERROR_OLD_WIN_VERSION.
  const Case cases[] = {
      {{10, 0, 19045, 0, 0}, TRUE}, {{6, 1, 7601, 0, 0}, TRUE}, {{6, 0, 6001, 1, 0}, TRUE},
      {{6, 0, 6000, 0, 0}, FALSE},  {{5, 2, 3790, 2, 0}, FALSE},
  };
  for (const auto& c : cases) {
    set_os_version(c.running);
    SetLastError(0);
    EXPECT_EQ(is_vista_sp1_or_greater(), c.vista_sp1_or_greater) << c.running.major << "." << c.running.minor;
    if (!c.vista_sp1_or_greater) {
      EXPECT_EQ(GetLastError(), ERROR_OLD_WIN_VERSION);
    }
  }
  set_os_version(OsVersion{});
}

TEST(OsVersion, ComparesTheBuildNumberAlone) {
  OSVERSIONINFOEXW version{};
  // Only the build number is named in the type mask, so the zeroed major and minor fields take no
  // part.
  version.dwBuildNumber = 20000;
  const ULONGLONG less = VerSetConditionMask(0, VER_BUILDNUMBER, VER_LESS);
  EXPECT_TRUE(VerifyVersionInfoW(&version, VER_BUILDNUMBER, less));
  const ULONGLONG equal = VerSetConditionMask(0, VER_BUILDNUMBER, VER_EQUAL);
  EXPECT_FALSE(VerifyVersionInfoW(&version, VER_BUILDNUMBER, equal));
  EXPECT_FALSE(VerifyVersionInfoW(&version, 0x80 /* VER_PRODUCT_TYPE */, equal));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

}  // namespace
