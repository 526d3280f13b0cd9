/*
 * Checks the policy value helpers. Through StructContext::Field, they write a PolicyValue's value
 * and its mandatory and locked flags into a member, then read them back. A write sets the member
 * and the field's bit in m_mandatoryMask and m_lockedMask; a read fills QXPOLV_Val, QXPOLV_Mnd and
 * QXPOLV_ValLck. The cases cover the enum, flag-bit and presence variants, composite members, and
 * members with no field number. They also cover enum error texts, value assignment, settings
 * lookup failures, and list building when allocations fail.
 */
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/product_list.h"
#include "components/compatibility_layer/settings_helper.h"
#include "hostenv/win32_controls.h"
#include "product_test_structures.h"
#include "profile_store.h"
#include "qor/exception/exception.h"

namespace {

using namespace dremo_settings_compatibility;
using tq_qor::StructContext;

struct Flags {
  bool mandatory;
  bool locked;
};
// All four combinations, so every round trip below runs with neither flag, either one, or both.
constexpr Flags all_flags[] = {{false, false}, {true, false}, {false, true}, {true, true}};

// The masks hold exactly the bit of field `number` for each flag that is set.
void ExpectOnlyBit(const cPolicyBitsStruct& s, uint32_t number, Flags flags) {
  // A default PolicyBits with only this field number's bit set. The whole mask is compared, so no
  // other bit may be set.
  tq::PolicyBits bit;
  bit.Set(number, true);
  EXPECT_EQ(s.m_mandatoryMask, flags.mandatory ? bit : tq::PolicyBits{});
  EXPECT_EQ(s.m_lockedMask, flags.locked ? bit : tq::PolicyBits{});
}

template <typename T>
void ExpectFlags(const PolicyValue<T>& value, Flags flags) {
  EXPECT_EQ(value.QXPOLV_Mnd, flags.mandatory);
  EXPECT_EQ(value.QXPOLV_ValLck, flags.locked);
}

template <typename T>
PolicyValue<T> Value(T v, Flags flags) {
  PolicyValue<T> value;
  // The value is stored through policy_value_storage_t; for ScanMode that is a number, which is
  // why enum reads are compared with 20u.
  value.QXPOLV_Val = static_cast<policy_value_storage_t<T>>(std::move(v));
  value.QXPOLV_Mnd = flags.mandatory;
  value.QXPOLV_ValLck = flags.locked;
  return value;
}

enum class ScanMode : uint32_t { Quick = 10, Full = 20 };
constexpr EnumRow scan_mode_rows[] = {{1, 10}, {2, 20}, {3, 20}};
constexpr EnumTable scan_mode_table = {scan_mode_rows, "enum enScanMode",
                                       "enum dremo_settings_compatibility::orvo::Test::ScanMode"};

using PolicyValues = ProductStructuresTest;

TEST_F(PolicyValues, EachKindWrittenWithItsFlagsReadsBackTheSame) {
  for (const Flags flags : all_flags) {
    SCOPED_TRACE(testing::Message() << "mandatory " << flags.mandatory << ", locked " << flags.locked);
    {
      cTestSettings s;
      StructContext context(s);
      WritePolicyValue(context.Field(s.m_first), Value<uint32_t>(0xC0FFEE, flags));
      EXPECT_EQ(s.m_first, 0xC0FFEEu);
      // m_first is field number 0, so bit 0 is the only bit that may change.
      ExpectOnlyBit(s, 0, flags);
      PolicyValue<uint32_t> read;
      ReadPolicyValue(read, context.Field(s.m_first));
      EXPECT_EQ(read.QXPOLV_Val, 0xC0FFEEu);
      ExpectFlags(read, flags);
    }
    {
      cTestSettings s;
      StructContext context(s);
      WritePolicyValue(context.Field(s.m_wide), Value<uint64_t>(0x123456789ABCDEF0ull, flags));
      ExpectOnlyBit(s, 6, flags);
      PolicyValue<uint64_t> read;
      ReadPolicyValue(read, context.Field(s.m_wide));
      EXPECT_EQ(read.QXPOLV_Val, 0x123456789ABCDEF0ull);
      ExpectFlags(read, flags);
    }
    {
      cTestSettings s;
      StructContext context(s);
      WritePolicyValue(context.Field(s.m_first), Value<qor::bool_t>(true, flags));
      EXPECT_EQ(s.m_first, 1u);
      ExpectOnlyBit(s, 0, flags);
      // A stored 7 must still read as true.
      s.m_first = 7;
      PolicyValue<qor::bool_t> read;
      ReadPolicyValue(read, context.Field(s.m_first));
      EXPECT_TRUE(read.QXPOLV_Val) << "any value but 0 reads true";
      ExpectFlags(read, flags);
      WritePolicyValue(context.Field(s.m_first), Value<qor::bool_t>(false, flags));
      EXPECT_EQ(s.m_first, 0u);
    }
    {
      cTestSettings s;
      StructContext context(s);
      WritePolicyValue(context.Field(s.m_byte), Value<qor::bool_t>(true, flags));
      EXPECT_EQ(s.m_byte, 1u);
      ExpectOnlyBit(s, 1, flags);
      PolicyValue<qor::bool_t> read_bool;
      ReadPolicyValue(read_bool, context.Field(s.m_byte));
      EXPECT_TRUE(read_bool.QXPOLV_Val);
      ExpectFlags(read_bool, flags);
      // The same byte member, written as uint8_t, keeps a full byte: 0xA5 comes back unchanged.
      WritePolicyValue(context.Field(s.m_byte), Value<uint8_t>(0xA5, flags));
      PolicyValue<uint8_t> read_byte;
      ReadPolicyValue(read_byte, context.Field(s.m_byte));
      EXPECT_EQ(read_byte.QXPOLV_Val, 0xA5);
      ExpectFlags(read_byte, flags);
    }
    {
      cTestSettings s;
      StructContext context(s);
      WritePolicyValue(context.Field(s.m_name), Value<qor::string16_t>(qor::string16_t(u"Zoë 😀"), flags));
      EXPECT_EQ(std::u16string(s.m_name.c_str()), u"Zoë 😀");
      ExpectOnlyBit(s, 7, flags);
      PolicyValue<qor::string16_t> read;
      ReadPolicyValue(read, context.Field(s.m_name));
      EXPECT_EQ(read.QXPOLV_Val, u"Zoë 😀");
      ExpectFlags(read, flags);
    }
    {
      cTestSettings s;
      StructContext context(s);
      WritePolicyEnum(context.Field(s.m_first), Value<ScanMode>(ScanMode::Full, flags), scan_mode_table);
      EXPECT_EQ(s.m_first, 2u) << "the first row of the compatibility value wins";
      ExpectOnlyBit(s, 0, flags);
      // Product 3 also maps back to compatibility 20, the second row that shares that value.
      s.m_first = 3;
      PolicyValue<ScanMode> read;
      ReadPolicyEnum(read, context.Field(s.m_first), scan_mode_table);
      EXPECT_EQ(read.QXPOLV_Val, 20u);
      ExpectFlags(read, flags);
    }
    {
      cTestSettings s;
      StructContext context(s);
      s.m_first = 0x10;
      // A flag write touches only its own bit: 0x10 with 0x4 set gives 0x14, and clearing that bit
      // gives 0x10 again.
      WritePolicyFlag(context.Field(s.m_first), Value<qor::bool_t>(true, flags), 0x4);
      EXPECT_EQ(s.m_first, 0x14u);
      ExpectOnlyBit(s, 0, flags);
      PolicyValue<qor::bool_t> read;
      ReadPolicyFlag(read, context.Field(s.m_first), 0x4);
      EXPECT_TRUE(read.QXPOLV_Val);
      ExpectFlags(read, flags);
      WritePolicyFlag(context.Field(s.m_first), Value<qor::bool_t>(false, flags), 0x4);
      EXPECT_EQ(s.m_first, 0x10u);
    }
  }
}

TEST_F(PolicyValues, TheRootsStructuresTakeTheirBitsFromTheirOwnDescriptors) {
  cTmProfileSettings settings;
  StructContext context(settings);
  // m_level is signed, so 0xFFFFFFFE lands as -2. Its field number, 2, comes from
  // cTmProfileSettings's own descriptor.
  WritePolicyValue(context.Field(settings.m_level), Value<uint32_t>(0xFFFFFFFE, {true, true}));
  EXPECT_EQ(settings.m_level, -2);
  ExpectOnlyBit(settings, 2, {true, true});

  PolicyValue<qor::bool_t> present;
  // Presence reads false before the object is created and true after.
  ReadPolicyPresence(present, context.Field(settings.m_settingsObject));
  EXPECT_FALSE(present.QXPOLV_Val);
  ASSERT_EQ(settings.m_settingsObject.create(cTaskSettingsBase::ser_id), 0);
  // Mandatory bit 5 is set by hand; the flags read back show that presence takes them from field
  // number 5.
  settings.m_mandatoryMask.Set(5, true);
  ReadPolicyPresence(present, context.Field(settings.m_settingsObject));
  EXPECT_TRUE(present.QXPOLV_Val);
  EXPECT_TRUE(present.QXPOLV_Mnd);
  EXPECT_FALSE(present.QXPOLV_ValLck);
}

TEST_F(PolicyValues, FlagsOfACompositeMemberMarkEveryFieldInside) {
  cTestSettings s;
  StructContext context(s);
  // Flags on the address record mark each of its inner fields, numbers 2, 3 and 4, which gives
  // 0b11100.
  SetPolicyFlags(context.Field(s.m_address), true, false);
  EXPECT_EQ(s.m_mandatoryMask.words[0], 0b11100u) << "address, scope and zone";
  EXPECT_EQ(s.m_lockedMask, tq::PolicyBits{});

  // The list is a single field, number 5. The mandatory mask gains bit 5, and the locked mask
  // holds only bit 5.
  SetPolicyFlags(context.Field(s.m_list), true, true);
  EXPECT_EQ(s.m_mandatoryMask.words[0], 0b111100u);
  EXPECT_EQ(s.m_lockedMask.words[0], 0b100000u) << "one bit for the list, whatever it holds";

  // Two flags of one word share the word's bits: the last write decides.
  cTestSettings flags_word;
  StructContext flags_context(flags_word);
  // The second write, with mandatory off, clears the mandatory bit that both flags share. So flag
  // 1 reads back with the flags of the last write.
  WritePolicyFlag(flags_context.Field(flags_word.m_first), Value<qor::bool_t>(true, {true, true}), 1);
  WritePolicyFlag(flags_context.Field(flags_word.m_first), Value<qor::bool_t>(true, {false, true}), 2);
  PolicyValue<qor::bool_t> first_flag;
  ReadPolicyFlag(first_flag, flags_context.Field(flags_word.m_first), 1);
  EXPECT_TRUE(first_flag.QXPOLV_Val);
  ExpectFlags(first_flag, {false, true});
}

TEST_F(PolicyValues, AMemberWithoutANumberReadsNoFlagsAndWritesNone) {
  cTestSettings s;
  StructContext context(s);
  s.m_mandatoryMask.words[0] = s.m_lockedMask.words[0] = 0xFFFFFFFF;
  // An address four bytes into m_wide is not the start of any field, so it has no number and
  // carries no bits.
  auto inside_wide = context.Field(*reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(&s.m_wide) + 4));
  PolicyValue<uint32_t> read;
  ReadPolicyValue(read, inside_wide);
  ExpectFlags(read, {false, false});

