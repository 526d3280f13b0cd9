/*
 * Tests the converter between the compatibility settings in bp::Settings and the product's
 * cBitlockerProtectionSettings, held in one profile of the store. The fixture creates the product
 * structure. Fields lists each compatibility field beside its product member, with the value put
 * in on one side and the value expected on the other, so the table tests can check each direction
 * field by field. The remaining tests cover the time conversion and its limits, failed checks that
 * must leave the product untouched, and whole-structure paths through the settings manager and the
 * task conversion.
 */
#include "converters/bitlocker_protection_settings_converter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "distinct_field_table.h"
#include "settings_round_trip.h"

namespace {

namespace dsc = dremo_settings_compatibility;
namespace bp = dsc::orvo::BitlockerProtection;
using Converter = dsc::orvo::BitlockerProtectionSettingsConverter;

// The id that Holding wraps the settings under and that the manager is asked for, so the dispatch
// test uses it both ways.
constexpr uint32_t settings_id = 0x81021fe5;
constexpr char profile_name[] = "BitlockerProtection";
constexpr char converter_file[] =
    "components/compatibility_layer/orvo_selv/lib/converters/bitlocker_protection_settings_converter";

// 100-nanosecond ticks since 1601-01-01 of a day at midnight.
constexpr qor::datetime_t Ticks(int64_t daysSince1601) { return daysSince1601 * 86400 * 10'000'000; }
// 9999-12-31, which management servers send for "never".
constexpr qor::datetime_t never = Ticks(3'067'670);
// The product counts 10-nanosecond units from 0001-01-01 in 64 unsigned bits: its first time
// is this far before 1601, and its last is the largest tick count whose units still fit.
constexpr qor::datetime_t first_product_time = -504911232000000000;
// UINT64_MAX / 10 is 1844674407370955161 ticks past the product's first time. Times ten, that is
// 18446744073709551610 units, the largest multiple of ten that fits and the value the round-trip
// cases expect.
constexpr qor::datetime_t last_product_time = static_cast<qor::datetime_t>(UINT64_MAX / 10) + first_product_time;

class BitlockerProtectionConverter : public SettingsRoundTripTest {
 protected:
  BitlockerProtectionConverter() {
    // create returns 0 on success. Every test then works on this structure through Product, so a
    // failure here shows first.
    EXPECT_EQ(store_.profiles[profile_name].m_settings.m_settingsObject.create(cBitlockerProtectionSettings::ser_id), 0);
  }

  cBitlockerProtectionSettings& Product() {
    // The cast assumes the structure is the one the constructor created, so a test that puts
    // another class in its place must not call Product.
    return *static_cast<cBitlockerProtectionSettings*>(store_.profiles[profile_name].m_settings.m_settingsObject.get());
  }

  bp::Settings Read() { return Converter::GetSettings(converter_, store_); }
  void Apply(const bp::Settings& settings) { Converter::ApplySettings(converter_, settings, store_); }

