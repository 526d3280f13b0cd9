/*
 * Tests the objects-scan settings converter, which moves scan settings between the
 * compatibility-side Settings (policy values carrying a value, a mandatory bit and a locked bit)
 * and the product's cODSSettings kept in a ProfileStore. The fixture creates a cODSSettings object
 * in the "Scan_Objects" and "Scan_Removable_Drive" profiles, and its Get and Apply route through
 * the converter's static GetSettings and ApplySettings for one profile. Tests check how each
 * profile treats the enable switch and the scan objects, map every field and its bits in both
 * directions, check the enum tables, and drive the failure paths: failed checks, refused user-data
 * writes and failed allocations. Helpers flatten product containers into standard vectors and
 * print each field, so a mismatch names the field.
 */
#include "converters/objects_scan_settings_converter.h"

#include <gtest/gtest.h>

#include <array>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "allocation_sweep.h"
#include "catalogue_host.h"
#include "components/compatibility_layer/policy_value_conversion.h"
#include "converter_test_support.h"
#include "converters/ods_settings_conversion.h"
#include "enum_table_check.h"
#include "hostenv/win32_controls.h"
#include "product_test_structures.h"
#include "profile_store.h"
#include "scan_entry_enums.h"

namespace {

using dremo_settings_compatibility::ProfileInfo;
using dremo_settings_compatibility::orvo::ObjectsScanSettingsConverter;
namespace ObjectsScan = dremo_settings_compatibility::orvo::ObjectsScan;

// ASSERT_EQ returns only from this helper on failure, so the calling test carries on; the resize
// has to succeed first because the copy writes into the resized buffer.
void SetBytes(cODSSettings& ods, const std::string& bytes) {
  ASSERT_EQ(ods.m_userData.resize(static_cast<uint32_t>(bytes.size())), 0);
  std::copy(bytes.begin(), bytes.end(), ods.m_userData.begin());
}

// Raw copy of the user data, so a test can show that a refused write left the stored bytes
// untouched.
std::string Bytes(const cODSSettings& ods) { return std::string(ods.m_userData.begin(), ods.m_userData.end()); }

// {mandatory, locked} of a policy value or of a product member.
using Bits = std::pair<bool, bool>;
// Pairs in {mandatory, locked} order: mnd is mandatory only, lck is locked only.
const Bits mnd{true, false};
const Bits lck{false, true};
const Bits both{true, true};
const Bits none{false, false};

// Reads the two flags straight from a compatibility-side value, for comparison with the Bits
// constants.
template <typename T>
Bits BitsOf(const dremo_settings_compatibility::PolicyValue<T>& value) {
  return {value.QXPOLV_Mnd, value.QXPOLV_ValLck};
}
// The member is passed by reference because its address tells TestPolicyBit which bit of each mask
// belongs to it; the first bit comes from the mandatory mask and the second from the locked mask.
template <typename S, typename M>
Bits BitsOf(const S& structure, const M& member) {
  return {structure.TestPolicyBit(structure.m_mandatoryMask, &member),
          structure.TestPolicyBit(structure.m_lockedMask, &member)};
}
// The reverse of BitsOf(structure, member): it sets the member's flags so that a read test starts
// from known bits.
template <typename S, typename M>
void Mark(S& structure, M& member, Bits bits) {
  tq_qor::StructContext<S>(structure).Field(member).SetPolicyFlags(bits.first, bits.second);
}

// Narrowed copies let gtest compare and print product text containers as ordinary strings.
std::vector<std::string> Texts(const cVector<cStringObj>& texts) {
  std::vector<std::string> out;
  for (const cStringObj& text : texts) out.push_back(Narrow(text.ToString16()));
  return out;
}
// Exclusion-file records keep their text in m_path, so only that field is collected.
std::vector<std::string> Texts(const cVector<cStructF5300>& records) {
  std::vector<std::string> out;
  for (const cStructF5300& record : records) out.push_back(Narrow(record.m_path.ToString16()));
  return out;
}
std::vector<std::string> Texts(const qor::types::vector_t<qor::string16_t>& texts) {
  std::vector<std::string> out;
  for (const qor::string16_t& text : texts) out.push_back(Narrow(text));
  return out;
}
// Copies detect-type codes into a std::vector so they print and compare alongside the other
// fields.
std::vector<uint32_t> Codes(const cVector<uint32_t>& codes) {
  return std::vector<uint32_t>(codes.begin(), codes.end());
}
// A null append stops only this helper, through ASSERT_NE, before StoreText would write through
// the pointer.
void AddText(cVector<cStringObj>& texts, const char16_t* text) {
  cStringObj* added = texts.append();
  ASSERT_NE(added, nullptr);
  dremo_settings_compatibility::detail::StoreText(qor::string16_t(text), *added);
}

// One field of a fixture: what was found against what was meant, both printed, and its bits
// where the field has its own.
struct FieldCheck {
  // Shown in the failure message, so a mismatch says which field went wrong.
  const char* name;
  std::string value;
  std::string expected;
};
// Both sides are printed as they are built, so values of different types (a product uint32_t
// against a bool, say) compare as text while each keeps its own printed form.
template <typename A, typename E>
FieldCheck Check(const char* name, const A& value, const E& expected) {
  return {name, testing::PrintToString(value), testing::PrintToString(expected)};
}
// Non-fatal expectations, so every wrong field of an object shows up in a single run.
void ExpectFields(const std::vector<FieldCheck>& fields) {
  for (const FieldCheck& field : fields) EXPECT_EQ(field.value, field.expected) << field.name;
}

class ObjectsScanConverter : public ProductStructuresTest {
 protected:
  // Every settings object is created before any is changed, because Ods() casts the object the
  // store already holds. Heuristic level 3 is a product value in the level table, so each test
  // starts from a level that reads back.
  ObjectsScanConverter() {
    for (const char* name : {"Scan_Objects", "Scan_Removable_Drive"})
      EXPECT_EQ(store_.profiles[name].m_settings.m_settingsObject.create(cODSSettings::ser_id), 0);
    for (const char* name : {"Scan_Objects", "Scan_Removable_Drive"})
      Ods(name).m_heuristicLevel = 3;
  }

