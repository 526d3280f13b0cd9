/*
 * Typed tests run every case against two editions of the modify-installation converter, each
 * edition giving its converter, settings structure, profile, type string and the feature whose
 * policy flags the product masks keep. The fixture creates the product structure in the edition's
 * profile of the store. Apply then writes compatibility settings into it through ApplySettings,
 * and Read rebuilds them through GetSettings, so each test sets product fields or settings, calls
 * one or both, and compares. Each feature maps to one bit of two 64-bit masks: it reads as
 * no_change when its unchanged bit is set, as 1 when only its install bit is set, and as 0 when
 * neither is set.
 */
#include "converters/modify_installation_settings_converter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "converter_test_support.h"
#include "settings_round_trip.h"

namespace {

namespace dsc = dremo_settings_compatibility;
namespace orvo = dsc::orvo;

// Source name handed to ConvertersFile, so that expected check failures are matched against the
// converter's own source location.
constexpr char converter_source[] = "modify_installation_settings_converter";
// Action meaning "leave the feature as it is"; default-constructed settings carry it in every
// feature, as the first test shows by writing an empty install mask.
constexpr uint32_t no_change = 0xFFFFFFFF;

// Traits of the first edition; its feature set is the common table plus six features of its own.
struct OrvoEdition {
  using Converter = orvo::ModifyInstallationSettingsConverterOrvo;
  using Settings = orvo::ModifyInstallationOrvo::Settings;
  static constexpr char profile[] = "ModifyInstallationOrvo";
  static constexpr char type[] = "modifyinst_orvo";
  // Identifier handed to Holding when the tests wrap settings into a generic structure for JSON,
  // dispatch and task comparisons.
  static constexpr uint32_t settings_id = 0x4e7946b1;
  // Enum type name that appears in the conversion error messages when a real-time protection mode
  // has no table entry.
  static constexpr char mode_type[] = "enum dremo_settings_compatibility::orvo::ModifyInstallationOrvo::RealTimeProtectionMode";
  // The edition's last feature written, whose flags the masks keep.
  static auto& LastFeature(Settings& settings) { return settings.productFeatures.StandaloneOrvoForNetworks; }
};
// Traits of the second edition, which has only the common features, so YELT is its last feature
// and the source of the mask flags.
struct SelvEdition {
  using Converter = orvo::ModifyInstallationSettingsConverterSelv;
  using Settings = orvo::ModifyInstallationSelv::Settings;
  static constexpr char profile[] = "ModifyInstallationSelv";
  static constexpr char type[] = "modifyinst_selv";
  static constexpr uint32_t settings_id = 0xe585cffb;
  static constexpr char mode_type[] = "enum dremo_settings_compatibility::orvo::ModifyInstallationSelv::RealTimeProtectionMode";
  static auto& LastFeature(Settings& settings) { return settings.productFeatures.YELT; }
};

template <typename Edition>
class ModifyInstallationConverter : public SettingsRoundTripTest {
 protected:
  // create returns 0 on success; every test relies on this object existing before Product, Read or
  // Apply is called.
  ModifyInstallationConverter() {
    EXPECT_EQ(store_.profiles[Edition::profile].m_settings.m_settingsObject.create(cStruct9EB094B6::ser_id), 0);
  }
  // Valid only while the profile's object holds this structure; the wrong-type test replaces it
  // and then never calls Product.
  cStruct9EB094B6& Product() {
    return *static_cast<cStruct9EB094B6*>(store_.profiles[Edition::profile].m_settings.m_settingsObject.get());
  }
  typename Edition::Settings Read() { return Edition::Converter::GetSettings(converter_, store_); }
  void Apply(const typename Edition::Settings& settings) { Edition::Converter::ApplySettings(converter_, settings, store_); }

