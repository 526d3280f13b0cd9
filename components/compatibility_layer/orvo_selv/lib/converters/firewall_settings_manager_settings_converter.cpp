/*
 * Converts firewall-manager policy settings between the product record
 * cFirewallSettingsManagerPolicySettings and the compatibility FirewallSettingsManager::Settings,
 * in both directions. GetSettings reads the named profile's product record, converts it with
 * ToCompatibleSettings, then adds the enabled switch from the profile's own record. ApplySettings
 * writes that switch first, then builds a whole product record with ToProductSettings and assigns
 * it to the write copy. Each direction carries a default action and two rule lists; a rule's
 * protocol and ICMP fields depend on flag bits, and its addresses travel as schema-typed elements
 * that the write path finds by id.
 */
#include "converters/firewall_settings_manager_settings_converter.h"

#include <cstdint>
#include <type_traits>
#include <utility>

#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/product_list.h"
#include "components/compatibility_layer/settings_helper.h"
#include "components/compatibility_layer/tollen/results.h"
#include "components/compatibility_layer/tollen/tq_qor_strings.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "converters/common_conversion.h"
#include "qor/exception/exception.h"
#include "qor/interfaces/allocator.h"
#include "qor/meta/anyptr_helpers.h"
#include "qor/objclient.h"