  // The static_cast relies on the constructor having created a cODSSettings in the named profile.
  cODSSettings& Ods(const char* name) {
    return *static_cast<cODSSettings*>(store_.profiles[name].m_settings.m_settingsObject.get());
  }
  static ProfileInfo Profile(const char* name) {
    return ProfileInfo(qor::string8_t(name), qor::string8_t("ods"), true, false);
  }
  // Each call builds a fresh ProfileInfo, so Get and Apply always address the profile by name with
  // the same remaining arguments.
  ObjectsScan::Settings Get(const char* name) {
    return ObjectsScanSettingsConverter::GetSettings(converter_, store_, Profile(name));
  }
  void Apply(const ObjectsScan::Settings& s, const char* name) {
    ObjectsScanSettingsConverter::ApplySettings(converter_, s, store_, Profile(name));
  }

  // One scan object with non-default values and policy values in {value, mandatory, locked} order,
  // so a field that is dropped or taken from the wrong place reads back differently.
  static ObjectsScan::Settings Sample() {
    ObjectsScan::Settings s;
    s.enabled = {true, true, false};
    ObjectsScan::ScanObject object;
    object.enabled = true;
    object.type = 4;
    object.path = qor::string16_t(u"C:\\data");
    object.recursive = true;
    object.settings.scanAction = 3;
    object.settings.ordinaryArchivesScanMode = 1;
    object.settings.excludeFilesList.push_back(qor::string16_t(u"a.txt"));
    object.settings.detectedObjectTypes.trojans = false;
    s.scanScope.QXPOLV_Val.push_back(object);
    s.scanScope.QXPOLV_Mnd = true;
    s.heuristicLevel = {2, false, true};
    s.isCriticalAreaScan = {true, true, true};
    s.backgroundMode = {true, false, false};
    return s;
  }

  // Declared before converter_ on purpose: members are built in declaration order and converter_
  // takes host_.locator.
  CatalogueHost host_;
  ObjectsScanSettingsConverter converter_{host_.locator.get()};
  ProfileStore store_;
};

// Scan_Objects neither takes nor reports the enable switch: m_enabled stays 1 after applying a
// mandatory true, and the read gives false with no mandatory bit, while the object settings and
// the other values round trip.
TEST_F(ObjectsScanConverter, OtherProfilesKeepEveryObjectSettingAndNeverTheEnableSwitch) {
  store_.profiles["Scan_Objects"].m_settings.m_enabled = 1;
  Apply(Sample(), "Scan_Objects");
  EXPECT_EQ(store_.profiles["Scan_Objects"].m_settings.m_enabled, 1u);
  const ObjectsScan::Settings read = Get("Scan_Objects");
  EXPECT_FALSE(read.enabled.QXPOLV_Val);
  EXPECT_FALSE(read.enabled.QXPOLV_Mnd);
  ASSERT_EQ(read.scanScope.QXPOLV_Val.size(), 1u);
  const ObjectsScan::ScanObject& object = read.scanScope.QXPOLV_Val[0];
  EXPECT_EQ(object.type, 4u);
  EXPECT_EQ(object.settings.scanAction, 3u);
  EXPECT_EQ(object.settings.ordinaryArchivesScanMode, 1u);
  ASSERT_EQ(object.settings.excludeFilesList.size(), 1u);
  EXPECT_FALSE(object.settings.detectedObjectTypes.trojans);
  EXPECT_TRUE(read.scanScope.QXPOLV_Mnd);
  EXPECT_EQ(read.heuristicLevel.QXPOLV_Val, 2u);
  EXPECT_TRUE(read.backgroundMode.QXPOLV_Val);
  // The critical-area scan keeps its value, never its flags.
  EXPECT_TRUE(read.isCriticalAreaScan.QXPOLV_Val);
  EXPECT_FALSE(read.isCriticalAreaScan.QXPOLV_Mnd);
  EXPECT_FALSE(read.isCriticalAreaScan.QXPOLV_ValLck);
}

// The removable-drive profile stores the switch (m_enabled becomes 1 and reads back true and
// mandatory) and adds nothing to m_scanObjects. Its one object reads back with its type and
// recursion, but with default settings, so scanAction is 2 rather than the applied 3.
TEST_F(ObjectsScanConverter, TheRemovableDriveUsesTheSwitchAndDropsObjectSettings) {
  Apply(Sample(), "Scan_Removable_Drive");
  EXPECT_EQ(store_.profiles["Scan_Removable_Drive"].m_settings.m_enabled, 1u);
  EXPECT_EQ(Ods("Scan_Removable_Drive").m_scanObjects.count(), 0u);
  const ObjectsScan::Settings read = Get("Scan_Removable_Drive");
  EXPECT_TRUE(read.enabled.QXPOLV_Val);
  EXPECT_TRUE(read.enabled.QXPOLV_Mnd);
  ASSERT_EQ(read.scanScope.QXPOLV_Val.size(), 1u);
  const ObjectsScan::ScanObject& object = read.scanScope.QXPOLV_Val[0];
  EXPECT_TRUE(object.recursive);
  EXPECT_EQ(object.type, 4u);
  EXPECT_EQ(object.settings.scanAction, 2u) << "the default settings";
  EXPECT_TRUE(object.settings.detectedObjectTypes.trojans);
}

// store_.written records every profile written, in order, so the two asserts show that ApplyTask
// touched only the named profile and that the plain Apply then wrote Scan_Objects. Task entries
// fill m_aScanObjects and plain ones fill m_scanObjects.
TEST_F(ObjectsScanConverter, TheTaskEntriesWorkOnTheTasksProfileAndThePlainOnesOnScanObjects) {
  using Binding = dremo_settings_compatibility::ConverterFor<0x09cd4838>;
  Binding::ApplyTask(converter_, Sample(), store_, qor::string8_t("Scan_Removable_Drive"));
  EXPECT_EQ(store_.written, std::vector<std::string>{"Scan_Removable_Drive"});
  EXPECT_EQ(Ods("Scan_Removable_Drive").m_aScanObjects.count(), 1u);
  EXPECT_TRUE(Binding::ReadTask(converter_, store_, Profile("Scan_Removable_Drive")).enabled.QXPOLV_Val);

  Binding::Apply(converter_, Sample(), store_);
  EXPECT_EQ(store_.written, (std::vector<std::string>{"Scan_Removable_Drive", "Scan_Objects"}));
  EXPECT_EQ(Ods("Scan_Objects").m_scanObjects.count(), 1u);
  const ObjectsScan::Settings read = Binding::Read(converter_, store_);
  EXPECT_FALSE(read.enabled.QXPOLV_Val);
  ASSERT_EQ(read.scanScope.QXPOLV_Val.size(), 1u);
  EXPECT_EQ(read.scanScope.QXPOLV_Val[0].settings.scanAction, 3u);
}

// Each scan action is stored as the product's action mode and two action flags, and reads back
// from them; 5 has no product form.
TEST_F(ObjectsScanConverter, ScanActionsUpToFourRoundTripFiveIsRefusedAndOldObjectsAreTracedAndCleared) {
  using Stored = std::array<uint32_t, 3>;  // action mode, first action, second action
  // Worked mapping, in the order mode, first action, second action. Actions 0 to 3 all use mode 4
  // and differ only in the two flags: 0 sets both, 1 only the first, 2 neither, 3 only the second.
  // Action 4 is mode 1 with both flags clear.
  const struct {
    uint32_t action;
    std::optional<Stored> stored;
  } cases[] = {{0, Stored{4, 1, 1}}, {1, Stored{4, 1, 0}}, {2, Stored{4, 0, 0}},
               {3, Stored{4, 0, 1}}, {4, Stored{1, 0, 0}}, {5, std::nullopt}};
  // The converter source file against which ExpectCheckFailure matches the file of a reported
  // check failure.
  const std::string file = ConvertersFile("objects_scan_settings_converter");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    // Each case starts from a fresh Sample, so only the scan action differs between runs.
    ObjectsScan::Settings s = Sample();
    s.scanScope.QXPOLV_Val[0].settings.scanAction = c.action;
    if (!c.stored) {
      // The refused action must fail the converter's check at its recorded line with this exact
      // text. The store keeps what the previous case applied.
      ExpectCheckFailure([&] { Apply(s, "Scan_Objects"); }, file.c_str(), 84, "unexpected scan action: 5");
      continue;
    }
    Apply(s, "Scan_Objects");
    ASSERT_EQ(Ods("Scan_Objects").m_scanObjects.count(), 1u);
    const cScanSettings& stored = Ods("Scan_Objects").m_scanObjects[0].m_settings;
    EXPECT_EQ((Stored{stored.m_actionMode, stored.m_firstAction, stored.m_secondAction}), *c.stored);
    EXPECT_EQ(Get("Scan_Objects").scanScope.QXPOLV_Val[0].settings.scanAction, c.action);
  }
  // Leaves a task entry in m_aScanObjects; the next plain Apply must clear it and leave exactly
  // one text in the tracer's texts for 300.
  ASSERT_NE(Ods("Scan_Objects").m_aScanObjects.append(), nullptr);
  Apply(Sample(), "Scan_Objects");
  EXPECT_EQ(Ods("Scan_Objects").m_aScanObjects.count(), 0u);
  EXPECT_EQ(host_.tracer->texts(300).size(), 1u);
}

