/*
 * Tests the converter that moves wipe settings between a wd::Settings structure, where each field
 * carries a value with mandatory and locked flags, and the cWipeSettings object of the "Wipe"
 * profile in store_. The fixture places a fresh cWipeSettings in that profile; Apply writes a
 * structure through the converter and Read builds one back from the store. A table test checks
 * that each field moves on its own. Further tests cover the order and flags of the mask and path
 * lists, emptying them, the range of well-known objects, refused values and settings types, and
 * the route through SettingsManager and a task.
 */
#include "converters/wipe_settings_converter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "distinct_field_table.h"
#include "settings_round_trip.h"

namespace {

namespace dsc = dremo_settings_compatibility;
namespace wd = dsc::orvo::WipeData;
using Converter = dsc::orvo::WipeSettingsConverter;

constexpr uint32_t settings_id = 0xd09fd7b4;
constexpr char profile_name[] = "Wipe";
constexpr char converter_file[] = "components/compatibility_layer/orvo_selv/lib/converters/wipe_settings_converter";

// Copies each wide string into a std::string one code unit per char, so the ASCII test texts
// compare as written.
std::vector<std::string> Texts(const cVector<cStringObj>& list) {
  std::vector<std::string> texts;
  for (const cStringObj& text : list) texts.emplace_back(text.c_str(), text.c_str() + text.length());
  return texts;
}
std::vector<std::string> Texts(const qor::types::vector_t<qor::string16_t>& list) {
  std::vector<std::string> texts;
  for (const qor::string16_t& text : list) texts.emplace_back(text.begin(), text.end());
  return texts;
}
// Builds the converter's list type from char16_t literals.
qor::types::vector_t<qor::string16_t> Strings(std::initializer_list<const char16_t*> texts) {
  qor::types::vector_t<qor::string16_t> strings;
  for (const char16_t* text : texts) strings.push_back(qor::string16_t(text));
  return strings;
}

class WipeConverter : public SettingsRoundTripTest {
 protected:
  // The converter reads and writes this object, so each test starts with an empty cWipeSettings in
  // the profile; create is expected to answer 0.
  WipeConverter() {
    EXPECT_EQ(store_.profiles[profile_name].m_settings.m_settingsObject.create(cWipeSettings::ser_id), 0);
  }

  // The static_cast holds only while the object made by the constructor is in place; once a test
  // swaps in another settings type, it must not call this.
  cWipeSettings& Product() {
    return *static_cast<cWipeSettings*>(store_.profiles[profile_name].m_settings.m_settingsObject.get());
  }
  // Answers the (mandatory, locked) pair for one member, tested in the scope's two masks by the
  // member's address, so the member passed must be the one inside Product().m_scope and not a
  // copy.
  template <typename Member>
  std::pair<bool, bool> ScopeBits(const Member& member) {
    const cWipeScope& scope = Product().m_scope;
    return {scope.TestPolicyBit(scope.m_mandatoryMask, &member), scope.TestPolicyBit(scope.m_lockedMask, &member)};
  }

  wd::Settings Read() { return Converter::GetSettings(converter_, store_); }
  void Apply(const wd::Settings& settings) { Converter::ApplySettings(converter_, settings, store_); }

