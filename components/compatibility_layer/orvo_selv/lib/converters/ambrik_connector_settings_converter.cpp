/*
 * Converts the Ambrik connector compatibility settings to and from two task-manager profiles, the
 * connector profile and the EDR telemetry profile. GetSettings reads both profiles into one
 * structure and presents the on-premises settings and the telemetry exclusions as one-element
 * lists, flagged by the connector switch and by the telemetry rules field. ApplySettings first
 * checks the switches and merges the exclusion rule sets. It then writes the connector from the
 * top-level fields in normal mode or from the last on-premises element, fills the telemetry
 * profile from that element, and rewrites the event types and merged exclusions.
 */
#include "converters/ambrik_connector_settings_converter.h"

#include <vector>

#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/product_list.h"
#include "components/compatibility_layer/settings_helper.h"
#include "converters/telemetry_rule_sets.h"

namespace dremo_settings_compatibility::orvo {

namespace {

// Location handed, together with one of the constants below, to each check failure and list build
// of this file, so that each failing step can be told apart.
constexpr const char* source_file =
    "components/compatibility_layer/orvo_selv/lib/converters/ambrik_connector_settings_converter";
constexpr int32_t on_premises_switches_line = 363;
constexpr int32_t read_connector_line = 537;
constexpr int32_t read_telemetry_line = 542;
constexpr int32_t write_connector_line = 573;
constexpr int32_t write_telemetry_line = 578;
constexpr int32_t server_list_line = 590;
constexpr int32_t event_type_list_line = 600;

// Values of the connector's mode field. GetSettings maps any stored mode other than
// on_premises_mode to normal_mode, and ApplySettings takes the on-premises path only when the
// structure's mode equals on_premises_mode.
constexpr uint32_t on_premises_mode = 1;
constexpr uint32_t normal_mode = 0;
// What the product expects of the receivers this converter writes.
constexpr uint32_t telemetry_server_protocol = 2;

// Profile names live in function-local statics, built once on first use and returned by reference,
// so reads and writes look up the same text without building it per call.
const qor::string8_t& ConnectorProfile() {
  static const qor::string8_t name("AmbrikConnector");
  return name;
}
const qor::string8_t& TelemetryProfile() {
  static const qor::string8_t name("EdrTelemetry");
  return name;
}

// Copies each server entry in order, converting the unsigned profile port to the structure's
// signed integer. The list comes back bare; callers attach policy flags taken from the list field
// itself or from the on-premises list.
qor::types::vector_t<AmbrikConnector::AmbrikServer> ReadServers(const cVector<cAmbrikServerEntry>& servers) {
  qor::types::vector_t<AmbrikConnector::AmbrikServer> out;
  out.reserve(servers.count());
  for (const cAmbrikServerEntry& server : servers) {
    AmbrikConnector::AmbrikServer& element = out.emplace_back();
    element.address = server.m_address;
    element.port = static_cast<int32_t>(server.m_port);
  }
  return out;
}

// The reverse of ReadServers: BuildProductList fills the profile vector from the structure's
// servers through the lambda, with the server-list location for any failure it reports. Flags are
// set by the caller afterwards.
void WriteServers(cVector<cAmbrikServerEntry>& member, const qor::types::vector_t<AmbrikConnector::AmbrikServer>& servers) {
  BuildProductList(
      member, servers,
      [](const AmbrikConnector::AmbrikServer& server, cAmbrikServerEntry& out) {
        out.m_address = server.address;
        out.m_port = static_cast<uint32_t>(server.port);
      },
      {source_file, server_list_line});
}

// Both enabled and collectTelemetry take the telemetry switch passed in, so a read always shows
// them equal, while WriteTelemetry sets the switch only when both are true. Rate limits and
// transfer settings come from nested structures as plain values without flags.
AmbrikConnector::EdrTelemetrySettings ReadTelemetry(const cEdrTelemetrySettings& telemetry, bool enabled) {
  AmbrikConnector::EdrTelemetrySettings out;
  out.enabled = enabled;
  out.collectTelemetry = enabled;
  out.edrTelemetryServers.reserve(telemetry.m_servers.count());
  for (const cTelemetryServer& server : telemetry.m_servers) {
    AmbrikConnector::EdrTelemetryServer& element = out.edrTelemetryServers.emplace_back();
    element.address = server.m_address;
    element.port = static_cast<int32_t>(server.m_port);
  }
  out.serverCertificate = telemetry.m_serverCertificate;
  out.clientPKSPassword = telemetry.m_clientPksPassword;
  out.clientPinnedCertificate = telemetry.m_clientPinnedCertificate;
  out.useClientPinnedCertificate = telemetry.m_useClientPinnedCertificate != 0;
  out.persistentDataPath = telemetry.m_persistentDataPath;
  out.timeout = telemetry.m_timeout;
  out.useProxy = telemetry.m_useProxy != 0;
  const cTelemetryTransfer& transfer = telemetry.m_transfer;
  out.maximumDataTransferTime = static_cast<int32_t>(transfer.m_maximumDataTransferTime);
  out.maximumNumberOfEventsInPackage = static_cast<int32_t>(transfer.m_maximumNumberOfEventsInPackage);
  out.minPacketsInFallbackSendIteration = transfer.m_minPacketsInFallbackSendIteration;
  out.maxPacketsInFallbackSendIteration = transfer.m_maxPacketsInFallbackSendIteration;
  out.onlyTaggedEvents = transfer.m_onlyTaggedEvents != 0;
  const cTelemetryRateLimits& limits = telemetry.m_rateLimits;
  out.useRequestCountLimits = limits.m_useRequestCountLimits != 0;
  out.maximumNumberOfEventsInHour = static_cast<int32_t>(limits.m_maximumNumberOfEventsInHour);
  out.eventLimitExceededPercentage = static_cast<int32_t>(limits.m_eventLimitExceededPercentage);
  return out;
}

// Builds the single on-premises element from both profiles as plain values. Its enabled is the
// connector switch and its telemetry block's enabled is the telemetry switch, both given by the
// caller as non-zero tests of the stored switches.
AmbrikConnector::EdrOnPremSettings ReadOnPremises(const cAmbrikConnectorSettings& connector, bool connectorEnabled,
                                                  const cEdrTelemetrySettings& telemetry, bool telemetryEnabled) {
  AmbrikConnector::EdrOnPremSettings out;
  out.enabled = connectorEnabled;
  out.serverCertificate = connector.m_serverCertificate;
  out.clientPKSPassword = connector.m_clientPksPassword;
  out.clientPinnedCertificate = connector.m_clientPinnedCertificate;
  out.useClientPinnedCertificate = connector.m_useClientPinnedCertificate != 0;
  out.ambrikServers = ReadServers(connector.m_servers);
  out.synchonizationPeriod = static_cast<int32_t>(connector.m_synchronizationPeriod);
  out.timeout = connector.m_timeout;
  out.edrTelemetrySettings = ReadTelemetry(telemetry, telemetryEnabled);
  return out;
}

// Every write of the on-premises and telemetry paths takes the flags of the on-premises list.
struct ListFlags {
  bool mandatory;
  bool locked;