// A new settings object has no user data and reads false; bytes that do not parse also read false
// for both fields and leave a trace.
TEST_F(ObjectsScanConverter, UserDataReadsFalseForEmptyOrGarbageBytes) {
  cODSSettings& ods = Ods("Scan_Objects");
  EXPECT_FALSE(product::antimalware::GetOdsUserData(host_.locator.get(), ods).isCriticalAreaScan);
  SetBytes(ods, "{not json");
  const auto data = product::antimalware::GetOdsUserData(host_.locator.get(), ods);
  EXPECT_FALSE(data.isCriticalAreaScan);
  EXPECT_FALSE(data.reserved);
  EXPECT_FALSE(host_.tracer->texts(300).empty());
}

// The first write succeeds and leaves bytes. Once the storage refuses to create a writer, the
// write must return that same result, leave the old bytes in place and trace once, naming
// SetOdsUserData.
TEST_F(ObjectsScanConverter, UserDataThatCannotBeWrittenKeepsTheBytesAndFailsTheApply) {
  cODSSettings& ods = Ods("Scan_Objects");
  ASSERT_EQ(product::antimalware::SetOdsUserData(host_.locator.get(), ods, {false, true}), 0);
  const std::string before = Bytes(ods);
  ASSERT_FALSE(before.empty());

  // The test only compares this result with what comes back, so any failing result would do.
  constexpr qor::result_t refused = qor::make_result(0x80004005);
  host_.storage->fail_writer_creation(refused);
  EXPECT_EQ(product::antimalware::SetOdsUserData(host_.locator.get(), ods, {false, false}), refused);
  EXPECT_EQ(Bytes(ods), before);
  const std::vector<std::string> traces = host_.tracer->texts(300);
  ASSERT_EQ(traces.size(), 1u);
  EXPECT_NE(traces[0].find("product::antimalware::SetOdsUserData"), std::string::npos) << traces[0];

  // Apply raises the refusal as a CheckResultFailedException that carries the line of the failed
  // check and the storage's own result.
  try {
    Apply(ObjectsScan::Settings(), "Scan_Objects");
    FAIL() << "no failure";
  } catch (const qor::CheckResultFailedException& e) {
    EXPECT_EQ(e.line(), 327);
    EXPECT_EQ(e.result(), refused);
  }
  EXPECT_EQ(Bytes(ods), before);
  // Passing 0 lifts the injected failure. The read then returns the critical-area flag from the
  // {false, true} write, which shows the refused writes changed nothing.
  host_.storage->fail_writer_creation(0);
  EXPECT_TRUE(Get("Scan_Objects").isCriticalAreaScan.QXPOLV_Val);
}