  Converter converter_{host_.services()};
};

TEST_F(WipeConverter, EachFieldTravelsWithItsOwnValueAndFlags) {
  cWipeSettings& product = Product();
  cWipeScope& scope = product.m_scope;
  using Strings8 = std::vector<std::string>;
  // Makes a setter that replaces a list field with the given texts.
  const auto texts = [](std::vector<std::u16string> list) {
    return [list](auto& field) {
      field.clear();
      for (const std::u16string& text : list) field.push_back(qor::string16_t(text.c_str()));
    };
  };
  const auto expectTexts = [](Strings8 expected) {
    return [expected](const auto& field) { EXPECT_EQ(Texts(field), expected); };
  };
  // Makes a setter for the product's list, so the product side is filled with texts other than
  // those written from the structure.
  const auto productTexts = [](std::vector<std::u16string> list) {
    return [list](cVector<cStringObj>& field) { distinct_field_table::Assign(field, list); };
  };
  DistinctFieldTable<wd::Settings> table;
  // Each row gives the structure field, the product field and values to cross in each direction,
  // for example allowAutoWipe written as true must land as 1 in the product, so a field wired to
  // another member shows up.
  table
      .Add(
          "wipeAlgorithm", [](auto& s) -> auto& { return s.wipeAlgorithm; },
          [&] { return FieldOf(product, product.m_wipeAlgorithm); }, 1u, 1u)
      .Add(
          "allowAutoWipe", [](auto& s) -> auto& { return s.allowAutoWipe; },
          [&] { return FieldOf(product, product.m_allowAutoWipe); }, true, 1u)
      .Add(
          "autoWipeAfterNoConnection", [](auto& s) -> auto& { return s.autoWipeAfterNoConnection; },
          [&] { return FieldOf(product, product.m_autoWipeAfterNoConnection); }, 30u, 30u)
      .AddWith(
          "masks", [](auto& s) -> auto& { return s.wipeScope.masks; }, [&] { return FieldOf(scope, scope.m_masks); },
          texts({u"*.docx", u"*.pdf"}), expectTexts({"*.docx", "*.pdf"}), productTexts({u"*.xls"}),
          expectTexts({"*.xls"}))
      .AddWith(
          "paths", [](auto& s) -> auto& { return s.wipeScope.paths; }, [&] { return FieldOf(scope, scope.m_paths); },
          texts({u"C:\\Secret"}), expectTexts({"C:\\Secret"}), productTexts({u"D:\\Work", u"E:\\"}),
          expectTexts({"D:\\Work", "E:\\"}))
      .AddWith(
          "wellKnowns", [](auto& s) -> auto& { return s.wipeScope.wellKnowns; },
          [&] { return FieldOf(scope, scope.m_wellKnownObjects); },
          [](auto& objects) {
            // 8 is pushed before 3 so the check also shows the order is kept rather than sorted.
            objects.clear();
            objects.push_back(8);
            objects.push_back(3);
          },
          [](const cVector<uint32_t>& objects) {
            EXPECT_EQ(std::vector<uint32_t>(objects.begin(), objects.end()), (std::vector<uint32_t>{8, 3}));
          },
          [](cVector<uint32_t>& objects) {
            // resize answers 0 on success; the product side then holds the single value 5, which
            // the read must report as a list of one.
            ASSERT_EQ(objects.resize(1), 0);
            objects[0] = 5;
          },
          [](const auto& objects) {
            ASSERT_EQ(objects.size(), 1u);
            EXPECT_EQ(static_cast<uint32_t>(objects[0]), 5u);
          });
  // Check runs the rows through the given apply and read callbacks.
  table.Check([&](const wd::Settings& s) { Apply(s); }, [&] { return Read(); });
}

TEST_F(WipeConverter, MasksAndPathsKeepTheirOrderAndTheirOwnFlags) {
  wd::Settings settings;
  // The aggregate order is value, mandatory, locked: masks are only mandatory and paths only
  // locked, so flags crossed between the two lists would fail the checks below.
  settings.wipeScope.masks = {Strings({u"*.docx", u"*.pdf"}), true, false};
  settings.wipeScope.paths = {Strings({u"C:\\Secret", u"D:\\Work", u"E:\\"}), false, true};
  Apply(settings);
  const cWipeScope& scope = Product().m_scope;
  EXPECT_EQ(Texts(scope.m_masks), (std::vector<std::string>{"*.docx", "*.pdf"}));
  EXPECT_EQ(Texts(scope.m_paths), (std::vector<std::string>{"C:\\Secret", "D:\\Work", "E:\\"}));
  EXPECT_EQ(ScopeBits(scope.m_masks), std::make_pair(true, false));
  EXPECT_EQ(ScopeBits(scope.m_paths), std::make_pair(false, true));

  const wd::Settings read = Read();
  EXPECT_EQ(Texts(read.wipeScope.masks.QXPOLV_Val), (std::vector<std::string>{"*.docx", "*.pdf"}));
  EXPECT_EQ(Texts(read.wipeScope.paths.QXPOLV_Val), (std::vector<std::string>{"C:\\Secret", "D:\\Work", "E:\\"}));
  EXPECT_TRUE(read.wipeScope.masks.QXPOLV_Mnd);
  EXPECT_TRUE(read.wipeScope.paths.QXPOLV_ValLck);
  EXPECT_FALSE(read.wipeScope.paths.QXPOLV_Mnd);
}

TEST_F(WipeConverter, EmptyVectorsEmptyTheListsAndStillSetTheirFlags) {
  // The lists are filled first so that the empty apply that follows has something to clear.
  wd::Settings filled;
  filled.wipeScope.masks.QXPOLV_Val = Strings({u"*.txt"});
  filled.wipeScope.paths.QXPOLV_Val = Strings({u"C:\\"});
  filled.wipeScope.wellKnowns.QXPOLV_Val.push_back(3);
  Apply(filled);

  wd::Settings empty;
  // The empty lists still carry flag pairs that differ from list to list, and each must land on
  // its own member.
  empty.wipeScope.masks = {{}, true, true};
  empty.wipeScope.paths = {{}, true, false};
  empty.wipeScope.wellKnowns = {{}, false, true};
  Apply(empty);
  const cWipeScope& scope = Product().m_scope;
  EXPECT_TRUE(scope.m_masks.empty());
  EXPECT_TRUE(scope.m_paths.empty());
  EXPECT_TRUE(scope.m_wellKnownObjects.empty());
  EXPECT_EQ(ScopeBits(scope.m_masks), std::make_pair(true, true));
  EXPECT_EQ(ScopeBits(scope.m_paths), std::make_pair(true, false));
  EXPECT_EQ(ScopeBits(scope.m_wellKnownObjects), std::make_pair(false, true));
}

TEST_F(WipeConverter, WellKnownObjectsUpToEightPassAndNineFailsBothWays) {
  wd::Settings settings;
  // Pushes 8 down to 0, nine values in descending order, so index 0 holds 8 and the read-back must
  // match position by position.
  for (uint32_t object = 0; object <= 8; ++object)
    settings.wipeScope.wellKnowns.QXPOLV_Val.push_back(8 - object);
  Apply(settings);
  ASSERT_EQ(Product().m_scope.m_wellKnownObjects.count(), 9u);
  EXPECT_EQ(Product().m_scope.m_wellKnownObjects[0], 8u);
  const wd::Settings read = Read();
  ASSERT_EQ(read.wipeScope.wellKnowns.QXPOLV_Val.size(), 9u);
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(static_cast<uint32_t>(read.wipeScope.wellKnowns.QXPOLV_Val[i]), 8 - i);

  // 9 is the first value past the accepted range, and the message names the conversion from the
  // structure's enum to the product's.
  settings.wipeScope.wellKnowns.QXPOLV_Val.push_back(9);
  EXPECT_EQ(std::u16string(RunOperation([&] { Apply(settings); }).message),
            u"Unsupported value \"9\" for conversion[enum dremo_settings_compatibility::orvo::WipeData::WellKnownObject "
            u"-> enum product::task::wipe::WellKnownObject]");
  // After the refused apply, the product still has the nine values it had before.
  EXPECT_EQ(Product().m_scope.m_wellKnownObjects.count(), 9u) << "the list keeps its elements";

  // append answers a pointer to a new slot, or nullptr when it cannot grow; writing 9 there puts
  // an out-of-range value in the product to test the read direction.
  uint32_t* stored = Product().m_scope.m_wellKnownObjects.append();
  ASSERT_NE(stored, nullptr);
  *stored = 9;
  EXPECT_EQ(std::u16string(RunOperation([&] { Read(); }).message),
            u"Unsupported value \"9\" for conversion[enum product::task::wipe::WellKnownObject -> "
            u"enum dremo_settings_compatibility::orvo::WipeData::WellKnownObject]");
}

TEST_F(WipeConverter, AlgorithmTwoFailsAndSettingsOfAnotherTypeFailAtTheirLines) {
  // An algorithm value of 2 is refused both when read from the product and when applied from the
  // structure.
  Product().m_wipeAlgorithm = 2;
  EXPECT_FALSE(RunOperation([&] { Read(); }).ok);
  wd::Settings settings;
  settings.wipeAlgorithm.QXPOLV_Val = 2;
  EXPECT_FALSE(RunOperation([&] { Apply(settings); }).ok);

  // The profile's object is swapped for one of another settings type; both operations then stop at
  // the converter's own type check, and the outcome reports that source file and line.
  store_.profiles[profile_name].m_settings.m_settingsObject.reset();
  ASSERT_EQ(store_.profiles[profile_name].m_settings.m_settingsObject.create(cBitlockerProtectionSettings::ser_id), 0);
  const Outcome read = RunOperation([&] { Read(); });
  EXPECT_EQ(read.file, converter_file);
  EXPECT_EQ(read.line, 39);
  const Outcome applied = RunOperation([&] { Apply(wd::Settings()); });
  EXPECT_EQ(applied.file, converter_file);
  EXPECT_EQ(applied.line, 82);
}

TEST_F(WipeConverter, TheDispatchAndTheTaskRoutesApplyAndReadTheWholeStructure) {
  wd::Settings settings;
  settings.wipeAlgorithm = {1, true, false};
  settings.allowAutoWipe = {true, false, true};
  // The largest uint32_t value has to pass through unchanged.
  settings.autoWipeAfterNoConnection = {0xFFFFFFFF, true, true};
  settings.wipeScope.masks = {Strings({u"*.key"}), false, true};
  settings.wipeScope.paths = {Strings({u"C:\\Keys", u"C:\\Certs"}), true, false};
  settings.wipeScope.wellKnowns.QXPOLV_Val.push_back(5);
  settings.wipeScope.wellKnowns.QXPOLV_Mnd = true;
  // The structure is wrapped under settings_id so the manager can route it like any other request.
  const qor::any_struct_t applied = Holding(settings_id, settings);
  dsc::SettingsManager manager = RealManager(2);
  manager.ApplySettings(applied, store_);
  EXPECT_EQ(Product().m_autoWipeAfterNoConnection, 0xFFFFFFFFu);
  // Comparing JSON forms checks the whole structure read back, flags included, against what was
  // applied.
  EXPECT_EQ(Json(manager.GetSettings(settings_id, store_)), Json(applied));

  // The values are changed before the task route, so that route is checked with data other than
  // the dispatch route left in the store.
  settings.wipeAlgorithm = {0, false, false};
  settings.wipeScope.masks = {Strings({u"*.a", u"*.b"}), true, true};
  const qor::any_struct_t task = Holding(settings_id, settings);
  EXPECT_EQ(Json(TaskRoundTrip(task, profile_name, "wipe")), Json(task));
}

}  // namespace