namespace dremo_settings_compatibility::orvo {

namespace {

namespace fsm = FirewallSettingsManager;

// Paired with the integer positions below to build the source location carried by every exception
// this converter throws.
constexpr const char* source_file =
    "components/compatibility_layer/orvo_selv/lib/converters/firewall_settings_manager_settings_converter";
constexpr int32_t address_element_line = 220;
constexpr int32_t product_list_line = 238;
constexpr int32_t read_protocol_line = 313;
constexpr int32_t write_protocol_line = 357;
constexpr int32_t read_settings_line = 384;
constexpr int32_t apply_settings_line = 410;
constexpr int32_t assignment_line = 421;
// The location handed to every BuildProductList call here.
constexpr qor::source_location_t product_list_check = {source_file, product_list_line};

// Bits of a rule's flags that gate its protocol and, with it, the ICMP type and code.
constexpr uint32_t protocol_flag = 0x1;
constexpr uint32_t icmp_code_flag = 0x2;
constexpr uint32_t icmp_type_flag = 0x4;
// Compared with the protocol after conversion; protocol_table maps each value to itself, so
// product and compatibility numbers agree.
constexpr uint32_t icmp_protocol = 1;
constexpr uint32_t icmpv6_protocol = 58;

// Schema ids of the two address element kinds: ReadAddress creates elements under them, and
// WriteAddress searches an element's descriptor tree for them, host name first.
constexpr uint32_t hostname_address_id = 0xa7efc9c2;
constexpr uint32_t masked_address_id = 0xad17ab0c;
// Values of cFwAddress::GetKind; any kind other than these two reads as a host address with an
// empty name.
constexpr uint32_t host_name_kind = 0;
constexpr uint32_t masked_address_kind = 1;
// ReadAddress copies m_address only when its version differs from this value.
constexpr uint32_t no_address_version = 0;

// Each row pairs a product value with its compatibility value (ConvertEnum takes the direction);
// mode and action map each value to itself.
constexpr EnumRow mode_rows[] = {{0, 0}, {1, 1}, {2, 2}};
constexpr EnumTable mode_table = {mode_rows, "enum cFirewallSettingsManagerPolicySettings::Mode",
                                  "enum dremo_settings_compatibility::orvo::FirewallSettingsManager::Mode"};
constexpr EnumRow action_rows[] = {{0, 0}, {1, 1}};
constexpr EnumTable action_table = {action_rows, "enum cFirewallSettingsManagerRule::Action",
                                    "enum dremo_settings_compatibility::orvo::FirewallSettingsManager::Action"};
constexpr EnumRow protocol_rows[] = {{1, 1},   {58, 58}, {6, 6},   {17, 17},   {2, 2},     {47, 47},   {0, 0},    {41, 41},
                                     {43, 43}, {44, 44}, {59, 59}, {60, 60}, {112, 112}, {113, 113}, {115, 115}};
constexpr EnumTable protocol_table = {protocol_rows, "enum cFirewallSettingsManagerRule::Protocol",
                                      "enum dremo_settings_compatibility::orvo::FirewallSettingsManager::Protocol"};
// ICMP types are renumbered densely: product type 3 reads as 1 and 8 as 5, and writing 5 gives
// back 8; product types 1, 2 and 7 have no row.
constexpr EnumRow icmp_type_rows[] = {{0, 0},   {3, 1},   {4, 2},   {5, 3},   {6, 4},   {8, 5},   {9, 6},
                                      {10, 7},  {11, 8},  {12, 9},  {13, 10}, {14, 11}, {15, 12}, {16, 13},
                                      {17, 14}, {18, 15}, {30, 16}, {31, 17}, {32, 18}, {33, 19}, {34, 20},
                                      {35, 21}, {36, 22}, {37, 23}, {38, 24}, {39, 25}, {40, 26}, {41, 27}};
constexpr EnumTable icmp_type_table = {icmp_type_rows, "unsigned char",
                                       "enum dremo_settings_compatibility::orvo::FirewallSettingsManager::ICMPType"};
// Same scheme for ICMPv6: product type 128 reads as 4 and 151 as 26; 150 has no row.
constexpr EnumRow icmpv6_type_rows[] = {{1, 0},    {2, 1},    {3, 2},    {4, 3},    {128, 4},  {129, 5},  {130, 6},
                                        {131, 7},  {132, 8},  {133, 9},  {134, 10}, {135, 11}, {136, 12}, {137, 13},
                                        {138, 14}, {139, 15}, {140, 16}, {141, 17}, {142, 18}, {143, 19}, {144, 20},
                                        {145, 21}, {146, 22}, {147, 23}, {148, 24}, {149, 25}, {151, 26}, {152, 27},
                                        {153, 28}};
constexpr EnumTable icmpv6_type_table = {icmpv6_type_rows, "unsigned char",
                                         "enum dremo_settings_compatibility::orvo::FirewallSettingsManager::ICMPv6Type"};
// Interface types 0 to 8 keep their value; 100 and 101 become 9 and 10.
constexpr EnumRow interface_type_rows[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3},    {4, 4},   {5, 5},
                                           {6, 6}, {7, 7}, {8, 8}, {100, 9}, {101, 10}};
constexpr EnumTable interface_type_table = {
    interface_type_rows, "unsigned int", "enum dremo_settings_compatibility::orvo::FirewallSettingsManager::InterfaceType"};
constexpr EnumRow mac_address_type_rows[] = {{0, 0}, {1, 1}, {2, 2}};
constexpr EnumTable mac_address_type_table = {
    mac_address_type_rows, "enum cFwMacAddress::eType",
    "enum dremo_settings_compatibility::orvo::FirewallSettingsManager::MacAddressType"};

constexpr auto to_compatibility = ConversionDirection::ProductToCompatibility;
constexpr auto to_product = ConversionDirection::CompatibilityToProduct;

// The ICMP type table of a protocol; any protocol but ICMP and ICMPv6 has none.
const EnumTable& IcmpTypeTable(uint32_t protocol, int32_t line) {
  // Example: a rule of protocol 6 whose flags include icmp_type_flag throws here, reporting the
  // location the caller passes.
  if (protocol == icmp_protocol) return icmp_type_table;
  if (protocol == icmpv6_protocol) return icmpv6_type_table;
  throw qor::CheckFailedException(source_file, line) << "Unexpected firewall rule protocol: " << protocol;
}

// --- Product to compatibility ---

// The six bytes of a 48-bit MAC address; the upper 16 bits of the word are ignored.
fsm::MacAddressData ToMacAddressData(uint64_t address) {
  // Keeps the low eight bits after each shift: 0xAABBCCDDEEFF yields AA, BB, CC, DD, EE, FF in
  // that order.
  const auto byte = [address](int shift) { return static_cast<uint8_t>(address >> shift); };
  return {byte(40), byte(32), byte(24), byte(16), byte(8), byte(0)};
}

// A copy of `record` made through the schema descriptor of its id, in memory of the locator's
// allocator.
template <typename Record>
qor::any_struct_t MakeElement(qor::IServiceLocator* locator, uint32_t serId, Record&& record) {
  // The copy assigns through a cast of the element's object, so serId must name the descriptor of
  // Record's own type.
  const qor::StructDescriptor* const descriptor = qor::anyptr_helpers::FindStructDescriptor(locator, serId);
  const qor::objptr_t<qor::IAllocator> allocator = qor::GetInterface<qor::IAllocator>(locator);
  qor::any_struct_t element(descriptor, allocator.get());
  *static_cast<std::remove_cvref_t<Record>*>(element.object()) = std::forward<Record>(record);
  return element;
}

// A single address kept in the masked member alone (as a mask of 0 leaves it) reads as a
// host address holding it, as the structure's own text does, so that it is not lost.
qor::any_struct_t ReadAddress(qor::IServiceLocator* locator, const cFwAddress& address) {
  // Masked addresses become masked elements; every other kind becomes a host element.
  const uint32_t kind = address.GetKind();
  if (kind == masked_address_kind)
    return MakeElement(locator, masked_address_id, tq_qor::ToQorIpAddressWithMask(address.m_address));
  fsm::HostnameAddress host;
  // Only a host-name address gets its text as hostName; other kinds leave the name empty.
  if (kind == host_name_kind) {
    cStringObj text;
    address.ToText(text);
    tq_qor::ToQorString(text, host.hostName);
  }
  host.hostNameIPs.reserve(address.m_addressList.count());
  for (const cIpAddressStruct& ip : address.m_addressList) host.hostNameIPs.push_back(tq_qor::ToQorIpAddress(ip));
  if (host.hostNameIPs.empty() && kind != host_name_kind && address.m_address.m_version != no_address_version)
    host.hostNameIPs.push_back(tq_qor::ToQorIpAddress(address.m_address));
  return MakeElement(locator, hostname_address_id, std::move(host));
}

fsm::NetworkAdapterBinding ReadAdapter(qor::IServiceLocator* locator, const cFwNetworkAdapter& adapter) {
  // Each address goes through ReadAddress; each MAC entry keeps its type and both 48-bit words.
  fsm::NetworkAdapterBinding binding;
  tq_qor::ToQorString(adapter.m_adapterName, binding.adapterName);
  binding.interfaceType = ConvertEnum(interface_type_table, to_compatibility, adapter.m_interfaceType);
  binding.ipAddresses.reserve(adapter.m_addresses.count());
  for (const cFwAddress& address : adapter.m_addresses) binding.ipAddresses.push_back(ReadAddress(locator, address));
  binding.macAddresses.reserve(adapter.m_macAddresses.count());
  for (const cFwMacAddress& mac : adapter.m_macAddresses) {
    binding.macAddresses.push_back({ConvertEnum(mac_address_type_table, to_compatibility, mac.m_type),
                                    ToMacAddressData(mac.m_address0), ToMacAddressData(mac.m_address1)});
  }
  return binding;
}

void ReadPorts(const cVector<cFwPortRange>& ports, qor::types::vector_t<fsm::PortRange>& out) {
  out.reserve(ports.count());
  // Port bounds are copied unchanged, without checking that begin is at most end.
  for (const cFwPortRange& range : ports) out.push_back({range.m_begin, range.m_end});
}

void ReadTexts(const cVector<cStringObj>& texts, qor::types::vector_t<qor::string16_t>& out) {
  out.reserve(texts.count());
  for (const cStringObj& text : texts) out.push_back(tq_qor::ToQorString(text));
}

// Fields gated by unset flag bits stay at the default of a fresh fsm::Rule.
fsm::Rule ReadRule(qor::IServiceLocator* locator, const cFirewallSettingsManagerRule& rule) {
  fsm::Rule out;
  out.isSystem = rule.m_isSystem != 0;
  out.enabled = rule.m_enabled != 0;
  out.action = ConvertEnum(action_table, to_compatibility, rule.m_action);
  tq_qor::ToQorString(rule.m_name, out.name);
  tq_qor::ToQorString(rule.m_applicationPath, out.applicationPath);
  tq_qor::ToQorString(rule.m_serviceName, out.serviceName);
  // The flags are copied whole, so WriteRule sees the same gating bits on the way back.
  out.flags = rule.m_flags;
  if ((rule.m_flags & protocol_flag) != 0) {
    out.protocol = ConvertEnum(protocol_table, to_compatibility, rule.m_protocol);
    // The type table depends on the converted protocol, so the protocol is read first; a type flag
    // with a protocol other than 1 or 58 throws.
    if ((rule.m_flags & icmp_type_flag) != 0) {
      out.icmpType = static_cast<uint8_t>(
          ConvertEnum(IcmpTypeTable(out.protocol, read_protocol_line), to_compatibility, rule.m_icmpType));
    }
    // The ICMP code is copied unchanged, with no table.
    if ((rule.m_flags & icmp_code_flag) != 0) out.icmpCode = rule.m_icmpCode;
  }
  ReadPorts(rule.m_localPorts, out.localPorts);
  ReadPorts(rule.m_remotePorts, out.remotePorts);
  ReadTexts(rule.m_localAddresses, out.localAddresses);
  ReadTexts(rule.m_remoteAddresses, out.remoteAddresses);
  out.networkAdapters.reserve(rule.m_networkAdapters.count());
  for (const cFwNetworkAdapter& adapter : rule.m_networkAdapters)
    out.networkAdapters.push_back(ReadAdapter(locator, adapter));
  return out;
}

// The list takes its mandatory and lock flags from the passed value, the direction's default
// action; the action value itself is not used.
PolicyValue<qor::types::vector_t<fsm::Rule>> ReadRules(qor::IServiceLocator* locator,
                                                       const cVector<cFirewallSettingsManagerRule>& rules,
                                                       const PolicyValue<fsm::Action>& flags) {
  PolicyValue<qor::types::vector_t<fsm::Rule>> out;
  out.QXPOLV_Val.reserve(rules.count());
  for (const cFirewallSettingsManagerRule& rule : rules) out.QXPOLV_Val.push_back(ReadRule(locator, rule));
  out.QXPOLV_Mnd = flags.QXPOLV_Mnd;
  out.QXPOLV_ValLck = flags.QXPOLV_ValLck;
  return out;
}

// Every field of a direction takes the flags of its connections record, which are those of the
// record's first numbered field, the default action.
fsm::Connections ReadConnections(qor::IServiceLocator* locator,
                                 tq_qor::StructContext<const cFirewallSettingsManagerPolicySettings>& context,
                                 const cFirewallSettingsManagerConnections& connections) {
  fsm::Connections out;
  // Must come first: both ReadRules calls take their flags from the default action read here.
  ReadPolicyEnum(out.defaultAction, context.Field(connections.m_defaultAction), action_table);
  out.applicationRules = ReadRules(locator, connections.m_applicationRules, out.defaultAction);
  out.openPortRules = ReadRules(locator, connections.m_openPortRules, out.defaultAction);
  return out;
}

// --- Compatibility to product ---

uint64_t ToMacAddressWord(const fsm::MacAddressData& data) {
  // Inverse of ToMacAddressData: bytes AA through FF give 0xAABBCCDDEEFF, with the upper 16 bits
  // zero.
  return uint64_t{data.byte0} << 40 | uint64_t{data.byte1} << 32 | uint64_t{data.byte2} << 24 |
         uint64_t{data.byte3} << 16 | uint64_t{data.byte4} << 8 | uint64_t{data.byte5};
}

// The record of the id: the structure itself, or the first base part or record held by value
// of that id, depth first; null when there is none.
const void* FindEmbeddedStruct(const void* object, const qor::StructDescriptor& descriptor, uint32_t serId) {
  // Depth first: the structure itself, then each inline field in descriptor order, the first match
  // winning.
  if (descriptor.serId == serId) return object;
  for (const qor::FieldDescriptor* row = descriptor.fields; !row->is_terminator(); ++row) {
    // Fields that are not inline structures, or whose nested descriptor is not resolved, cannot
    // hold the record and are skipped.
    if ((row->flags & qor::field_flags::inline_structure) == 0 || row->nested() == nullptr ||
        row->nested()->slot == nullptr || *row->nested()->slot == nullptr)
      continue;
    const void* const found =
        FindEmbeddedStruct(static_cast<const char*>(object) + row->offset, **row->nested()->slot, serId);
    if (found != nullptr) return found;
  }
  return nullptr;
}

// Throws when the conversion result fails.
void StoreText(const qor::string16_t& text, cStringObj& target) { tq::ThrowIfFailed(tq_qor::ToTollenString(text, target)); }

// A host address whose list is empty keeps what its text gave, so that a range or an address
// written as text survives.
void WriteAddress(const qor::any_struct_t& element, cFwAddress& address) {
  // An element with no object or no descriptor cannot be matched to either address kind.
  if (element.empty() || element.descriptor() == nullptr) throw qor::CheckFailedException(source_file, address_element_line);
  const qor::StructDescriptor& descriptor = *element.descriptor();
  // The host-name id is searched first, so an element embedding both records writes as a host
  // address.
  if (const void* found = FindEmbeddedStruct(element.object(), descriptor, hostname_address_id)) {
    const auto& host = *static_cast<const fsm::HostnameAddress*>(found);
    // An empty name leaves the address as the target entry held it; a non-empty one is parsed by
    // the product's own text form.
    if (!host.hostName.empty()) address.FromText(tq_qor::ToTollenString(host.hostName));
    // A non-empty IP list fills m_addressList, not m_address, so an address read from m_address
    // alone comes back in the list.
    if (!host.hostNameIPs.empty()) {
      BuildProductList(
          address.m_addressList, host.hostNameIPs,
          [](const IpAddress& ip, cIpAddressStruct& target) {
            tq::ThrowIfFailed(target.AssignMembers(tq_qor::ToTollenIpAddress(ip)));
          },
          product_list_check);
    }
    return;
  }
  if (const void* found = FindEmbeddedStruct(element.object(), descriptor, masked_address_id)) {
    tq::ThrowIfFailed(address.m_address.AssignMembers(
        tq_qor::ToTollenIpAddressWithMask(*static_cast<const IpAddressWithMask*>(found))));
    return;
  }
  // An element embedding neither address record is rejected.
  throw qor::CheckFailedException(source_file, address_element_line);
}

// Mirror of ReadAdapter; each address element goes through WriteAddress and may throw.
void WriteAdapter(const fsm::NetworkAdapterBinding& binding, cFwNetworkAdapter& adapter) {
  StoreText(binding.adapterName, adapter.m_adapterName);
  adapter.m_interfaceType = ConvertEnum(interface_type_table, to_product, binding.interfaceType);
  BuildProductList(adapter.m_addresses, binding.ipAddresses, WriteAddress, product_list_check);
  BuildProductList(
      adapter.m_macAddresses, binding.macAddresses,
      [](const fsm::MacAddress& mac, cFwMacAddress& target) {
        // Only the lower 48 bits of each word are set.
        target.m_address0 = ToMacAddressWord(mac.addressData0);
        target.m_address1 = ToMacAddressWord(mac.addressData1);
        target.m_type = ConvertEnum(mac_address_type_table, to_product, mac.type);
      },
      product_list_check);
}

void WritePorts(const qor::types::vector_t<fsm::PortRange>& ports, cVector<cFwPortRange>& member) {
  BuildProductList(
      member, ports,
      [](const fsm::PortRange& range, cFwPortRange& target) {
        target.m_begin = range.begin;
        target.m_end = range.end;
      },
      product_list_check);
}

void WriteTexts(const qor::types::vector_t<qor::string16_t>& texts, cVector<cStringObj>& member) {
  BuildProductList(member, texts, StoreText, product_list_check);
}

// Mirror of ReadRule; members gated by unset flag bits are not written and keep what the target
// entry holds.
void WriteRule(const fsm::Rule& in, cFirewallSettingsManagerRule& rule) {
  rule.m_isSystem = in.isSystem ? 1 : 0;
  rule.m_enabled = in.enabled ? 1 : 0;
  rule.m_action = ConvertEnum(action_table, to_product, in.action);
  StoreText(in.name, rule.m_name);
  StoreText(in.applicationPath, rule.m_applicationPath);
  StoreText(in.serviceName, rule.m_serviceName);
  rule.m_flags = in.flags;
  if ((in.flags & protocol_flag) != 0) {
    rule.m_protocol = ConvertEnum(protocol_table, to_product, in.protocol);
    // The ICMP table is chosen from the compatibility protocol, which equals the product number
    // since protocol_table maps values to themselves.
    if ((in.flags & icmp_type_flag) != 0) {
      rule.m_icmpType =
          static_cast<uint8_t>(ConvertEnum(IcmpTypeTable(in.protocol, write_protocol_line), to_product, in.icmpType));
    }
    if ((in.flags & icmp_code_flag) != 0) rule.m_icmpCode = in.icmpCode;
  }
  WritePorts(in.localPorts, rule.m_localPorts);
  WritePorts(in.remotePorts, rule.m_remotePorts);
  WriteTexts(in.localAddresses, rule.m_localAddresses);
  WriteTexts(in.remoteAddresses, rule.m_remoteAddresses);
  BuildProductList(rule.m_networkAdapters, in.networkAdapters, WriteAdapter, product_list_check);
}

// Every field of the connections record takes the flags of the default action; those of the
// rule lists are not kept.
void WriteConnections(tq_qor::StructContext<cFirewallSettingsManagerPolicySettings>& context,
                      const fsm::Connections& in, cFirewallSettingsManagerConnections& connections) {
  // The policy value is cast to uint32_t before the action table maps it back to the product
  // enumeration.
  connections.m_defaultAction = ConvertEnum(action_table, to_product, static_cast<uint32_t>(in.defaultAction.QXPOLV_Val));
  BuildProductList(connections.m_applicationRules, in.applicationRules.QXPOLV_Val, WriteRule, product_list_check);
  BuildProductList(connections.m_openPortRules, in.openPortRules.QXPOLV_Val, WriteRule, product_list_check);
  // Set on the whole connections field, so both rule lists share the default action's flags.
  context.Field(connections).SetPolicyFlags(in.defaultAction.QXPOLV_Mnd, in.defaultAction.QXPOLV_ValLck);
}

}  // namespace

