/*
 * Tests the converter between compatibility DremoServerBinding settings and the product record
 * cStruct581DEA24 held in the store's "DremoServerBinding" profile. The fixture creates that
 * product object when it is built, and Read and Apply run the converter's GetSettings and
 * ApplySettings against the same store. A distinct-field table gives every field its own value and
 * flags, so a swapped member shows in either direction. Further tests cover password byte buffers
 * with their flags, the binding-type enum table and its refusal of the value 4, and a refused heap
 * allocation that leaves the old bytes in place.
 */
#include "converters/dremo_server_binding_settings_converter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "converter_test_support.h"
#include "distinct_field_table.h"
#include "enum_table_check.h"
#include "hostenv/win32_controls.h"
#include "settings_round_trip.h"

namespace {

namespace dsc = dremo_settings_compatibility;
namespace binding = dsc::orvo::DremoServerBinding;
using Converter = dsc::orvo::DremoServerBindingSettingsConverter;

// Holding wraps both the read-back and the applied settings under this same id, so their JSON
// forms can be compared directly.
constexpr uint32_t settings_id = 0xf3975576;

// Builds size bytes counting up from first; the uint8_t cast wraps, so Pattern(3, 0xFE) gives FE
// FF 00. Different starting bytes keep one field's buffer from matching another's.
qor::blob_t Pattern(uint32_t size, uint8_t first) {
  qor::blob_t bytes;
  for (uint32_t i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(first + i));
  return bytes;
}

// Both overloads copy into std::vector so that product buffers and compatibility blobs compare
// with EXPECT_EQ and print on failure.
std::vector<uint8_t> Stored(const cVector<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }
std::vector<uint8_t> Stored(const qor::blob_t& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

class DremoServerBindingConverter : public SettingsRoundTripTest {
 protected:
  DremoServerBindingConverter() {
    // Product casts the object to cStruct581DEA24 without a check, so it must be created with that
    // ser_id before any test touches it.
    EXPECT_EQ(store_.profiles["DremoServerBinding"].m_settings.m_settingsObject.create(cStruct581DEA24::ser_id), 0);
  }
  cStruct581DEA24& Product() {
    return *static_cast<cStruct581DEA24*>(store_.profiles["DremoServerBinding"].m_settings.m_settingsObject.get());
  }
  binding::Settings Read() { return Converter::GetSettings(converter_, store_); }
  void Apply(const binding::Settings& settings) { Converter::ApplySettings(converter_, settings, store_); }

  // Every field with a value and flags of its own.
  DistinctFieldTable<binding::Settings> Fields() {
    using Bytes = std::vector<uint8_t>;
    // The lambdas below capture product by reference, so the table is only usable while this
    // fixture and its store exist.
    cStruct581DEA24& product = Product();
    DistinctFieldTable<binding::Settings> table;
    // Each Add takes a name, an accessor into binding::Settings, a lambda that locates the product
    // member (and its flags) through FieldOf, and the same value for both sides, since every one
    // of these fields passes unchanged.
    table.Add("type", [](auto& s) -> auto& { return s.type; }, [&] { return FieldOf(product, product.m_bindingType); },
              2u, 2u);
    table.Add(
        "passwordHash", [](auto& s) -> auto& { return s.passwordHash; },
        [&] { return FieldOf(product, product.m_passwordHash); }, Bytes{0xA0, 0xA1, 0xA2}, Bytes{0xA0, 0xA1, 0xA2});
    table.Add(
        "passwordSalt", [](auto& s) -> auto& { return s.passwordSalt; },
        [&] { return FieldOf(product, product.m_passwordSalt); }, Bytes{0x10, 0x11}, Bytes{0x10, 0x11});
    table.Add(
        "prevMasterPassword", [](auto& s) -> auto& { return s.prevMasterPassword; },
        [&] { return FieldOf(product, product.m_prevMasterPassword); }, Bytes{0x55}, Bytes{0x55});
    table.Add(
        "passwordDynamicHash", [](auto& s) -> auto& { return s.passwordDynamicHash; },
        [&] { return FieldOf(product, product.m_passwordDynamicHash); }, Bytes{0xD0, 0, 0xD2, 0xD3},
        Bytes{0xD0, 0, 0xD2, 0xD3});
    table.Add(
        "iterations", [](auto& s) -> auto& { return s.iterations; },
        [&] { return FieldOf(product, product.m_iterations); }, 10000u, 10000u);
    return table;
  }

  // The converter is built from the host services of the base fixture and is shared by Read and
  // Apply.
  Converter converter_{host_.services()};
};

// Fill sets every field with its own value and flags; after Apply, ExpectApplied checks each
// product member and its flags.
TEST_F(DremoServerBindingConverter, EachFieldIsAppliedToItsOwnMemberWithItsOwnBits) {
  const auto table = Fields();
  binding::Settings in;
  table.Fill(in);
  Apply(in);
  table.ExpectApplied();
}

// The reverse path: the product members are filled first, and every field read through the
// converter must carry its own value and flags.
TEST_F(DremoServerBindingConverter, EachFieldIsReadFromItsOwnMemberWithItsOwnBits) {
  const auto table = Fields();
  table.FillProduct();
  table.ExpectRead(Read());
}

TEST_F(DremoServerBindingConverter, ThePasswordMaterialPassesByteForByteWithItsOwnFlags) {
  binding::Settings settings;
  // Each settings field is a value followed by two flags; the fields get differing flag pairs so
  // ExpectMemberFlags can tell them apart.
  settings.type = {static_cast<decltype(settings.type.QXPOLV_Val)>(3), true, false};
  settings.passwordHash = {Pattern(32, 0xA0), true, true};
  settings.passwordSalt = {Pattern(16, 0x10), false, true};
  // An empty blob with flags set checks that the product buffer ends up empty while its flags are
  // still written.
  settings.prevMasterPassword = {qor::blob_t(), true, false};
  settings.passwordDynamicHash = {Pattern(3, 0), false, false};
  settings.iterations = {10000, false, true};
  Apply(settings);
  cStruct581DEA24& product = Product();
  EXPECT_EQ(product.m_bindingType, 3u);
  EXPECT_EQ(Stored(product.m_passwordHash), Stored(Pattern(32, 0xA0)));
  EXPECT_EQ(Stored(product.m_passwordSalt), Stored(Pattern(16, 0x10)));
  EXPECT_TRUE(product.m_prevMasterPassword.empty());
  EXPECT_EQ(product.m_iterations, 10000u);
  ExpectMemberFlags(product, product.m_passwordHash, {true, true});
  ExpectMemberFlags(product, product.m_passwordSalt, {false, true});
  ExpectMemberFlags(product, product.m_prevMasterPassword, {true, false});
  ExpectMemberFlags(product, product.m_passwordDynamicHash, {false, false});
  // Comparing the serialized forms also covers what is not checked one by one above, such as the
  // dynamic hash value and the flags of type and iterations.
  EXPECT_EQ(Json(Holding(settings_id, Read())), Json(Holding(settings_id, settings)));

  // Shorter material replaces longer; empty blobs empty the product buffers.
  settings.passwordHash.QXPOLV_Val = qor::blob_t();
  // A 2-byte salt replaces the 16-byte one; the check after Apply shows the buffer is resized to
  // 2, not overwritten at the front with the old tail kept.
  settings.passwordSalt.QXPOLV_Val = Pattern(2, 7);
  Apply(settings);
  EXPECT_TRUE(product.m_passwordHash.empty());
  EXPECT_EQ(Stored(product.m_passwordSalt), Stored(Pattern(2, 7)));
  const binding::Settings read = Read();
  EXPECT_TRUE(read.passwordHash.QXPOLV_Val.empty());
  // QXPOLV_Mnd is still true from the first Apply although the value became empty, so emptying a
  // value does not clear its flag.
  EXPECT_TRUE(read.passwordHash.QXPOLV_Mnd);
}

TEST_F(DremoServerBindingConverter, TheBindingTypeTableHoldsBothWaysAndAnOutsideTypeWritesNothing) {
  cStruct581DEA24& product = Product();
  // ExpectEnumTable gets the table name, the pairs 0 to 3 mapped to themselves, a reader and a
  // writer through the converter, and for each direction the outside value 4 with the conversion
  // text it must be refused with.
  ExpectEnumTable({"binding type",
                   {{0, 0}, {1, 1}, {2, 2}, {3, 3}},
                   [&](uint32_t value) {
                     return ReadHolding(product.m_bindingType, value,
                                        [&] { return static_cast<uint32_t>(Read().type.QXPOLV_Val); });
                   },
                   [&](uint32_t value) {
                     binding::Settings settings;
                     settings.type.QXPOLV_Val = static_cast<decltype(settings.type.QXPOLV_Val)>(value);
                     Apply(settings);
                     return product.m_bindingType;
                   },
                   4,
                   "unsigned int -> enum dremo_settings_compatibility::orvo::DremoServerBinding::BindingType",
                   4,
                   "enum dremo_settings_compatibility::orvo::DremoServerBinding::BindingType -> unsigned int"});

  // Known product state before a failing Apply: type 1, a 4-byte hash and iterations left at 0.
  product.m_bindingType = 1;
  ASSERT_EQ(product.m_passwordHash.resize(4), 0);
  binding::Settings settings;
  settings.type.QXPOLV_Val = static_cast<decltype(settings.type.QXPOLV_Val)>(4);
  settings.passwordHash = {Pattern(8, 1), true, true};
  settings.iterations.QXPOLV_Val = 5;
  // Type 4 lies outside the table, so Apply throws; the checks that follow show the type, the hash
  // buffer, iterations and the type flags all kept their old state, although the settings carried
  // new hash and iterations values.
  EXPECT_THROW(Apply(settings), qor::CheckFailedException);
  EXPECT_EQ(product.m_bindingType, 1u);
  EXPECT_EQ(product.m_passwordHash.count(), 4u);
  EXPECT_EQ(product.m_iterations, 0u);
  ExpectMemberFlags(product, product.m_bindingType, {false, false});
}

// The first Apply stores Pattern(32, 1), the bytes that must survive the failed second write.
TEST_F(DremoServerBindingConverter, ABufferTheHeapRefusesFailsTheWriteAndKeepsTheOldBytes) {
  binding::Settings settings;
  settings.passwordHash.QXPOLV_Val = Pattern(32, 1);
  Apply(settings);
  settings.passwordHash.QXPOLV_Val = Pattern(32, 9);
  // Live heap blocks are counted before the failing write so the check at the end can show the
  // failed write released everything it took.
  const int64_t live = hostenv::win32::heap_live_blocks();
  // The first block is the profile's name, the second the buffer.
  hostenv::win32::heap_fail_nth_allocation(2);
  const Outcome outcome = RunOperation([&] { Apply(settings); });
  // Injection is switched off with 0 before any check, so allocations made by the checks
  // themselves are not refused.
  hostenv::win32::heap_fail_nth_allocation(0);
  EXPECT_EQ(outcome.file, ConvertersFile("dremo_server_binding_settings_converter"));
  // The outcome names the converter source and the position of the check that failed on the
  // refused buffer.
  EXPECT_EQ(outcome.line, 95);
  EXPECT_EQ(Stored(Product().m_passwordHash), Stored(Pattern(32, 1)));
  // An equal block count shows nothing allocated during the failed write was left behind.
  EXPECT_EQ(hostenv::win32::heap_live_blocks(), live);
}

}  // namespace