  // Built from the services of the base fixture's host_, which must therefore be constructed
  // before this member.
  typename Edition::Converter converter_{host_.services()};
};

using Editions = testing::Types<OrvoEdition, SelvEdition>;
// Each TYPED_TEST below runs once for each of the two editions.
TYPED_TEST_SUITE(ModifyInstallationConverter, Editions);

// Every feature member: the structure holds nothing but such values.
template <typename Settings>
void SetEveryFeature(Settings& settings, uint32_t action, bool mandatory, bool locked) {
  // Treats productFeatures as an array of PolicyValue<uint32_t>, so count is the structure's size
  // divided by one member's size.
  auto* member = reinterpret_cast<dsc::PolicyValue<uint32_t>*>(&settings.productFeatures);
  const size_t count = sizeof(settings.productFeatures) / sizeof(*member);
  // Every feature gets the same action and the same mandatory and locked flags.
  for (size_t i = 0; i < count; ++i) member[i] = {action, mandatory, locked};
}

TYPED_TEST(ModifyInstallationConverter, NoChangeEverywhereWritesAnEmptyInstallMaskAndAFullUnchangedMask) {
  // Values left over in both masks show that Apply overwrites each mask whole rather than OR-ing
  // into it.
  this->Product().m_installMask = 0x123456789ull;
  this->Product().m_unchangedMask = 0x42;
  this->Apply(typename TypeParam::Settings());
  EXPECT_EQ(this->Product().m_installMask, 0u);
  // The full unchanged mask sets even the bits that belong to no feature.
  EXPECT_EQ(this->Product().m_unchangedMask, ~uint64_t{0});
  const typename TypeParam::Settings read = this->Read();
  EXPECT_EQ(read.productFeatures.WholeProduct.QXPOLV_Val, no_change);
  EXPECT_EQ(read.productFeatures.YELT.QXPOLV_Val, no_change);
  EXPECT_EQ(read.productFeatures.SnmpSupport.QXPOLV_Val, no_change);
}

TYPED_TEST(ModifyInstallationConverter, EachFeatureReadsFromItsBitInBothMasks) {
  struct Case {
    bool install;
    bool unchanged;
    uint32_t action;
  };
  // Install and unchanged bit per case, with the action they read as: the unchanged bit wins
  // whenever it is set.
  for (const Case& c : {Case{true, true, no_change}, Case{true, false, 1}, Case{false, true, no_change},
                        Case{false, false, 0}}) {
    // Bits 48, 0 and 50 belong to YELT, WholeProduct and SnmpSupport, per the feature table below.
    const uint64_t bits = (uint64_t{1} << 48) | (uint64_t{1} << 0) | (uint64_t{1} << 50);
    this->Product().m_installMask = c.install ? bits : 0;
    this->Product().m_unchangedMask = c.unchanged ? bits : 0;
    const typename TypeParam::Settings read = this->Read();
    EXPECT_EQ(read.productFeatures.YELT.QXPOLV_Val, c.action);
    EXPECT_EQ(read.productFeatures.WholeProduct.QXPOLV_Val, c.action);
    EXPECT_EQ(read.productFeatures.SnmpSupport.QXPOLV_Val, c.action);
    // Firewall's bit 9 is in neither mask, so it always reads as 0.
    EXPECT_EQ(read.productFeatures.Firewall.QXPOLV_Val, 0u);
    // ProactiveDefense has no bit at all, so it reads as no_change whatever both masks hold.
    EXPECT_EQ(read.productFeatures.ProactiveDefense.QXPOLV_Val, no_change) << "a feature without a bit";
  }
}

TYPED_TEST(ModifyInstallationConverter, InstalledAndRemovedFeaturesWriteTheirBitsAndReadBack) {
  typename TypeParam::Settings settings;
  settings.productFeatures.Firewall.QXPOLV_Val = 1;
  settings.productFeatures.SnmpSupport.QXPOLV_Val = 1;
  settings.productFeatures.LogInspector.QXPOLV_Val = 0;
  settings.productFeatures.YELT.QXPOLV_Val = 0;
  // A feature without a bit: its 7 touches neither mask and is not refused, and it reads back as
  // no_change.
  settings.productFeatures.ProactiveDefense.QXPOLV_Val = 7;
  this->Apply(settings);
  // Only the two installed features set install bits: Firewall at 9 and SnmpSupport at 50.
  EXPECT_EQ(this->Product().m_installMask, (uint64_t{1} << 9) | (uint64_t{1} << 50));
  EXPECT_EQ(this->Product().m_unchangedMask,
            ~((uint64_t{1} << 9) | (uint64_t{1} << 50) | (uint64_t{1} << 32) | (uint64_t{1} << 48)));
  const typename TypeParam::Settings read = this->Read();
  EXPECT_EQ(read.productFeatures.Firewall.QXPOLV_Val, 1u);
  EXPECT_EQ(read.productFeatures.LogInspector.QXPOLV_Val, 0u);
  EXPECT_EQ(read.productFeatures.YELT.QXPOLV_Val, 0u);
  EXPECT_EQ(read.productFeatures.ProactiveDefense.QXPOLV_Val, no_change);
}

// A feature and its bit in the two masks, written by hand from the product's feature table.
template <typename Features>
struct FeatureBit {
  const char* name;
  // Every feature member shares WholeProduct's type, so one pointer-to-member type covers the
  // whole table.
  decltype(Features::WholeProduct) Features::*member;
  uint32_t bit;
};

template <typename Features>
std::vector<FeatureBit<Features>> CommonFeatureBits() {
  using F = Features;
  // Bits do not follow member order, and some bits, such as 3, 4 and 8, belong to no common
  // feature.
  return {{"WholeProduct", &F::WholeProduct, 0},
          {"CoreAndAnvivirusScanner", &F::CoreAndAnvivirusScanner, 1},
          {"FileThreatProtection", &F::FileThreatProtection, 2},
          {"YELT", &F::YELT, 48},
          {"ExploitPrevention", &F::ExploitPrevention, 5},
          {"RemediationEngine", &F::RemediationEngine, 6},
          {"Firewall", &F::Firewall, 9},
          {"NetworkThreatProtection", &F::NetworkThreatProtection, 10},
          {"DeviceControl", &F::DeviceControl, 13},
          {"ApplicationControl", &F::ApplicationControl, 14},
          {"DremoConnector", &F::DremoConnector, 15},
          {"BehaviorDetection", &F::BehaviorDetection, 16},
          {"FullScanTask", &F::FullScanTask, 18},
          {"CriticalAreasScanTask", &F::CriticalAreasScanTask, 19},
          {"Updater", &F::Updater, 20},
          {"AntiApt", &F::AntiApt, 25},
          {"AmsiIoav", &F::AmsiIoav, 17},
          {"EdrTarvel", &F::EdrTarvel, 7},
          {"LogInspector", &F::LogInspector, 32},
          {"SystemIntegrityMonitor", &F::SystemIntegrityMonitor, 35},
          {"StandaloneAMBRIK", &F::StandaloneAMBRIK, 33},
          {"StandaloneMDR", &F::StandaloneMDR, 34},
          {"SiemTelemetry", &F::SiemTelemetry, 36},
          {"StandaloneSiemTelemetry", &F::StandaloneSiemTelemetry, 44},
          {"MDRFull", &F::MDRFull, 37},
          {"PerformanceCounters", &F::PerformanceCounters, 46},
          {"SnmpSupport", &F::SnmpSupport, 50},
          {"BadUsbAttackPrevention", &F::BadUsbAttackPrevention, 24},
          {"BitlockerDiskEncryption", &F::BitlockerDiskEncryption, 23}};
}

template <typename Edition>
using FeaturesOf = decltype(Edition::Settings::productFeatures);

template <typename Edition>
std::vector<FeatureBit<FeaturesOf<Edition>>> EditionFeatureBits() {
  std::vector<FeatureBit<FeaturesOf<Edition>>> rows = CommonFeatureBits<FeaturesOf<Edition>>();
  // Only the first edition adds these six features, at bits 38 to 41, 45 and 47; the last test
  // expects the second edition to clear them.
  if constexpr (std::is_same_v<Edition, OrvoEdition>) {
    using F = FeaturesOf<Edition>;
    rows.insert(rows.end(), {{"OrvoForNetworks", &F::OrvoForNetworks, 38},
                             {"OrvoPlcFeature", &F::OrvoPlcFeature, 40},
                             {"PortableScanner", &F::PortableScanner, 41},
                             {"StandaloneOrvoForNetworks", &F::StandaloneOrvoForNetworks, 39},
                             {"Sigma", &F::Sigma, 45},
                             {"StandaloneSigma", &F::StandaloneSigma, 47}});
  }
  return rows;
}

// Each feature alone, installed, is its own bit of the install mask and the only bit the
// unchanged mask lacks; read from a mask of its bit alone, it is the only feature installed.
TYPED_TEST(ModifyInstallationConverter, EachFeatureAloneIsItsOwnBit) {
  const auto rows = EditionFeatureBits<TypeParam>();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const uint64_t bit = uint64_t{1} << row.bit;
    typename TypeParam::Settings settings;
    (settings.productFeatures.*row.member).QXPOLV_Val = static_cast<decltype((settings.productFeatures.*row.member).QXPOLV_Val)>(1);
    this->Apply(settings);
    EXPECT_EQ(this->Product().m_installMask, bit);
    EXPECT_EQ(this->Product().m_unchangedMask, ~bit);

    // With the unchanged mask empty, the install bit alone decides, so this feature must read 1
    // and all others 0.
    this->Product().m_installMask = bit;
    this->Product().m_unchangedMask = 0;
    const typename TypeParam::Settings read = this->Read();
    // Compares every tabled feature, catching a read that takes its value from a wrong bit.
    for (const auto& other : rows)
      EXPECT_EQ(static_cast<uint32_t>((read.productFeatures.*other.member).QXPOLV_Val), other.member == row.member ? 1u : 0u)
          << other.name;
  }
}

