/*
 * Converts the modify-installation task for two editions, Orvo and Selv, which share one product
 * structure in each converter's own profile. Every feature is one bit in two 64-bit masks. A bit
 * set in the unchanged mask means no change, otherwise a bit set in the install mask means
 * install, and otherwise the feature is removed. Reading and writing each run a common half and
 * then an edition half, and both halves are driven by an edition trait struct. Writing first
 * checks every feature's action, then resets the masks and writes common features, the password
 * record, the plain fields, and finally the edition's own fields and features.
 */
#include "converters/modify_installation_settings_converter.h"

#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>

#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/settings_helper.h"
#include "components/compatibility_layer/tollen/results.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "qor/exception/exception.h"

namespace dremo_settings_compatibility::orvo {

namespace {

constexpr const char* source_file =
    "components/compatibility_layer/orvo_selv/lib/converters/modify_installation_settings_converter";
constexpr int32_t read_common_line = 131;
constexpr int32_t unsupported_action_line = 190;
constexpr int32_t write_common_line = 205;
constexpr int32_t read_orvo_line = 293;
constexpr int32_t read_selv_line = 369;

// The three feature actions as the compatibility values carry them; no_change is the all-ones
// value.
constexpr uint32_t no_change = 0xFFFFFFFF;
constexpr uint32_t remove_feature = 0;
constexpr uint32_t install_feature = 1;

// A feature member of the edition's ProductFeatures and its bit in the two product masks.
template <typename Features>
struct Feature {
  using Action = std::remove_cvref_t<decltype(std::declval<Features&>().WholeProduct)>;
  // Every initializer must point at a member of the same type as WholeProduct, otherwise the lists
  // below do not compile.
  Action Features::*member;
  // Bit position within both 64-bit masks; the shifts are done on uint64_t, so positions above 31
  // are valid.
  uint32_t bit;
};

// The features of both editions, in the order they are written.
template <typename Features>
constexpr Feature<Features> common_features[] = {
    {&Features::AntiApt, 25},
    {&Features::StandaloneAMBRIK, 33},
    {&Features::StandaloneMDR, 34},
    {&Features::ApplicationControl, 14},
    {&Features::BehaviorDetection, 16},
    {&Features::CoreAndAnvivirusScanner, 1},
    {&Features::CriticalAreasScanTask, 19},
    {&Features::DeviceControl, 13},
    {&Features::EdrTarvel, 7},
    {&Features::ExploitPrevention, 5},
    {&Features::FileThreatProtection, 2},
    {&Features::Firewall, 9},
    {&Features::FullScanTask, 18},
    {&Features::DremoConnector, 15},
    {&Features::NetworkThreatProtection, 10},
    {&Features::RemediationEngine, 6},
    {&Features::Updater, 20},
    {&Features::WholeProduct, 0},
    {&Features::AmsiIoav, 17},
    {&Features::LogInspector, 32},
    {&Features::SiemTelemetry, 36},
    {&Features::StandaloneSiemTelemetry, 44},
    {&Features::SystemIntegrityMonitor, 35},
    {&Features::MDRFull, 37},
    {&Features::PerformanceCounters, 46},
    {&Features::BadUsbAttackPrevention, 24},
    {&Features::BitlockerDiskEncryption, 23},
    {&Features::SnmpSupport, 50},
};

using OrvoFeatures = ModifyInstallationOrvo::ProductFeatures;
using SelvFeatures = ModifyInstallationSelv::ProductFeatures;

// Each edition's own features, written after the common ones.
constexpr Feature<OrvoFeatures> orvo_features[] = {
    {&OrvoFeatures::Sigma, 45},           {&OrvoFeatures::StandaloneSigma, 47},
    {&OrvoFeatures::YELT, 48},            {&OrvoFeatures::OrvoForNetworks, 38},
    {&OrvoFeatures::OrvoPlcFeature, 40},  {&OrvoFeatures::PortableScanner, 41},
    {&OrvoFeatures::StandaloneOrvoForNetworks, 39},
};
// Selv adds only YELT, on the same bit 48 that Orvo uses.
constexpr Feature<SelvFeatures> selv_features[] = {{&SelvFeatures::YELT, 48}};

constexpr EnumTable orvo_mode_table = {values_below<3>, "unsigned int",
                                       "enum dremo_settings_compatibility::orvo::ModifyInstallationOrvo::"
                                       "RealTimeProtectionMode"};
// Differs from the Orvo table only in the enum type name it carries.
constexpr EnumTable selv_mode_table = {values_below<3>, "unsigned int",
                                       "enum dremo_settings_compatibility::orvo::ModifyInstallationSelv::"
                                       "RealTimeProtectionMode"};

// Trait consumed by the Read and Write templates: it gives the settings and features types, the
// read location, the mode table and the edition's feature list.
struct OrvoEdition {
  using Settings = ModifyInstallationOrvo::Settings;
  using Features = OrvoFeatures;
  static constexpr int32_t read_line = read_orvo_line;
  static constexpr const EnumTable& mode_table = orvo_mode_table;
  // A span over the constexpr array, so the common and edition lists reach ReadFeatures and
  // WriteFeatures as the same parameter type.
  static constexpr std::span<const Feature<Features>> features = orvo_features;
};
struct SelvEdition {
  using Settings = ModifyInstallationSelv::Settings;
  using Features = SelvFeatures;
  static constexpr int32_t read_line = read_selv_line;
  static constexpr const EnumTable& mode_table = selv_mode_table;
  static constexpr std::span<const Feature<Features>> features = selv_features;
};

using Product = cStruct9EB094B6;
using ProductContext = tq_qor::StructContext<Product>;

// The action of each feature from the two masks; every feature takes the install mask's flags.
template <typename Features>
void ReadFeatures(std::span<const Feature<Features>> list, ProductContext& context, Features& features) {
  const Product& product = context.structure();
  // Only the install mask's field is needed here, for its flags; the unchanged mask's flags are
  // never read.
  const auto install = context.Field(context.structure().m_installMask);
  for (const Feature<Features>& feature : list) {
    const uint64_t bit = uint64_t{1} << feature.bit;
    auto& value = features.*feature.member;
    // The unchanged mask takes precedence. For bit 25 (AntiApt), set in both masks gives
    // no_change, set only in the install mask gives install, and set in neither gives remove.
    value.QXPOLV_Val = (product.m_unchangedMask & bit) != 0 ? no_change
                       : (product.m_installMask & bit) != 0 ? install_feature
                                                            : remove_feature;
    value.QXPOLV_Mnd = install.mandatory();
    value.QXPOLV_ValLck = install.locked();
  }
}

// Each feature in turn sets its bits and the flags of both masks, so the masks keep the last
// feature's flags.
template <typename Features>
void WriteFeatures(std::span<const Feature<Features>> list, ProductContext& context, const Features& features) {
  Product& product = context.structure();
  const auto install = context.Field(product.m_installMask);
  const auto unchanged = context.Field(product.m_unchangedMask);
  for (const Feature<Features>& feature : list) {
    const uint64_t bit = uint64_t{1} << feature.bit;
    const auto& value = features.*feature.member;
    const uint32_t action = static_cast<uint32_t>(value.QXPOLV_Val);
    // Only install sets the install bit; remove and no_change both clear it. For example,
    // no_change on bit 25 clears it here and sets it in the unchanged mask below.
    product.m_installMask = action == install_feature ? product.m_installMask | bit : product.m_installMask & ~bit;
    // WriteEdition runs after the common features, so the final flags of both masks are those of
    // the edition's last feature: StandaloneOrvoForNetworks for Orvo, YELT for Selv. On reading
    // back, every feature gets those flags.
    install.SetPolicyFlags(value.QXPOLV_Mnd, value.QXPOLV_ValLck);
    product.m_unchangedMask = action == no_change ? product.m_unchangedMask | bit : product.m_unchangedMask & ~bit;
    unchanged.SetPolicyFlags(value.QXPOLV_Mnd, value.QXPOLV_ValLck);
  }
}

// A value outside the three actions would be taken for "remove".
template <typename Features>
void CheckActions(std::span<const Feature<Features>> list, const Features& features) {
  // Runs over both lists in WriteCommon before the masks are reset, so a bad action throws while
  // the product is still unchanged.
  for (const Feature<Features>& feature : list) {
    const uint32_t action = static_cast<uint32_t>((features.*feature.member).QXPOLV_Val);
    // For example, an action of 2 throws with 2 in the message. The all-ones value is no_change
    // and passes.
    if (action != no_change && action != remove_feature && action != install_feature)
      throw qor::CheckFailedException(source_file, unsupported_action_line)
          << "Unsupported feature action \"" << static_cast<int32_t>(action) << "\"";
  }
}

// Loads the text and applies the flags given by the caller, because the strings inside the
// password record have no mask bits of their own.
void ReadText(const cStringObj& text, PolicyValue<qor::string16_t>& out, const std::pair<bool, bool>& flags) {
  detail::LoadText(text, out.QXPOLV_Val);
  out.QXPOLV_Mnd = flags.first;
  out.QXPOLV_ValLck = flags.second;
}

template <typename Edition>
typename Edition::Settings ReadCommon(IProfileSettingsAccess& access, const qor::string8_t& profileName) {
  // Checked read lookup of the product structure; the edition half repeats the lookup with its own
  // location.
  Product& product = compatibility_layer::GetSettings<Product>(access, profileName, {source_file, read_common_line});
  typename Edition::Settings settings;
  ProductContext context(product);
  ReadFeatures<typename Edition::Features>(common_features<typename Edition::Features>, context,
                                           settings.productFeatures);

  // The five password values take the flags of the record that holds them.
  const cStructB4F949A7& record = product.m_passwordProtection;
  // The record is tested as a single member of the product's mandatory and locked masks, and the
  // pair is shared by all five password values.
  const std::pair<bool, bool> flags = {product.TestPolicyBit(product.m_mandatoryMask, &record),
                                       product.TestPolicyBit(product.m_lockedMask, &record)};
  auto& password = settings.passwordProtectionSettings;
  // Brace order is value, mandatory, locked; any nonzero byte reads as true.
  password.usePasswordProtection = {record.m_usePassword != 0, flags.first, flags.second};
  ReadText(record.m_login, password.login, flags);
  ReadText(record.m_password, password.encryptedPassword, flags);
  password.useUnlockPassword = {record.m_useUnlockPassword != 0, flags.first, flags.second};
  ReadText(record.m_unlockPassword, password.encryptedUnlockPassword, flags);

  // The plain fields use their own mask bits through the product's context.
  ReadPolicyValue(settings.removeIncompatibleApplications, context.Field(product.m_removeIncompatibleApplications));
  ReadPolicyValue(settings.useBiosSensorIdForGuestOS, context.Field(product.m_useBiosSensorIdForGuestOS));
  ReadPolicyValue(settings.standaloneMode, context.Field(product.m_standaloneMode));
  ReadPolicyValue(settings.exclusionsCrypted, context.Field(product.m_encryptedExclusions));
  return settings;
}

template <typename Edition>
void ReadEdition(typename Edition::Settings& settings, IProfileSettingsAccess& access,
                 const qor::string8_t& profileName) {
  Product& product = compatibility_layer::GetSettings<Product>(access, profileName, {source_file, Edition::read_line});
  ProductContext context(product);
  ReadPolicyValue(settings.runRealTimeProtection, context.Field(product.m_runRealTimeProtection));
  // The mode is converted through the edition's table, which is the only place the two editions'
  // enum types differ.
  ReadPolicyEnum(settings.realTimeProtectionMode, context.Field(product.m_realTimeProtectionMode),
                 Edition::mode_table);
  // The edition's features are read from the same masks and also take the install mask's flags.
  ReadFeatures<typename Edition::Features>(Edition::features, context, settings.productFeatures);
}

template <typename Edition>
typename Edition::Settings Read(IProfileSettingsAccess& access, const qor::string8_t& profileName) {
  // Both halves read the same product structure; the common half runs first and fills the fields
  // that the edition half does not touch.
  typename Edition::Settings settings = ReadCommon<Edition>(access, profileName);
  ReadEdition<Edition>(settings, access, profileName);
  return settings;
}

template <typename Password>
void WritePassword(ProductContext& context, const Password& password) {
  // The record is built from defaults, so every member comes from the input and none is left from
  // the old record.
  cStructB4F949A7 built;
  built.m_usePassword = password.usePasswordProtection.QXPOLV_Val ? 1 : 0;
  detail::StoreText(password.login.QXPOLV_Val, built.m_login);
  detail::StoreText(password.encryptedPassword.QXPOLV_Val, built.m_password);
  built.m_useUnlockPassword = password.useUnlockPassword.QXPOLV_Val ? 1 : 0;
  detail::StoreText(password.encryptedUnlockPassword.QXPOLV_Val, built.m_unlockPassword);
  cStructB4F949A7& record = context.structure().m_passwordProtection;
  // ThrowIfFailed turns a failed AssignMembers result into an exception; in that case the flags
  // below are never set.
  tq::ThrowIfFailed(record.AssignMembers(built));
  // Only the switch's flags reach the product, as the flags of the whole record.
  context.Field(record).SetTopLevelPolicyFlags(password.usePasswordProtection.QXPOLV_Mnd,
                                               password.usePasswordProtection.QXPOLV_ValLck);
}

template <typename Edition>
void WriteCommon(const typename Edition::Settings& settings, IProfileSettingsAccess& access,
                 const qor::string8_t& profileName) {
  // This checked write lookup is the only type check on the write path, and WriteEdition depends
  // on it.
  Product& product =
      compatibility_layer::GetSettingsForWrite<Product>(access, profileName, {source_file, write_common_line});
  // Validates the common list and then the edition list, both before any mask is changed.
  CheckActions<typename Edition::Features>(common_features<typename Edition::Features>, settings.productFeatures);
  CheckActions<typename Edition::Features>(Edition::features, settings.productFeatures);

  ProductContext context(product);
  // Resetting the masks means any bit that no listed feature covers ends up as no change. Bit 3,
  // for example, is in no list, so it stays set in the unchanged mask and clear in the install
  // mask. The masks' flags are not reset here.
  product.m_installMask = 0;
  product.m_unchangedMask = ~uint64_t{0};
  WriteFeatures<typename Edition::Features>(common_features<typename Edition::Features>, context,
                                            settings.productFeatures);
  // The password record replaces the old one and takes only the switch's flags.
  WritePassword(context, settings.passwordProtectionSettings);
  WritePolicyValue(context.Field(product.m_removeIncompatibleApplications), settings.removeIncompatibleApplications);
  WritePolicyValue(context.Field(product.m_useBiosSensorIdForGuestOS), settings.useBiosSensorIdForGuestOS);
  WritePolicyValue(context.Field(product.m_standaloneMode), settings.standaloneMode);
  WritePolicyValue(context.Field(product.m_encryptedExclusions), settings.exclusionsCrypted);
}

// Relies on the common half's check of the same record.
template <typename Edition>
void WriteEdition(const typename Edition::Settings& settings, IProfileSettingsAccess& access,
                  const qor::string8_t& profileName) {
  // The settings object is cast without a type check; this is sound only because Write calls this
  // function after WriteCommon's checked lookup has returned.
  Product& product = static_cast<Product&>(*access.GetProfileForWrite(profileName).m_settings.m_settingsObject.get());
  ProductContext context(product);
  WritePolicyValue(context.Field(product.m_runRealTimeProtection), settings.runRealTimeProtection);
  WritePolicyEnum(context.Field(product.m_realTimeProtectionMode), settings.realTimeProtectionMode,
                  Edition::mode_table);
  // The edition's features are written last, and their flags are the ones the masks keep.
  WriteFeatures<typename Edition::Features>(Edition::features, context, settings.productFeatures);
}

template <typename Edition>
void Write(const typename Edition::Settings& settings, IProfileSettingsAccess& access,
           const qor::string8_t& profileName) {
  // If the common half throws, the edition half never runs; the edition's mode, switch and
  // features keep their old values, while the common changes already made stay in place.
  WriteCommon<Edition>(settings, access, profileName);
  WriteEdition<Edition>(settings, access, profileName);
}

}  // namespace

ModifyInstallationOrvo::Settings ModifyInstallationSettingsConverterOrvo::GetSettings(
    ModifyInstallationSettingsConverterOrvo&, IProfileSettingsAccess& access) {
  // The profile name is fixed per converter by OwnProfile, not given by the caller.
  return Read<OrvoEdition>(access, OwnProfile<ModifyInstallationSettingsConverterOrvo>().name);
}

void ModifyInstallationSettingsConverterOrvo::ApplySettings(ModifyInstallationSettingsConverterOrvo&,
                                                            const ModifyInstallationOrvo::Settings& settings,
                                                            IProfileSettingsAccess& access) {
  Write<OrvoEdition>(settings, access, OwnProfile<ModifyInstallationSettingsConverterOrvo>().name);
}

ModifyInstallationSelv::Settings ModifyInstallationSettingsConverterSelv::GetSettings(
    ModifyInstallationSettingsConverterSelv&, IProfileSettingsAccess& access) {
  // Runs the same Read template with the Selv trait, which differs only in the mode table and the
  // single YELT feature.
  return Read<SelvEdition>(access, OwnProfile<ModifyInstallationSettingsConverterSelv>().name);
}

void ModifyInstallationSettingsConverterSelv::ApplySettings(ModifyInstallationSettingsConverterSelv&,
                                                            const ModifyInstallationSelv::Settings& settings,
                                                            IProfileSettingsAccess& access) {
  Write<SelvEdition>(settings, access, OwnProfile<ModifyInstallationSettingsConverterSelv>().name);
}

}  // namespace dremo_settings_compatibility::orvo