// Every allocation made while the user data is read is failed in turn, and none of those runs may
// report the scan as switched off.
TEST_F(ObjectsScanConverter, LackOfMemoryWhileReadingUserDataIsNeverReadAsSwitchedOff) {
  cODSSettings& ods = Ods("Scan_Objects");
  // Long enough that every copy of the text takes a block of its own.
  SetBytes(ods, "{\"isCriticalAreaScan\": true, \"reserved\": false}" + std::string(200, ' '));
  // The flag read, or nothing when the read ran out of memory.
  const auto read = [&]() -> std::optional<bool> {
    try {
      return product::antimalware::GetOdsUserData(host_.locator.get(), ods).isCriticalAreaScan;
    } catch (const std::bad_alloc&) {
      return std::nullopt;
    }
  };
  bool refused = false;
  // FailEachAllocation runs read once for each allocation point with that allocation failed and
  // hands each outcome to the callback. good holds the outcome of a run without failures, which
  // must be true.
  const auto good = allocation_sweep::FailEachAllocation(
      host_.allocator.get(), [] {}, read, [&](const allocation_sweep::Point&, const std::optional<bool>& scan) {
        // A run may end in bad_alloc (an empty optional), but any value it returns must still be
        // true. refused shows that at least one failure actually reached the read.
        if (!scan) refused = true;
        if (scan) {
          EXPECT_TRUE(*scan);
        }
      });
  EXPECT_EQ(good.outcome, std::optional<bool>(true));
  EXPECT_TRUE(refused);
}

TEST_F(ObjectsScanConverter, EnumTablesHoldTheirRowsBothWaysAndNameTheirTypesOnFailure) {
  using Entry = ScanEntryEnums<ObjectsScanSettingsConverter, ObjectsScan::ScanObject>;
  // ReadHolding gets the product member, a product value and a reader that returns the level as
  // Get reports it, so the table's product-to-compatibility direction is checked through the
  // converter itself.
  const auto readLevel = [&](uint32_t product) {
    return ReadHolding(Ods("Scan_Objects").m_heuristicLevel, product,
                       [&] { return static_cast<uint32_t>(Get("Scan_Objects").heuristicLevel.QXPOLV_Val); });
  };
  // Applies settings that carry only the level and returns the chosen product member, so one write
  // checks both heuristic level members.
  const auto writeLevel = [&](uint32_t value, uint32_t cODSSettings::*member) {
    ObjectsScan::Settings s;
    s.heuristicLevel.QXPOLV_Val = value;
    Apply(s, "Scan_Objects");
    return Ods("Scan_Objects").*member;
  };
  // Pairs are {product, compatibility}: for the heuristic level, compatibility 2 is product 10, 1
  // is 3 and 0 is 1. Object type 14 is product 4 and type 4 is product 15, as the stored-entry
  // test also shows. Each case also gives the failure text that names the types of each direction.
  // The second level has no reader and is checked only for writing.
  const EnumTableCase cases[] = {
      {"scan object type",
       {{15, 4}, {18, 6},  {19, 7},  {20, 8},  {22, 9}, {23, 10}, {32, 11}, {5, 1},  {4, 14},
        {17, 15}, {11, 16}, {14, 17}, {6, 18},  {0, 19}, {12, 20}, {3, 21},  {2, 22}, {1, 0},
        {7, 2},  {8, 23},  {9, 25},  {10, 24}, {33, 12}, {34, 13}, {21, 3},  {16, 5}, {35, 26}},
       Entry::ReadType,
       Entry::WriteType,
       13, "unsigned int -> enum dremo_settings_compatibility::orvo::ObjectsScan::ScanObjectType", 27,
       "enum dremo_settings_compatibility::orvo::ObjectsScan::ScanObjectType -> unsigned int"},
      {"scan filter",
       {{1, 0}, {0, 1}, {2, 2}},
       Entry::ReadFilter,
       Entry::WriteFilter,
       3, "enum enScanFilter -> enum dremo_settings_compatibility::orvo::ObjectsScan::ScanFilter", 3,
       "enum dremo_settings_compatibility::orvo::ObjectsScan::ScanFilter -> enum enScanFilter"},
      {"heuristic level",
       {{10, 2}, {3, 1}, {1, 0}},
       readLevel,
       [&](uint32_t c) { return writeLevel(c, &cODSSettings::m_heuristicLevel); },
       5, "unsigned int -> enum dremo_settings_compatibility::orvo::ObjectsScan::HeuristicLevel", 3,
       "enum dremo_settings_compatibility::orvo::ObjectsScan::HeuristicLevel -> unsigned int"},
      {"second heuristic level",
       {{5, 2}, {3, 1}, {1, 0}},
       nullptr,
       [&](uint32_t c) { return writeLevel(c, &cODSSettings::m_secondHeuristicLevel); },
       0, nullptr, 0, nullptr},
  };
  // Each table is checked by itself, so a broken row reports under its own table's name.
  for (const EnumTableCase& table : cases) ExpectEnumTable(table);
}

// Two scan objects whose booleans are each other's opposites and whose numbers and texts are
// their own, so that a field written from its neighbour, or not written, shows in one of them.
ObjectsScan::ScanObject FirstObject() {
  ObjectsScan::ScanObject o;
  o.enabled = true;
  o.type = 14;
  o.path = qor::string16_t(u"C:\\a");
  o.recursive = true;
  ObjectsScan::ScanObjectSettings& s = o.settings;
  s.scanAction = 1;
  s.deleteCompoundFiles = true;
  s.scanFilter = 1;
  s.timeLimit = {true, 61};
  s.usePelmor = false;
  s.useDastrel = true;
  s.scanUnchangedObjects = true;
  s.compoundFilesSizeLimit = {false, 9};
  s.ordinaryArchivesScanMode = 0;
  s.installationPackagesScanMode = 1;
  s.officeArchivesScanMode = 2;
  s.scanEmailFormats = true;
  s.useExcludeFiles = false;
  s.excludeFilesList.push_back(qor::string16_t(u"a1.txt"));
  s.excludeFilesList.push_back(qor::string16_t(u"a2.txt"));
  s.useExcludeThreats = true;
  s.excludeThreatsList.push_back(qor::string16_t(u"EICAR"));
  // Worked example in the order the read helper lists the types: the false entries among the first
  // six (positions 1, 3 and 5) become excluded codes {1, 3, 5}, and packed on with multi-packed
  // off stores m_packedFiles 1.
  s.detectedObjectTypes = {false, true, false, true, false, true, true, false};
  s.useLocalDetectedObjectTypes = true;
  return o;
}

