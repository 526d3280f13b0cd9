/*
 * Tests the conversion between the product's monitoring block, a list of rules each with a file
 * part and a registry part, and the separate file and registry monitoring settings, in both
 * directions through ReadMonitoringBlock and WriteMonitoringBlock. In the table of cases, each one
 * clears the fixture's block, then fills product records directly or writes settings. It then
 * reads the block back and checks both the block and the settings read. Further tests pin each
 * change type to one mask bit, carry the enable switches and device monitoring across, and show
 * that identifiers which do not convert make either direction throw.
 */
#include "converters/system_integrity_monitor_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../manager_fixture.h"

namespace {

namespace dsc = dremo_settings_compatibility;
namespace sim = dremo_settings_compatibility::orvo::SystemIntegrityMonitor;
using dsc::orvo::ReadMonitoringBlock;
using dsc::orvo::WriteMonitoringBlock;

// The OR of the 21 file change bits; the constructed mask also holds 0x2, which no type has.
constexpr uint32_t all_file_bits = 0x3FFFE1D;
// IdChange's bit, which is the one the default mask lacks.
constexpr uint32_t id_change_bit = 0x100000;
// The mask a newly appended file part starts with. It is all_file_bits with IdChange cleared and
// 0x2 set: 0x3FFFE1D minus 0x100000 plus 0x2 gives 0x3EFFE1F.
constexpr uint32_t file_default_mask = 0x3EFFE1F;

// Builds a blob from the bytes in the order given.
qor::blob_t Sid(std::initializer_list<uint8_t> bytes) {
  qor::blob_t blob;
  for (const uint8_t b : bytes) blob.push_back(b);
  return blob;
}
// The principals case expects this blob to be written as the text S-1-5-18.
const qor::blob_t local_system = Sid({1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0});
// The principals case expects a principal read from an account alone to carry this sid.
const qor::blob_t null_sid = Sid({1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});

// These copies turn product and settings strings into std::u16string, so EXPECT_EQ can compare and
// print them.
std::u16string Text(const cStringObj& text) { return std::u16string(text.c_str(), text.length()); }
std::u16string Text(const qor::string16_t& text) { return std::u16string(text.data(), text.size()); }
std::vector<std::u16string> Texts(const cVector<cStringObj>& list) {
  std::vector<std::u16string> texts;
  for (const cStringObj& text : list) texts.push_back(Text(text));
  return texts;
}

// Fails the test unless assign returns 0. The ASSERT returns only from SetText, so the calling
// test carries on.
void SetText(cStringObj& target, const char16_t* text) { ASSERT_EQ(target.assign(text, tollen::code_pages::utf16), 0); }

// Appends a rule with this id. Its parts keep whatever the rule's construction gives them, such as
// the file mask the default-mask case checks.
cStructD2C17777& AddRule(cStructD08AF81A& block, const char16_t* id) {
  cStructD2C17777* rule = block.m_rules.append();
  EXPECT_NE(rule, nullptr);
  SetText(rule->m_id, id);
  return *rule;
}
void AddPath(cVector<cStruct4094E312>& list, const char16_t* path) { SetText(list.append()->m_path, path); }
// Appends one registry scope record with a path, a value name and an object type.
void AddScope(cVector<cStruct40356899>& list, const char16_t* path, const char16_t* name, uint32_t objectType) {
  cStruct40356899& scope = *list.append();
  SetText(scope.m_path, path);
  SetText(scope.m_valueName, name);
  scope.m_objectType = objectType;
}

sim::FileMonitorRule FileRule(const char16_t* id, const char16_t* path) {
  sim::FileMonitorRule rule;
  rule.id = id;
  rule.scope.path = path;
  return rule;
}
// Every registry rule here watches HKLM\Software recursively. Its objectType and names decide how
// many scope records the write makes, as the cases below show.
sim::RegistryMonitorRule RegistryRule(const char16_t* id, uint32_t objectType,
                                      std::initializer_list<const char16_t*> names) {
  sim::RegistryMonitorRule rule;
  rule.id = id;
  rule.scope.path = u"HKLM\\Software";
  rule.scope.objectType = objectType;
  rule.scope.recursive = true;
  for (const char16_t* name : names) rule.scope.valueNames.push_back(name);
  return rule;
}

// The table's cases reach the block through the fixture.
class SimRules : public ManagerTest {
 public:
  // Holds both halves that one ReadMonitoringBlock call fills from the block.
  struct Read {
    sim::FileMonitoringSettings files;
    sim::RegistryMonitoringSettings registry;
  };
  Read ReadBlock() {
    Read read;
    ReadMonitoringBlock(block_, read.files, read.registry);
    return read;
  }
  // deny is passed straight through to WriteMonitoringBlock, and no test here sets it.
  void Write(const sim::FileMonitoringSettings& files, const sim::RegistryMonitoringSettings& registry,
             bool deny = false) {
    WriteMonitoringBlock(files, registry, block_, deny);
  }

