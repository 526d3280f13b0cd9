/*
 * Tests the performance analyzer converter against the fixture's store. Without the profile, a
 * read gives the starting values held for the settings id and a write leaves the store untouched.
 * With it, values and their mandatory and locked flags travel both ways, directly and through a
 * settings manager, and each field keeps its own value in a distinct-field table. Unsupported
 * duration units, and a profile whose settings object is missing or of another type, fail with the
 * converter's messages or at its own places. The product object exists only once a test calls
 * AddProduct.
 */
#include "converters/perf_analyzer_settings_converter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "distinct_field_table.h"
#include "settings_round_trip.h"

namespace {

namespace dsc = dremo_settings_compatibility;
namespace pa = dremo_settings_compatibility::orvo::PerfAnalyzer;
using Converter = dsc::orvo::PerfAnalyzerSettingsConverter;

// Identifier under which the manager holds and dispatches these compatibility settings.
constexpr uint32_t settings_id = 0x089c84ac;
constexpr const char converter_file[] =
    "components/compatibility_layer/orvo_selv/lib/converters/perf_analyzer_settings_converter";

pa::ScopeItem Item(bool enabled, const char16_t* directory) {
  pa::ScopeItem item;
  item.enabled = enabled;
  item.directory = directory;
  return item;
}

class PerfAnalyzerConverter : public SettingsRoundTripTest {
 protected:
  // Creates the product settings object in the profile's record and returns it; tests that never
  // call it run with no profile at all.
  cPerfAnalyzerSettings& AddProduct() {
    cTmProfileSettings& record = store_.profiles["PerfAnalyzer"].m_settings;
    EXPECT_EQ(record.m_settingsObject.create(cPerfAnalyzerSettings::ser_id), 0);
    return *static_cast<cPerfAnalyzerSettings*>(record.m_settingsObject.get());
  }
  // Returns the member's mandatory and locked bits, in that order, as the product's two masks hold
  // them.
  template <typename M>
  static std::pair<bool, bool> Bits(const cPerfAnalyzerSettings& product, const M& member) {
    return {product.TestPolicyBit(product.m_mandatoryMask, &member),
            product.TestPolicyBit(product.m_lockedMask, &member)};
  }

  pa::Settings Read() { return Converter::GetSettings(converter_, store_); }
  void Apply(const pa::Settings& settings) { Converter::ApplySettings(converter_, settings, store_); }