TYPED_TEST(ModifyInstallationConverter, AnActionOutsideTheThreeIsRefusedBeforeAnythingIsWritten) {
  // Preset values that a partial write would change; setting standaloneMode would otherwise alter
  // m_standaloneMode.
  this->Product().m_installMask = 0x5;
  this->Product().m_unchangedMask = 0xA;
  this->Product().m_standaloneMode = 0;
  typename TypeParam::Settings settings;
  settings.standaloneMode.QXPOLV_Val = true;
  // Action 2 is neither 0, 1 nor no_change, and it is placed on the feature that is written last.
  TypeParam::LastFeature(settings).QXPOLV_Val = 2;
  ExpectCheckFailure([&] { this->Apply(settings); }, ConvertersFile(converter_source).c_str(), 190);
  // All three fields keep their preset values, so the action check runs before anything is
  // written.
  EXPECT_EQ(this->Product().m_installMask, 0x5u);
  EXPECT_EQ(this->Product().m_unchangedMask, 0xAu);
  EXPECT_EQ(this->Product().m_standaloneMode, 0u);
}

TYPED_TEST(ModifyInstallationConverter, TheMasksKeepTheFlagsOfTheEditionsLastFeature) {
  for (const FlagPair last : flag_pairs) {
    typename TypeParam::Settings settings;
    // Every feature gets flags opposite to the last feature's, so that the masks can only show the
    // last feature's flags if those win.
    SetEveryFeature(settings, 1, !last.mandatory, !last.locked);
    SetFlags(TypeParam::LastFeature(settings), last);
    this->Apply(settings);
    ExpectMemberFlags(this->Product(), this->Product().m_installMask, last);
    ExpectMemberFlags(this->Product(), this->Product().m_unchangedMask, last);
    const typename TypeParam::Settings read = this->Read();
    // On read, the masks' flags are given back to every feature, here WholeProduct and YELT.
    ExpectFlags(read.productFeatures.WholeProduct, last);
    ExpectFlags(read.productFeatures.YELT, last);
  }
}