  // The product block all cases of a test share, which is why the table loop clears its rules
  // before each case.
  cStructD08AF81A block_;
};

TEST_F(SimRules, RulesConvertAsTheProductKeepsThem) {
  struct Case {
    const char* name;
    std::function<void(SimRules&)> prepare;
    std::function<void(const cStructD08AF81A&, const sim::FileMonitoringSettings&,
                       const sim::RegistryMonitoringSettings&)>
        check;
  };
  const Case cases[] = {
      {"mixed rule list: a file rule, a registry rule of two values, a rule without scopes",
       [](SimRules& t) {
         // A rule with a file scope reads as a file rule, and one with registry scopes reads as a
         // registry rule. A rule with neither reads as no rule at all.
         AddPath(AddRule(t.block_, u"file").m_filePart.m_scopes, u"C:\\a");
         cStructD2C17777& registry = AddRule(t.block_, u"registry");
         AddScope(registry.m_registryPart.m_scopes, u"HKLM\\A", u"first", 1);
         // The two registry scope records of one rule read back as one rule, with the first
         // record's path and both value names.
         AddScope(registry.m_registryPart.m_scopes, u"HKLM\\B", u"second", 1);
         AddRule(t.block_, u"neither");
       },
       [](const cStructD08AF81A&, const sim::FileMonitoringSettings& files,
          const sim::RegistryMonitoringSettings& registry) {
         ASSERT_EQ(files.rules.QXPOLV_Val.size(), 1u);
         EXPECT_EQ(Text(files.rules.QXPOLV_Val[0].id), u"file");
         ASSERT_EQ(registry.rules.QXPOLV_Val.size(), 1u);
         const sim::RegistryMonitoringObject& scope = registry.rules.QXPOLV_Val[0].scope;
         EXPECT_EQ(Text(scope.path), u"HKLM\\A");
         ASSERT_EQ(scope.valueNames.size(), 2u);
         EXPECT_EQ(Text(scope.valueNames[1]), u"second");
       }},
      {"a file rule of three scope records keeps the first",
       [](SimRules& t) {
         // Only the first of three scope records is read. Writing the read settings back then
         // leaves just that one record.
         cStruct8E59E8B2& part = AddRule(t.block_, u"three").m_filePart;
         for (const char16_t* path : {u"C:\\1", u"C:\\2", u"C:\\3"}) AddPath(part.m_scopes, path);
         const Read read = t.ReadBlock();
         EXPECT_EQ(Text(read.files.rules.QXPOLV_Val[0].scope.path), u"C:\\1");
         t.Write(read.files, read.registry);
       },
       [](const cStructD08AF81A& block, const sim::FileMonitoringSettings&, const sim::RegistryMonitoringSettings&) {
         ASSERT_EQ(block.m_rules.count(), 1u);
         ASSERT_EQ(block.m_rules[0].m_filePart.m_scopes.count(), 1u);
         EXPECT_EQ(Text(block.m_rules[0].m_filePart.m_scopes[0].m_path), u"C:\\1");
       }},
      {"object type 1 without value names writes no scope record and reads back as nothing",
       [](SimRules& t) {
         // Type 1 takes its scope records from the value names, so with none the rule is written
         // without a registry scope. Since a rule without scopes reads as nothing, both lists come
         // back empty.
         sim::RegistryMonitoringSettings registry;
         registry.rules.QXPOLV_Val.push_back(RegistryRule(u"values", 1, {}));
         t.Write(sim::FileMonitoringSettings(), registry);
         ASSERT_EQ(t.block_.m_rules.count(), 1u);
         EXPECT_TRUE(t.block_.m_rules[0].m_registryPart.m_scopes.empty());
       },
       [](const cStructD08AF81A&, const sim::FileMonitoringSettings& files,
          const sim::RegistryMonitoringSettings& registry) {
         EXPECT_TRUE(files.rules.QXPOLV_Val.empty());
         EXPECT_TRUE(registry.rules.QXPOLV_Val.empty());
       }},
      {"object type 0 with three value names writes one scope record without a name",
       [](SimRules& t) {
         sim::RegistryMonitoringSettings registry;
         // Type 0 writes one record for the key whatever names are given, with an empty name and
         // recursive set to 1. The exclusion keeps its path but loses its value name, and the
         // names do not read back.
         registry.rules.QXPOLV_Val.push_back(RegistryRule(u"key", 0, {u"a", u"b", u"c"}));
         sim::RegistryMonitoringExclusion exclusion;
         exclusion.path = u"HKLM\\Software\\Skip";
         exclusion.valueName = u"dropped";
         registry.rules.QXPOLV_Val[0].excludes.push_back(exclusion);
         t.Write(sim::FileMonitoringSettings(), registry);
       },
       [](const cStructD08AF81A& block, const sim::FileMonitoringSettings&,
          const sim::RegistryMonitoringSettings& registry) {
         const cStruct2FD263B2& part = block.m_rules[0].m_registryPart;
         ASSERT_EQ(part.m_scopes.count(), 1u);
         EXPECT_EQ(Text(part.m_scopes[0].m_valueName), u"");
         EXPECT_EQ(part.m_scopes[0].m_recursive, 1u);
         EXPECT_EQ(Text(part.m_exclusions[0].m_valueName), u"");
         ASSERT_EQ(registry.rules.QXPOLV_Val.size(), 1u);
         EXPECT_TRUE(registry.rules.QXPOLV_Val[0].scope.valueNames.empty());
         EXPECT_EQ(Text(registry.rules.QXPOLV_Val[0].excludes[0].path), u"HKLM\\Software\\Skip");
       }},
      {"principals: the SID of S-1-5-18, and the login admin",
       [](SimRules& t) {
         sim::FileMonitoringSettings files;
         files.rules.QXPOLV_Val.push_back(FileRule(u"principals", u"C:\\p"));
         auto& principals = files.rules.QXPOLV_Val[0].trustedPrincipals;
         // A principal with a sid goes into the sid list as text, and one with a login goes into
         // the account list. A principal with neither is not written.
         principals.emplace_back().sid = local_system;
         principals.emplace_back().login = u"admin";
         principals.emplace_back();  // neither: dropped
         t.Write(files, sim::RegistryMonitoringSettings());
       },
       [](const cStructD08AF81A& block, const sim::FileMonitoringSettings& files,
          const sim::RegistryMonitoringSettings&) {
         EXPECT_EQ(Texts(block.m_rules[0].m_filePart.m_sids), std::vector<std::u16string>{u"S-1-5-18"});
         EXPECT_EQ(Texts(block.m_rules[0].m_filePart.m_accounts), std::vector<std::u16string>{u"admin"});
         const auto& principals = files.rules.QXPOLV_Val[0].trustedPrincipals;
         ASSERT_EQ(principals.size(), 2u);
         EXPECT_EQ(principals[0].sid, local_system);
         EXPECT_TRUE(principals[0].login.empty());
         // On reading, each account comes back after the sid principals, as a principal with
         // null_sid and its login.
         EXPECT_EQ(principals[1].sid, null_sid);
         EXPECT_EQ(Text(principals[1].login), u"admin");
       }},
      {"every file change type writes the OR of the 21 bits",
       [](SimRules& t) {
         sim::FileMonitoringSettings files;
         files.rules.QXPOLV_Val.push_back(FileRule(u"all", u"C:\\all"));
         // Only IdChange is set here, yet the mask holds all 21 bits. So a fresh
         // FileModificationType already has the other 20 types on.
         files.rules.QXPOLV_Val[0].objectModificationType.IdChange = true;
         t.Write(files, sim::RegistryMonitoringSettings());
       },
       [](const cStructD08AF81A& block, const sim::FileMonitoringSettings& files,
          const sim::RegistryMonitoringSettings&) {
         EXPECT_EQ(block.m_rules[0].m_filePart.m_modificationMask, all_file_bits);
         EXPECT_TRUE(files.rules.QXPOLV_Val[0].objectModificationType.IdChange);
         EXPECT_TRUE(files.rules.QXPOLV_Val[0].objectModificationType.TransatedChange);
       }},
      {"the constructed file mask reads every type but IdChange, and writes back without bit 0x2",
       [](SimRules& t) {
         AddPath(AddRule(t.block_, u"default").m_filePart.m_scopes, u"C:\\d");
         // A freshly appended rule carries file_default_mask, which has 0x2 set and IdChange
         // clear.
         EXPECT_EQ(t.block_.m_rules[0].m_filePart.m_modificationMask, file_default_mask);
         const Read read = t.ReadBlock();
         EXPECT_FALSE(read.files.rules.QXPOLV_Val[0].objectModificationType.IdChange);
         t.Write(read.files, read.registry);
       },
       [](const cStructD08AF81A& block, const sim::FileMonitoringSettings&, const sim::RegistryMonitoringSettings&) {
         // Reading and writing back drops 0x2, which no type maps to, and keeps IdChange clear, so
         // 0x3EFFE1F becomes 0x3EFFE1D.
         EXPECT_EQ(block.m_rules[0].m_filePart.m_modificationMask, all_file_bits & ~id_change_bit);
       }},
      {"writing the same settings twice gives the same list, file rules first",
       [](SimRules& t) {
         sim::FileMonitoringSettings files;
         sim::RegistryMonitoringSettings registry;
         // The registry rule is added first, yet the write lists the file rules before it. The
         // second write replaces the list instead of appending to it, and a read-write round trip
         // keeps the list as it is.
         registry.rules.QXPOLV_Val.push_back(RegistryRule(u"r1", 1, {u"v1", u"v2"}));
         files.rules.QXPOLV_Val.push_back(FileRule(u"f1", u"C:\\1"));
         files.rules.QXPOLV_Val.push_back(FileRule(u"f2", u"C:\\2"));
         t.Write(files, registry);
         t.Write(files, registry);
         const Read read = t.ReadBlock();
         t.Write(read.files, read.registry);
       },
       [](const cStructD08AF81A& block, const sim::FileMonitoringSettings&, const sim::RegistryMonitoringSettings&) {
         std::vector<std::u16string> ids;
         for (const cStructD2C17777& rule : block.m_rules) ids.push_back(Text(rule.m_id));
         EXPECT_EQ(ids, (std::vector<std::u16string>{u"f1", u"f2", u"r1"}));
         // r1 is object type 1 with two names, so it has one scope record per name.
         EXPECT_EQ(block.m_rules[2].m_registryPart.m_scopes.count(), 2u);
       }},
  };
  // SCOPED_TRACE labels any failure with the case name, and clearing the rules keeps earlier cases
  // from leaking into this one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    block_.m_rules.clear();
    // prepare may itself read and write. The read made after it is what check sees, alongside the
    // block.
    c.prepare(*this);
    const Read read = ReadBlock();
    c.check(block_, read.files, read.registry);
  }
}