ObjectsScan::ScanObject SecondObject() {
  ObjectsScan::ScanObject o;
  o.enabled = false;
  o.type = 4;
  o.path = qor::string16_t(u"D:\\b");
  o.recursive = false;
  ObjectsScan::ScanObjectSettings& s = o.settings;
  s.scanAction = 3;
  s.deleteCompoundFiles = false;
  s.scanFilter = 2;
  s.timeLimit = {false, 62};
  s.usePelmor = true;
  s.useDastrel = false;
  s.scanUnchangedObjects = false;
  s.compoundFilesSizeLimit = {true, 10};
  s.ordinaryArchivesScanMode = 2;
  s.installationPackagesScanMode = 0;
  s.officeArchivesScanMode = 1;
  s.scanEmailFormats = false;
  s.useExcludeFiles = true;
  s.excludeFilesList.push_back(qor::string16_t(u"b.txt"));
  s.useExcludeThreats = false;
  // False at positions 2, 4 and 6 gives codes {2, 4, 6}; multi-packed alone stores m_packedFiles
  // 2.
  s.detectedObjectTypes = {true, false, true, false, true, false, false, true};
  s.useLocalDetectedObjectTypes = false;
  return o;
}

// What the product keeps of one applied object, in the product's own terms.
struct StoredEntry {
  // Fields follow the order of the brace lists in the write test, so each list value lands on the
  // member named here.
  uint32_t enabled, objectType;
  std::string path;
  uint32_t recursive, typeFlag, actionMode, firstAction, secondAction, deleteCompoundFiles, scanFilter, quickpass,
      steadmark, unchanged, timeLimitOn;
  int32_t timeLimit;
  uint32_t sizeLimitOn;
  int32_t sizeLimit;
  uint32_t email, emailCopy, scanArchives, installPackages, officeFormats, deepArchives, deepInstallPackages,
      deepOfficeFormats, useExcludeFiles;
  std::vector<std::string> excludeFiles;
  uint32_t useExcludeThreats;
  std::vector<std::string> excludeThreats;
  uint32_t packedFiles, localTypes, optionsLocalTypes;
  std::vector<uint32_t> excludedTypes;
};

// The archive options must exist, since three of the deep-check values are read through them;
// ASSERT_NE ends this helper before the dereference.
void ExpectStored(const cScanObjectEntry& entry, const StoredEntry& e) {
  const cScanObject& o = entry.m_object;
  const cScanSettings& s = entry.m_settings;
  ASSERT_NE(s.m_archiveOptions.get(), nullptr);
  const cArchiveScanOptions& a = *s.m_archiveOptions.get();
  ExpectFields({
      Check("m_enabled", o.m_enabled, e.enabled),
      Check("m_objectType", o.m_objectType, e.objectType),
      Check("m_path", Narrow(o.m_path.ToString16()), e.path),
      Check("m_recursive", o.m_recursive, e.recursive),
      Check("m_typeFlag", o.m_typeFlag, e.typeFlag),
      Check("m_actionMode", s.m_actionMode, e.actionMode),
      Check("m_firstAction", s.m_firstAction, e.firstAction),
      Check("m_secondAction", s.m_secondAction, e.secondAction),
      Check("m_deleteCompoundFiles", s.m_deleteCompoundFiles, e.deleteCompoundFiles),
      Check("m_scanFilter", s.m_scanFilter, e.scanFilter),
      Check("m_useQuickpass", s.m_useQuickpass, e.quickpass),
      Check("m_useSteadmark", s.m_useSteadmark, e.steadmark),
      Check("m_scanUnchangedObjects", s.m_scanUnchangedObjects, e.unchanged),
      Check("m_timeLimitOn", s.m_timeLimitOn, e.timeLimitOn),
      Check("m_timeLimit", s.m_timeLimit, e.timeLimit),
      Check("m_sizeLimitOn", s.m_sizeLimitOn, e.sizeLimitOn),
      Check("m_sizeLimit", s.m_sizeLimit, e.sizeLimit),
      Check("m_scanEmailFormats", s.m_scanEmailFormats, e.email),
      Check("m_scanEmailFormatsCopy", s.m_scanEmailFormatsCopy, e.emailCopy),
      Check("m_scanArchives", unsigned{s.m_scanArchives}, e.scanArchives),
      Check("m_scanInstallPackages", s.m_scanInstallPackages, e.installPackages),
      Check("m_scanOfficeFormats", unsigned{s.m_scanOfficeFormats}, e.officeFormats),
      Check("m_deepCheckArchives", unsigned{a.m_deepCheckArchives}, e.deepArchives),
      Check("m_deepCheckInstallPackages", a.m_deepCheckInstallPackages, e.deepInstallPackages),
      Check("m_deepCheckOfficeFormats", unsigned{a.m_deepCheckOfficeFormats}, e.deepOfficeFormats),
      Check("m_useExcludeFiles", s.m_useExcludeFiles, e.useExcludeFiles),
      Check("m_excludeFiles", Texts(s.m_excludeFiles), e.excludeFiles),
      Check("m_useExcludeThreats", s.m_useExcludeThreats, e.useExcludeThreats),
      Check("m_excludeThreats", Texts(s.m_excludeThreats), e.excludeThreats),
      Check("m_packedFiles", s.m_packedFiles, e.packedFiles),
      Check("settings m_useLocalDetectedTypes", s.m_useLocalDetectedTypes, e.localTypes),
      Check("options m_useLocalDetectedTypes", entry.m_options.m_useLocalDetectedTypes, e.optionsLocalTypes),
      Check("m_excludedDetectTypes", Codes(entry.m_options.m_excludedDetectTypes), e.excludedTypes),
      Check("settings m_reserved", s.m_reserved, 0u),
      Check("options m_reserved", a.m_reserved, 0u),
  });
}