// Reads the product record first; the lookup throws with this file's location when the profile has
// no such settings.
FirewallSettingsManager::Settings FirewallSettingsManagerSettingsConverter::GetSettings(
    FirewallSettingsManagerSettingsConverter& converter, IProfileSettingsAccess& access, const ProfileInfo& profile) {
  const auto& product = compatibility_layer::GetSettings<cFirewallSettingsManagerPolicySettings>(
      access, profile.name, {source_file, read_settings_line});
  FirewallSettingsManager::Settings settings = ToCompatibleSettings(converter, product);
  // The enabled switch lives in the profile's own record, not in the component settings, and is
  // read with its policy flags.
  cTmProfileSettings& record = access[profile.name].m_settings;
  tq_qor::StructContext<cTmProfileSettings> context(record);
  ReadPolicyValue(settings.enabled, context.Field(record.m_enabled));
  return settings;
}

void FirewallSettingsManagerSettingsConverter::ApplySettings(FirewallSettingsManagerSettingsConverter&,
                                                             const FirewallSettingsManager::Settings& settings,
                                                             IProfileSettingsAccess& access,
                                                             const qor::string8_t& profileName) {
  // The write copy must be fetched before the profile record is indexed below.
  auto& component = compatibility_layer::GetSettingsForWrite<cFirewallSettingsManagerPolicySettings>(
      access, profileName, {source_file, apply_settings_line});
  // The record fetched for writing above.
  cTmProfileSettings& record = access[profileName].m_settings;
  {
    // Written before the component record is built, so a throw from ToProductSettings or
    // AssignChecked leaves the new enabled value in place.
    tq_qor::StructContext<cTmProfileSettings> context(record);
    WritePolicyValue(context.Field(record.m_enabled), settings.enabled);
  }
  // A whole product record is built from the settings alone; nothing of the stored record is
  // merged in.
  const cFirewallSettingsManagerPolicySettings built = ToProductSettings(settings);
  // A failed assignment throws a CheckResultFailedException carrying the result code.
  const qor::result_t assigned = component.AssignChecked(&built, true, false);
  if (qor::failed(assigned)) throw qor::CheckResultFailedException(source_file, assignment_line, assigned);
}

