// The application control records as the catalogue writes them: names, fields, defaults, the
// rule that derives from its base, and deep copies of populated settings.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "qorhost/allocator.h"
#include "qorhost/ref_counted.h"
#include "record_support.h"
#include "schema/descriptor_tables.h"
#include "schema/structures.h"

namespace {

namespace eac = dremo_settings_compatibility::orvo::EnterpriseApplicationControl;
using schema_test::Members;

// Id of the Settings record, used for the lookups, the name check and the deep copy.
constexpr uint32_t settings_id = 0xaaab1714;

class ApplicationControlRecords : public ::testing::Test {
 protected:
  // The counting allocator supplies the storage for the deep copy.
  qorhost::Ref<qorhost::CountingAllocator> allocator_ = qorhost::Ref<qorhost::CountingAllocator>::make();
};

TEST_F(ApplicationControlRecords, DefaultsAreThoseOfTheCatalogue) {
  // Rule's defaults, expected of RuleWithCategory as well, since it starts with Rule's fields.
  const Members rule = {{"state", 1}, {"isDeny", true}};
  // Each entry pairs a record id with the member values its defaults must show.
  const schema_test::RecordDefaults expected[] = {
      {settings_id,
       {{"testMode", 1}, {"applyRulesToExecutableFiles", true}, {"applyRulesToScriptsAndMsiPackages", true}}},
      {0x36301fba, rule},  // Rule
      {0x0ca1c519, rule},  // RuleWithCategory: its base's values and an empty category
      {0xd13b80ae, {}},    // Principal
      {0xbac8145f, {}},    // CustomCategory
      {0x8d192e84,         // Criterion
       {{"storageType", 1}, {"commandLineOperation", 2}, {"applicationTypeOperation", 4}, {"applicationType", 3}}},
      {0xd5b985cd, {}},  // CriterionFileInfo
      {0x51f8832b, {}},  // FileVersion
      {0x13b7cc9a, {}},  // MessageTemplates
  };
  // Each record is checked on its own, so one mismatch does not hide the others.
  for (const auto& e : expected) EXPECT_TRUE(schema_test::HasDefaults(e));
}

TEST_F(ApplicationControlRecords, RuleWithCategoryStartsWithItsBase) {
  const qor::StructDescriptor* const derived = schema_test::Find(0x0ca1c519);
  // The first field entry of a derived record stands for its base: it has no name, the base's id
  // as code, and the base_entry flag.
  const qor::FieldDescriptor& base = derived->fields[0];
  EXPECT_EQ(base.name, nullptr);
  EXPECT_EQ(base.code, 0x36301fbau);
  EXPECT_EQ(base.flags, qor::field_flags::base_entry);
  EXPECT_STREQ(derived->fields[1].name, "category");
  // The first own field begins right after the base, at an offset equal to the base record's size.
  EXPECT_EQ(derived->fields[1].offset, schema_test::Find(0x36301fba)->size);
  // The list ends with a terminator after the single own field.
  EXPECT_TRUE(derived->fields[2].is_terminator());
}

TEST_F(ApplicationControlRecords, AreRegisteredOnceInTheMainTable) {
  // The namespace has 9 records and 19 policy value types.
  const std::vector<uint32_t> records = schema_test::RecordsOf("EnterpriseApplicationControl");
  EXPECT_EQ(records.size(), 9u);
  EXPECT_EQ(schema_test::PolicyValuesOf("EnterpriseApplicationControl").size(), 19u);
  for (const uint32_t serId : records) {
    // Each record must be listed once, by the main table only; a failure names the record.
    EXPECT_TRUE(schema_test::ListedOnceByTheMainTableOnly(serId)) << schema_test::DescriptorOf(serId).name;
  }
}

TEST_F(ApplicationControlRecords, CarryTheirNamesAndFields) {
  // Record names join namespaces with double underscores, while PolicyValue instantiations keep
  // their C++ spelling.
  const schema_test::RecordName names[] = {
      {settings_id, "dremo_settings_compatibility__orvo__EnterpriseApplicationControl__Settings"},
      {0x0ca1c519, "dremo_settings_compatibility__orvo__EnterpriseApplicationControl__RuleWithCategory"},
      {0xdd0ae42e,
       "dremo_settings_compatibility::PolicyValue<qor::vector_t<dremo_settings_compatibility::orvo::"
       "EnterpriseApplicationControl::RuleWithCategory>>"},
      {0x88b1803b,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::EnterpriseApplicationControl::"
       "TestMode>"},
      {0x2879a230,
       "dremo_settings_compatibility::PolicyValue<qor::vector_t<dremo_settings_compatibility::orvo::"
       "EnterpriseApplicationControl::Principal>>"},
  };
  EXPECT_TRUE(schema_test::NamesAre(names));

  using Names = std::vector<std::string_view>;
  // Field names come in the descriptor's order, not sorted.
  EXPECT_EQ(schema_test::FieldNames(0x13b7cc9a),
            (Names{"messageDeny", "messageWarn", "complainBody", "complainRecipient", "complainSubject"}));
  EXPECT_EQ(schema_test::FieldNames(0x8d192e84),
            (Names{"inclusionType", "criterionType", "fileInfo", "fullName", "fileHash", "qxCategory", "storageType",
                   "sampleFilePath", "commandLineOperation", "commandLine", "criterionMask", "applicationTypeOperation",
                   "applicationType"}));
  const Names settings = schema_test::FieldNames(settings_id);
  // Settings has 22 fields; three are checked by position.
  ASSERT_EQ(settings.size(), 22u);
  EXPECT_EQ(settings[5], "whiteListRulesCollection");
  EXPECT_EQ(settings[17], "trustBackgroundIntelligentTransferService");
  EXPECT_EQ(settings[21], "enableExclusions");
  EXPECT_EQ(schema_test::Find(settings_id)->fields[5].code, 0xeb1704a4u) << "the rules blob";
}

// Fills each kind of member: long texts, principals with a blob and a name, a category whose uid
// repeats the rule's, and criteria with a full file version, so a copy must duplicate every level.
eac::RuleWithCategory populated_rule(const char16_t* name) {
  eac::RuleWithCategory rule;
  rule.name = name;
  rule.description = u"Lets the accounting department run its own tools";
  rule.categoryUid = u"{6c1f0f31-5a4b-4c4f-9d2a-8f1b2c3d4e5f}";
  rule.isDeny = false;
  rule.allowPrincipals.push_back(eac::Principal{qor::blob_t{1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0}, u"BUILTIN\\Users"});
  rule.denyPrincipals.push_back(eac::Principal{qor::blob_t{1, 1, 0, 0, 0, 0, 0, 1}, u"Everyone in the building"});
  rule.category.uid = rule.categoryUid;
  rule.category.name = u"Accounting tools of the finance department";
  eac::Criterion criterion;
  criterion.fullName = u"C:\\Program Files\\Accounting\\ledger.exe";
  criterion.fileHash = u"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
  criterion.fileInfo.useFileVersion = true;
  criterion.fileInfo.fileVersion = eac::FileVersion{10, 2, 0, 1234, u"beta", u"10.2.0.1234 beta"};
  criterion.fileInfo.vendor = u"Accounting Software Vendor Incorporated";
  rule.category.criteria.push_back(criterion);
  // Pushed twice, so the copy holds two equal criteria and the second is reached by index 1 below.
  rule.category.criteria.push_back(criterion);
  return rule;
}

TEST_F(ApplicationControlRecords, CopiesOfPopulatedSettingsShareNoStorage) {
  eac::Settings source;
  source.enabled = {true, true, true};
  source.whiteListRules.QXPOLV_Val.push_back(populated_rule(u"Ledger of the accounting department"));
  source.localRules.QXPOLV_Val.push_back(populated_rule(u"A local rule added on this computer"));
  source.trustedPackagesRules.QXPOLV_Val.push_back(populated_rule(u"Packages of the accounting vendor"));
  source.whiteListRulesCollection.QXPOLV_Val = qor::blob_t{0x28, 0xb5, 0x2f, 0xfd, 0x00, 0x58};
  source.messageTemplates.messageDeny.QXPOLV_Val = u"The administrator does not allow this application";

  const qor::StructDescriptor* const descriptor = schema_test::Find(settings_id);
  // Collects the storage blocks the source record owns by walking its descriptor; at least 40
  // shows the filling reached the nested levels.
  const std::set<const void*> source_storage = schema_test::Storage(descriptor, &source);
  ASSERT_GE(source_storage.size(), 40u);

  // Builds a new Settings record through the counting allocator from source.
  const schema_test::Instance copy(settings_id, allocator_.get(), &source);
  // The copy must equal the source member by member.
  EXPECT_TRUE(schema_test::Equal(descriptor, &source, copy.get()));
  // No block of the copy may belong to the source, so the copy is deep at every level.
  for (const void* block : schema_test::Storage(descriptor, copy.get())) EXPECT_EQ(source_storage.count(block), 0u);
  // Equal counts of non-zero members show that nothing was dropped or reset to default.
  EXPECT_EQ(schema_test::NonZeroMembers(descriptor, copy.get()), schema_test::NonZeroMembers(descriptor, &source));
  // Reads one deep leaf through the typed record to confirm the nested text arrived intact.
  EXPECT_EQ(copy.as<eac::Settings>().localRules.QXPOLV_Val[0].category.criteria[1].fileInfo.fileVersion.rawValue,
            u"10.2.0.1234 beta");
}

}  // namespace
