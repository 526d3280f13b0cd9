/*
 * Tests the qor exception types from construction to text. This covers the exact description
 * texts, the stream operators that append to the message or set the result and location, how
 * result() chooses among stored properties, the what() text, and the shared record behind copies.
 * Memory is watched through the hostenv heap controls: live block counts before and after each
 * scope, and forced failure of the nth heap allocation. These checks show that construction either
 * completes or throws std::bad_alloc without leaking. The helpers that read an image's debug
 * identity and write call stacks and property lists are tested directly on hand-built input.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "hostenv/win32_controls.h"
#include "qor/exception/call_stack.h"
#include "qor/exception/exception.h"
#include "qor/exception/property_text.h"
#include "qor/exception/serializable_object_error.h"
#include "scoped_locale.h"

namespace {

using qor::string16_t;
using hostenv::win32::heap_live_blocks;

std::u16string u16(const string16_t& s) { return std::u16string(s.data(), s.size()); }

TEST(ExceptionDescription, ExactTexts) {
  struct row {
    std::u16string description;
    std::u16string expected;
  };
  app_core::helpers::SerializableObjectError not_registered(0x1234);
  not_registered.set_result(qor::make_result(0x80000076));
  not_registered.set_location("get_struct_descriptor", 40);

  // full_description appends ". At file(line) " with a trailing space, or "(0)" when no location
  // was given. description leaves the location out. A given message comes before the code as
  // "message: code (name)".
  const row rows[] = {
      {u16(qor::CheckFailedException("enum_conversion", 36).full_description()), u". At enum_conversion(36) "},
      {u16(qor::ResultCodeException(qor::make_result(0x8000004C), "settings_helper", 29).description()),
       u"0x8000004c (Not found)"},
      {u16(qor::ResultCodeException(qor::make_result(0x8000004C), "settings_helper", 29).full_description()),
       u"0x8000004c (Not found). At settings_helper(29) "},
      {u16(qor::ResultCodeException(qor::make_result(0x8000004C), string16_t(u"Lookup failed")).description()),
       u"Lookup failed: 0x8000004c (Not found)"},
      {u16(qor::ResultCodeException().full_description()), u"0xa07f0001 (Unknown result code). At (0) "},
      {u16(qor::ResultCodeException(qor::make_result(0x80000043)).full_description()), u"0x80000043 (Not implemented). At (0) "},
      {u16(qor::CheckResultFailedException("product_cryptoutils", 170, "QOR_SUCCEEDED(_result)", qor::make_result(0x80000041))
               .full_description()),
       u"0x80000041 (Out of memory). At product_cryptoutils(170) "},
      {u16(not_registered.full_description()),
       u"\"Can't get metainfo\" {serid:0x00001234}: failed, 0x80000076 (Meta information not found) (0x80000076). At "
       u"get_struct_descriptor(40) "},
      {u16(qor::RuntimeError("call_if_equal", 64, string16_t(u"Unsupported settings id: 0x0a318de1")).full_description()),
       u"Unsupported settings id: 0x0a318de1. At call_if_equal(64) "},
      {u16(qor::datetime::TimeSystemError(qor::results::invalid_argument, string16_t(u"Invalid timestamp: epoch"), "datetime", 391)
               .full_description()),
       u"Invalid timestamp: epoch: 0x80000046 (Invalid argument). At datetime(391) "},
      {u16(qor::Exception(string16_t(u"plain")).full_description()), u"plain. At (0) "},
  };
  for (const row& r : rows) EXPECT_EQ(r.description, r.expected);
}

TEST(ExceptionMessage, OperatorsAppendAndKeepTheThrownType) {
  // The C locale keeps the narrow-text conversion fixed. As the expectation shows, the two UTF-8
  // bytes in the string8_t and the single byte 0xE9 in the plain char text both come out as é, and
  // hex_value_t(0xAB, 4, '0') writes 00ab.
  scoped_locale c("C");
  try {
    throw qor::CheckFailedException("enum_conversion", 62)
        << "Unsupported value " << '"' << int32_t{-5} << '"' << " for conversion[" << qor::string8_t("enScanFilter \xC3\xA9")
        << " -> " << 4294967295u << " " << qor::text::hex_value_t(0xAB, 4, '0') << " caf\xE9]";
  } catch (const qor::CheckFailedException& e) {
    EXPECT_EQ(u16(e.message()), u"Unsupported value \"-5\" for conversion[enScanFilter \u00e9 -> 4294967295 00ab caf\u00e9]");
    EXPECT_EQ(e.line(), 62);
    EXPECT_EQ(e.result(), qor::results::exception_without_result);
  }

  qor::CheckFailedException e("check", 1);
  // Streaming a result_holder_t sets the result, and a source_location_t replaces the file and
  // line given at construction.
  e << qor::result_holder_t{qor::make_result(0x8000006A)} << qor::source_location_t{"elsewhere", 9};
  EXPECT_EQ(e.result(), qor::make_result(0x8000006A));
  EXPECT_STREQ(e.file(), "elsewhere");
  EXPECT_EQ(e.line(), 9);
}

TEST(ExceptionResult, ComesFromQorResultThenOsResult) {
  qor::CheckFailedException none("f", 1);
  EXPECT_EQ(none.result(), qor::results::exception_without_result);

  qor::CheckFailedException os("f", 1);
  // An os_result of 5 maps to access_denied. A qor.result stored as uint32 is ignored, while
  // set_result then takes precedence over os_result.
  os.set_property(qor::properties::os_result, qor::types::typed_value_t(uint32_t{5}), 0);
  EXPECT_EQ(os.result(), qor::results::access_denied);
  os.set_property(qor::properties::result, qor::types::typed_value_t(uint32_t{7}), 0);
  EXPECT_EQ(os.result(), qor::results::access_denied) << "an unsigned qor.result is not a result";
  os.set_result(qor::make_result(0x80000042));
  EXPECT_EQ(os.result(), qor::make_result(0x80000042));

  qor::ResultCodeException twice(qor::make_result(0x8000004C), "f", 1);
  twice.set_result(qor::make_result(0x80000046));
  // set_result on an exception that already holds a result replaces that property instead of
  // adding a second one.
  ASSERT_EQ(twice.data()->properties.size(), 1u);
  EXPECT_EQ(twice.result(), qor::results::invalid_argument);
}

TEST(ExceptionProperties, NameOf31BytesIsStoredAnd32BytesThrowBadAlloc) {
  qor::CheckFailedException e("f", 1);
  // A 31-byte name fits. A 32-byte name throws std::bad_alloc and leaves the property list
  // unchanged.
  e.set_property(std::string(31, 'p').c_str(), qor::types::typed_value_t(int32_t{1}), 0);
  EXPECT_NE(e.find_property(std::string(31, 'p').c_str()), nullptr);
  EXPECT_THROW(e.set_property(std::string(32, 'p').c_str(), qor::types::typed_value_t(int32_t{1}), 0), std::bad_alloc);
  EXPECT_EQ(e.data()->properties.size(), 1u);
}

TEST(ExceptionWhat, ListsPropertiesInOrderAndEndsWithTheCallStack) {
  const qor::GetInterfaceException e("objclient", 103, 0x6ef3329b, 0, qor::make_result(0x8000004C));
  const std::string what = e.what();
  // what() starts with "file(line): message.", then "Properties:" with one name=value line each in
  // insertion order, then "Call stack:" and one line per frame.
  const std::string head =
      "objclient(103): Can't get interface. Properties:\nqor.iid=0x6ef3329b\nqor.serviceKey=0x00000000\n"
      "qor.result=0x8000004c\nCall stack:\n";
  ASSERT_EQ(what.substr(0, head.size()), head);
  const std::string frames = what.substr(head.size());
  ASSERT_FALSE(e.data()->call_stack.frames.empty());
  // Modules of this platform have no image headers to read: frames stay bare addresses.
  EXPECT_TRUE(e.data()->call_stack.modules.empty());
  // Each frame line is its index padded to two characters, "# " and a hex address, and the count
  // of newlines equals the frame count.
  EXPECT_TRUE(std::regex_match(frames, std::regex("( \\d|\\d\\d)# [0-9a-f]+\n(( \\d|\\d\\d)# [0-9a-f]+\n)*"))) << frames;
  EXPECT_EQ(size_t(std::count(frames.begin(), frames.end(), '\n')), e.data()->call_stack.frames.size());

  const qor::exception plain("no properties", "file", 7);
  // Without properties the Properties section is left out entirely.
  EXPECT_EQ(std::string(plain.what()).substr(0, 38), "file(7): no properties. Call stack:\n 0");

  EXPECT_STREQ(qor::CheckFailedException("f", 1).what(), "Unknown exception");
  EXPECT_EQ(std::string(qor::Exception(string16_t(u"x")).what()), "Unknown exception");
}

TEST(ExceptionWhat, CopiesShareOneCachedText) {
  qor::CreateInstanceException original(0xb2559cea, qor::make_result(0x80000043), "factory", 355);
  const qor::CreateInstanceException copy(original);
  // A copy shares the original's record instead of owning its own.
  EXPECT_EQ(copy.data(), original.data());
  const char* const text = original.what();
  // what() is cached in the shared record, so both objects return the same pointer.
  EXPECT_EQ(copy.what(), text);
  EXPECT_NE(std::string(text).find("qor.clsid=0x00000000\nqor.result=0x80000043\n"), std::string::npos);

  // Once built, the text stays as it was.
  original.set_result(qor::make_result(0x80000041));
  EXPECT_EQ(copy.what(), text);
  EXPECT_EQ(copy.result(), qor::make_result(0x80000041));
}

TEST(ExceptionMemory, RecordIsFreedWithTheLastCopyAndExhaustionThrowsBadAlloc) {
  const auto before = heap_live_blocks();
  {
    qor::ResultCodeException e(qor::make_result(0x80000046), "f", 1);
    qor::ResultCodeException copy(e);
    qor::ResultCodeException assigned(qor::make_result(1), "g", 2);
    // Assigning makes assigned share copy's record and frees its own. Leaving the scope frees the
    // shared record with the last copy, so the live count returns to before.
    assigned = copy;
    (void)assigned.what();
  }
  EXPECT_EQ(heap_live_blocks(), before);

  for (uint64_t n = 1; n <= 3; ++n) {
    // Failing any one of the first three heap allocations must surface as std::bad_alloc and leave
    // nothing allocated.
    hostenv::win32::heap_fail_nth_allocation(n);
    EXPECT_THROW(qor::GetInterfaceException("objclient", 103, 1, 0, qor::make_result(0x8000004C)), std::bad_alloc) << n;
    hostenv::win32::heap_fail_nth_allocation(0);
    EXPECT_EQ(heap_live_blocks(), before) << n;
  }

  const qor::RuntimeError long_message(string16_t(u"a message long enough for the heap"));
  hostenv::win32::heap_fail_nth_allocation(1);
  // full_description reports a failed allocation by returning empty text instead of throwing.
  EXPECT_TRUE(long_message.full_description().empty());
  hostenv::win32::heap_fail_nth_allocation(0);
}

// A failed look-up that memory cannot record throws std::bad_alloc, whichever allocation of
// the record fails: an exception without the look-up's result would blame the caller.
TEST(ExceptionMemory, AFailedLookUpThatCannotBeRecordedThrowsBadAlloc) {
  constexpr qor::result_t not_found = qor::make_result(0x8000004C);
  const auto before = heap_live_blocks();
  // A successful construction first counts how many heap allocations it takes, and each one is
  // then failed in turn.
  const uint64_t first = hostenv::win32::heap_allocations();
  {
    const qor::GetInterfaceException recorded("objclient", 103, 1, 0, not_found);
    ASSERT_EQ(recorded.result(), not_found);
  }
  const uint64_t allocations = hostenv::win32::heap_allocations() - first;
  ASSERT_GE(allocations, 4u) << "the record, the call stack and the properties";
  for (uint64_t n = 1; n <= allocations; ++n) {
    hostenv::win32::heap_fail_nth_allocation(n);
    try {
      const qor::GetInterfaceException e("objclient", 103, 1, 0, not_found);
      // Reaching here means construction hid a failed allocation; the record's result is printed
      // to show what it would blame.
      ADD_FAILURE() << "allocation " << n << " failed unseen; the record answers " << std::hex << e.result();
    } catch (const std::bad_alloc&) {
    }
    hostenv::win32::heap_fail_nth_allocation(0);
    EXPECT_EQ(heap_live_blocks(), before) << n;
  }
}

// A 32-bit image with a debug record, as a loader would map it.
std::vector<uint8_t> pe_image(uint32_t directories, uint32_t debug_size, uint32_t data_size, const char* signature) {
  // The header offset at 0x3C points to 0x80, and the optional header starts 24 bytes after it.
  // Its image size, directory count and debug directory entry are set there. The debug directory
  // at 0x200 points its data at 0x300, where the 4-byte signature, a 16-byte identity and the age
  // follow.
  std::vector<uint8_t> image(0x400, 0);
  auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&image[at], &v, 2); };
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&image[at], &v, 4); };
  put16(0, 0x5A4D);
  put32(0x3C, 0x80);
  put32(0x80, 0x00004550);
  const size_t optional = 0x80 + 24;
  put16(optional, 0x10B);
  put32(optional + 56, 0x5000);
  put32(optional + 92, directories);
  // The debug entry is the seventh 8-byte entry of the table at optional + 96, so it exists only
  // when directories is at least 7.
  put32(optional + 96 + 48, 0x200);
  put32(optional + 96 + 52, debug_size);
  put32(0x200 + 16, data_size);
  put32(0x200 + 20, 0x300);
  std::memcpy(&image[0x300], signature, 4);
  const uint8_t guid[16] = {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  std::memcpy(&image[0x304], guid, 16);
  // The age, 3, which the identity text shows after its comma.
  put32(0x314, 3);
  return image;
}

TEST(CallStack, ReadsTheSizeAndDebugIdentityOfAnImage) {
  qor::detail::exception_module_info_t module{qor::string8_t("mod.dll"), qor::string8_t(), 0, 0};
  auto image = pe_image(16, 28, 24, "RSDS");
  // The size comes from the optional header. The id is the 16 bytes in hyphenated groups followed
  // by ",age"; the expected text shows the first three groups read with their bytes reversed.
  ASSERT_EQ(qor::detail::read_image_identity(image.data(), module), 0);
  EXPECT_EQ(module.size, 0x5000u);
  EXPECT_EQ(module.id, "12345678-9ABC-DEF0-0123-456789ABCDEF,3");

  image = pe_image(6, 28, 24, "RSDS");
  // Too few directories (6) or a debug entry under 28 bytes still succeeds, but leaves id empty.
  ASSERT_EQ(qor::detail::read_image_identity(image.data(), module), 0);
  EXPECT_EQ(module.id, "");
  image = pe_image(16, 27, 24, "RSDS");
  ASSERT_EQ(qor::detail::read_image_identity(image.data(), module), 0);
  EXPECT_EQ(module.id, "");

  image = pe_image(16, 28, 23, "RSDS");
  // Debug data below 24 bytes is an error of its own. A wrong signature, an altered optional
  // header or bytes that are not an image all give 0x8000005A.
  EXPECT_EQ(qor::detail::read_image_identity(image.data(), module), qor::make_result(0x8000005C));
  image = pe_image(16, 28, 24, "NB10");
  EXPECT_EQ(qor::detail::read_image_identity(image.data(), module), qor::make_result(0x8000005A));
  image = pe_image(16, 28, 24, "RSDS");
  image[0x80 + 24] = 0x0B;
  image[0x80 + 25] = 0x02;
  EXPECT_EQ(qor::detail::read_image_identity(image.data(), module), qor::make_result(0x8000005A));
  const char elf[] = "\x7f" "ELF";
  EXPECT_EQ(qor::detail::read_image_identity(elf, module), qor::make_result(0x8000005A));
}

TEST(CallStack, LinesNameTheModuleAndOffsetOrTheBareAddress) {
  qor::detail::exception_call_stack_t stack;
  // A frame inside [base, base + size) of a module prints as name!id!offset in hex; any other
  // frame prints as a bare address. For example, 0x11000 is one past the end of first.dll and
  // 0xFFFF lies before it.
  stack.modules.push_back({qor::string8_t("first.dll"), qor::string8_t("GUID-A,1"), 0x10000, 0x1000});
  stack.modules.push_back({qor::string8_t("second.dll"), qor::string8_t("GUID-B,2"), 0x40000, 0x2000});
  for (uint64_t address : {0x10010ull, 0x11000ull, 0x41ffaull, 0x40000ull, 0xFFFFull, 0x1ull, 0x2ull, 0x3ull, 0x4ull, 0x10abcull})
    stack.frames.push_back({address});
  qor::detail::small_string_t text;
  qor::detail::write_call_stack(text, stack);
  EXPECT_EQ(text.view(),
            " 0# first.dll!GUID-A,1!10\n"
            " 1# 11000\n"
            " 2# second.dll!GUID-B,2!1ffa\n"
            " 3# second.dll!GUID-B,2!0\n"
            " 4# ffff\n"
            " 5# 1\n"
            " 6# 2\n"
            " 7# 3\n"
            " 8# 4\n"
            " 9# first.dll!GUID-A,1!abc\n");
  // An eleventh frame checks that the index widens to two digits: "10# second.dll!GUID-B,2!1\n" is
  // 26 characters.
  stack.frames.push_back({0x40001});
  text.clear();
  qor::detail::write_call_stack(text, stack);
  EXPECT_EQ(text.view().substr(text.size() - 26), "10# second.dll!GUID-B,2!1\n");
}

TEST(PropertyText, ValuesByTagAndListsBySeparator) {
  qor::detail::exception_properties_t properties;
  qor::detail::small_string_t text;
  // An empty list writes only the fallback text.
  qor::detail::write_properties(text, properties, ", ", false, "<none>");
  EXPECT_EQ(text.view(), "<none>");

  qor::detail::set_int32_property(properties, "qor.result", 5);
  qor::detail::set_property(properties, "qor.iid", qor::types::typed_value_t(uint32_t{0xFE7DA4E6}), 0x7b884055);
  qor::detail::set_property(properties, "empty", qor::types::typed_value_t(), 0);
  text.clear();
  qor::detail::write_properties(text, properties, ", ", false, "<none>");
  // Both 32-bit values print as eight hex digits, and a value without a type prints its type id.
  EXPECT_EQ(text.view(), "qor.result=0x00000005, qor.iid=0xfe7da4e6, empty=<typeid=0>");
  text.clear();
  // With the fourth argument true, the separator is also written before the first entry.
  qor::detail::write_properties(text, properties, "\n", true, "");
  EXPECT_EQ(text.view(), "\nqor.result=0x00000005\nqor.iid=0xfe7da4e6\nempty=<typeid=0>");
}

}  // namespace