  s.m_mandatoryMask = s.m_lockedMask = tq::PolicyBits{};
  WritePolicyValue(inside_wide, Value<uint32_t>(1, {true, true}));
  EXPECT_EQ(s.m_mandatoryMask, tq::PolicyBits{});
  EXPECT_EQ(s.m_lockedMask, tq::PolicyBits{});

  cPolicyBitsStruct base;
  StructContext base_context(base);
  // Even with a size that spans the whole base structure, no bit is set.
  base_context.Field(base.m_header).SetPolicyFlags(true, true, sizeof(cPolicyBitsStruct));
  EXPECT_EQ(base.m_mandatoryMask, tq::PolicyBits{}) << "the policy-bits base has no fields to mark";
}

TEST_F(PolicyValues, AnUnsupportedEnumValueNamesItAndBothTypesInDirectionOrder) {
  cTestSettings s;
  StructContext context(s);
  s.m_first = 7;
  PolicyValue<ScanMode> read;
  try {
    ReadPolicyEnum(read, context.Field(s.m_first), scan_mode_table);
    ADD_FAILURE() << "no exception";
  } catch (const qor::CheckFailedException& e) {
    // The value 7 is in no row. A read converts product to compatibility, so the product type name
    // comes first in the message.
    EXPECT_EQ(e.message(),
              u"Unsupported value \"7\" for conversion[enum enScanMode -> "
              u"enum dremo_settings_compatibility::orvo::Test::ScanMode]");
    EXPECT_STREQ(e.file(), "enum_conversion");
    EXPECT_EQ(e.line(), 62);
  }
}