// One compatibility value can feed two members: heuristicEnabled sets both heuristic switches and
// level 2 sets m_heuristicLevel to 10 and m_secondHeuristicLevel to 5, each with the value's bits.
// Background mode true becomes level 2 with the mode on, and the critical-area flag goes to user
// data, which has no bits.
TEST_F(ObjectsScanConverter, EveryFieldIsAppliedToItsOwnMemberWithItsOwnBits) {
  ObjectsScan::Settings s;
  s.heuristicEnabled = {true, true, false};
  s.heuristicLevel = {2, false, true};
  s.backgroundMode = {true, true, true};
  s.isCriticalAreaScan = {true, true, true};
  s.scanScope.QXPOLV_Val.push_back(FirstObject());
  s.scanScope.QXPOLV_Val.push_back(SecondObject());
  s.scanScope.QXPOLV_ValLck = true;
  Apply(s, "Scan_Objects");

  const cODSSettings& ods = Ods("Scan_Objects");
  const struct {
    const char* name;
    uint32_t value;
    uint32_t expected;
    Bits bits;
    Bits expectedBits;
  } members[] = {
      {"m_heuristicOn", ods.m_heuristicOn, 1, BitsOf(ods, ods.m_heuristicOn), mnd},
      {"m_secondHeuristicOn", ods.m_secondHeuristicOn, 1, BitsOf(ods, ods.m_secondHeuristicOn), mnd},
      {"m_heuristicLevel", ods.m_heuristicLevel, 10, BitsOf(ods, ods.m_heuristicLevel), lck},
      {"m_secondHeuristicLevel", ods.m_secondHeuristicLevel, 5, BitsOf(ods, ods.m_secondHeuristicLevel), lck},
      {"m_backgroundModeLevel", ods.m_backgroundModeLevel, 2, BitsOf(ods, ods.m_backgroundModeLevel), both},
      {"m_backgroundModeOn", ods.m_backgroundModeOn, 1, BitsOf(ods, ods.m_backgroundModeOn), both},
      {"m_scanObjects", ods.m_scanObjects.count(), 2, BitsOf(ods, ods.m_scanObjects), lck},
      {"m_aScanObjects", ods.m_aScanObjects.count(), 0, BitsOf(ods, ods.m_aScanObjects), none},
      {"critical-area scan", product::antimalware::GetOdsUserData(host_.locator.get(), ods).isCriticalAreaScan, 1,
       none, none},
  };
  for (const auto& m : members) {
    SCOPED_TRACE(m.name);
    EXPECT_EQ(m.value, m.expected);
    EXPECT_EQ(m.bits, m.expectedBits);
  }
  ASSERT_EQ(ods.m_scanObjects.count(), 2u);
  {
    SCOPED_TRACE("first object");
    // Archive modes map as 0 off, 1 on, 2 on with deep check: ordinary 0 gives 0 and 0,
    // installation 1 gives 1 and 0, office 2 gives 1 and 1. Scan action 1 gives mode 4 with flags
    // 1 and 0, and the time limit {true, 61} gives 1 and 61.
    ExpectStored(ods.m_scanObjects[0],
                 {1, 4, "C:\\a", 1, 1, 4, 1, 0, 1, 0, 0, 1, 1, 1, 61, 0, 9, 1, 1, 0, 1, 1, 0, 0, 1, 0,
                  {"a1.txt", "a2.txt"}, 1, {"EICAR"}, 1, 1, 1, {1, 3, 5}});
  }
  {
    SCOPED_TRACE("second object");
    // Ordinary archives 2 gives scan 1 and deep 1, office 1 gives 1 and 0, and scan action 3 gives
    // mode 4 with flags 0 and 1.
    ExpectStored(ods.m_scanObjects[1], {0, 15, "D:\\b", 0, 0, 4, 0, 1, 0, 2, 1, 0, 0, 0, 62, 1, 10, 0, 0, 1, 0, 1, 1,
                                        0, 0, 1, {"b.txt"}, 0, {}, 2, 0, 0, {2, 4, 6}});
  }
}

// A product entry of its own values; `archiveOptions` false leaves the settings without the
// archive options record.
cScanObjectEntry& AddEntry(cODSSettings& ods, bool archiveOptions) {
  // With archiveOptions true a fresh record is created; with false it is reset, so the read has to
  // cope with an entry that has none.
  cScanObjectEntry* entry = ods.m_scanObjects.append();
  EXPECT_NE(entry, nullptr);
  if (archiveOptions) {
    EXPECT_EQ(entry->m_settings.m_archiveOptions.create(cArchiveScanOptions::ser_id), 0);
  } else {
    entry->m_settings.m_archiveOptions.reset();
  }
  return *entry;
}

// What the compatibility side reads of one entry.
std::vector<FieldCheck> ReadObjectFields(const ObjectsScan::ScanObject& o, const ObjectsScan::ScanObject& e) {
  const ObjectsScan::ScanObjectSettings& s = o.settings;
  const ObjectsScan::ScanObjectSettings& x = e.settings;
  // Lists the eight detected types in a fixed order, so the whole set compares and prints as one
  // field.
  const auto types = [](const ObjectsScan::ScanObjectSettings& settings) {
    const auto& t = settings.detectedObjectTypes;
    return std::vector<bool>{t.virusesAndWorms, t.trojans, t.maliciousTools, t.adware,
                             t.autoDialers,     t.other,   t.packedFiles,    t.multiPackedFiles};
  };
  return {
      Check("enabled", o.enabled, e.enabled),
      Check("type", o.type, e.type),
      Check("path", Narrow(o.path), Narrow(e.path)),
      Check("recursive", o.recursive, e.recursive),
      Check("scanAction", s.scanAction, x.scanAction),
      Check("deleteCompoundFiles", s.deleteCompoundFiles, x.deleteCompoundFiles),
      Check("scanFilter", s.scanFilter, x.scanFilter),
      Check("timeLimit", std::pair(s.timeLimit.enabled, s.timeLimit.maxTime),
            std::pair(x.timeLimit.enabled, x.timeLimit.maxTime)),
      Check("useQuickpass", s.usePelmor, x.usePelmor),
      Check("useSteadmark", s.useDastrel, x.useDastrel),
      Check("scanUnchangedObjects", s.scanUnchangedObjects, x.scanUnchangedObjects),
      Check("compoundFilesSizeLimit", std::pair(s.compoundFilesSizeLimit.enabled, s.compoundFilesSizeLimit.maxFileSize),
            std::pair(x.compoundFilesSizeLimit.enabled, x.compoundFilesSizeLimit.maxFileSize)),
      Check("ordinaryArchivesScanMode", s.ordinaryArchivesScanMode, x.ordinaryArchivesScanMode),
      Check("installationPackagesScanMode", s.installationPackagesScanMode, x.installationPackagesScanMode),
      Check("officeArchivesScanMode", s.officeArchivesScanMode, x.officeArchivesScanMode),
      Check("scanEmailFormats", s.scanEmailFormats, x.scanEmailFormats),
      Check("useExcludeFiles", s.useExcludeFiles, x.useExcludeFiles),
      Check("excludeFilesList", Texts(s.excludeFilesList), Texts(x.excludeFilesList)),
      Check("useExcludeThreats", s.useExcludeThreats, x.useExcludeThreats),
      Check("excludeThreatsList", Texts(s.excludeThreatsList), Texts(x.excludeThreatsList)),
      Check("detectedObjectTypes", types(s), types(x)),
      Check("useLocalDetectedObjectTypes", s.useLocalDetectedObjectTypes, x.useLocalDetectedObjectTypes),
  };
}