TYPED_TEST(ModifyInstallationConverter, ThePasswordRecordTakesTheFlagsOfItsSwitchAlone) {
  for (const FlagPair flags : flag_pairs) {
    typename TypeParam::Settings settings;
    auto& password = settings.passwordProtectionSettings;
    // Only this switch's flags reach the record; login gets the opposite flags, and the other
    // members get fixed ones, to show that they are ignored.
    password.usePasswordProtection = {true, flags.mandatory, flags.locked};
    password.login = {qor::string16_t(u"admin"), !flags.mandatory, !flags.locked};
    password.encryptedPassword = {qor::string16_t(u"c2VjcmV0"), true, true};
    password.useUnlockPassword = {true, true, true};
    this->Apply(settings);
    const cStructB4F949A7& record = this->Product().m_passwordProtection;
    ExpectMemberFlags(this->Product(), record, flags);
    // The encrypted password is copied as text, unchanged.
    EXPECT_EQ(std::u16string(record.m_password.c_str()), u"c2VjcmV0");

    const typename TypeParam::Settings read = this->Read();
    ExpectFlags(read.passwordProtectionSettings.usePasswordProtection, flags);
    ExpectFlags(read.passwordProtectionSettings.login, flags);
    ExpectFlags(read.passwordProtectionSettings.encryptedPassword, flags);
    ExpectFlags(read.passwordProtectionSettings.useUnlockPassword, flags);
    // Even encryptedUnlockPassword, never set before Apply, reads back with the switch's flags.
    ExpectFlags(read.passwordProtectionSettings.encryptedUnlockPassword, flags);
    EXPECT_TRUE(read.passwordProtectionSettings.useUnlockPassword.QXPOLV_Val);
  }
}