// The value reads as the type converted from keeps it: unsigned 32-bit, except for an int.
TEST(EnumConversion, TheValueInTheTextIsDecimalAsTheTypeConvertedFromKeepsIt) {
  static constexpr EnumRow rows[] = {{1, 10}};
  constexpr EnumTable signed_product = {rows, "int", "enum dremo_settings_compatibility::orvo::Test::ScanMode"};
  // 0x80000000 prints as 2147483648 unless the type converted from is int, in which case it prints
  // as -2147483648.
  const struct {
    EnumTable table;
    ConversionDirection direction;
    uint32_t value;
    std::u16string text;
  } cases[] = {
      {scan_mode_table, ConversionDirection::CompatibilityToProduct, 0xFFFFFFFF,
       u"Unsupported value \"4294967295\" for conversion[enum dremo_settings_compatibility::orvo::Test::ScanMode -> "
       u"enum enScanMode]"},
      {scan_mode_table, ConversionDirection::ProductToCompatibility, 0x80000000,
       u"Unsupported value \"2147483648\" for conversion[enum enScanMode -> "
       u"enum dremo_settings_compatibility::orvo::Test::ScanMode]"},
      {signed_product, ConversionDirection::ProductToCompatibility, 0x80000000,
       u"Unsupported value \"-2147483648\" for conversion[int -> "
       u"enum dremo_settings_compatibility::orvo::Test::ScanMode]"},
      {signed_product, ConversionDirection::CompatibilityToProduct, 0x80000000,
       u"Unsupported value \"2147483648\" for conversion[enum dremo_settings_compatibility::orvo::Test::ScanMode -> "
       u"int]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    try {
      ConvertEnum(c.table, c.direction, c.value);
      ADD_FAILURE() << "no exception";
    } catch (const qor::CheckFailedException& e) {
      EXPECT_EQ(std::u16string(e.message().data(), e.message().size()), c.text);
      EXPECT_EQ(e.line(), 62);
    }
  }
}

