/*
 * Tests the trace and dump settings provider of a private module copy by writing registry and
 * environment values through the host environment controls and then asking the provider's debug
 * and rotation interfaces. The DebugInfo fixture creates the product information provider in SetUp
 * and takes both interfaces from its debug information provider. TearDown releases them before the
 * module host tears down and restores the faked clock and process id. Helpers read the two levels,
 * the three switches and the rotation prefix. Several tests change stored values between reads, so
 * they depend on the provider reading the registry again at each call.
 */
#include <stdlib.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "hallmark_provider_host.h"
#include "hostenv/win32_process_controls.h"
#include "hostenv/win32_time_controls.h"
#include "hostenv/win32_version_controls.h"
#include "qor/datetime.h"
#include "time_zones.h"

namespace {

using namespace hallmark_test;
using hostenv::win32::registry_set_string;
using hostenv::win32::registry_set_value;

// Copies each byte of the path's narrow form into one UTF-16 unit, so only ASCII paths come
// through unchanged.
std::u16string u16(const std::filesystem::path& path) {
  const std::string narrow = path.string();
  return std::u16string(narrow.begin(), narrow.end());
}

// The trace and dump settings provider of a fresh product information provider.
class DebugInfo : public ProviderHost {
 protected:
  // The ASSERT ends SetUp when the factory gives no provider, which skips the test body, so
  // debug_info never receives a null provider.
  void SetUp() override {
    ProviderHost::SetUp();
    info_.reset(make<IProductInfo>());
    ASSERT_NE(info_.get(), nullptr);
    debug_.reset(debug_info<IDebugInfo>(info_.get()));
    rotation_.reset(debug_info<ITraceRotationInfo>(info_.get()));
  }
  // The interfaces are released before the provider and before ProviderHost::TearDown, so every
  // reference is gone while the module is still loaded. The time controls and the process id go
  // back to their defaults so that the next test starts clean.
  void TearDown() override {
    rotation_.reset();
    debug_.reset();
    info_.reset();
    hostenv::win32::reset_time_controls();
    hostenv::win32::set_current_process_id(0);
    ProviderHost::TearDown();
  }

  struct Levels {
    uint32_t file;
    uint32_t debug;
  };
  Levels levels() {
    // Both fields start at 99, so a call that returns 0 without writing shows as 99 rather than as
    // a plausible level.
    Levels read{99, 99};
    EXPECT_EQ(debug_->GetTraceFileMaxLevel(&read.file), 0);
    EXPECT_EQ(debug_->GetTraceDebugMaxLevel(&read.debug), 0);
    return read;
  }
  // The switches: file, debug, rotation.
  std::vector<bool> switches() {
    bool file = false, debug = false, rotated = false;
    EXPECT_EQ(debug_->IsTraceFileEnabled(&file), 0);
    EXPECT_EQ(debug_->IsTraceDebugEnabled(&debug), 0);
    EXPECT_EQ(rotation_->IsRotationEnabled(&rotated), 0);
    return {file, debug, rotated};
  }
  // Returns the call's result instead of checking it, so tests can expect invalid_state.
  qor::result_t rotation(TraceRotationSettings& settings) { return rotation_->GetRotationSettings(&settings); }
  // The file name prefix of the rotation settings, whatever the file count.
  std::u16string prefix() {
    // The result is ignored, so the prefix is still read when the call fails, for example when the
    // file count is 0.
    TraceRotationSettings settings;
    rotation(settings);
    return str(settings.filePrefix);
  }

  Held<IDebugInfo> debug_;
  Held<ITraceRotationInfo> rotation_;