  // Built from the host's services, which the base fixture has already constructed because base
  // members come first.
  Converter converter_{host_.services()};
};

TEST_F(PerfAnalyzerConverter, WithoutItsProfileReadsTheStartingValuesAndWritesNothing) {
  const qor::any_struct_t defaults = Hold(settings_id);
  EXPECT_EQ(Json(Holding(settings_id, Read())), Json(defaults));
  const pa::Settings& read = *static_cast<const pa::Settings*>(defaults.object());
  // The starting duration of 1 differs from every duration the other tests write.
  EXPECT_EQ(read.durationHours.QXPOLV_Val, 1u);

  pa::Settings settings;
  settings.durationHours = {9, true, true};
  settings.durationUnit.QXPOLV_Val = 5u;
  Apply(settings);
  // Nothing is written and no profile appears, so the apply must not create the missing record
  // itself.
  EXPECT_TRUE(store_.written.empty());
  EXPECT_TRUE(store_.profiles.empty());
}

TEST_F(PerfAnalyzerConverter, SettingsTravelThroughTheDispatchBothWaysWithTheirFlags) {
  cPerfAnalyzerSettings& product = AddProduct();
  pa::Settings settings;
  // The largest 32-bit value catches a narrowed duration; the two fields get opposite flag pairs,
  // so swapped flags show in the bits below.
  settings.durationHours = {0xFFFFFFFF, true, false};
  settings.durationUnit = {1u, false, true};
  // No check ties the list to the switch.
  settings.limitScope = {true, true, true};
  settings.scope = {{}, false, false};
  dsc::SettingsManager manager = RealManager(2);
  const qor::any_struct_t applied = Holding(settings_id, settings);
  manager.ApplySettings(applied, store_);
  EXPECT_EQ(Json(manager.GetSettings(settings_id, store_)), Json(applied));
  EXPECT_EQ(product.m_limitToScope, 1u);
  EXPECT_EQ(Bits(product, product.m_duration), std::make_pair(true, false));
  EXPECT_EQ(Bits(product, product.m_durationUnit), std::make_pair(false, true));

  // The second write sets only the mandatory flag and lists a disabled entry, an empty directory,
  // a repeated directory and an unsorted order.
  settings.scope = {{}, true, false};
  for (const pa::ScopeItem& item : {Item(false, u"C:\\b"), Item(true, u""), Item(true, u"C:\\b"), Item(true, u"C:\\a")})
    settings.scope.QXPOLV_Val.push_back(item);
  const qor::any_struct_t listed = Holding(settings_id, settings);
  manager.ApplySettings(listed, store_);
  EXPECT_EQ(Json(manager.GetSettings(settings_id, store_)), Json(listed));
  // All four entries stay in their order: nothing is dropped, merged or sorted.
  ASSERT_EQ(product.m_scope.count(), 4u);
  EXPECT_EQ(product.m_scope[0].m_enabled, 0u);
  EXPECT_EQ(std::u16string(product.m_scope[3].m_directory.data(), product.m_scope[3].m_directory.size()), u"C:\\a");
  EXPECT_EQ(Bits(product, product.m_scope), std::make_pair(true, false));
}

TEST_F(PerfAnalyzerConverter, EachFieldTravelsWithItsOwnValueAndFlags) {
  cPerfAnalyzerSettings& product = AddProduct();
  DistinctFieldTable<pa::Settings> table;
  // Each row ties a compatibility field to its product member with values away from the starting
  // ones; limitScope true must arrive as 1.
  table
      .Add(
          "durationHours", [](auto& s) -> auto& { return s.durationHours; },
          [&] { return FieldOf(product, product.m_duration); }, 36u, 36u)
      .Add(
          "durationUnit", [](auto& s) -> auto& { return s.durationUnit; },
          [&] { return FieldOf(product, product.m_durationUnit); }, 1u, 1u)
      .Add(
          "limitScope", [](auto& s) -> auto& { return s.limitScope; },
          [&] { return FieldOf(product, product.m_limitToScope); }, true, uint8_t{1})
      .AddWith(
          "scope", [](auto& s) -> auto& { return s.scope; }, [&] { return FieldOf(product, product.m_scope); },
          [](auto& scope) {
            // The written list and the filled list differ in directory, so a read that echoed the
            // written value fails.
            scope.clear();
            scope.push_back(Item(false, u"C:\\written"));
          },
          [](const auto& scope) {
            ASSERT_EQ(scope.count(), 1u);
            EXPECT_EQ(scope[0].m_enabled, 0u);
            EXPECT_EQ(Wide(scope[0].m_directory), u"C:\\written");
          },
          [](auto& scope) {
            ASSERT_EQ(scope.resize(1), 0);
            scope[0].m_enabled = 0;
            scope[0].m_directory = u"D:\\read";
          },
          [](const auto& scope) {
            ASSERT_EQ(scope.size(), 1u);
            EXPECT_FALSE(scope[0].enabled);
            EXPECT_EQ(Wide(scope[0].directory), u"D:\\read");
          });
  table.Check([&](const pa::Settings& s) { Apply(s); }, [&] { return Read(); });
}

TEST_F(PerfAnalyzerConverter, AnUnknownUnitFailsAfterTheDurationIsWritten) {
  cPerfAnalyzerSettings& product = AddProduct();
  pa::Settings settings;
  settings.durationHours = {12, true, true};
  settings.durationUnit.QXPOLV_Val = 2u;
  const Outcome applied = RunOperation([&] { Apply(settings); });
  EXPECT_EQ(applied.message, U16("Unsupported value \"2\" for conversion[enum "
                                 "dremo_settings_compatibility::orvo::PerfAnalyzer::DurationUnit -> enum "
                                 "product::perf_analyzer::DurationUnit]"));
  // The duration and its flags were already stored when the unit failed, so the failure does not
  // undo earlier fields.
  EXPECT_EQ(product.m_duration, 12u);
  EXPECT_EQ(Bits(product, product.m_duration), std::make_pair(true, true));

  // Through the functor the caller sees the conversion failure code.
  dsc::SettingsManager manager = RealManager(2);
  // Through the manager the same failure arrives as an exception carrying this result code.
  try {
    manager.ApplySettings(Holding(settings_id, settings), store_);
    ADD_FAILURE() << "no failure";
  } catch (const qor::Exception& e) {
    EXPECT_EQ(e.result(), qor::make_result(0xA07F0001));
  }

  // The product member can hold 2 as well; reading it fails with the conversion named in the other
  // direction.
  product.m_durationUnit = 2;
  const Outcome read = RunOperation([&] { Read(); });
  EXPECT_EQ(read.message, U16("Unsupported value \"2\" for conversion[enum product::perf_analyzer::DurationUnit -> "
                              "enum dremo_settings_compatibility::orvo::PerfAnalyzer::DurationUnit]"));
}

TEST_F(PerfAnalyzerConverter, AProfileWithoutItsSettingsFailsItsOwnLines) {
  // First with no settings object, then with a scope item object in its place; both must fail
  // inside the converter file, at its read place and at its separate write place.
  for (const bool foreign : {false, true}) {
    SCOPED_TRACE(foreign);
    cTmProfileSettings& record = store_.profiles["PerfAnalyzer"].m_settings;
    record.m_settingsObject.reset();
    if (foreign) {
      ASSERT_EQ(record.m_settingsObject.create(cPerfAnalyzerScopeItem::ser_id), 0);
    }
    const Outcome read = RunOperation([&] { Read(); });
    EXPECT_EQ(std::pair(read.file, read.line), std::pair(std::string(converter_file), 54));
    const Outcome applied = RunOperation([&] { Apply(pa::Settings()); });
    EXPECT_EQ(std::pair(applied.file, applied.line), std::pair(std::string(converter_file), 79));
  }
}

}  // namespace