  // Every field with a value and flags of its own.
  DistinctFieldTable<bp::Settings> Fields() {
    cBitlockerProtectionSettings& product = Product();
    DistinctFieldTable<bp::Settings> table;
    // Each Add takes a name, the compatibility field, the product member, the value filled on the
    // compatibility side and the value expected in the product. Distinct values such as 7 for the
    // reboot count make a write to the wrong member show.
    table.Add("mode", [](auto& s) -> auto& { return s.mode; }, [&] { return FieldOf(product, product.m_mode); }, 1u,
              1u);
    table.Add(
        "rebootCount", [](auto& s) -> auto& { return s.rebootCount; },
        [&] { return FieldOf(product, product.m_rebootCount); }, 7u, 7u);
    table.Add(
        "disableProtectionUntil", [](auto& s) -> auto& { return s.disableProtectionUntil; },
        [&] { return FieldOf(product, product.m_disableProtectionUntil); }, true, 1u);
    // The time goes in as ticks and is expected as (ticks + 504911232000000000) * 10, the
    // product's units counted from its own first time.
    table.Add(
        "disableProtectionUntilTime", [](auto& s) -> auto& { return s.disableProtectionUntilTime; },
        [&] { return FieldOf(product, product.m_disableProtectionUntilTime); }, Ticks(154'000),
        (static_cast<uint64_t>(Ticks(154'000)) + 504911232000000000ull) * 10);
    return table;
  }

  Converter converter_{host_.services()};
};

TEST_F(BitlockerProtectionConverter, EachFieldIsAppliedToItsOwnMemberWithItsOwnBits) {
  const auto table = Fields();
  bp::Settings in;
  table.Fill(in);
  Apply(in);
  table.ExpectApplied();
}

TEST_F(BitlockerProtectionConverter, EachFieldIsReadFromItsOwnMemberWithItsOwnBits) {
  const auto table = Fields();
  table.FillProduct();
  table.ExpectRead(Read());
}

TEST_F(BitlockerProtectionConverter, TimesRoundTripAndTheSentinelsPassUnchanged) {
  // 0 and -1 pass as 0 and all ones. The others follow (ticks - first_product_time) * 10:
  // Ticks(1'550'000) gives 18441112320000000000, just under UINT64_MAX.
  const struct {
    qor::datetime_t time;
    uint64_t product;
  } cases[] = {
      {0, 0},
      {-1, ~0ull},
      {1, (1 + 504911232000000000ull) * 10},
      {Ticks(154'000), (static_cast<uint64_t>(Ticks(154'000)) + 504911232000000000ull) * 10},
      {Ticks(1'550'000), (static_cast<uint64_t>(Ticks(1'550'000)) + 504911232000000000ull) * 10},
      {first_product_time, 0} /* 0001-01-01 is the product's first time, kept as 0 */,
      {last_product_time, UINT64_MAX / 10 * 10},
  };
  for (const auto c : cases) {
    SCOPED_TRACE(c.time);
    bp::Settings settings;
    // Mandatory set and locked clear, so the read checks below show that both flags survive.
    settings.disableProtectionUntilTime = {c.time, true, false};
    Apply(settings);
    EXPECT_EQ(Product().m_disableProtectionUntilTime, c.product);
    if (c.product == 0 && c.time != 0) continue;  // the product cannot tell it from unset
    const bp::Settings read = Read();
    EXPECT_EQ(read.disableProtectionUntilTime.QXPOLV_Val, c.time);
    EXPECT_TRUE(read.disableProtectionUntilTime.QXPOLV_Mnd);
    EXPECT_FALSE(read.disableProtectionUntilTime.QXPOLV_ValLck);
  }
}

TEST_F(BitlockerProtectionConverter, TimesThatTheProductCannotHoldFailTheApplyWithNothingWritten) {
  // Each time falls outside the product's range. Ticks(1'552'000) would need 18458392320000000000
  // units, past UINT64_MAX, and the two bounds each miss by one tick.
  for (const qor::datetime_t time : {never, Ticks(1'552'000), first_product_time - 1, last_product_time + 1}) {
    SCOPED_TRACE(time);
    // These values differ from a fresh structure and from the requested 9, so any write made
    // before the failing time check shows.
    Product().m_rebootCount = 3;
    Product().m_disableProtectionUntilTime = 77;
    bp::Settings settings;
    settings.rebootCount.QXPOLV_Val = 9;
    settings.disableProtectionUntilTime.QXPOLV_Val = time;
    const Outcome outcome = RunOperation([&] { Apply(settings); });
    EXPECT_EQ(outcome.file, converter_file);
    // The expected file and line pin the converter's time check, so moving that check in its
    // source changes them.
    EXPECT_EQ(outcome.line, 57);
    EXPECT_EQ(Product().m_rebootCount, 3u);
    EXPECT_EQ(Product().m_disableProtectionUntilTime, 77u);
  }
}

TEST_F(BitlockerProtectionConverter, ModeTwoFailsBothWaysWithNothingWritten) {
  Product().m_mode = 2;
  // A stored mode of 2 has no compatibility value, so the read fails.
  EXPECT_FALSE(RunOperation([&] { Read(); }).ok);

  Product().m_mode = 1;
  bp::Settings settings;
  settings.mode.QXPOLV_Val = 2;
  settings.rebootCount.QXPOLV_Val = 4;
  // The apply fails on the mode's conversion before rebootCount is written, so the count keeps its
  // fresh 0 and the mode keeps 1.
  const Outcome outcome = RunOperation([&] { Apply(settings); });
  EXPECT_EQ(std::u16string(outcome.message),
            u"Unsupported value \"2\" for conversion[enum dremo_settings_compatibility::orvo::BitlockerProtection::"
            u"ProtectionSwitchMode -> enum bitlocker_management::ProtectionSwitchMode]");
  EXPECT_EQ(Product().m_mode, 1u);
  EXPECT_EQ(Product().m_rebootCount, 0u);
}

TEST_F(BitlockerProtectionConverter, SettingsOfAnotherTypeFailAtTheirLines) {
  // The object is released before a wipe structure takes its place, so both directions meet the
  // wrong class and each fails at its own type check.
  store_.profiles[profile_name].m_settings.m_settingsObject.reset();
  ASSERT_EQ(store_.profiles[profile_name].m_settings.m_settingsObject.create(cWipeSettings::ser_id), 0);
  const Outcome read = RunOperation([&] { Read(); });
  EXPECT_EQ(read.file, converter_file);
  EXPECT_EQ(read.line, 28);
  const Outcome applied = RunOperation([&] { Apply(bp::Settings()); });
  EXPECT_EQ(applied.file, converter_file);
  EXPECT_EQ(applied.line, 52);
}

TEST_F(BitlockerProtectionConverter, TheDispatchAndTheTaskRoutesApplyAndReadTheWholeStructure) {
  // 5 rather than 1 shows that the read maps any nonzero stored value to true.
  Product().m_disableProtectionUntil = 5;
  EXPECT_TRUE(Read().disableProtectionUntil.QXPOLV_Val) << "any stored value but 0 reads true";

  bp::Settings settings;
  settings.mode = {1, true, false};
  // The reboot count sits at the top of its range, with flags unlike the mode's, so a swap of
  // values or flags between fields fails the JSON comparison.
  settings.rebootCount = {0xFFFFFFFF, false, true};
  settings.disableProtectionUntil = {true, true, true};
  // 12345 ticks past midnight shows that times off whole days survive the multiply by ten and
  // back.
  settings.disableProtectionUntilTime = {Ticks(155'000) + 12345, false, true};
  const qor::any_struct_t applied = Holding(settings_id, settings);
  dsc::SettingsManager manager = RealManager(2);
  manager.ApplySettings(applied, store_);
  // True is stored as 1, even though the read accepts any nonzero value.
  EXPECT_EQ(Product().m_disableProtectionUntil, 1u);
  EXPECT_EQ(Json(manager.GetSettings(settings_id, store_)), Json(applied));

  settings.mode = {0, false, false};
  settings.disableProtectionUntil = {false, false, true};
  const qor::any_struct_t task = Holding(settings_id, settings);
  // The structure goes through the task conversion under this profile and back. The changed mode
  // and switch show that the task route writes the product too.
  EXPECT_EQ(Json(TaskRoundTrip(task, profile_name, "bitlocker_protection")), Json(task));
  EXPECT_EQ(Product().m_disableProtectionUntil, 0u);
}

}  // namespace