 private:
  Held<IProductInfo> info_;
};

// With no trace key at all, both levels read 0, every switch is off, and the rotation settings are
// refused with invalid_state.
TEST_F(DebugInfo, ReadsNothingButZerosWithoutTheTraceKey) {
  const Levels read = levels();
  EXPECT_EQ(read.file, 0u);
  EXPECT_EQ(read.debug, 0u);
  EXPECT_EQ(switches(), (std::vector<bool>{false, false, false}));
  TraceRotationSettings settings;
  EXPECT_EQ(rotation(settings), qor::results::invalid_state);
}

TEST_F(DebugInfo, MapsTheRegistryLevelsToTraceLevels) {
  // An empty Default subkey is enough: the missing level value reads as stored 0, and stored 0
  // maps to 100.
  hostenv::win32::registry_create_key(HKEY_LOCAL_MACHINE, std::u16string(default_trace_path) + u"\\Default");
  EXPECT_EQ(levels().file, 100u) << "a missing level reads as 0, which maps to 100";

  // Each pair is a stored value and the level it must read as. For example, 350 reads as 500 and
  // 750 reads as 800. Values outside the listed steps, such as 1 and 250, read as 0, and so do
  // 1000 and the largest DWORD.
  const std::pair<uint32_t, uint32_t> table[] = {
      {0, 100},   {100, 200}, {200, 300}, {300, 300}, {350, 500}, {400, 600}, {500, 700}, {600, 800},
      {700, 800}, {750, 800}, {800, 900}, {900, 1000}, {250, 0},  {1, 0},     {1000, 0}, {0xFFFFFFFF, 0},
  };
  // The same stored value goes under both names, which checks that the file and debug levels share
  // one mapping.
  for (const auto& [stored, level] : table) {
    set_trace_value(u"Default", u"TraceFileMaxLevel", stored);
    set_trace_value(u"Default", u"TraceDebugMaxLevel", stored);
    const Levels read = levels();
    EXPECT_EQ(read.file, level) << stored;
    EXPECT_EQ(read.debug, level) << stored;
  }
}

// The Settings value under the trace key names the subkey whose levels are read. The subkeys are
// written with distinct stored levels (Default 100 gives 200, Custom 350 gives 500, the long name
// 800 gives 900, "%Custom%" 900 gives 1000), so each expected level shows which subkey was chosen.
TEST_F(DebugInfo, ReadsTheSubkeyThatSettingsNames) {
  const std::u16string trace(default_trace_path);
  set_trace_value(u"Default", u"TraceFileMaxLevel", 100);
  set_trace_value(u"Custom", u"TraceFileMaxLevel", 350);
  // 255 units is the longest name that is still followed; one more unit falls back to Default.
  const std::u16string longest(255, u'L');
  set_trace_value(longest, u"TraceFileMaxLevel", 800);
  set_trace_value(u"%Custom%", u"TraceFileMaxLevel", 900);
  // No terminating unit, so the registry data is exactly the six units.
  const char16_t unterminated[] = {u'C', u'u', u's', u't', u'o', u'm'};
  const DWORD custom_as_number = 7;

  struct Case {
    const char* name;
    std::function<void()> store;
    uint32_t level;
  };
  // "custom" reaching the Custom subkey shows the name is matched without regard to case. A
  // number, binary data or unterminated text each fall back to Default, while a well-formed name
  // of an absent subkey reads as 0.
  const Case cases[] = {
      {"no Settings value", [] {}, 200},
      {"Custom", [&] { registry_set_string(HKEY_LOCAL_MACHINE, trace, u"Settings", u"custom"); }, 500},
      {"an expandable text, not expanded",
       [&] { registry_set_string(HKEY_LOCAL_MACHINE, trace, u"Settings", u"%Custom%", REG_EXPAND_SZ); }, 1000},
      {"255 units", [&] { registry_set_string(HKEY_LOCAL_MACHINE, trace, u"Settings", longest); }, 900},
      {"256 units", [&] { registry_set_string(HKEY_LOCAL_MACHINE, trace, u"Settings", longest + u"L"); }, 200},
      {"a number",
       [&] {
         registry_set_value(HKEY_LOCAL_MACHINE, trace, u"Settings", REG_DWORD, &custom_as_number,
                            sizeof(custom_as_number));
       },
       200},
      {"a binary text",
       [&] {
         registry_set_value(HKEY_LOCAL_MACHINE, trace, u"Settings", REG_BINARY, u"Custom", sizeof(u"Custom"));
       },
       200},
      {"no terminator",
       [&] { registry_set_value(HKEY_LOCAL_MACHINE, trace, u"Settings", REG_SZ, unterminated, sizeof(unterminated)); },
       200},
      {"a subkey that does not exist", [&] { registry_set_string(HKEY_LOCAL_MACHINE, trace, u"Settings", u"Gone"); },
       0},
  };
  // Every case overwrites the same Settings value, so "no Settings value" holds only because it
  // runs first.
  for (const auto& c : cases) {
    c.store();
    EXPECT_EQ(levels().file, c.level) << c.name;
  }
}

// Any nonzero DWORD counts as on, as 7 and 2 show. The rotation switch stays on in the second read
// because it is not rewritten.
TEST_F(DebugInfo, ReadsTheSwitchesAnewOnEveryQuestion) {
  set_trace_value(u"Default", u"TraceFileEnable", 1);
  set_trace_value(u"Default", u"TraceDebugEnable", 0);
  set_trace_value(u"Default", u"TraceRotatedEnable", 7);
  EXPECT_EQ(switches(), (std::vector<bool>{true, false, true}));
  set_trace_value(u"Default", u"TraceFileEnable", 0);
  set_trace_value(u"Default", u"TraceDebugEnable", 2);
  EXPECT_EQ(switches(), (std::vector<bool>{false, true, true}));
  // A value that is not a DWORD reads as 0.
  registry_set_string(HKEY_LOCAL_MACHINE, std::u16string(default_trace_path) + u"\\Default", u"TraceDebugEnable",
                      u"1");
  EXPECT_EQ(switches(), (std::vector<bool>{false, false, true}));
}

// The expected size is the formula stored in each case, truncated by integer division. For
// example, 10 gives 31457280 / 100 = 314572. With no size, the limit of 100 shared by 3 files
// gives 33, and 33 gives 1038090.
TEST_F(DebugInfo, SizesRotatedFilesFromSizeAndCount) {
  set_environment(u"ProductType", u"plim");
  set_environment(u"ProductVersion", u"21.23.6.537");
  set_environment(u"TraceRoot", u"C:\\Trace");
  struct Case {
    uint32_t size;
    uint32_t count;
    uint32_t limit;
    uint64_t largest;
  };
  // The uint64_t in the last case keeps the expected product, 3000 x 3145728 = 9437184000, from
  // wrapping before the division yields 94371840.
  const Case cases[] = {
      {10, 5, 999, 10 * 3145728 / 100},   // the limit is size x count whatever is stored
      {0, 3, 100, 33 * 3145728 / 100},    // without a size the stored limit is shared
      {0, 4, 0, 0},
      {0x10000, 0x10001, 7, 0},           // size x count wraps to 0x10000, less than the count
      {3000, 2, 0, uint64_t{3000} * 3145728 / 100},
  };
  for (const auto& c : cases) {
    set_trace_value(u"Default", u"TraceRotatedFileSizeMb", c.size);
    set_trace_value(u"Default", u"TraceRotatedFileCount", c.count);
    set_trace_value(u"Default", u"TraceRotatedTotalSizeLimitMb", c.limit);
    TraceRotationSettings settings;
    // 0x55 sentinels show that the call zeroes the three reserved members but leaves hostOwned as
    // the caller set it.
    settings.reserved0 = settings.reserved1 = settings.reserved2 = settings.hostOwned = 0x55;
    ASSERT_EQ(rotation(settings), 0) << c.size << " x " << c.count;
    EXPECT_EQ(settings.maxFileSize, c.largest) << c.size << " x " << c.count;
    EXPECT_EQ(settings.fileCount, c.count);
    // The prefix is the uppercased product type, a dot, the version and an underscore.
    EXPECT_EQ(str(settings.filePrefix), u"PLIM.21.23.6.537_");
    EXPECT_EQ(str(settings.folder), u"C:\\Trace");
    EXPECT_EQ(settings.reserved0, 0u);
    EXPECT_EQ(settings.reserved1, 0u);
    EXPECT_EQ(settings.reserved2, 0u);
    EXPECT_EQ(settings.reserved3, 0x0100);
    EXPECT_EQ(settings.hostOwned, 0x55u) << "the host's member is never written";
  }
}

// The host reads the record by position: after the two strings and the 8-aligned size, the
// count and four members at fixed distances from it.
TEST(TraceRotationSettingsLayout, KeepsTheHostsDistancesFromTheFileCount) {
  // The size starts at the end of reserved0 rounded up to a multiple of 8. For example, strings of
  // 24 bytes would give (48 + 4 + 7) / 8 * 8 = 56.
  EXPECT_EQ(offsetof(TraceRotationSettings, filePrefix), 0u);
  EXPECT_EQ(offsetof(TraceRotationSettings, folder), sizeof(qor::string16_t));
  EXPECT_EQ(offsetof(TraceRotationSettings, reserved0), 2 * sizeof(qor::string16_t));
  EXPECT_EQ(offsetof(TraceRotationSettings, maxFileSize), (2 * sizeof(qor::string16_t) + 4 + 7) / 8 * 8);
  // The count follows the 8-byte size directly, and the four members after it sit 4, 8, 12 and 16
  // bytes past it.
  const size_t count = offsetof(TraceRotationSettings, fileCount);
  EXPECT_EQ(count, offsetof(TraceRotationSettings, maxFileSize) + 8);
  EXPECT_EQ(offsetof(TraceRotationSettings, hostOwned) - count, 4u);
  EXPECT_EQ(offsetof(TraceRotationSettings, reserved1) - count, 8u);
  EXPECT_EQ(offsetof(TraceRotationSettings, reserved2) - count, 12u);
  EXPECT_EQ(offsetof(TraceRotationSettings, reserved3) - count, 16u);
}

// Checks the same rules as the sizing test, but by raw byte positions, so a change to the member
// order would fail here as well as in the layout test.
TEST_F(DebugInfo, FillsTheBytesAtTheHostsPositionsAndLeavesTheHostsOwn) {
  set_trace_value(u"Default", u"TraceRotatedFileSizeMb", 10);
  set_trace_value(u"Default", u"TraceRotatedFileCount", 5);
  TraceRotationSettings settings;
  auto* const bytes = reinterpret_cast<unsigned char*>(&settings);
  const size_t count = offsetof(TraceRotationSettings, fileCount);
  const size_t zero_at = 2 * sizeof(qor::string16_t);
  // Everything from the member after the folder to the end of the record is marked, so that
  // a write at any other position would show.
  std::memset(bytes + zero_at, 0xA5, sizeof(settings) - zero_at);
  ASSERT_EQ(rotation(settings), 0);

  const auto u32_at = [&](size_t offset) {
    uint32_t value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
  };
  uint64_t largest;
  // The size is read from the 8 bytes just before the count, where the layout test places it.
  std::memcpy(&largest, bytes + count - 8, sizeof largest);
  EXPECT_EQ(u32_at(zero_at), 0u);
  EXPECT_EQ(largest, uint64_t{10} * 3145728 / 100);
  EXPECT_EQ(u32_at(count), 5u);
  EXPECT_EQ(u32_at(count + 4), 0xA5A5A5A5u) << "the host's member is left as the caller set it";
  EXPECT_EQ(u32_at(count + 8), 0u);
  EXPECT_EQ(u32_at(count + 12), 0u);
  // The bytes 0x00 then 0x01 are the 16-bit value 0x0100 in little-endian order.
  EXPECT_EQ(bytes[count + 16], 0x00);
  EXPECT_EQ(bytes[count + 17], 0x01);
}

// A file count of 0 fails only after the folder and prefix are written, and it leaves maxFileSize
// at the caller's 77. Without a product type or version, the prefix is the fallback shown.
TEST_F(DebugInfo, ANullFileCountIsAnInvalidStateAfterTheTextsAreWritten) {
  set_environment(u"TraceRoot", u"C:\\Trace");
  set_trace_value(u"Default", u"TraceRotatedFileSizeMb", 10);
  set_trace_value(u"Default", u"TraceRotatedFileCount", 0);
  TraceRotationSettings settings;
  settings.maxFileSize = 77;
  EXPECT_EQ(rotation(settings), qor::results::invalid_state);
  EXPECT_EQ(str(settings.folder), u"C:\\Trace");
  EXPECT_EQ(str(settings.filePrefix), u"QX.0.0.0.0_");
  EXPECT_EQ(settings.maxFileSize, 77u);
}

TEST_F(DebugInfo, PrefixesFileNamesByProductType) {
  set_environment(u"ProductVersion", u"1.2.3");
  // Several types share one prefix, any other type is uppercased, and an empty type gives the
  // fallback prefix.
  const std::pair<const char16_t*, const char16_t*> table[] = {
      {u"plim", u"PLIM"},   {u"DROF", u"PLIM"},     {u"Gorvi", u"PLIM"},         {u"mirospc", u"PLIM"},
      {u"mirosfs", u"PLIM"}, {u"vutt", u"PLIM"},    {u"hoxa", u"PLIM"},          {u"mirde", u"MIRDE"},
      {u"zelk", u"ZELK"},   {u"brel", u"BREL"},     {u"varnholt4win", u"VARNHOLT4WIN"}, {u"Undefined", u"UNDEFINED"},
      {u"abc", u"ABC"},     {u"", u"QX"},
  };
  for (const auto& [type, expected] : table) {
    set_environment(u"ProductType", type);
    EXPECT_EQ(prefix(), std::u16string(expected) + u".1.2.3_") << ascii(type);
  }
}

TEST_F(DebugInfo, WritesTheVersionAndHotfixOfTheProduct) {
  const std::u16string data_key = std::u16string(default_product_path) + u"\\data";
  struct Case {
    const char16_t* type;
    const char16_t* version;
    const char16_t* environment_hotfix;
    const char16_t* data_hotfix;
    const char16_t* written;
  };
  // Only four-part versions take a hotfix unit. For "brel" the first unit of the environment's
  // hotfix is used ("cA" gives c). "BREL" instead uses the data key's value, so that type is
  // matched with case. Otherwise only the data key counts ("ab" gives b). Versions are parsed
  // leniently: a non-numeric part reads as 0, leading spaces and trailing text are dropped, -1
  // wraps to 4294967295, and parts past the fourth are ignored.
  const Case cases[] = {
      {u"plim", u"21.23.6", u"", u"ab", u"21.23.6"},
      {u"plim", u"21.23.6.537", u"", u"ab", u"21.23.6.537b"},
      {u"plim", u"21.23.6.537", u"z", u"", u"21.23.6.537"},
      {u"brel", u"21.23.6.537", u"cA", u"x", u"21.23.6.537c"},
      {u"BREL", u"21.23.6.537", u"c", u"x", u"21.23.6.537x"},
      {u"plim", u"21.x", u"", u"", u"21.0.0"},
      {u"plim", u" 7. 8.9.10 beta", u"", u"", u"7.8.9.10"},
      {u"plim", u"-1.2.3", u"", u"", u"4294967295.2.3"},
      {u"plim", u"1.2.3.4.5", u"", u"", u"1.2.3.4"},
  };
  for (const auto& c : cases) {
    // Clearing the registry stops a hotfix value from one case leaking into the next.
    hostenv::win32::registry_clear();
    set_environment(u"ProductType", c.type);
    set_environment(u"ProductVersion", c.version);
    if (*c.environment_hotfix) set_environment(u"ProductHotfix", c.environment_hotfix);
    if (*c.data_hotfix) registry_set_string(HKEY_LOCAL_MACHINE, data_key, u"ProductHotfix", c.data_hotfix);
    const std::u16string written = prefix();
    // Only the text after the product type's dot is compared, since the type prefix is tested on
    // its own.
    const auto dot = written.find(u'.');
    EXPECT_EQ(written.substr(dot + 1), std::u16string(c.written) + u"_") << ascii(c.version);
  }
}

TEST_F(DebugInfo, NamesLogFilesAfterTheLocalTimeAndTheProcess) {
  set_environment(u"ProductType", u"plim");
  set_environment(u"ProductVersion", u"21.23.6.537");
  registry_set_string(HKEY_LOCAL_MACHINE, std::u16string(default_product_path) + u"\\data", u"ProductHotfix", u"b");
  const std::u16string root = u16(folder.path());
  set_environment(u"TraceRoot", root);
  const SYSTEMTIME moment = test_time::at(2024, 5, 17, 7, 4, 59);
  FILETIME utc{};
  ASSERT_TRUE(SystemTimeToFileTime(&moment, &utc));
  hostenv::win32::set_system_time(test_time::ticks(utc));
  hostenv::win32::set_time_zone(test_time::central_europe);  // daylight saving: UTC+2 in May
  hostenv::win32::set_current_process_id(1234);

  // The path starts with text, so the expectation shows that it is replaced rather than appended
  // to.
  qor::string16_t path(u"previous");
  EXPECT_EQ(debug_->GetLogFilePath(qor::string16_t(u"component"), &path), 0);
  EXPECT_EQ(str(path), root + u"\\PLIM.21.23.6.537b_05.17_09.04_1234.component.log");

  hostenv::win32::set_time_zone(test_time::sydney);  // standard time in May: UTC+10
  hostenv::win32::set_current_process_id(7);
  // An empty component still keeps both dots, which gives "..log".
  EXPECT_EQ(debug_->GetLogFilePath(qor::string16_t(u""), &path), 0);
  EXPECT_EQ(str(path), root + u"\\PLIM.21.23.6.537b_05.17_17.04_007..log");
}

TEST_F(DebugInfo, PutsLogFilesInTheTraceRootElseTheDataRootElseTheTemporaryFolder) {
  set_environment(u"ProductVersion", u"1.0.0");
  hostenv::win32::set_current_process_id(4321);
  const std::u16string trace_root = u16(folder.path() / "trace");
  const std::u16string data_root = u16(folder.path() / "data");
  std::filesystem::create_directory(folder.path() / "trace");
  std::filesystem::create_directory(folder.path() / "data");
  const char* tmpdir = getenv("TMPDIR");
  // The expected temporary folder is TMPDIR, or /tmp when TMPDIR is unset or empty, ending in a
  // forward slash.
  std::u16string temp = u16(std::filesystem::path(tmpdir && *tmpdir ? tmpdir : "/tmp"));
  if (temp.back() != u'/') temp += u'/';

  const auto log_path = [&] {
    qor::string16_t path;
    EXPECT_EQ(debug_->GetLogFilePath(qor::string16_t(u"c"), &path), 0);
    const std::u16string text = str(path);
    // Cuts at the fallback prefix "QX.", because no product type is set in this test.
    return text.substr(0, text.rfind(u"QX."));
  };
  set_environment(u"DataRoot", data_root);
  EXPECT_EQ(log_path(), data_root + u"\\");
  set_environment(u"TraceRoot", trace_root);
  EXPECT_EQ(log_path(), trace_root + u"\\");
  set_environment(u"TraceRoot", trace_root + u"\\missing");
  // A TraceRoot that does not exist falls through to the temporary folder, not to DataRoot.
  EXPECT_EQ(log_path(), temp) << "a folder that does not exist gives way to the temporary folder";
}

// The dump prefix has a default that DumpPrefixOverride replaces. The trace root is returned
// unexpanded. IsDumpOnAssertEnabled returns 0 only when NoDumpOnAssert reads as a nonzero number:
// "1" and " 12" give 0, while a missing value, "0" and "abc" give 1.
TEST_F(DebugInfo, AnswersDumpSettings) {
  qor::string16_t text(u"previous");
  EXPECT_EQ(debug_->GetDumpPrefix(&text), 0);
  EXPECT_EQ(str(text), u"SELV");
  set_environment(u"DumpPrefixOverride", u"CRASH");
  EXPECT_EQ(debug_->GetDumpPrefix(&text), 0);
  EXPECT_EQ(str(text), u"CRASH");

  EXPECT_EQ(debug_->GetDumpWriterName(&text), 0);
  EXPECT_EQ(str(text), u"qxdw.exe");

  set_environment(u"TraceRoot", u"%DataRoot%\\trace");
  EXPECT_EQ(debug_->GetTraceRoot(&text), 0);
  EXPECT_EQ(str(text), u"%DataRoot%\\trace") << "taken as it is stored";

  const std::pair<const char16_t*, qor::result_t> dump_on_assert[] = {
      {nullptr, 1}, {u"0", 1}, {u"1", 0}, {u"abc", 1}, {u" 12", 0},
  };
  for (const auto& [stored, expected] : dump_on_assert) {
    // Each case starts from an empty registry, so the missing case really has no value.
    hostenv::win32::registry_clear();
    if (stored) set_environment(u"NoDumpOnAssert", stored);
    EXPECT_EQ(debug_->IsDumpOnAssertEnabled(), expected) << (stored ? "set" : "missing");
  }
}

// Each case loads its own copy: the module version text is built once per module.
struct ModuleVersionCase {
  const char* name;
  // Whether a version resource is attached to the module copy at all.
  bool has_resource;
  std::vector<std::pair<std::u16string, std::u16string>> strings;
  // Whether the resource carries the fixed version numbers 21.23.7.12.
  bool has_fixed_info;
  const char16_t* prefix;
};

// Makes gtest print the case's name instead of the raw bytes of the struct.
void PrintTo(const ModuleVersionCase& c, std::ostream* os) { *os << c.name; }

class ModuleVersion : public DebugInfo, public ::testing::WithParamInterface<ModuleVersionCase> {};

TEST_P(ModuleVersion, StandsInForAMissingProductVersion) {
  const ModuleVersionCase& c = GetParam();
  const std::u16string module_file = u16(folder.path() / "hallmark.so");
  if (c.has_resource) {
    hostenv::win32::FileVersionResource resource;
    resource.has_fixed_info = c.has_fixed_info;
    resource.file_version = {21, 23, 7, 12};
    resource.strings = c.strings;
    hostenv::win32::set_file_version_resource(module_file, resource);
  }
  EXPECT_EQ(prefix(), c.prefix);
  // Removed so the resource does not carry over to the next parameter, which copies the module to
  // the same name.
  hostenv::win32::remove_file_version_resource(module_file);
}

INSTANTIATE_TEST_SUITE_P(
    Resources, ModuleVersion,
    ::testing::Values(
        ModuleVersionCase{"none", false, {}, true, u"QX.0.0.0.0_"},
        ModuleVersionCase{"product version text", true, {{u"ProductVersion", u"21.23.6.537-rc1"}}, true,
                          u"QX.21.23.6.537_"},
        ModuleVersionCase{"file version", true, {{u"FileDescription", u"hallmark"}}, true, u"QX.21.23.7.12_"},
        ModuleVersionCase{"empty product version text", true, {{u"ProductVersion", u""}}, true, u"QX.21.23.7.12_"},
        ModuleVersionCase{"nothing to read", true, {}, false, u"QX.0.0.0_"}),
    [](const auto& info) {
      // gtest test names cannot hold spaces, so each one becomes an underscore.
      std::string name = info.param.name;
      for (char& c : name)
        if (c == ' ') c = '_';
      return name;
    });

}  // namespace