// The bits set here on the product members should come back on the matching compatibility values.
// User data {false, true} makes the critical-area flag read true.
TEST_F(ObjectsScanConverter, EveryFieldIsReadFromItsOwnMemberWithItsOwnBits) {
  cODSSettings& ods = Ods("Scan_Objects");
  ods.m_heuristicOn = 1;
  Mark(ods, ods.m_heuristicOn, lck);
  ods.m_heuristicLevel = 1;
  Mark(ods, ods.m_heuristicLevel, both);
  ods.m_backgroundModeLevel = 2;
  ods.m_backgroundModeOn = 1;
  Mark(ods, ods.m_backgroundModeLevel, mnd);
  Mark(ods, ods.m_backgroundModeOn, lck);
  Mark(ods, ods.m_scanObjects, both);
  ASSERT_EQ(product::antimalware::SetOdsUserData(host_.locator.get(), ods, {false, true}), 0);

  // The first entry: ordinary archives deep, installation packages off, office formats on.
  cScanObjectEntry& first = AddEntry(ods, true);
  first.m_object.m_enabled = 1;
  first.m_object.m_objectType = 4;
  dremo_settings_compatibility::detail::StoreText(qor::string16_t(u"C:\\ra"), first.m_object.m_path);
  first.m_object.m_recursive = 0;
  cScanSettings& a = first.m_settings;
  // Mode 1 reads as scan action 4 whatever the two action flags hold.
  a.m_actionMode = 1;
  a.m_deleteCompoundFiles = 1;
  a.m_scanFilter = 0;
  a.m_useQuickpass = 1;
  a.m_useSteadmark = 0;
  a.m_scanUnchangedObjects = 1;
  a.m_timeLimitOn = 0;
  a.m_timeLimit = 71;
  a.m_sizeLimitOn = 1;
  a.m_sizeLimit = 72;
  a.m_scanEmailFormats = 0;
  a.m_scanArchives = 1;
  a.m_scanInstallPackages = 0;
  a.m_scanOfficeFormats = 1;
  // Archives on with deep check reads as mode 2. Installation packages off reads as 0 even with
  // deep check set, and office on without deep check reads as 1.
  a.m_archiveOptions->m_deepCheckArchives = 1;
  a.m_archiveOptions->m_deepCheckInstallPackages = 1;
  a.m_archiveOptions->m_deepCheckOfficeFormats = 0;
  a.m_useExcludeFiles = 1;
  cStructF5300* file = a.m_excludeFiles.append();
  ASSERT_NE(file, nullptr);
  dremo_settings_compatibility::detail::StoreText(qor::string16_t(u"ra.txt"), file->m_path);
  a.m_useExcludeThreats = 0;
  AddText(a.m_excludeThreats, u"T1");
  AddText(a.m_excludeThreats, u"T2");
  // 3 sets both packed bits, so both packed types read true. Excluded codes 2 and 6 clear trojans
  // and other.
  a.m_packedFiles = 3;
  a.m_useLocalDetectedTypes = 1;
  first.m_options.m_useLocalDetectedTypes = 1;
  ASSERT_EQ(first.m_options.m_excludedDetectTypes.push_back(2), 0);
  ASSERT_EQ(first.m_options.m_excludedDetectTypes.push_back(6), 0);

  // The second entry: every archive switch on, but no archive options record.
  cScanObjectEntry& second = AddEntry(ods, false);
  second.m_object.m_enabled = 0;
  second.m_object.m_objectType = 15;
  dremo_settings_compatibility::detail::StoreText(qor::string16_t(u"D:\\rb"), second.m_object.m_path);
  second.m_object.m_recursive = 1;
  cScanSettings& b = second.m_settings;
  // Mode 4 with both flags set reads as scan action 0.
  b.m_actionMode = 4;
  b.m_firstAction = 1;
  b.m_secondAction = 1;
  b.m_deleteCompoundFiles = 0;
  b.m_scanFilter = 2;
  b.m_useQuickpass = 0;
  b.m_useSteadmark = 1;
  b.m_scanUnchangedObjects = 1;
  b.m_timeLimitOn = 1;
  b.m_timeLimit = 73;
  b.m_sizeLimitOn = 0;
  b.m_sizeLimit = 74;
  b.m_scanEmailFormats = 1;
  // All archive switches are on, but with no archive options record all three modes read back as
  // 0.
  b.m_scanArchives = 1;
  b.m_scanInstallPackages = 1;
  b.m_scanOfficeFormats = 1;
  b.m_useExcludeFiles = 0;
  b.m_useExcludeThreats = 1;
  AddText(b.m_excludeThreats, u"T3");
  b.m_packedFiles = 0;
  b.m_useLocalDetectedTypes = 0;
  second.m_options.m_useLocalDetectedTypes = 0;

  ObjectsScan::ScanObject firstRead;
  firstRead.enabled = true;
  firstRead.type = 14;
  firstRead.path = qor::string16_t(u"C:\\ra");
  firstRead.recursive = false;
  ObjectsScan::ScanObjectSettings& fs = firstRead.settings;
  fs.scanAction = 4;
  fs.deleteCompoundFiles = true;
  fs.scanFilter = 1;
  fs.usePelmor = true;
  fs.useDastrel = false;
  fs.scanUnchangedObjects = true;
  fs.timeLimit = {false, 71};
  fs.compoundFilesSizeLimit = {true, 72};
  fs.scanEmailFormats = false;
  fs.ordinaryArchivesScanMode = 2;
  fs.installationPackagesScanMode = 0;
  fs.officeArchivesScanMode = 1;
  fs.useExcludeFiles = true;
  fs.excludeFilesList.push_back(qor::string16_t(u"ra.txt"));
  fs.useExcludeThreats = false;
  fs.excludeThreatsList.push_back(qor::string16_t(u"T1"));
  fs.excludeThreatsList.push_back(qor::string16_t(u"T2"));
  fs.detectedObjectTypes = {true, false, true, true, true, false, true, true};
  fs.useLocalDetectedObjectTypes = true;

  ObjectsScan::ScanObject secondRead;
  secondRead.enabled = false;
  secondRead.type = 4;
  secondRead.path = qor::string16_t(u"D:\\rb");
  secondRead.recursive = true;
  ObjectsScan::ScanObjectSettings& ss = secondRead.settings;
  ss.scanAction = 0;
  ss.deleteCompoundFiles = false;
  ss.scanFilter = 2;
  ss.usePelmor = false;
  ss.useDastrel = true;
  ss.scanUnchangedObjects = true;
  ss.timeLimit = {true, 73};
  ss.compoundFilesSizeLimit = {false, 74};
  ss.scanEmailFormats = true;
  ss.ordinaryArchivesScanMode = 0;
  ss.installationPackagesScanMode = 0;
  ss.officeArchivesScanMode = 0;
  ss.useExcludeFiles = false;
  ss.useExcludeThreats = true;
  ss.excludeThreatsList.push_back(qor::string16_t(u"T3"));
  ss.detectedObjectTypes = {true, true, true, true, true, true, false, false};
  ss.useLocalDetectedObjectTypes = false;

  // Scan_Objects reads enabled false with no bits, as in the profile test. Product level 1 reads
  // as 0. Background mode takes its bits from the level member, which carries mnd.
  const ObjectsScan::Settings read = Get("Scan_Objects");
  const struct {
    const char* name;
    uint32_t value;
    uint32_t expected;
    Bits bits;
    Bits expectedBits;
  } fields[] = {
      {"enabled", read.enabled.QXPOLV_Val, 0, BitsOf(read.enabled), none},
      {"heuristicEnabled", read.heuristicEnabled.QXPOLV_Val, 1, BitsOf(read.heuristicEnabled), lck},
      {"heuristicLevel", read.heuristicLevel.QXPOLV_Val, 0, BitsOf(read.heuristicLevel), both},
      {"backgroundMode", read.backgroundMode.QXPOLV_Val, 1, BitsOf(read.backgroundMode), mnd},
      {"isCriticalAreaScan", read.isCriticalAreaScan.QXPOLV_Val, 1, BitsOf(read.isCriticalAreaScan), none},
      {"scanScope", static_cast<uint32_t>(read.scanScope.QXPOLV_Val.size()), 2, BitsOf(read.scanScope), both},
  };
  for (const auto& f : fields) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(f.value, f.expected);
    EXPECT_EQ(f.bits, f.expectedBits);
  }
  ASSERT_EQ(read.scanScope.QXPOLV_Val.size(), 2u);
  {
    SCOPED_TRACE("first entry");
    ExpectFields(ReadObjectFields(read.scanScope.QXPOLV_Val[0], firstRead));
  }
  {
    SCOPED_TRACE("second entry, without archive options");
    ExpectFields(ReadObjectFields(read.scanScope.QXPOLV_Val[1], secondRead));
  }
}

