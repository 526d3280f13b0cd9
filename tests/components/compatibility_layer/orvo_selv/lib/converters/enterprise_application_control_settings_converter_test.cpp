/*
 * Tests the converter between the compatibility eac::Settings structure and the product's
 * cEntAppControlSettings held in the "EntAppControl" profile, and the conversion of rule lists to
 * and from XML. FieldCases pairs each compatibility field with a setter, a checker and a Probe
 * that renders the product member as text with its mandatory and locked bits. The tests apply a
 * value, inspect the product and read it back under each flag combination. The fixture creates the
 * product settings object on construction, and Read and Apply pass the profile name to the
 * converter's static entry points. The rule tests build rule lists and check what survives an XML
 * round trip, which values fail enum conversion, and how malformed identifiers, malformed XML and
 * allocation failures are reported.
 */
#include "converters/enterprise_application_control_settings_converter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../manager_fixture.h"
#include "appcontrol/helpers/eac_helpers.h"
#include "appcontrol/xml/eac_xml_format.h"
#include "components/compatibility_layer/sid_conversion.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "converter_bindings.h"
#include "distinct_field_table.h"
#include "hostenv/win32_controls.h"

namespace {

namespace eac = dremo_settings_compatibility::orvo::EnterpriseApplicationControl;
using dremo_settings_compatibility::PolicyValue;
using dremo_settings_compatibility::ProfileInfo;
using dremo_settings_compatibility::orvo::ConvertEacRulesToXml;
using dremo_settings_compatibility::orvo::ConvertXmlToEacRules;
using dremo_settings_compatibility::orvo::EacRules;
using Converter = dremo_settings_compatibility::orvo::EnterpriseApplicationControlSettingsConverter;

constexpr uint32_t settings_id = 0xaaab1714;
// Source file, without extension, that the fixture's outcomes name for the converter's own
// failures.
constexpr const char converter_file[] =
    "components/compatibility_layer/orvo_selv/lib/converters/enterprise_application_control_settings_converter";
// Prefix of the compatibility enum type names as the conversion failure messages spell them.
const std::string eac_enum = "enum dremo_settings_compatibility::orvo::EnterpriseApplicationControl::";
const char* const profile_name = "EntAppControl";

// Converts each UTF-16 unit to char, so only ASCII text comes through unchanged; every text the
// tests compare is ASCII.
std::string Narrow(const char16_t* text, size_t length) { return std::string(text, text + length); }
std::string Narrow(const qor::string16_t& text) { return Narrow(text.data(), text.size()); }
std::string Narrow(const cStringObj& text) { return Narrow(text.c_str(), text.length()); }
std::string Narrow(const qor::blob_t& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::string Narrow(const std::u16string& text) { return Narrow(text.data(), text.size()); }

qor::blob_t Bytes(const std::string& text) {
  qor::blob_t bytes;
  bytes.append(text.begin(), text.end());
  return bytes;
}

// Exact XML the converter writes for an empty rule list and reads back as no rules; read also
// gives it for a product list with no records.
const std::string empty_collection =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<ApplicationControl Version=\"\"><RuleCollection/></ApplicationControl>\n";

// --- The settings ---

// A member of the product settings as text, with its two policy bits.
struct ProductState {
  std::string value;
  bool mandatory;
  bool locked;

  friend bool operator==(const ProductState&, const ProductState&) = default;
};

// Lets gtest print a mismatch as the quoted value followed by the mandatory and locked bits as
// digits.
void PrintTo(const ProductState& state, std::ostream* os) {
  *os << '"' << state.value << "\" " << state.mandatory << state.locked;
}

std::string ValueText(uint32_t value) { return std::to_string(value); }
std::string ValueText(int32_t value) { return std::to_string(value); }
std::string ValueText(const cStringObj& value) { return Narrow(value); }
// A rules member is shown as the decompressed content of its single record. Any other record count
// is shown as the count, so a mismatch tells how many records were stored.
std::string ValueText(const cVector<cEntAppControlRulesBlob>& stored) {
  if (stored.count() != 1) return "<" + std::to_string(stored.count()) + " records>";
  qorhost::Ref<qorhost::RecordingTracer> tracer = qorhost::Ref<qorhost::RecordingTracer>::make();
  return Narrow(appcontrol::common_helpers::DecompressEacRulesWithCategories(qor::objptr_t<qor::ITracer>(tracer.get()),
                                                                             stored[0].m_compressedRules));
}

// The static_cast relies on the profile holding a cEntAppControlSettings object, which the
// fixture's constructor creates.
cEntAppControlSettings& ComponentSettings(cTmProfileInfo& profile) {
  return static_cast<cEntAppControlSettings&>(*profile.m_settings.m_settingsObject.get());
}

using Probe = std::function<ProductState(cTmProfileInfo&)>;

template <typename M>
Probe Member(M cEntAppControlSettings::*member) {
  // value is bound by reference because TestPolicyBit is given the member's address inside the
  // object, and a copy's address would not be that member.
  return [member](cTmProfileInfo& profile) {
    cEntAppControlSettings& settings = ComponentSettings(profile);
    const M& value = settings.*member;
    return ProductState{ValueText(value), settings.TestPolicyBit(settings.m_mandatoryMask, &value),
                        settings.TestPolicyBit(settings.m_lockedMask, &value)};
  };
}

// The enabled switch lives in the profile record rather than in the component settings, so its
// bits come from the record's own masks.
ProductState EnableSwitch(cTmProfileInfo& profile) {
  const cTmProfileSettings& record = profile.m_settings;
  return {ValueText(record.m_enabled), record.TestPolicyBit(record.m_mandatoryMask, &record.m_enabled),
          record.TestPolicyBit(record.m_lockedMask, &record.m_enabled)};
}

template <typename T>
bool SameValue(const T& a, const T& b) {
  return a == b;
}
// Blobs are compared through their byte text.
bool SameValue(const qor::blob_t& a, const qor::blob_t& b) { return Narrow(a) == Narrow(b); }

// A compatibility field set to a value other than its default, the product member it is
// written to and the member's text for that value.
struct FieldCase {
  std::string name;
  // Both callables take the field's mandatory and locked bits, in that order, after the settings.
  std::function<void(eac::Settings&, bool, bool)> set;
  std::function<testing::AssertionResult(const eac::Settings&, bool, bool)> check;
  Probe product;
  std::string productValue;
};

template <typename T, typename Access>
FieldCase Case(std::string name, Access access, dremo_settings_compatibility::policy_value_storage_t<T> value,
               Probe product, std::string productValue) {
  // set and check capture the accessor and value by copy, so each case stays usable after
  // FieldCases returns.
  return {name,
          [=](eac::Settings& settings, bool mandatory, bool locked) {
            PolicyValue<T>& field = access(settings);
            field.QXPOLV_Val = value;
            field.QXPOLV_Mnd = mandatory;
            field.QXPOLV_ValLck = locked;
          },
          [=](const eac::Settings& settings, bool mandatory, bool locked) {
            // The accessors take a non-const structure; the checker only reads through the
            // reference.
            const PolicyValue<T>& field = access(const_cast<eac::Settings&>(settings));
            // The failure text tells a wrong value apart from wrong flags.
            if (!SameValue(field.QXPOLV_Val, value)) return testing::AssertionFailure() << "another value";
            if (field.QXPOLV_Mnd != mandatory || field.QXPOLV_ValLck != locked)
              return testing::AssertionFailure() << "flags " << field.QXPOLV_Mnd << field.QXPOLV_ValLck;
            return testing::AssertionSuccess();
          },
          product, productValue};
}

// Turns a member path, nested ones such as messageTemplates.messageDeny included, into an accessor
// returning a reference.
#define FIELD(name) \
  [](eac::Settings & s) -> auto& { return s.name; }

// The 21 cases cover each stored scalar, text and blob field; the blob cases expect the product
// member's decompressed text to equal the applied bytes.
std::vector<FieldCase> FieldCases() {
  return {
      Case<qor::bool_t>("enabled", FIELD(enabled), true, EnableSwitch, "1"),
      Case<qor::bool_t>("defaultDenyMode", FIELD(defaultDenyMode), true,
                        Member(&cEntAppControlSettings::m_defaultDenyMode), "1"),
      Case<eac::TestMode>("testMode", FIELD(testMode), 0u, Member(&cEntAppControlSettings::m_testMode), "0"),
      Case<eac::ModuleControlMode>("moduleControl", FIELD(moduleControl), 1u,
                                   Member(&cEntAppControlSettings::m_moduleControl), "1"),
      Case<qor::bool_t>("enableExclusions", FIELD(enableExclusions), true,
                        Member(&cEntAppControlSettings::m_enableExclusions), "1"),
      Case<qor::bool_t>("blockInterpretersWhenCliEmpty", FIELD(blockInterpretersWhenCliEmpty), true,
                        Member(&cEntAppControlSettings::m_blockInterpretersWhenCliEmpty), "1"),
      Case<qor::bool_t>("useCache", FIELD(useCache), true, Member(&cEntAppControlSettings::m_useCache), "1"),
      Case<qor::bool_t>("trustToExpiredCertificateMetadata", FIELD(trustToExpiredCertificateMetadata), true,
                        Member(&cEntAppControlSettings::m_trustToExpiredCertificateMetadata), "1"),
      Case<eac::RuleUsageStrategy>("strategy", FIELD(strategy), 1u,
                                   Member(&cEntAppControlSettings::m_ruleUsageStrategy), "1"),
      // The blobs are stored as given, XML or not.
      Case<qor::blob_t>("whiteListRulesCollection", FIELD(whiteListRulesCollection), Bytes("allow list"),
                        Member(&cEntAppControlSettings::m_whiteListRules), "allow list"),
      Case<qor::blob_t>("localRulesCollection", FIELD(localRulesCollection), Bytes("<local/>"),
                        Member(&cEntAppControlSettings::m_localRules), "<local/>"),
      Case<qor::bool_t>("denyLocalRulesChangeByUser", FIELD(denyLocalRulesChangeByUser), true,
                        Member(&cEntAppControlSettings::m_denyLocalRulesChangeByUser), "1"),
      Case<qor::bool_t>("useTrustedInstaller", FIELD(useTrustedInstaller), true,
                        Member(&cEntAppControlSettings::m_useTrustedInstaller), "1"),
      Case<qor::bool_t>("trustWindowsInstaller", FIELD(trustWindowsInstaller), true,
                        Member(&cEntAppControlSettings::m_trustWindowsInstaller), "1"),
      Case<qor::bool_t>("trustBackgroundIntelligentTransferService", FIELD(trustBackgroundIntelligentTransferService),
                        true, Member(&cEntAppControlSettings::m_trustBackgroundIntelligentTransferService), "1"),
      Case<qor::blob_t>("trustedPackagesRulesCollection", FIELD(trustedPackagesRulesCollection),
                        Bytes(empty_collection), Member(&cEntAppControlSettings::m_trustedPackagesRules),
                        empty_collection),
      Case<qor::string16_t>("messageDeny", FIELD(messageTemplates.messageDeny), qor::string16_t(u"Denied"),
                            Member(&cEntAppControlSettings::m_messageDeny), "Denied"),
      Case<qor::string16_t>("messageWarn", FIELD(messageTemplates.messageWarn), qor::string16_t(u"Careful"),
                            Member(&cEntAppControlSettings::m_messageWarn), "Careful"),
      Case<qor::string16_t>("complainBody", FIELD(messageTemplates.complainBody), qor::string16_t(u"Please allow"),
                            Member(&cEntAppControlSettings::m_complainBody), "Please allow"),
      Case<qor::string16_t>("complainRecipient", FIELD(messageTemplates.complainRecipient),
                            qor::string16_t(u"admin@example.org"), Member(&cEntAppControlSettings::m_complainRecipient),
                            "admin@example.org"),
      Case<qor::string16_t>("complainSubject", FIELD(messageTemplates.complainSubject), qor::string16_t(u"Blocked"),
                            Member(&cEntAppControlSettings::m_complainSubject), "Blocked"),
  };
}

#undef FIELD

class EacSettingsConverter : public ManagerTest {
 protected:
  // Runs after profile_ is bound, since members are initialised before the constructor body; 0
  // means the object was created.
  EacSettingsConverter() { EXPECT_EQ(profile_.m_settings.m_settingsObject.create(cEntAppControlSettings::ser_id), 0); }

  cEntAppControlSettings& Product() { return ComponentSettings(profile_); }

  eac::Settings Read() {
    // Read takes a ProfileInfo naming the profile and its "appctl" type, where Apply takes only
    // the name.
    const ProfileInfo profile(qor::string8_t(profile_name), qor::string8_t("appctl"), true, false);
    return Converter::GetSettings(converter_, store_, profile);
  }
  void Apply(const eac::Settings& settings) {
    Converter::ApplySettings(converter_, settings, store_, qor::string8_t(profile_name));
  }

  // A reference into the base fixture's store, whose entry is added by indexing it with the
  // profile name.
  cTmProfileInfo& profile_ = store_.profiles[profile_name];
  Converter converter_{host_.services()};
};

TEST_F(EacSettingsConverter, EachFieldIsWrittenToItsMemberWithItsFlagsAndReadBack) {
  // Every field, under all four combinations of the mandatory and locked bits, goes through an
  // apply, a product probe and a read.
  for (const FieldCase& field : FieldCases())
    for (const bool mandatory : {false, true})
      for (const bool locked : {false, true}) {
        SCOPED_TRACE(testing::Message() << field.name << ' ' << mandatory << locked);
        eac::Settings settings;
        field.set(settings, mandatory, locked);
        Apply(settings);
        EXPECT_EQ(field.product(profile_), (ProductState{field.productValue, mandatory, locked}));
        EXPECT_TRUE(field.check(Read(), mandatory, locked));
      }
  // Each Apply writes the profile once: 21 fields times 4 flag combinations gives 84 writes, and
  // none of them saves.
  EXPECT_EQ(store_.written, std::vector<std::string>(84, profile_name));
  EXPECT_EQ(store_.saves, 0u);
}

// All the fields at once, each with the flags of its own row (never both clear, never those of
// the row before): the product holds each value and each pair of bits at its own member, and a
// read of that product gives them back field by field.
TEST_F(EacSettingsConverter, AllFieldsTogetherKeepTheirOwnValuesAndFlags) {
  const std::vector<FieldCase> cases = FieldCases();
  eac::Settings settings;
  for (size_t row = 0; row < cases.size(); ++row)
    cases[row].set(settings, DistinctFlags(row).mandatory, DistinctFlags(row).locked);
  // A single Apply with every field set, so one field's value or bits overwriting another's would
  // show in the row of either.
  Apply(settings);
  const eac::Settings read = Read();
  for (size_t row = 0; row < cases.size(); ++row) {
    SCOPED_TRACE(cases[row].name);
    const FlagPair flags = DistinctFlags(row);
    EXPECT_EQ(cases[row].product(profile_), (ProductState{cases[row].productValue, flags.mandatory, flags.locked}));
    EXPECT_TRUE(cases[row].check(read, flags.mandatory, flags.locked));
  }
}

// The product keeps both rule switches in the one m_applyRulesTo member, with one pair of policy
// bits.
TEST_F(EacSettingsConverter, TheRulesSwitchesShareOneMemberAndItsFlags) {
  struct Stored {
    uint32_t value;
    bool executables;
    bool scripts;
  };
  // The low bit is the executables switch and the next the scripts switch, so 3 turns both on; 4
  // has neither bit and reads as both off.
  for (const Stored& stored : {Stored{0, false, false}, Stored{1, true, false}, Stored{2, false, true},
                               Stored{3, true, true}, Stored{4, false, false}}) {
    SCOPED_TRACE(stored.value);
    Product().m_applyRulesTo = stored.value;
    tq_qor::StructContext<cEntAppControlSettings> structure(Product());
    // Mandatory is always set and locked only for even values, and both switches must come back
    // with those same shared bits.
    structure.Field(Product().m_applyRulesTo).SetPolicyFlags(true, stored.value % 2 == 0);
    const eac::Settings settings = Read();
    EXPECT_EQ(settings.applyRulesToExecutableFiles.QXPOLV_Val, stored.executables);
    EXPECT_EQ(settings.applyRulesToScriptsAndMsiPackages.QXPOLV_Val, stored.scripts);
    for (const PolicyValue<qor::bool_t>* field :
         {&settings.applyRulesToExecutableFiles, &settings.applyRulesToScriptsAndMsiPackages}) {
      EXPECT_TRUE(field->QXPOLV_Mnd);
      EXPECT_EQ(field->QXPOLV_ValLck, stored.value % 2 == 0);
    }
    // No pair of switches gives 4, so that value is only read.
    if (stored.value > 3) continue;

    eac::Settings applied;
    // Only the executables switch's flags are kept.
    applied.applyRulesToExecutableFiles = {stored.executables, true, false};
    applied.applyRulesToScriptsAndMsiPackages = {stored.scripts, false, true};
    // Preset to a value no pair of switches gives, so the check below proves Apply rebuilt the
    // member from the two switches: executables and scripts both on give 3.
    Product().m_applyRulesTo = 9;
    Apply(applied);
    // The member takes mandatory set and locked clear from the executables switch; the opposite
    // bits on the scripts switch are dropped.
    EXPECT_EQ(Member(&cEntAppControlSettings::m_applyRulesTo)(profile_),
              (ProductState{std::to_string(stored.value), true, false}));
  }
}

TEST_F(EacSettingsConverter, ValuesOutsideTheTablesFailAsConvertEnumDoes) {
  struct EnumCase {
    std::string compatibility;
    int32_t cEntAppControlSettings::*member;
    std::function<void(eac::Settings&)> set;
  };
  const EnumCase cases[] = {
      {"TestMode", &cEntAppControlSettings::m_testMode, [](eac::Settings& s) { s.testMode.QXPOLV_Val = 2; }},
      {"ModuleControlMode", &cEntAppControlSettings::m_moduleControl,
       [](eac::Settings& s) { s.moduleControl.QXPOLV_Val = 2; }},
      {"RuleUsageStrategy", &cEntAppControlSettings::m_ruleUsageStrategy,
       [](eac::Settings& s) { s.strategy.QXPOLV_Val = 2; }},
  };
  for (const EnumCase& c : cases) {
    SCOPED_TRACE(c.compatibility);
    const std::string compatibility = eac_enum + c.compatibility;
    // -1 is outside the table for reading, and 2 is outside it for applying; each message names
    // the value and the direction of the conversion.
    Product().*c.member = -1;
    const Outcome read = RunOperation([&] { Read(); });
    EXPECT_EQ(Narrow(read.message), "Unsupported value \"-1\" for conversion[int -> " + compatibility + "]");
    // Restores a value in range so the next case's read fails on its own member rather than on
    // this one.
    Product().*c.member = 0;

    eac::Settings settings;
    c.set(settings);
    const Outcome applied = RunOperation([&] { Apply(settings); });
    EXPECT_EQ(Narrow(applied.message), "Unsupported value \"2\" for conversion[" + compatibility + " -> int]");
  }
}

TEST_F(EacSettingsConverter, ProfilesWithoutApplicationControlSettingsFailTheCheck) {
  for (const bool other : {false, true}) {
    SCOPED_TRACE(other);
    // Covers both a profile with no settings object and one holding settings of another type; each
    // must fail at the converter's type check, on read and on apply.
    profile_.m_settings.m_settingsObject.reset();
    if (other) {
      ASSERT_EQ(profile_.m_settings.m_settingsObject.create(cTaskSettingsBase::ser_id), 0);
    }
    const Outcome read = RunOperation([&] { Read(); });
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.file, converter_file);
    EXPECT_EQ(read.line, 454);
    const Outcome applied = RunOperation([&] { Apply(eac::Settings()); });
    EXPECT_FALSE(applied.ok);
    EXPECT_EQ(applied.file, converter_file);
    EXPECT_EQ(applied.line, 525);
  }
}

TEST_F(EacSettingsConverter, EmptyRuleListsReadAsTheXmlOfAnEmptyCollection) {
  // The fixture's fresh product has no rule records, so each blob field reads as the empty
  // collection XML and the rule vectors stay empty.
  const eac::Settings settings = Read();
  for (const auto* field :
       {&settings.whiteListRulesCollection, &settings.localRulesCollection, &settings.trustedPackagesRulesCollection})
    EXPECT_EQ(Narrow(field->QXPOLV_Val), empty_collection);
  EXPECT_TRUE(settings.whiteListRules.QXPOLV_Val.empty());
  EXPECT_TRUE(settings.localRules.QXPOLV_Val.empty());
  EXPECT_TRUE(settings.trustedPackagesRules.QXPOLV_Val.empty());
}

TEST_F(EacSettingsConverter, AnAppliedBlobIsStoredAsOneFrameThatReadsBackUnchanged) {
  eac::Settings settings;
  // A long run of one character compresses well, so the stored frame must be smaller than the
  // applied bytes.
  settings.whiteListRulesCollection.QXPOLV_Val = Bytes("<rules>" + std::string(300, 'x') + "</rules>");
  // The rule vectors are not written anywhere.
  settings.whiteListRules.QXPOLV_Val.emplace_back().name = u"ignored";
  Apply(settings);

  const cVector<cEntAppControlRulesBlob>& stored = Product().m_whiteListRules;
  ASSERT_EQ(stored.count(), 1u);
  const qor::blob_t& frame = stored[0].m_compressedRules;
  ASSERT_GE(frame.size(), 4u);
  EXPECT_EQ(Narrow(frame).substr(0, 4), "\x28\xB5\x2F\xFD") << "a zstd frame";
  EXPECT_LT(frame.size(), settings.whiteListRulesCollection.QXPOLV_Val.size());
  // Each of the four words of the record's info must hold the value below after an apply.
  const cEntAppControlRulesBlobInfo& info = stored[0].m_blobInfo;
  for (const uint32_t word :
       {info.m_firstPair.m_first, info.m_firstPair.m_second, info.m_secondPair.m_first, info.m_secondPair.m_second})
    EXPECT_EQ(word, 0xFFFFFFFFu);
  // An empty blob is one record with nothing in it, and reads back empty.
  for (const cVector<cEntAppControlRulesBlob>* list : {&Product().m_localRules, &Product().m_trustedPackagesRules}) {
    ASSERT_EQ(list->count(), 1u);
    EXPECT_TRUE((*list)[0].m_compressedRules.empty());
  }

  // Unlike a list with no records, which reads as the empty collection XML, a list with one empty
  // record reads back as an empty blob.
  const eac::Settings read = Read();
  EXPECT_EQ(Narrow(read.whiteListRulesCollection.QXPOLV_Val), Narrow(settings.whiteListRulesCollection.QXPOLV_Val));
  EXPECT_TRUE(read.localRulesCollection.QXPOLV_Val.empty());
  EXPECT_TRUE(read.whiteListRules.QXPOLV_Val.empty());
}

TEST_F(EacSettingsConverter, TheDispatchAppliesAndReadsTheWholeStructure) {
  // Goes through the manager's dispatch by settings id rather than the converter's entry points.
  dremo_settings_compatibility::SettingsManager manager = Manager<dremo_settings_compatibility::ConverterFor>(2);
  qor::any_struct_t applied = Hold(settings_id);
  auto& settings = *static_cast<eac::Settings*>(applied.object());
  const std::vector<FieldCase> fields = FieldCases();
  // Flag patterns by row index (mandatory every second row, locked every third) so neighbouring
  // fields differ.
  for (size_t i = 0; i < fields.size(); ++i) fields[i].set(settings, i % 2 == 0, i % 3 == 0);
  // Executables off and scripts on must give 2 in the shared member, as checked below.
  settings.applyRulesToExecutableFiles = {false, true, true};
  settings.applyRulesToScriptsAndMsiPackages = {true, true, true};

  const auto profiles = manager.ApplySettings(applied, store_);
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(std::string(profiles[0].name.data(), profiles[0].name.size()), profile_name);
  EXPECT_EQ(std::string(profiles[0].type.data(), profiles[0].type.size()), "appctl");
  EXPECT_EQ(Product().m_applyRulesTo, 2u);

  const qor::any_struct_t read = manager.GetSettings(settings_id, store_);
  const auto& back = *static_cast<const eac::Settings*>(read.object());
  for (size_t i = 0; i < fields.size(); ++i) {
    SCOPED_TRACE(fields[i].name);
    EXPECT_TRUE(fields[i].check(back, i % 2 == 0, i % 3 == 0));
  }
  EXPECT_FALSE(back.applyRulesToExecutableFiles.QXPOLV_Val);
  EXPECT_TRUE(back.applyRulesToScriptsAndMsiPackages.QXPOLV_Val);
  EXPECT_TRUE(back.applyRulesToScriptsAndMsiPackages.QXPOLV_Mnd);
  EXPECT_TRUE(back.whiteListRules.QXPOLV_Val.empty());
  // Applying through the manager writes the profile but saves nothing.
  EXPECT_EQ(store_.saves, 0u);
}

// --- The rules ---

qor::blob_t SidBlob(const char16_t* text) {
  qor::blob_t sid;
  // The conversion returns 0 on success; on failure the SID text is added to the report.
  EXPECT_EQ(dremo_settings_compatibility::ConvertStringSidToBlob(text, sid), 0) << Narrow(qor::string16_t(text));
  return sid;
}

eac::Principal Principal(const char16_t* login, const char16_t* sid = nullptr) {
  eac::Principal principal;
  principal.login = login;
  // Without an identifier the principal keeps an empty sid.
  if (sid != nullptr) principal.sid = SidBlob(sid);
  return principal;
}

std::string SidText(const qor::blob_t& sid) {
  qor::string16_t text;
  // An identifier that does not convert shows as a marker, so a description never fails on it.
  if (qor::failed(dremo_settings_compatibility::ConvertSidBlobToString(sid, text))) return "<invalid sid>";
  return Narrow(text);
}

// Every field of a rule, as text.
std::string Describe(const eac::RuleWithCategory& rule) {
  std::string out =
      "state=" + std::to_string(rule.state) + " name=" + Narrow(rule.name) +
      " description=" + Narrow(rule.description) + " categoryUid=" + Narrow(rule.categoryUid) +
      " system=" + std::to_string(rule.isSystem) + " updater=" + std::to_string(rule.treatAsTrustedUpdater) +
      " inherit=" + std::to_string(rule.forceInheritTrustedUpdater) + " deny=" + std::to_string(rule.isDeny);
  for (const auto* list : {&rule.allowPrincipals, &rule.denyPrincipals}) {
    out += list == &rule.allowPrincipals ? "\nallow:" : "\ndeny:";
    for (const eac::Principal& principal : *list)
      out += " [" + SidText(principal.sid) + "|" + Narrow(principal.login) + "]";
  }
  const eac::CustomCategory& category = rule.category;
  out += "\ncategory uid=" + Narrow(category.uid) + " name=" + Narrow(category.name) +
         " description=" + Narrow(category.description);
  for (const eac::Criterion& c : category.criteria) {
    out += "\n  criterion inclusion=" + std::to_string(c.inclusionType) + " type=" + std::to_string(c.criterionType) +
           " fullName=" + Narrow(c.fullName) + " hash=" + Narrow(c.fileHash) + " qx=" + Narrow(c.qxCategory) +
           " storage=" + std::to_string(c.storageType) + " sample=" + Narrow(c.sampleFilePath) +
           " cmdOp=" + std::to_string(c.commandLineOperation) + " cmd=" + Narrow(c.commandLine) +
           " mask=" + std::to_string(c.criterionMask) + " appOp=" + std::to_string(c.applicationTypeOperation) +
           " app=" + std::to_string(c.applicationType);
    const eac::CriterionFileInfo& f = c.fileInfo;
    out += "\n    file " + std::to_string(f.useFileName) + Narrow(f.fileName) + " fileVersion " +
           std::to_string(f.useFileVersion) + " " + std::to_string(f.fileVersion.major) + "." +
           std::to_string(f.fileVersion.minor) + "." + std::to_string(f.fileVersion.revision) + "." +
           std::to_string(f.fileVersion.build) + Narrow(f.fileVersion.suffix) + "/" + Narrow(f.fileVersion.rawValue) +
           " op " + std::to_string(f.fileVersionOperation) + " product " + std::to_string(f.useProductName) +
           Narrow(f.productName) + " productVersion " + std::to_string(f.useProductVersion) + " " +
           std::to_string(f.productVersion.major) + "." + std::to_string(f.productVersion.minor) + "." +
           std::to_string(f.productVersion.revision) + "." + std::to_string(f.productVersion.build) +
           Narrow(f.productVersion.suffix) + "/" + Narrow(f.productVersion.rawValue) + " op " +
           std::to_string(f.productVersionOperation) + " vendor " + std::to_string(f.useVendor) + Narrow(f.vendor) +
           "\n    thumbprint " + std::to_string(f.useCertificateThumbprint) + Narrow(f.certificateThumbprint) +
           " key " + std::to_string(f.useCertificatePublicKey) + Narrow(f.certificatePublicKey) + " issuer " +
           std::to_string(f.useCertificateIssuer) + Narrow(f.certificateIssuer) + " serial " +
           std::to_string(f.useCertificateSerial) + Narrow(f.certificateSerial) + " subject " +
           std::to_string(f.useCertificateSubject) + Narrow(f.certificateSubject) + " yelt " +
           std::to_string(f.useYeltStatus) + " " + std::to_string(f.yeltStatus) + " op " +
           std::to_string(f.yeltStatusOperation);
  }
  return out;
}

std::vector<std::string> Describe(const EacRules& rules) {
  std::vector<std::string> out;
  for (const eac::RuleWithCategory& rule : rules) out.push_back(Describe(rule));
  return out;
}

namespace parts = appcontrol::import_export::criterion_parts;

// State 1 unless a case needs another.
eac::RuleWithCategory NewRule(const char16_t* name, uint32_t state = 1) {
  eac::RuleWithCategory rule;
  rule.name = name;
  rule.state = state;
  return rule;
}

// A file criterion of the parts, as the XML carries it.
eac::Criterion& AddCriterion(eac::RuleWithCategory& rule, uint32_t mask, uint32_t inclusion = 0,
                             uint32_t applicationType = 3) {
  // The mask selects which parts of the criterion the XML writes; the type and application type
  // default to the values given here.
  eac::Criterion& criterion = rule.category.criteria.emplace_back();
  criterion.criterionType = 5;
  criterion.criterionMask = mask;
  criterion.inclusionType = inclusion;
  criterion.applicationType = applicationType;
  return criterion;
}

// The minimal criterion each rule in the round trip tests carries.
eac::Criterion& AddHash(eac::RuleWithCategory& rule, const char16_t* hash = u"0f1e2d") {
  eac::Criterion& criterion = AddCriterion(rule, parts::hash);
  criterion.fileHash = hash;
  return criterion;
}

// Rules in the form the XML keeps whole: they come back as they went, but for the mark the
// reader puts on each criterion and isDeny, which comes back true.
EacRules KeptRules() {
  EacRules rules;
  for (const uint32_t state : {0u, 1u, 2u}) {
    // All three states, each with a description, which the XML keeps.
    eac::RuleWithCategory& rule = rules.emplace_back(NewRule(u"state", state));
    rule.description = u"a rule's description";
    AddHash(rule);
  }
  {
    eac::RuleWithCategory& rule = rules.emplace_back(NewRule(u"flags"));
    rule.isSystem = true;
    rule.treatAsTrustedUpdater = true;
    rule.forceInheritTrustedUpdater = true;
    // Identifier-only principals come before the one with a login, the order the reader gives
    // back.
    rule.allowPrincipals.push_back(Principal(u"", u"S-1-5-18"));
    rule.allowPrincipals.push_back(Principal(u"", u"S-1-5-21-1004336348-1177238915-682003330-512"));
    // A login is given the null identifier, which is what the reader attaches to any login, so it
    // comes back unchanged.
    rule.allowPrincipals.push_back(Principal(u"ACME\\ann", u"S-1-0-0"));
    AddHash(rule);
  }
  {
    // A rule with deny principals and no allow principals keeps its deny list; a rule with both
    // keeps only the allow list.
    eac::RuleWithCategory& rule = rules.emplace_back(NewRule(u"denied principals"));
    rule.denyPrincipals.push_back(Principal(u"", u"S-1-1-0"));
    rule.denyPrincipals.push_back(Principal(u"bob", u"S-1-0-0"));
    AddHash(rule);
  }
  // Each application type, with a path and command line criterion next to an excluded category and
  // storage criterion.
  for (const uint32_t application : {1u, 2u, 3u}) {
    eac::RuleWithCategory& rule = rules.emplace_back(NewRule(u"targets"));
    eac::Criterion& path = AddCriterion(rule, parts::path | parts::command_line, 0, application);
    path.fullName = u"C:\\Tools\\*.exe";
    path.commandLine = u"--quiet";
    path.sampleFilePath = u"C:\\Tools\\sample.exe";
    eac::Criterion& excluded = AddCriterion(rule, parts::category | parts::storage, 1);
    excluded.qxCategory = u"{5e1a}";
  }
  {
    eac::RuleWithCategory& rule = rules.emplace_back(NewRule(u"versions"));
    // Ten operations alternating between file version (even) and product version (odd), each with
    // only the raw text, since the parsed parts are not carried.
    for (uint32_t operation = 0; operation < 10; ++operation) {
      eac::CriterionFileInfo& info = AddCriterion(rule, parts::file_info).fileInfo;
      if (operation % 2 == 0) {
        info.useFileVersion = true;
        info.fileVersion.rawValue = u"1.2.3.4-beta";
        info.fileVersionOperation = operation;
      } else {
        info.useProductVersion = true;
        info.productVersion.rawValue = u"10.0";
        info.productVersionOperation = operation;
      }
    }
  }
  {
    eac::RuleWithCategory& rule = rules.emplace_back(NewRule(u"file information"));
    eac::CriterionFileInfo& metadata = AddCriterion(rule, parts::file_info).fileInfo;
    metadata.useFileName = true;
    metadata.fileName = u"tool.exe";
    metadata.useProductName = true;
    metadata.productName = u"Tool";
    metadata.useVendor = true;
    metadata.vendor = u"ACME";
    eac::CriterionFileInfo& certificate = AddCriterion(rule, parts::file_info).fileInfo;
    certificate.useCertificateThumbprint = true;
    certificate.certificateThumbprint = u"a1b2";
    certificate.useCertificateSubject = true;
    certificate.certificateSubject = u"CN=ACME";
    certificate.useCertificateIssuer = true;
    certificate.certificateIssuer = u"CN=CA";
    // No part of the file information in use.
    AddCriterion(rule, parts::file_info);
    // Statuses 0 to 4 stay in range; 5 is the out-of-range value the enum test uses.
    for (uint32_t status = 0; status < 5; ++status) {
      eac::CriterionFileInfo& yelt = AddCriterion(rule, parts::file_info).fileInfo;
      yelt.useYeltStatus = true;
      yelt.yeltStatus = status;
    }
  }
  return rules;
}

class EacRulesConversion : public EacSettingsConverter {
 protected:
  qor::objptr_t<qor::ITracer> tracer_{host_.tracer.get()};
};

TEST_F(EacRulesConversion, RulesTheXmlCarriesComeBackInOrder) {
  const EacRules rules = KeptRules();
  const qor::blob_t xml = ConvertEacRulesToXml(tracer_, rules);
  const EacRules back = ConvertXmlToEacRules(tracer_, xml);

  EacRules expected = KeptRules();
  for (eac::RuleWithCategory& rule : expected) {
    rule.isDeny = true;
    // from_xml is the mark the reader adds to each criterion, and isDeny always reads back true.
    for (eac::Criterion& criterion : rule.category.criteria) criterion.criterionMask |= parts::from_xml;
  }
  EXPECT_EQ(Describe(back), Describe(expected));
  // Neither the mark nor isDeny changes the XML written from the rules read back.
  EXPECT_EQ(Narrow(ConvertEacRulesToXml(tracer_, back)), Narrow(xml)) << "the XML settles after one pass";
}

TEST_F(EacRulesConversion, WhatTheXmlDoesNotCarryIsDroppedOrReset) {
  struct Lost {
    std::string name;
    std::function<void(eac::RuleWithCategory&)> change;
    std::function<void(eac::RuleWithCategory&)> expected;
  };
  // Each case changes one rule with a hash criterion; the expected rule is what comes back, its
  // criterion carrying the from_xml mark.
  const Lost cases[] = {
      {"a principal with login and identifier keeps only the login",
       [](eac::RuleWithCategory& r) { r.allowPrincipals.push_back(Principal(u"carl", u"S-1-5-32-544")); },
       [](eac::RuleWithCategory& r) { r.allowPrincipals.push_back(Principal(u"carl", u"S-1-0-0")); }},
      {"a login without identifier gets the null identifier",
       [](eac::RuleWithCategory& r) { r.denyPrincipals.push_back(Principal(u"dora")); },
       [](eac::RuleWithCategory& r) { r.denyPrincipals.push_back(Principal(u"dora", u"S-1-0-0")); }},
      {"identifiers come before account names",
       [](eac::RuleWithCategory& r) {
         r.allowPrincipals.push_back(Principal(u"eve"));
         r.allowPrincipals.push_back(Principal(u"", u"S-1-5-19"));
       },
       [](eac::RuleWithCategory& r) {
         r.allowPrincipals.push_back(Principal(u"", u"S-1-5-19"));
         r.allowPrincipals.push_back(Principal(u"eve", u"S-1-0-0"));
       }},
      {"an allowing rule is written without its deny list",
       [](eac::RuleWithCategory& r) {
         r.allowPrincipals.push_back(Principal(u"", u"S-1-5-18"));
         r.denyPrincipals.push_back(Principal(u"", u"S-1-1-0"));
       },
       [](eac::RuleWithCategory& r) { r.allowPrincipals.push_back(Principal(u"", u"S-1-5-18")); }},
      {"isDeny comes back true", [](eac::RuleWithCategory& r) { r.isDeny = false; }, [](eac::RuleWithCategory&) {}},
      {"category texts and the category key are not carried",
       [](eac::RuleWithCategory& r) {
         r.categoryUid = u"{cat}";
         r.category.uid = u"{cat}";
         r.category.name = u"Tools";
         r.category.description = u"tools we trust";
       },
       [](eac::RuleWithCategory&) {}},
      {"versions keep their raw text only",
       [](eac::RuleWithCategory& r) {
         eac::CriterionFileInfo& info = r.category.criteria[0].fileInfo;
         r.category.criteria[0].criterionMask |= parts::file_info;
         info.useFileVersion = true;
         // Major, minor, revision, build, suffix and raw text; only the raw text survives the
         // round trip.
         info.fileVersion = {1, 2, 3, 4, u"rc", u"1.2.3.4rc"};
         info.fileVersionOperation = 7;
       },
       [](eac::RuleWithCategory& r) {
         eac::CriterionFileInfo& info = r.category.criteria[0].fileInfo;
         r.category.criteria[0].criterionMask |= parts::file_info;
         info.useFileVersion = true;
         info.fileVersion.rawValue = u"1.2.3.4rc";
         info.fileVersionOperation = 7;
       }},
      {"unused texts, the key and serial of a certificate and the operations are not carried",
       [](eac::RuleWithCategory& r) {
         eac::Criterion& c = r.category.criteria[0];
         c.fileInfo.fileName = u"unused.exe";
         c.fileInfo.useCertificatePublicKey = true;
         c.fileInfo.certificatePublicKey = u"key";
         c.fileInfo.useCertificateSerial = true;
         c.fileInfo.certificateSerial = u"01";
         c.fileInfo.yeltStatusOperation = 3;
         c.commandLineOperation = 6;
         c.applicationTypeOperation = 0;
       },
       [](eac::RuleWithCategory&) {}},
  };
  for (const Lost& c : cases) {
    SCOPED_TRACE(c.name);
    EacRules rules;
    AddHash(rules.emplace_back(NewRule(u"lossy")));
    EacRules expected;
    AddHash(expected.emplace_back(NewRule(u"lossy"))).criterionMask |= parts::from_xml;
    c.change(rules[0]);
    c.expected(expected[0]);
    // Written to XML and read back in one expression, so each case checks the round trip as a
    // whole.
    EXPECT_EQ(Describe(ConvertXmlToEacRules(tracer_, ConvertEacRulesToXml(tracer_, rules))), Describe(expected));
  }
}

TEST_F(EacRulesConversion, RecordValuesOutsideTheTablesFailAsConvertEnumDoes) {
  struct EnumCase {
    std::string compatibility;
    std::string product;
    std::function<void(eac::RuleWithCategory&)> set;
  };
  // Every case's rule has the hash criterion at index 0 that AddHash puts there.
  const auto criterion = [](eac::RuleWithCategory& r) -> eac::Criterion& { return r.category.criteria[0]; };
  const EnumCase cases[] = {
      {"RuleState", "enum app_ctrl::Rule::State::Enum", [](eac::RuleWithCategory& r) { r.state = 3; }},
      {"InclusionType", "enum cEntAppControlCriterion::InclusionType",
       [&](eac::RuleWithCategory& r) { criterion(r).inclusionType = 2; }},
      {"CriterionType", "enum cEntAppControlCriterion::CriterionType",
       [&](eac::RuleWithCategory& r) { criterion(r).criterionType = 6; }},
      {"StorageType", "enum app_ctrl::CategoryStorageTypeExpression::StorageType::Enum",
       [&](eac::RuleWithCategory& r) { criterion(r).storageType = 2; }},
      {"StringOperationType", "enum StringOperationType",
       [&](eac::RuleWithCategory& r) { criterion(r).commandLineOperation = 7; }},
      {"IntegerOperationType", "enum IntegerOperationType",
       [&](eac::RuleWithCategory& r) { criterion(r).applicationTypeOperation = 6; }},
      {"ApplicationType", "int", [&](eac::RuleWithCategory& r) { criterion(r).applicationType = 0; }},
      {"SoftwareVersionOperation", "enum fc::SoftwareVersionOperation::Choice",
       [&](eac::RuleWithCategory& r) { criterion(r).fileInfo.productVersionOperation = 10; }},
      {"YeltStatusType", "enum cEntAppControlCriterionFileInfo::YeltStatusType",
       [&](eac::RuleWithCategory& r) { criterion(r).fileInfo.yeltStatus = 5; }},
  };
  for (const EnumCase& c : cases) {
    SCOPED_TRACE(c.compatibility);
    EacRules rules;
    AddHash(rules.emplace_back(NewRule(u"out of range")));
    c.set(rules[0]);
    const Outcome failure = RunOperation([&] { ConvertEacRulesToXml(tracer_, rules); });
    // Only the tail of the message is matched, since the value quoted before it differs between
    // cases; the product type of ApplicationType is a plain int.
    EXPECT_NE(
        Narrow(failure.message).find("\" for conversion[" + eac_enum + c.compatibility + " -> " + c.product + "]"),
        std::string::npos)
        << Narrow(failure.message);
  }
}

TEST_F(EacRulesConversion, IdentifierBlobsConvertOnlyWhole) {
  const qor::blob_t whole = SidBlob(u"S-1-5-21-1-2");
  qor::blob_t truncated;
  // One byte short of its own length.
  truncated.append(whole.begin(), whole.end() - 1);
  qor::blob_t extended = whole;
  // One byte longer than its count of sub-authorities implies.
  extended.push_back(0);
  // Sixteen sub-authorities, with all their bytes.
  qor::blob_t overlong = SidBlob(u"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15");
  // Byte 1 of a SID is its sub-authority count: sixteen, one above the fifteen a SID may hold,
  // with four bytes added to match, so only the count is wrong.
  overlong[1] = 16;
  for (int i = 0; i < 4; ++i) overlong.push_back(0);
  for (const qor::blob_t* sid : std::vector<const qor::blob_t*>{&truncated, &extended, &overlong, &whole}) {
    SCOPED_TRACE(sid->size());
    EacRules rules;
    eac::RuleWithCategory& rule = rules.emplace_back(NewRule(u"principals"));
    AddHash(rule);
    rule.allowPrincipals.emplace_back().sid = *sid;
    const Outcome outcome = RunOperation([&] { ConvertEacRulesToXml(tracer_, rules); });
    // The whole blob must convert, which shows the other three fail for their defect alone.
    if (sid == &whole) {
      EXPECT_TRUE(outcome.ok);
      continue;
    }
    EXPECT_FALSE(outcome.ok);
    // Each defect fails in the identifier conversion, not in the rule conversion, with the invalid
    // SID result.
    EXPECT_EQ(outcome.file, "sid_conversion");
    EXPECT_EQ(outcome.line, 22);
    EXPECT_EQ(outcome.result, qor::make_result(0x80070539)) << "ERROR_INVALID_SID";
  }
}

TEST_F(EacRulesConversion, EmptyBytesGiveNoRulesAndMalformedBytesFail) {
  // Both empty bytes and the empty collection give no rules, and no rules give the empty
  // collection back.
  EXPECT_TRUE(ConvertXmlToEacRules(tracer_, qor::blob_t()).empty());
  EXPECT_TRUE(ConvertXmlToEacRules(tracer_, Bytes(empty_collection)).empty());
  EXPECT_EQ(Narrow(ConvertEacRulesToXml(tracer_, EacRules())), empty_collection);
  // Text that is not XML, an unclosed collection and a different root element each fail.
  for (const char* malformed : {"not xml", "<ApplicationControl><RuleCollection>", "<Other/>"}) {
    SCOPED_TRACE(malformed);
    EXPECT_FALSE(RunOperation([&] { ConvertXmlToEacRules(tracer_, Bytes(malformed)); }).ok);
  }
}

TEST_F(EacRulesConversion, AProductListThatCannotBeReservedFailsWithItsResult) {
  EacRules rules;
  AddHash(rules.emplace_back(NewRule(u"one")));
  // Makes a host heap allocation fail so that reserving the product rule list fails; reset before
  // the checks so a failed expectation cannot leave allocations failing.
  hostenv::win32::heap_fail_nth_allocation(1);
  const Outcome failure = RunOperation([&] { ConvertEacRulesToXml(tracer_, rules); });
  hostenv::win32::heap_fail_nth_allocation(0);
  // The failure is reported from the converter with the failing allocation's result rather than
  // any fixed code.
  EXPECT_EQ(failure.file, converter_file);
  EXPECT_EQ(failure.line, 422);
  EXPECT_TRUE(qor::failed(failure.result));
}

}  // namespace