TEST(AssignPolicyValue, CopiesTheBytesAndBothFlags) {
  PolicyValue<qor::blob_t> source;
  source.QXPOLV_Val.resize(3);
  source.QXPOLV_Val[2] = 9;
  source.QXPOLV_ValLck = true;
  PolicyValue<qor::blob_t> target;
  target.QXPOLV_Mnd = true;
  // Both flags are copied, including false ones: the target's mandatory true becomes false.
  AssignPolicyValue(target, source);
  EXPECT_EQ(target.QXPOLV_Val, source.QXPOLV_Val);
  EXPECT_FALSE(target.QXPOLV_Mnd);
  EXPECT_TRUE(target.QXPOLV_ValLck);
}

qor::blob_t Bytes(const std::string& text) {
  qor::blob_t bytes;
  bytes.append(text.begin(), text.end());
  return bytes;
}

// Writes the value into the member, checks the member's bits, and reads it back with its flags.
template <typename T, typename M>
void ExpectRoundTrip(cTestSettings& s, M& member, uint32_t number, const T& value, Flags flags) {
  StructContext context(s);
  WritePolicyValue(context.Field(member), Value<T>(value, flags));
  ExpectOnlyBit(s, number, flags);
  PolicyValue<T> read;
  ReadPolicyValue(read, context.Field(member));
  EXPECT_TRUE(read.QXPOLV_Val == value);
  ExpectFlags(read, flags);
}

TEST_F(PolicyValues, SignedAndFrameworkMembersTravelWithTheirFlags) {
  for (const Flags flags : all_flags) {
    SCOPED_TRACE(testing::Message() << "mandatory " << flags.mandatory << ", locked " << flags.locked);
    {
      cTestSettings s;
      // Numbers 8 to 12 are the field numbers of these members in cTestSettings.
      ExpectRoundTrip<int32_t>(s, s.m_signed, 8, -123456, flags);
    }
    {
      cTestSettings s;
      ExpectRoundTrip<int64_t>(s, s.m_signedWide, 9, -0x123456789ALL, flags);
    }
    {
      cTestSettings s;
      ExpectRoundTrip<qor::string16_t>(s, s.m_text16, 10, qor::string16_t(u"Zoë 😀"), flags);
    }
    {
      cTestSettings s;
      ExpectRoundTrip<qor::string8_t>(s, s.m_text8, 11, qor::string8_t("caf\xC3\xA9"), flags);
    }
    {
      cTestSettings s;
      ExpectRoundTrip<qor::blob_t>(s, s.m_bytes, 12, Bytes(std::string("\x00\x01\xFF", 3)), flags);
    }
  }
}