// Each kind of change alone, both ways, is its own bit of the product's mask.
TEST_F(SimRules, EachChangeTypeIsItsOwnBitOfTheMask) {
  // A member pointer to one flag together with the bit that flag must set, so that one loop drives
  // every type.
  struct FileRow {
    const char* name;
    qor::bool_t sim::FileModificationType::*member;
    uint32_t bit;
  };
  using F = sim::FileModificationType;
  const FileRow file_rows[] = {
      {"Created", &F::Created, 0x1},
      {"Deleted", &F::Deleted, 0x4},
      {"SecurityChanged", &F::SecurityChanged, 0x8},
      {"BasicInfoChange", &F::BasicInfoChange, 0x10},
      {"CompressionChange", &F::CompressionChange, 0x200},
      {"DataExtend", &F::DataExtend, 0x400},
      {"DataOverwrite", &F::DataOverwrite, 0x800},
      {"DataTruncation", &F::DataTruncation, 0x1000},
      {"EaChange", &F::EaChange, 0x2000},
      {"EncryptionChange", &F::EncryptionChange, 0x4000},
      {"HardLinkChange", &F::HardLinkChange, 0x8000},
      {"IntegrityChange", &F::IntegrityChange, 0x10000},
      {"NamedDataExtend", &F::NamedDataExtend, 0x20000},
      {"NamedDataOverwrite", &F::NamedDataOverwrite, 0x40000},
      {"NamedDataTruncation", &F::NamedDataTruncation, 0x80000},
      {"IdChange", &F::IdChange, 0x100000},
      {"Renamed", &F::Renamed, 0x200000},
      {"ReparsePointChange", &F::ReparsePointChange, 0x400000},
      {"StreamChange", &F::StreamChange, 0x800000},
      {"TransatedChange", &F::TransatedChange, 0x1000000},
      {"IndexableChange", &F::IndexableChange, 0x2000000},
  };
  // Builds a FileModificationType with only the given flag on. Every listed flag is set
  // explicitly, which overrides the defaults that are on.
  const auto onlyFile = [&](qor::bool_t F::*member) {
    F types;
    for (const FileRow& row : file_rows) types.*row.member = row.member == member;
    return types;
  };
  for (const FileRow& row : file_rows) {
    SCOPED_TRACE(row.name);
    sim::FileMonitoringSettings files;
    files.rules.QXPOLV_Val.push_back(FileRule(u"file", u"C:\\a"));
    files.rules.QXPOLV_Val[0].objectModificationType = onlyFile(row.member);
    Write(files, {});
    ASSERT_EQ(block_.m_rules.count(), 1u);
    // The mask must equal exactly this row's bit, so no other flag adds a bit and no two flags
    // share one. Reading back must turn on only this flag.
    EXPECT_EQ(block_.m_rules[0].m_filePart.m_modificationMask, row.bit);
    const F read = ReadBlock().files.rules.QXPOLV_Val[0].objectModificationType;
    for (const FileRow& other : file_rows) EXPECT_EQ(read.*other.member, other.member == row.member) << other.name;
  }

  struct RegistryRow {
    const char* name;
    qor::bool_t sim::RegistryModificationType::*member;
    uint32_t bit;
  };
  using R = sim::RegistryModificationType;
  const RegistryRow registry_rows[] = {
      {"KeyOrValueCreated", &R::KeyOrValueCreated, 0x1}, {"ValueChanged", &R::ValueChanged, 0x2},
      {"KeyOrValueDeleted", &R::KeyOrValueDeleted, 0x4}, {"KeySecurityChanged", &R::KeySecurityChanged, 0x8},
      {"KeyMounted", &R::KeyMounted, 0x20},              {"KeyUnmounted", &R::KeyUnmounted, 0x40},
      {"KeyReplaced", &R::KeyReplaced, 0x80},            {"KeyRestored", &R::KeyRestored, 0x100},
      {"KeyRenamed", &R::KeyRenamed, 0x200000},
  };
  for (const RegistryRow& row : registry_rows) {
    SCOPED_TRACE(row.name);
    sim::RegistryMonitoringSettings registry;
    // Object type 0 with no names, so the rule still gets one scope record and reads back as a
    // rule.
    registry.rules.QXPOLV_Val.push_back(RegistryRule(u"registry", 0, {}));
    R& types = registry.rules.QXPOLV_Val[0].objectModificationType;
    for (const RegistryRow& other : registry_rows) types.*other.member = other.member == row.member;
    Write({}, registry);
    ASSERT_EQ(block_.m_rules.count(), 1u);
    EXPECT_EQ(block_.m_rules[0].m_registryPart.m_modificationMask, row.bit);
    const R read = ReadBlock().registry.rules.QXPOLV_Val[0].objectModificationType;
    for (const RegistryRow& other : registry_rows) EXPECT_EQ(read.*other.member, other.member == row.member) << other.name;
  }
}