// Background mode reads true only for level 2 with the mode on, with the bits of the level.
TEST_F(ObjectsScanConverter, BackgroundModeNeedsLevelTwoAndTheModeOn) {
  // Different bits on the two members show which one supplies the read bits: every case must
  // report the level's lck.
  cODSSettings& ods = Ods("Scan_Objects");
  Mark(ods, ods.m_backgroundModeLevel, lck);
  Mark(ods, ods.m_backgroundModeOn, mnd);
  const struct {
    uint32_t level;
    uint32_t on;
    bool read;
  } cases[] = {{2, 1, true}, {2, 0, false}, {0, 1, false}, {1, 1, false}, {2, 2, false}, {0, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << ", on " << c.on);
    ods.m_backgroundModeLevel = c.level;
    ods.m_backgroundModeOn = c.on;
    const ObjectsScan::Settings read = Get("Scan_Objects");
    EXPECT_EQ(read.backgroundMode.QXPOLV_Val, c.read);
    EXPECT_EQ(BitsOf(read.backgroundMode), lck);
  }
}

// The checks of an entry's read, each at its own line with its own text.
TEST_F(ObjectsScanConverter, EntriesThatCannotBeReadFailAtTheirLines) {
  // Each case applies one default object, spoils a single product field and expects Get to fail at
  // the check's recorded line with its text. A default object stores both local-type flags equal,
  // so setting just one of them makes the two disagree.
  const std::string file = ConvertersFile("objects_scan_settings_converter");
  const struct {
    const char* what;
    void (*spoil)(cScanObjectEntry&);
    int32_t line;
    const char* message;
  } cases[] = {
      {"an action mode other than 1 or 4", [](cScanObjectEntry& e) { e.m_settings.m_actionMode = 7; }, 44,
       "unexpected scan action: 7"},
      {"an excluded type outside 1 to 6",
       [](cScanObjectEntry& e) { ASSERT_EQ(e.m_options.m_excludedDetectTypes.push_back(7), 0); }, 168,
       "unknown detect type: 7"},
      {"an excluded type of 0",
       [](cScanObjectEntry& e) { ASSERT_EQ(e.m_options.m_excludedDetectTypes.push_back(0), 0); }, 168,
       "unknown detect type: 0"},
      {"the settings using local types while the options do not",
       [](cScanObjectEntry& e) { e.m_settings.m_useLocalDetectedTypes = 1; }, 284, ""},
      {"the options using local types while the settings do not",
       [](cScanObjectEntry& e) { e.m_options.m_useLocalDetectedTypes = 1; }, 284, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ObjectsScan::Settings s;
    s.scanScope.QXPOLV_Val.push_back(ObjectsScan::ScanObject());
    // Applying again replaces the object list, so the previous case's spoiled entry never reaches
    // the next read.
    Apply(s, "Scan_Objects");
    ASSERT_EQ(Ods("Scan_Objects").m_scanObjects.count(), 1u);
    c.spoil(Ods("Scan_Objects").m_scanObjects[0]);
    ExpectCheckFailure([&] { Get("Scan_Objects"); }, file.c_str(), c.line, c.message);
  }
}

}  // namespace