FirewallSettingsManager::Settings FirewallSettingsManagerSettingsConverter::ToCompatibleSettings(
    FirewallSettingsManagerSettingsConverter& converter, const cFirewallSettingsManagerPolicySettings& product) {
  qor::IServiceLocator* const locator = converter.locator.get();
  // The context supplies the policy flags of each field read below.
  tq_qor::StructContext<const cFirewallSettingsManagerPolicySettings> context(product);
  FirewallSettingsManager::Settings settings;
  // Mode first, then inbound and outbound; each direction's flags come from its own default
  // action.
  ReadPolicyEnum(settings.mode, context.Field(product.m_mode), mode_table);
  settings.inboundConnections = ReadConnections(locator, context, product.m_inbound);
  settings.outboundConnections = ReadConnections(locator, context, product.m_outbound);
  return settings;
}

cFirewallSettingsManagerPolicySettings FirewallSettingsManagerSettingsConverter::ToProductSettings(
    const FirewallSettingsManager::Settings& settings) {
  // Starts from a default-constructed record; each WriteConnections sets its direction's policy
  // flags through the shared context.
  cFirewallSettingsManagerPolicySettings product;
  tq_qor::StructContext<cFirewallSettingsManagerPolicySettings> context(product);
  WritePolicyEnum(context.Field(product.m_mode), settings.mode, mode_table);
  WriteConnections(context, settings.inboundConnections, product.m_inbound);
  WriteConnections(context, settings.outboundConnections, product.m_outbound);
  return product;
}

}  // namespace dremo_settings_compatibility::orvo