// Each switch's value lands in the block as 0 or 1, and its two flags must read back as the test
// wrote them.
TEST_F(SimRules, SwitchesAndDevicesCarryTheirBitsInTheirOwnMasks) {
  sim::FileMonitoringSettings files;
  files.enabled = {false, true, false};
  sim::RegistryMonitoringSettings registry;
  registry.enabled = {true, false, true};
  Write(files, registry);
  EXPECT_EQ(block_.m_fileMonitoringEnabled, 0u);
  EXPECT_EQ(block_.m_registryMonitoringEnabled, 1u);
  const Read read = ReadBlock();
  EXPECT_EQ(std::make_pair(read.files.enabled.QXPOLV_Mnd, read.files.enabled.QXPOLV_ValLck), std::make_pair(true, false));
  EXPECT_EQ(std::make_pair(read.registry.enabled.QXPOLV_Mnd, read.registry.enabled.QXPOLV_ValLck),
            std::make_pair(false, true));

  cStruct36323056 devices;
  sim::DeviceMonitoringSettings device;
  device.enabled = {true, true, true};
  device.severity = {2, false, true};
  dsc::orvo::WriteDeviceMonitoring(devices, device);
  // Severity 2 is stored as it is. On reading, it comes back with its lock flag on and its
  // mandatory flag off.
  EXPECT_EQ(devices.m_severity, 2u);
  sim::DeviceMonitoringSettings back;
  dsc::orvo::ReadDeviceMonitoring(devices, back);
  EXPECT_EQ(static_cast<uint32_t>(back.severity.QXPOLV_Val), 2u);
  EXPECT_TRUE(back.severity.QXPOLV_ValLck);
  EXPECT_FALSE(back.severity.QXPOLV_Mnd);
  EXPECT_TRUE(back.enabled.QXPOLV_Mnd);
}

TEST_F(SimRules, IdentifiersThatDoNotConvertFailBothWays) {
  cStructD2C17777& rule = AddRule(block_, u"bad");
  AddPath(rule.m_filePart.m_scopes, u"C:\\x");
  // A sid text that does not parse makes the whole read throw.
  SetText(*rule.m_filePart.m_sids.append(), u"not-a-sid");
  EXPECT_THROW(ReadBlock(), qor::CheckResultFailedException);

  block_.m_rules.clear();
  sim::FileMonitoringSettings files;
  files.rules.QXPOLV_Val.push_back(FileRule(u"bad", u"C:\\x"));
  // The write cannot turn this three-byte blob into a sid, so it throws. The block still holds
  // only the rule added before the write, so the failed write changed nothing.
  files.rules.QXPOLV_Val[0].trustedPrincipals.emplace_back().sid = Sid({1, 5, 0});
  AddPath(AddRule(block_, u"kept").m_filePart.m_scopes, u"C:\\kept");
  EXPECT_THROW(Write(files, sim::RegistryMonitoringSettings()), qor::CheckResultFailedException);
  ASSERT_EQ(block_.m_rules.count(), 1u);
  EXPECT_EQ(Text(block_.m_rules[0].m_id), u"kept");
}

}  // namespace