TYPED_TEST(ModifyInstallationConverter, AModeOutsideTheTableFailsBothWaysWithTheEditionsTypeName) {
  typename TypeParam::Settings settings;
  // Mode 3 has no entry in the conversion table.
  settings.realTimeProtectionMode.QXPOLV_Val = decltype(settings.realTimeProtectionMode.QXPOLV_Val)(3);
  settings.runRealTimeProtection.QXPOLV_Val = false;
  settings.productFeatures.YELT.QXPOLV_Val = 1;
  this->Product().m_realTimeProtectionMode = 1;
  this->Product().m_runRealTimeProtection = 1;
  EXPECT_EQ(RunOperation([&] { this->Apply(settings); }).message,
            U16(std::string("Unsupported value \"3\" for conversion[") + TypeParam::mode_type + " -> unsigned int]"));
  // The run flag is written before the mode is converted, so it holds the new false while the mode
  // keeps its old 1.
  EXPECT_EQ(this->Product().m_runRealTimeProtection, 0u) << "written before the mode";
  EXPECT_EQ(this->Product().m_realTimeProtectionMode, 1u);
  // YELT's install bit stays clear: the features come after the mode and are not reached.
  EXPECT_EQ(this->Product().m_installMask & (uint64_t{1} << 48), 0u) << "the edition's features are not written";

  // A product mode of 3 fails the other direction too, with the types in reverse order.
  this->Product().m_realTimeProtectionMode = 3;
  EXPECT_EQ(RunOperation([&] { this->Read(); }).message,
            U16(std::string("Unsupported value \"3\" for conversion[unsigned int -> ") + TypeParam::mode_type + "]"));
}

TYPED_TEST(ModifyInstallationConverter, ReadingAndWritingBackKeepsEveryValueAndTheRecordsHeaderWord) {
  cStruct9EB094B6& product = this->Product();
  // Bit 2 is FileThreatProtection and bit 48 is YELT; bit 63 belongs to no feature.
  product.m_installMask = (uint64_t{1} << 2) | (uint64_t{1} << 48) | (uint64_t{1} << 63);
  // Bit 5 is ExploitPrevention, so it reads as no_change; bit 62 belongs to no feature.
  product.m_unchangedMask = (uint64_t{1} << 5) | (uint64_t{1} << 62);
  // Comes back as 1 after the round trip.
  product.m_removeIncompatibleApplications = 7;
  product.m_standaloneMode = 1;
  product.m_runRealTimeProtection = 0;
  product.m_realTimeProtectionMode = 1;
  product.m_encryptedExclusions = cStringObj(u"ZXhjbHVzaW9ucw==");
  product.m_passwordProtection.m_usePassword = 1;
  product.m_passwordProtection.m_login = cStringObj(u"admin");
  product.m_passwordProtection.m_password = cStringObj(u"c2VjcmV0");
  product.m_passwordProtection.m_useUnlockPassword = 1;
  product.m_passwordProtection.m_unlockPassword = cStringObj(u"dW5sb2Nr");
  // A header word that Apply leaves as it is.
  product.m_passwordProtection.m_header = 5;

  const typename TypeParam::Settings read = this->Read();
  EXPECT_EQ(read.productFeatures.FileThreatProtection.QXPOLV_Val, 1u);
  EXPECT_EQ(read.productFeatures.ExploitPrevention.QXPOLV_Val, no_change);
  EXPECT_EQ(read.productFeatures.Updater.QXPOLV_Val, 0u);
  EXPECT_FALSE(read.runRealTimeProtection.QXPOLV_Val);
  EXPECT_EQ(std::u16string(read.passwordProtectionSettings.encryptedUnlockPassword.QXPOLV_Val.c_str()), u"dW5sb2Nr");
  this->Apply(read);

  // Bit 63 is dropped because no feature reads or writes it.
  EXPECT_EQ(product.m_installMask, (uint64_t{1} << 2) | (uint64_t{1} << 48)) << "bits of no feature end clear";
  EXPECT_EQ(product.m_unchangedMask & (uint64_t{1} << 5), uint64_t{1} << 5);
  // Bit 62 stays set because Apply sets the unchanged bit of every bit that has no feature.
  EXPECT_EQ(product.m_unchangedMask & (uint64_t{1} << 62), uint64_t{1} << 62);
  EXPECT_EQ(product.m_removeIncompatibleApplications, 1u);
  EXPECT_EQ(product.m_runRealTimeProtection, 0u);
  EXPECT_EQ(product.m_realTimeProtectionMode, 1u);
  EXPECT_EQ(std::u16string(product.m_encryptedExclusions.c_str()), u"ZXhjbHVzaW9ucw==");
  EXPECT_EQ(std::u16string(product.m_passwordProtection.m_login.c_str()), u"admin");
  EXPECT_EQ(std::u16string(product.m_passwordProtection.m_password.c_str()), u"c2VjcmV0");
  EXPECT_EQ(product.m_passwordProtection.m_useUnlockPassword, 1u);
  EXPECT_EQ(product.m_passwordProtection.m_header, 5u);
  // A second read, after writing the first read back, gives the same JSON.
  EXPECT_EQ(this->Json(this->Holding(TypeParam::settings_id, this->Read())),
            this->Json(this->Holding(TypeParam::settings_id, read)));
}