  // Sets only the flags of the field reference; on the on-premises and telemetry paths the caller
  // assigns the raw value just before, so every field there ends up with the same pair.
  template <typename S, typename M>
  void Mark(const tq_qor::FieldRef<S, M>& field) const {
    field.SetPolicyFlags(mandatory, locked);
  }
};

// Normal-mode write: each value is a policy value carrying its own mandatory and locked flags, so
// each field keeps the flags chosen for it. The profile switch comes from the top-level enabled
// value.
void WriteNormalConnector(const AmbrikConnector::Settings& settings, cTmProfileSettings& record,
                          cAmbrikConnectorSettings& connector) {
  tq_qor::StructContext<cTmProfileSettings> recordContext(record);
  WritePolicyValue(recordContext.Field(record.m_enabled), settings.enabled);

  tq_qor::StructContext<cAmbrikConnectorSettings> structure(connector);
  WritePolicyValue(structure.Field(connector.m_serverCertificate), settings.serverCertificate);
  // The client password goes through the secret variant of the write instead of WritePolicyValue.
  WriteSecretPolicyValue(structure.Field(connector.m_clientPksPassword), settings.clientPKSPassword);
  WritePolicyValue(structure.Field(connector.m_clientPinnedCertificate), settings.clientPinnedCertificate);
  WritePolicyValue(structure.Field(connector.m_useClientPinnedCertificate), settings.useClientPinnedCertificate);
  // The server list is built as plain values, then flagged from the list's own policy value in a
  // separate step.
  WriteServers(connector.m_servers, settings.ambrikServers.QXPOLV_Val);
  SetPolicyFlags(structure.Field(connector.m_servers), settings.ambrikServers.QXPOLV_Mnd,
                 settings.ambrikServers.QXPOLV_ValLck);
  WritePolicyValue(structure.Field(connector.m_synchronizationPeriod), settings.synchonizationPeriod);
  // The structure has one timeout, written to both the first and the regular timeout; GetSettings
  // reads it back from m_timeout only.
  WritePolicyValue(structure.Field(connector.m_firstTimeout), settings.timeout);
  WritePolicyValue(structure.Field(connector.m_timeout), settings.timeout);
  WritePolicyValue(structure.Field(connector.m_useProxy), settings.useProxy);
  // The mode is forced to normal_mode and borrows the flags of the top-level enabled switch, the
  // same pairing GetSettings uses when it gives the mode the connector switch's flags.
  WritePolicyValue(structure.Field(connector.m_mode),
                   PolicyValue<uint32_t>{normal_mode, settings.enabled.QXPOLV_Mnd, settings.enabled.QXPOLV_ValLck});

  // The event-transfer block is a nested structure and needs its own StructContext to reach its
  // fields' flags; the six fields GetSettings reads are the six written here.
  cAmbrikEventTransfer& transfer = connector.m_eventTransfer;
  const AmbrikConnector::EventTransferSettings& source = settings.eventTransferSettings;
  tq_qor::StructContext<cAmbrikEventTransfer> nested(transfer);
  WritePolicyValue(nested.Field(transfer.m_maximumDataTransferTime), source.maximumDataTransferTime);
  WritePolicyValue(nested.Field(transfer.m_useRequestCountLimits), source.useRequestCountLimits);
  WritePolicyValue(nested.Field(transfer.m_maximumNumberOfEventsInHour), source.maximumNumberOfEventsInHour);
  WritePolicyValue(nested.Field(transfer.m_eventLimitExceededPercentage), source.eventLimitExceededPercentage);
  WritePolicyValue(nested.Field(transfer.m_collectTelemetry), source.collectTelemetry);
  WritePolicyValue(nested.Field(transfer.m_maxPacketsInFallbackSendIteration),
                   source.maxPacketsInFallbackSendIteration);
}

// On-premises write: the last list element supplies plain values, and every field gets the same
// flags from the on-premises list. useProxy and the event-transfer block are not touched on this
// path, so they keep what the profile held.
void WriteOnPremisesConnector(const AmbrikConnector::EdrOnPremSettings& last, const ListFlags& flags,
                              cTmProfileSettings& record, cAmbrikConnectorSettings& connector) {
  tq_qor::StructContext<cTmProfileSettings> recordContext(record);
  // The connector switch follows the element's own enabled, not the top-level enabled value, which
  // this path writes nowhere.
  record.m_enabled = last.enabled ? 1 : 0;
  flags.Mark(recordContext.Field(record.m_enabled));

  tq_qor::StructContext<cAmbrikConnectorSettings> structure(connector);
  WriteServers(connector.m_servers, last.ambrikServers);
  flags.Mark(structure.Field(connector.m_servers));
  connector.m_serverCertificate = last.serverCertificate;
  flags.Mark(structure.Field(connector.m_serverCertificate));
  // The password is stored through StoreSecretBytes rather than by plain assignment like the
  // neighbouring fields.
  StoreSecretBytes(connector.m_clientPksPassword, last.clientPKSPassword);
  flags.Mark(structure.Field(connector.m_clientPksPassword));
  connector.m_clientPinnedCertificate = last.clientPinnedCertificate;
  flags.Mark(structure.Field(connector.m_clientPinnedCertificate));
  connector.m_useClientPinnedCertificate = last.useClientPinnedCertificate ? 1 : 0;
  flags.Mark(structure.Field(connector.m_useClientPinnedCertificate));
  connector.m_firstTimeout = last.timeout;
  flags.Mark(structure.Field(connector.m_firstTimeout));
  connector.m_timeout = last.timeout;
  flags.Mark(structure.Field(connector.m_timeout));
  connector.m_synchronizationPeriod = static_cast<uint32_t>(last.synchonizationPeriod);
  flags.Mark(structure.Field(connector.m_synchronizationPeriod));
  // Writing this mode is what GetSettings later tests to report on_premises_mode.
  connector.m_mode = on_premises_mode;
  flags.Mark(structure.Field(connector.m_mode));
}

// Fills the telemetry profile from one element's telemetry block, with the list's flags on every
// field. Example: enabled true and collectTelemetry false store switch 0, and a following read
// reports both as false.
void WriteTelemetry(const AmbrikConnector::EdrTelemetrySettings& source, const ListFlags& flags,
                    cTmProfileSettings& record, cEdrTelemetrySettings& telemetry) {
  tq_qor::StructContext<cTmProfileSettings> recordContext(record);
  record.m_enabled = source.enabled && source.collectTelemetry ? 1 : 0;
  flags.Mark(recordContext.Field(record.m_enabled));

  tq_qor::StructContext<cEdrTelemetrySettings> structure(telemetry);
  BuildProductList(
      telemetry.m_servers, source.edrTelemetryServers,
      [](const AmbrikConnector::EdrTelemetryServer& server, cTelemetryServer& out) {
        out.m_address = server.address;
        out.m_port = static_cast<uint32_t>(server.port);
        // Each receiver is written with telemetry_server_protocol; GetSettings does not read the
        // protocol back, so whatever the profile held before is replaced.
        out.m_protocol = telemetry_server_protocol;
      },
      {source_file, server_list_line});
  flags.Mark(structure.Field(telemetry.m_servers));
  telemetry.m_serverCertificate = source.serverCertificate;
  flags.Mark(structure.Field(telemetry.m_serverCertificate));
  StoreSecretBytes(telemetry.m_clientPksPassword, source.clientPKSPassword);
  flags.Mark(structure.Field(telemetry.m_clientPksPassword));
  telemetry.m_clientPinnedCertificate = source.clientPinnedCertificate;
  flags.Mark(structure.Field(telemetry.m_clientPinnedCertificate));
  telemetry.m_useClientPinnedCertificate = source.useClientPinnedCertificate ? 1 : 0;
  flags.Mark(structure.Field(telemetry.m_useClientPinnedCertificate));
  telemetry.m_persistentDataPath = source.persistentDataPath;
  flags.Mark(structure.Field(telemetry.m_persistentDataPath));
  telemetry.m_firstTimeout = source.timeout;
  flags.Mark(structure.Field(telemetry.m_firstTimeout));
  telemetry.m_timeout = source.timeout;
  flags.Mark(structure.Field(telemetry.m_timeout));
  telemetry.m_useProxy = source.useProxy ? 1 : 0;
  flags.Mark(structure.Field(telemetry.m_useProxy));

  // Rate limits and transfer settings are nested structures with their own contexts. Signed
  // structure values are cast to the unsigned fields, so a count of -1, for example, is stored as
  // 4294967295.
  cTelemetryRateLimits& limits = telemetry.m_rateLimits;
  tq_qor::StructContext<cTelemetryRateLimits> limitsContext(limits);
  limits.m_useRequestCountLimits = source.useRequestCountLimits ? 1 : 0;
  flags.Mark(limitsContext.Field(limits.m_useRequestCountLimits));
  limits.m_maximumNumberOfEventsInHour = static_cast<uint32_t>(source.maximumNumberOfEventsInHour);
  flags.Mark(limitsContext.Field(limits.m_maximumNumberOfEventsInHour));
  limits.m_eventLimitExceededPercentage = static_cast<uint32_t>(source.eventLimitExceededPercentage);
  flags.Mark(limitsContext.Field(limits.m_eventLimitExceededPercentage));

  cTelemetryTransfer& transfer = telemetry.m_transfer;
  tq_qor::StructContext<cTelemetryTransfer> transferContext(transfer);
  transfer.m_maximumDataTransferTime = static_cast<uint32_t>(source.maximumDataTransferTime);
  flags.Mark(transferContext.Field(transfer.m_maximumDataTransferTime));
  transfer.m_maximumNumberOfEventsInPackage = static_cast<uint32_t>(source.maximumNumberOfEventsInPackage);
  flags.Mark(transferContext.Field(transfer.m_maximumNumberOfEventsInPackage));
  transfer.m_minPacketsInFallbackSendIteration = source.minPacketsInFallbackSendIteration;
  flags.Mark(transferContext.Field(transfer.m_minPacketsInFallbackSendIteration));
  transfer.m_maxPacketsInFallbackSendIteration = source.maxPacketsInFallbackSendIteration;
  flags.Mark(transferContext.Field(transfer.m_maxPacketsInFallbackSendIteration));
  transfer.m_onlyTaggedEvents = source.onlyTaggedEvents ? 1 : 0;
  flags.Mark(transferContext.Field(transfer.m_onlyTaggedEvents));
}

// Event types are written in both modes with the flags of the structure's own event-type list,
// using a list-build location separate from the servers'.
void WriteEventTypes(const AmbrikConnector::Settings& settings, cEdrTelemetrySettings& telemetry) {
  tq_qor::StructContext<cEdrTelemetrySettings> structure(telemetry);
  BuildProductList(
      telemetry.m_eventTypes, settings.eventTypes.QXPOLV_Val,
      [](const AmbrikConnector::CollectEventType& type, cTelemetryEventType& out) {
        out.m_type = type.type;
        out.m_collect = type.collect ? 1 : 0;
      },
      {source_file, event_type_list_line});
  SetPolicyFlags(structure.Field(telemetry.m_eventTypes), settings.eventTypes.QXPOLV_Mnd,
                 settings.eventTypes.QXPOLV_ValLck);
}

// The rule sets of every exclusions element merged into one text per kind.
struct MergedExclusions {
  qor::string16_t inclusive;
  qor::string16_t rules;
};

// Collects the include and exclude texts of every element in order, then merges each kind into one
// text; the second argument is the name of the telemetry field the merged text is written to.
MergedExclusions MergeExclusions(const qor::types::vector_t<AmbrikConnector::EdrTelemetryExclusions>& exclusions) {
  std::vector<qor::string16_t> include;
  std::vector<qor::string16_t> exclude;
  include.reserve(exclusions.size());
  exclude.reserve(exclusions.size());
  for (const AmbrikConnector::EdrTelemetryExclusions& element : exclusions) {
    include.push_back(element.includeRules);
    exclude.push_back(element.excludeRules);
  }
  return {MergeTelemetryRuleSets(include, "inclusiveRules"), MergeTelemetryRuleSets(exclude, "rules")};
}

// Both texts carry the exclusions list's flags; merged is taken by value so its strings can be
// moved into the policy values instead of copied.
void WriteExclusions(MergedExclusions merged, bool mandatory, bool locked, cEdrTelemetrySettings& telemetry) {
  tq_qor::StructContext<cEdrTelemetrySettings> structure(telemetry);
  WritePolicyValue(structure.Field(telemetry.m_inclusiveRules),
                   PolicyValue<qor::string16_t>{std::move(merged.inclusive), mandatory, locked});
  WritePolicyValue(structure.Field(telemetry.m_rules),
                   PolicyValue<qor::string16_t>{std::move(merged.rules), mandatory, locked});
}

}  // namespace

// Reads both profiles through the access's lookup operator; CheckedSettings views each profile's
// settings as the expected structure, with its own location for a failing check.
AmbrikConnector::Settings AmbrikConnectorSettingsConverter::GetSettings(IProfileSettingsAccess& access) {
  cTmProfileInfo& connectorProfile = access[ConnectorProfile()];
  auto& connector = compatibility_layer::CheckedSettings<cAmbrikConnectorSettings>(connectorProfile,
                                                                                   {source_file, read_connector_line});
  cTmProfileInfo& telemetryProfile = access[TelemetryProfile()];
  auto& telemetry = compatibility_layer::CheckedSettings<cEdrTelemetrySettings>(telemetryProfile,
                                                                                {source_file, read_telemetry_line});
  AmbrikConnector::Settings settings;

  cTmProfileSettings& record = connectorProfile.m_settings;
  tq_qor::StructContext<cTmProfileSettings> recordContext(record);
  // The connector switch gives settings.enabled and is kept so that its flags also stand for the
  // on-premises list and the mode.
  const auto switchA = recordContext.Field(record.m_enabled);
  ReadPolicyValue(settings.enabled, switchA);

  tq_qor::StructContext<cAmbrikConnectorSettings> structure(connector);
  ReadPolicyValue(settings.serverCertificate, structure.Field(connector.m_serverCertificate));
  ReadPolicyValue(settings.clientPKSPassword, structure.Field(connector.m_clientPksPassword));
  ReadPolicyValue(settings.useClientPinnedCertificate, structure.Field(connector.m_useClientPinnedCertificate));
  ReadPolicyValue(settings.clientPinnedCertificate, structure.Field(connector.m_clientPinnedCertificate));
  const auto servers = structure.Field(connector.m_servers);
  // Servers are read as plain values and paired with the list field's own flags.
  settings.ambrikServers = {ReadServers(connector.m_servers), servers.mandatory(), servers.locked()};
  ReadPolicyValue(settings.synchonizationPeriod, structure.Field(connector.m_synchronizationPeriod));
  ReadPolicyValue(settings.timeout, structure.Field(connector.m_timeout));
  ReadPolicyValue(settings.useProxy, structure.Field(connector.m_useProxy));

  cAmbrikEventTransfer& transfer = connector.m_eventTransfer;
  AmbrikConnector::EventTransferSettings& target = settings.eventTransferSettings;
  tq_qor::StructContext<cAmbrikEventTransfer> nested(transfer);
  ReadPolicyValue(target.maximumDataTransferTime, nested.Field(transfer.m_maximumDataTransferTime));
  ReadPolicyValue(target.useRequestCountLimits, nested.Field(transfer.m_useRequestCountLimits));
  ReadPolicyValue(target.maximumNumberOfEventsInHour, nested.Field(transfer.m_maximumNumberOfEventsInHour));
  ReadPolicyValue(target.eventLimitExceededPercentage, nested.Field(transfer.m_eventLimitExceededPercentage));
  ReadPolicyValue(target.collectTelemetry, nested.Field(transfer.m_collectTelemetry));
  ReadPolicyValue(target.maxPacketsInFallbackSendIteration, nested.Field(transfer.m_maxPacketsInFallbackSendIteration));

  const bool mandatoryA = switchA.mandatory();
  const bool lockedA = switchA.locked();
  // One element is appended, built from the stored fields; each profile's switch becomes an
  // enabled flag by a non-zero test.
  settings.edrOnPremSettings.QXPOLV_Val.push_back(ReadOnPremises(connector, record.m_enabled != 0, telemetry,
                                                                 telemetryProfile.m_settings.m_enabled != 0));
  settings.edrOnPremSettings.QXPOLV_Mnd = mandatoryA;
  settings.edrOnPremSettings.QXPOLV_ValLck = lockedA;
  // Example: a stored mode equal to on_premises_mode reads as it is; any other stored value, say
  // 2, reads as normal_mode. The flags come from the connector switch.
  settings.mode = {connector.m_mode == on_premises_mode ? on_premises_mode : normal_mode, mandatoryA, lockedA};

  tq_qor::StructContext<cEdrTelemetrySettings> telemetryContext(telemetry);
  const auto eventTypes = telemetryContext.Field(telemetry.m_eventTypes);
  settings.eventTypes.QXPOLV_Val.reserve(telemetry.m_eventTypes.count());
  for (const cTelemetryEventType& type : telemetry.m_eventTypes) {
    AmbrikConnector::CollectEventType& element = settings.eventTypes.QXPOLV_Val.emplace_back();
    element.type = type.m_type;
    element.collect = type.m_collect != 0;
  }
  settings.eventTypes.QXPOLV_Mnd = eventTypes.mandatory();
  settings.eventTypes.QXPOLV_ValLck = eventTypes.locked();

  // The exclusions come back as one element holding the stored texts as they are, flagged by the
  // rules field alone, so a following apply merges just this element back.
  const auto rules = telemetryContext.Field(telemetry.m_rules);
  AmbrikConnector::EdrTelemetryExclusions& exclusions = settings.edrTelemetryExclusions.QXPOLV_Val.emplace_back();
  exclusions.includeRules = telemetry.m_inclusiveRules;
  exclusions.excludeRules = telemetry.m_rules;
  settings.edrTelemetryExclusions.QXPOLV_Mnd = rules.mandatory();
  settings.edrTelemetryExclusions.QXPOLV_ValLck = rules.locked();
  return settings;
}

// Both profiles are taken for writing and checked before anything else, so CheckedSettings runs on
// each before the switch check, the merge or any write.
void AmbrikConnectorSettingsConverter::ApplySettings(const AmbrikConnector::Settings& settings,
                                                     IProfileSettingsAccess& access) {
  cTmProfileInfo& connectorProfile = access.GetProfileForWrite(ConnectorProfile());
  auto& connector = compatibility_layer::CheckedSettings<cAmbrikConnectorSettings>(connectorProfile,
                                                                                   {source_file, write_connector_line});
  cTmProfileInfo& telemetryProfile = access.GetProfileForWrite(TelemetryProfile());
  auto& telemetry = compatibility_layer::CheckedSettings<cEdrTelemetrySettings>(telemetryProfile,
                                                                                {source_file, write_telemetry_line});

  const auto& onPremises = settings.edrOnPremSettings;
  // Only the last on-premises element is used and earlier ones are dropped. With an empty list,
  // both the on-premises connector write and the telemetry write are skipped.
  const AmbrikConnector::EdrOnPremSettings* const last =
      onPremises.QXPOLV_Val.empty() ? nullptr : &onPremises.QXPOLV_Val.back();
  const ListFlags listFlags{onPremises.QXPOLV_Mnd, onPremises.QXPOLV_ValLck};
  const bool onPremisesMode = settings.mode.QXPOLV_Val == on_premises_mode;

  // Example: mode on_premises_mode, the last element's telemetry enabled and settings.enabled true
  // throws before any profile is changed; in normal mode or with an empty list this check is
  // skipped.
  if (onPremisesMode && last != nullptr && last->edrTelemetrySettings.enabled && settings.enabled.QXPOLV_Val) {
    // The on-premises connector and its telemetry may not both be switched on by the
    // top-level switch.
    throw qor::CheckFailedException(source_file, on_premises_switches_line);
  }
  // The rule sets are merged before anything is written: a text that is not JSON fails the
  // call with the profiles as they were.
  const auto& exclusions = settings.edrTelemetryExclusions;
  MergedExclusions merged = MergeExclusions(exclusions.QXPOLV_Val);

  // Normal mode writes the top-level connector fields; on-premises mode writes the last element
  // instead, and with no element it leaves the connector profile as it was.
  if (!onPremisesMode) {
    WriteNormalConnector(settings, connectorProfile.m_settings, connector);
  } else if (last != nullptr) {
    WriteOnPremisesConnector(*last, listFlags, connectorProfile.m_settings, connector);
  }
  // Telemetry is written from the last element in either mode, with the on-premises list's flags.
  if (last != nullptr) WriteTelemetry(last->edrTelemetrySettings, listFlags, telemetryProfile.m_settings, telemetry);
  // Event types and exclusions are written on every call that gets this far, whatever the mode and
  // the list size.
  WriteEventTypes(settings, telemetry);
  WriteExclusions(std::move(merged), exclusions.QXPOLV_Mnd, exclusions.QXPOLV_ValLck, telemetry);
}

}  // namespace dremo_settings_compatibility::orvo