TEST_F(PolicyValues, TheStructureCheckNamesTheConvertersOwnSourceAndLine) {
  ProfileStore store;
  // Indexing the map creates an empty "Profile" entry. The lookup then fails inside the settings
  // check, which reports the location supplied by the caller.
  store.profiles["Profile"];
  for (const bool writing : {false, true}) {
    try {
      const qor::source_location_t check{"components/compatibility_layer/orvo_selv/lib/converters/test", 41};
      if (writing) {
        compatibility_layer::GetSettingsForWrite<cTestSettings>(store, qor::string8_t("Profile"), check);
      } else {
        compatibility_layer::GetSettings<cTestSettings>(store, qor::string8_t("Profile"), check);
      }
      ADD_FAILURE() << "no exception";
    } catch (const qor::CheckFailedException& e) {
      EXPECT_STREQ(e.file(), "components/compatibility_layer/orvo_selv/lib/converters/test");
      EXPECT_EQ(e.line(), 41);
    }
  }
}

constexpr qor::source_location_t list_check{"components/compatibility_layer/orvo_selv/lib/converters/test", 7};

// Converter that doubles each element, so the result shows both the order and that each element
// was converted exactly once.
void Twice(const uint32_t& source, uint32_t& target) { target = source * 2; }

TEST_F(PolicyValues, ListsHoldExactlyTheConvertedElementsInOrder) {
  const qor::types::vector_t<uint32_t> source = {1, 2, 3};
  cVector<uint32_t> product;
  // The list starts with 5 elements, to show that its old contents are dropped rather than kept.
  ASSERT_EQ(product.resize(5), 0);
  BuildProductList(product, source, &Twice, list_check);
  EXPECT_EQ(std::vector<uint32_t>(product.begin(), product.end()), (std::vector<uint32_t>{2, 4, 6}));

  qor::types::vector_t<uint32_t> framework = {9, 9, 9, 9};
  // The framework-vector overload takes no source location.
  BuildProductList(framework, source, &Twice);
  EXPECT_EQ(std::vector<uint32_t>(framework.begin(), framework.end()), (std::vector<uint32_t>{2, 4, 6}));

  // An empty source leaves the product list empty.
  BuildProductList(product, qor::types::vector_t<uint32_t>{}, &Twice, list_check);
  EXPECT_TRUE(product.empty());
}

TEST_F(PolicyValues, AListThatCannotGrowThrowsBadAllocAndKeepsTheMember) {
  const qor::types::vector_t<uint32_t> source = {1, 2, 3, 4};
  // Fails the first, second or third allocation. Failing the first must throw; whether a later
  // failure is reached depends on how the list grows.
  for (uint64_t failing = 1; failing <= 3; ++failing) {
    SCOPED_TRACE(failing);
    cVector<uint32_t> product;
    ASSERT_EQ(product.resize(1), 0);
    // The live block count is taken first, to confirm that a failed build frees everything it
    // allocated.
    const int64_t blocks = hostenv::win32::heap_live_blocks();
    hostenv::win32::heap_fail_nth_allocation(failing);
    bool thrown = false;
    try {
      BuildProductList(product, source, &Twice, list_check);
    } catch (const std::bad_alloc&) {
      thrown = true;
    }
    // Failure injection is switched off before any assertion can allocate.
    hostenv::win32::heap_fail_nth_allocation(0);
    if (failing == 1) {
      EXPECT_TRUE(thrown) << "the reserve fails";
    }
    if (thrown) {
      EXPECT_EQ(product.count(), 1u) << "the member keeps its elements";
      EXPECT_EQ(hostenv::win32::heap_live_blocks(), blocks);
    } else {
      EXPECT_EQ(product.count(), 4u) << "never a shorter list";
    }
  }
}

}  // namespace