TYPED_TEST(ModifyInstallationConverter, SettingsOfAnotherTypeFailAtTheCommonHalfsLinesAndWriteNothing) {
  auto& object = this->store_.profiles[TypeParam::profile].m_settings.m_settingsObject;
  // Replaces the product structure with one of another type in the same profile.
  object.reset();
  ASSERT_EQ(object.create(cStruct358C78C4::ser_id), 0);
  ExpectCheckFailure([&] { this->Read(); }, ConvertersFile(converter_source).c_str(), 131);
  // Both directions fail a type check in the converter, each at its own place, before any field is
  // read or written.
  ExpectCheckFailure([&] { this->Apply({}); }, ConvertersFile(converter_source).c_str(), 205);
}

TYPED_TEST(ModifyInstallationConverter, TheDispatchAndTheTaskRoutesGiveTheStructureBack) {
  typename TypeParam::Settings settings;
  // Distinct values and flags in several fields, so that a dispatch or task route that swaps or
  // drops a field gives a different structure.
  SetEveryFeature(settings, 0, false, false);
  settings.productFeatures.ProactiveDefense.QXPOLV_Val = no_change;
  settings.productFeatures.Firewall.QXPOLV_Val = 1;
  settings.standaloneMode = {true, true, false};
  settings.exclusionsCrypted = {qor::string16_t(u"ZXhj"), false, true};
  settings.realTimeProtectionMode.QXPOLV_Val = decltype(settings.realTimeProtectionMode.QXPOLV_Val)(0);
  settings.passwordProtectionSettings.login.QXPOLV_Val = u"root";
  const qor::any_struct_t applied = this->Holding(TypeParam::settings_id, settings);
  this->ExpectDispatchRoundTrip(applied, {2, 3}, this->store_);
  EXPECT_EQ(this->Json(this->TaskRoundTrip(applied, TypeParam::profile, TypeParam::type)), this->Json(applied));
}

using SelvConverter = ModifyInstallationConverter<SelvEdition>;

TEST_F(SelvConverter, BitsOfOrvosOwnFeaturesEndClearInTheInstallMaskAndSetInTheUnchangedMask) {
  // 0xF shifted to 38 covers bits 38 to 41; together with 45 and 47 these are the first edition's
  // own features.
  const uint64_t orvo_only = (uint64_t{0xF} << 38) | (uint64_t{1} << 45) | (uint64_t{1} << 47);
  Product().m_installMask = orvo_only;
  Product().m_unchangedMask = 0;
  orvo::ModifyInstallationSelv::Settings settings;
  SetEveryFeature(settings, 1, false, false);
  Apply(settings);
  EXPECT_EQ(Product().m_installMask & orvo_only, 0u);
  // Although every one of its own features is installed, the second edition clears these foreign
  // bits in the install mask and sets them in the unchanged mask.
  EXPECT_EQ(Product().m_unchangedMask & orvo_only, orvo_only);
}

}  // namespace
